"""Independent checks of GPOS kerning as the editor reads and writes it, with fontTools,
hb-shape and ots-sanitize.

  kerning_oracle.py pairs FONT
      The pairs of the font's 'kern' feature as fontTools reads them, one a line, sorted:
        g LOOKUP LEFT RIGHT V1 V2             a glyph pair
        c LOOKUP [LEFTS] [RIGHTS] V1 V2       a class pair with a value, by its glyphs
      where a value is XPlacement,YPlacement,XAdvance,YAdvance.
  kerning_oracle.py glyph-order FONT
      The font's glyph names as fontTools names them, one a line.
  kerning_oracle.py rename-feature FONT OLD NEW OUT
      FONT with every GPOS feature tagged OLD tagged NEW.
  kerning_oracle.py put-gpos FONT GPOS.bin OUT
      FONT with its GPOS replaced by (or given) the bytes of GPOS.bin.
  kerning_oracle.py strip-gpos FONT OUT
      FONT without its GPOS.
  kerning_oracle.py check OLD NEW EXPECTED
      EXPECTED holds lines "LEFT RIGHT VALUE": the x advance kerning those pairs must have in
      NEW. Every other pair must kern in NEW exactly as in OLD (all value record fields, lookup
      by lookup); every GPOS lookup outside the kern feature, every feature's lookups (the
      kern feature may gain new lookups) and every language system's features (which may gain
      the kern feature) must be the same, and GSUB and GDEF untouched; hb-shape of
      "AVATAR To" must move each glyph by the change of its pair's kerning and nothing else;
      ots-sanitize must accept NEW. Prints OK or the differences (exit status 1).
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fontTools.ttLib import TTFont  # noqa: E402
from fontTools.ttLib.tables.DefaultTable import DefaultTable  # noqa: E402

from layout_oracle import Flattener  # noqa: E402

SHAPED_TEXT = "AVATAR To"


def value(v):
    if v is None:
        return (0, 0, 0, 0)
    return tuple(getattr(v, a, 0) or 0 for a in ("XPlacement", "YPlacement", "XAdvance", "YAdvance"))


def devices(v):
    if v is None:
        return ()
    return tuple(a for a in ("XPlaDevice", "YPlaDevice", "XAdvDevice", "YAdvDevice") if getattr(v, a, None) is not None)


def kern_lookups(font):
    if "GPOS" not in font:
        return []
    t = font["GPOS"].table
    if not t.FeatureList or not t.LookupList:
        return []
    out = set()
    for fr in t.FeatureList.FeatureRecord:
        if fr.FeatureTag == "kern":
            out |= set(fr.Feature.LookupListIndex)
    result = []
    for i in sorted(out):
        lk = t.LookupList.Lookup[i]
        subs = []
        for st in lk.SubTable:
            if lk.LookupType == 9:
                if st.ExtensionLookupType != 2:
                    subs = None
                    break
                st = st.ExtSubTable
            elif lk.LookupType != 2:
                subs = None
                break
            subs.append(st)
        if subs is not None:
            result.append((i, subs))
    return result


def classes_of(cd):
    out = {}
    for g, c in (cd.classDefs.items() if cd else []):
        out.setdefault(c, set()).add(g)
    return out


def class_members(font, st):
    order = font.getGlyphOrder()
    c1, c2 = classes_of(st.ClassDef1), classes_of(st.ClassDef2)
    cov = set(st.Coverage.glyphs)
    in1 = set().union(*c1.values()) if c1 else set()
    in2 = set().union(*c2.values()) if c2 else set()
    lefts = {k: v & cov for k, v in c1.items()}
    lefts[0] = cov - in1
    rights = dict(c2)
    rights[0] = set(order) - in2
    return lefts, rights


def pair_lines(font):
    lines = set()
    for index, subs in kern_lookups(font):
        for st in subs:
            if st.Format == 1:
                for i, g in enumerate(st.Coverage.glyphs):
                    for r in st.PairSet[i].PairValueRecord:
                        lines.add("g %d %s %s %s %s" % (index, g, r.SecondGlyph, fmt(getattr(r, "Value1", None)),
                                                        fmt(getattr(r, "Value2", None))))
            else:
                lefts, rights = class_members(font, st)
                for i, rec in enumerate(st.Class1Record):
                    if not lefts.get(i):
                        continue
                    for j, r2 in enumerate(rec.Class2Record):
                        v1, v2 = getattr(r2, "Value1", None), getattr(r2, "Value2", None)
                        if value(v1) == (0, 0, 0, 0) and value(v2) == (0, 0, 0, 0) and not devices(v1) and not devices(v2):
                            continue
                        lines.add("c %d [%s] [%s] %s %s" % (index, " ".join(sorted(lefts[i])),
                                                            " ".join(sorted(rights.get(j, set()))), fmt(v1), fmt(v2)))
    return sorted(lines)


def fmt(v):
    return ",".join(str(x) for x in value(v))


def effective(font):
    """(left, right) -> tuple of (lookup, value1, value2) for every lookup that kerns the pair."""
    out = {}
    for index, subs in kern_lookups(font):
        decided = {}
        blocked = set()
        for st in subs:
            if st.Format == 1:
                for i, g in enumerate(st.Coverage.glyphs):
                    if g in blocked:
                        continue
                    for r in st.PairSet[i].PairValueRecord:
                        decided.setdefault((g, r.SecondGlyph), (value(getattr(r, "Value1", None)), value(getattr(r, "Value2", None))))
            else:
                lefts, rights = class_members(font, st)
                rows = st.Class1Record
                for c1, glyphs in lefts.items():
                    glyphs = glyphs - blocked
                    if c1 >= len(rows) or not glyphs:
                        continue
                    for c2, r2 in enumerate(rows[c1].Class2Record):
                        v = (value(getattr(r2, "Value1", None)), value(getattr(r2, "Value2", None)))
                        if v == ((0, 0, 0, 0), (0, 0, 0, 0)):
                            continue
                        for g in glyphs:
                            for h in rights.get(c2, ()):
                                decided.setdefault((g, h), v)
                blocked |= set(st.Coverage.glyphs)
        for k, v in decided.items():
            if v != ((0, 0, 0, 0), (0, 0, 0, 0)):
                out.setdefault(k, []).append((index, v))
    return {k: tuple(v) for k, v in out.items()}


def structure(font):
    """Lookup lists of the features and features of the language systems, by tag."""
    if "GPOS" not in font:
        return {}, {}
    t = font["GPOS"].table
    features = {}
    for fr in (t.FeatureList.FeatureRecord if t.FeatureList else []):
        features.setdefault(fr.FeatureTag, []).append(tuple(fr.Feature.LookupListIndex))
    langs = {}
    for sr in (t.ScriptList.ScriptRecord if t.ScriptList else []):
        ls = [("dflt", sr.Script.DefaultLangSys)] + [(l.LangSysTag, l.LangSys) for l in sr.Script.LangSysRecord]
        for tag, l in ls:
            if l is not None:
                langs[(sr.ScriptTag, tag)] = tuple(sorted(t.FeatureList.FeatureRecord[i].FeatureTag for i in l.FeatureIndex))
    return features, langs


def shaped(font_path):
    out = subprocess.run(["hb-shape", font_path, SHAPED_TEXT], capture_output=True, text=True).stdout.strip()
    glyphs = []
    for item in out.strip("[]").split("|"):
        name, rest = item.split("=", 1)
        advance = int(rest.split("+")[1])
        glyphs.append((name, advance))
    return glyphs


def check(old_path, new_path, expected_path):
    problems = []
    old, new = TTFont(old_path, lazy=False), TTFont(new_path, lazy=False)
    expected = {}
    for line in open(expected_path):
        parts = line.split()
        if parts:
            expected[(parts[0], parts[1])] = int(parts[2])
    a, b = effective(old), effective(new)
    for k in sorted(set(a) | set(b) | set(expected)):
        if k in expected:
            got = sum(v[0][2] for _, v in b.get(k, ()))
            if got != expected[k]:
                problems.append("pair %s %s kerns %d, expected %d" % (k[0], k[1], got, expected[k]))
        elif a.get(k) != b.get(k):
            problems.append("pair %s %s changed: %r -> %r" % (k[0], k[1], a.get(k), b.get(k)))
    fo, lo = structure(old)
    fn, ln = structure(new)
    kern_old = set(i for i, _ in kern_lookups(old))
    for tag in set(fo) | set(fn):
        if tag == "kern":
            continue
        if fo.get(tag) != fn.get(tag):
            problems.append("feature %s: lookups %r -> %r" % (tag, fo.get(tag), fn.get(tag)))
    for lists_old, lists_new in [(fo.get("kern", []), fn.get("kern", []))]:
        if lists_old and len(lists_old) != len(lists_new):
            problems.append("kern feature tables: %r -> %r" % (lists_old, lists_new))
        for x, y in zip(lists_old, lists_new):
            if tuple(y[:len(x)]) != x:
                problems.append("kern feature lookups %r -> %r" % (x, y))
    for key in set(lo) | set(ln):
        x, y = set(lo.get(key, ())), set(ln.get(key, ()))
        if key in lo and (x - y or y - x - {"kern"}):
            problems.append("language system %s %s: features %r -> %r" % (key[0], key[1], sorted(x), sorted(y)))
    if "GPOS" in old:
        fa, fb = Flattener(old), Flattener(new)
        lookups = old["GPOS"].table.LookupList
        count = len(lookups.Lookup) if lookups else 0
        for i in range(count):
            if i in kern_old:
                continue
            if fa.lookup_sig("GPOS", i) != fb.lookup_sig("GPOS", i):
                problems.append("GPOS lookup %d changed" % i)
    for tag in ("GSUB", "GDEF"):
        if (tag in old) != (tag in new) or (tag in old and old.reader[tag] != new.reader[tag]):
            problems.append("%s changed" % tag)
    # hb-shape: each glyph's advance moves by its pair's change of kerning.
    so, sn = shaped(old_path), shaped(new_path)
    if [g for g, _ in so] != [g for g, _ in sn]:
        problems.append("hb-shape glyphs differ: %r -> %r" % (so, sn))
    else:
        for i, ((g, adv_old), (_, adv_new)) in enumerate(zip(so, sn)):
            delta = 0
            if i + 1 < len(so):
                k = (g, so[i + 1][0])
                if k in expected:
                    delta = expected[k] - sum(v[0][2] for _, v in a.get(k, ()))
            if adv_new - adv_old != delta:
                problems.append("hb-shape: %s (glyph %d of %r) advances %d, expected %d" % (g, i, SHAPED_TEXT, adv_new, adv_old + delta))
    r = subprocess.run(["ots-sanitize", new_path], capture_output=True, text=True)
    if r.returncode != 0:
        problems.append("ots-sanitize: " + (r.stdout + r.stderr).strip()[:400])
    print("\n".join(problems[:40]) if problems else "OK")
    return 1 if problems else 0


def main(argv):
    if len(argv) >= 3 and argv[1] == "pairs":
        print("\n".join(pair_lines(TTFont(argv[2], lazy=False))))
        return 0
    if len(argv) >= 3 and argv[1] == "glyph-order":
        print("\n".join(TTFont(argv[2]).getGlyphOrder()))
        return 0
    if len(argv) >= 6 and argv[1] == "rename-feature":
        f = TTFont(argv[2])
        for fr in f["GPOS"].table.FeatureList.FeatureRecord:
            if fr.FeatureTag == argv[3]:
                fr.FeatureTag = argv[4]
        f.save(argv[5])
        return 0
    if len(argv) >= 5 and argv[1] == "put-gpos":
        f = TTFont(argv[2])
        t = DefaultTable("GPOS")
        t.data = open(argv[3], "rb").read()
        f["GPOS"] = t
        f.save(argv[4])
        return 0
    if len(argv) >= 4 and argv[1] == "strip-gpos":
        f = TTFont(argv[2])
        if "GPOS" in f:
            del f["GPOS"]
        f.save(argv[3])
        return 0
    if len(argv) >= 5 and argv[1] == "check":
        return check(argv[2], argv[3], argv[4])
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))

"""Independent checks of renumbered layout tables, with fontTools, hb-shape and ots-sanitize.

  layout_oracle.py make-test-font OUT.ttf
      A small font whose GSUB, GPOS and GDEF hold one lookup of each type and format.
  layout_oracle.py check-saved FONT insert|delete INDICES SAVED DIR
      The same checks for SAVED, the whole font as the editor saved it after inserting glyphs
      at the new INDICES (or deleting the old ones); ots-sanitize must accept SAVED itself.
  layout_oracle.py check FONT insert|delete INDICES TABLEDIR
      Writes TABLEDIR/new.ttf: FONT with glyphs inserted at the given new indices (or the
      given old indices deleted) in glyf/hmtx/cmap/post by fontTools, and the tables found as
      TABLEDIR/<tag>.bin put in raw. Then compares it with the reference: FONT itself after an
      insertion, fontTools' subsetter's font without those glyphs after a deletion. The layout
      rules (flattened and named by glyph name), hb-shape's glyphs and positions on a text made
      from the font's characters, ligatures and pairs must be the same, and ots-sanitize must
      accept the new font. Prints OK or the differences (exit status 1).
"""
import os
import subprocess
import sys

from fontTools.ttLib import TTFont, newTable
from fontTools.ttLib.tables.DefaultTable import DefaultTable

RAW_TAGS = ["GSUB", "GPOS", "GDEF", "MATH", "BASE", "JSTF", "COLR", "VORG", "HVAR", "VVAR"]
# Tables fontTools cannot carry through a change of glyph order on its own, and that the
# comparisons do not need.
DROPPED = ["hdmx", "LTSH", "VDMX", "kern", "DSIG", "gvar", "cvar", "morx", "mort", "feat", "prop", "hsty"]


# ---------------------------------------------------------------------------------------
# The test font

TEST_FEA = r"""
languagesystem DFLT dflt;
languagesystem latn dflt;

@LC = [a b c d e f g h i j k l m n o p q r s t u v w x y z];
@SC = [a.sc b.sc c.sc d.sc e.sc f.sc g.sc h.sc i.sc j.sc k.sc l.sc m.sc n.sc o.sc p.sc q.sc r.sc s.sc t.sc u.sc v.sc w.sc x.sc y.sc z.sc];
markClass [acutecomb gravecomb] <anchor 0 500> @TOP;
markClass dotbelowcomb <anchor 0 -50> @BOTTOM;
markClass [acutecomb gravecomb] <anchor 0 300> @TOPMARK;

lookup SINGLE_DELTA_CROSSING { sub @LC by @SC; } SINGLE_DELTA_CROSSING;
lookup SINGLE_DELTA_KEPT { sub [f_i f_l] by [a.alt1 a.alt2]; } SINGLE_DELTA_KEPT;
lookup SINGLE_LIST { sub a by e.alt1; sub b by a.alt2; sub c by f_i; sub z by A; } SINGLE_LIST;
lookup MULTIPLE { sub f_f_i by f f i; sub hyphen by endash period; sub e.alt1 by e l; } MULTIPLE;
lookup ALTERNATE { sub a from [a.alt1 a.alt2 a.sc]; sub e from [e.alt1 e.sc]; } ALTERNATE;
lookup LIGATURE { sub f f i by f_f_i; sub f i by f_i; sub f l by f_l; sub l l by f_l; } LIGATURE;
lookup CONTEXT1 { sub x' lookup SINGLE_LIST y'; sub x' lookup SINGLE_LIST z'; sub x' lookup SINGLE_LIST w'; sub y' lookup SINGLE_LIST x'; } CONTEXT1;
lookup CONTEXT2 {
  sub [a b c d e f g h]' lookup SINGLE_LIST [p q r s t u v w]';
  sub [i j k l m n o]' lookup SINGLE_LIST [p q r s t u v w]';
  sub [i j k l m n o]' lookup SINGLE_LIST [a b c d e f g h]';
} CONTEXT2;
lookup CONTEXT3 { sub [a b c d e f g h i]' lookup SINGLE_LIST [j k l m n o p q r s]'; } CONTEXT3;
lookup CHAIN1 { sub v x' lookup SINGLE_LIST y; sub v x' lookup SINGLE_LIST z; sub w x' lookup SINGLE_LIST w; sub y y' lookup SINGLE_LIST x; } CHAIN1;
lookup CHAIN2 {
  sub [p q r] [a b c d e f g h]' lookup SINGLE_LIST [p q r s t u v w];
  sub [p q r] [i j k l m n o]' lookup SINGLE_LIST [p q r s t u v w];
  sub [s t] [i j k l m n o]' lookup SINGLE_LIST [a b c d e f g h];
} CHAIN2;
lookup CHAIN3 { sub [t u v] [a b c d e f g h i]' lookup SINGLE_LIST [j k l m n o p q r s]; } CHAIN3;
lookup REVERSE { rsub [a b c] d' [e f] by d.sc; rsub [g h] [i j k l]' by [i.sc j.sc k.sc l.sc]; } REVERSE;

feature smcp { lookup SINGLE_DELTA_CROSSING; } smcp;
feature ss01 { lookup SINGLE_DELTA_KEPT; lookup SINGLE_LIST; } ss01;
feature ccmp { lookup MULTIPLE; } ccmp;
feature aalt { lookup ALTERNATE; } aalt;
feature liga { lookup LIGATURE; } liga;
feature calt { lookup CONTEXT1; lookup CONTEXT2; lookup CONTEXT3; lookup CHAIN1; lookup CHAIN2; lookup CHAIN3; lookup REVERSE; } calt;

lookup SINGLEPOS1 { pos [o p q] <0 10 0 0>; } SINGLEPOS1;
lookup SINGLEPOS2 { pos r <5 0 10 0>; pos s <3 0 7 0>; pos t <1 0 3 0>; } SINGLEPOS2;
lookup PAIR_GLYPHS { pos T a -50; pos T e -40; pos V a -30; pos A V -80; pos f f 10; pos l l 5; } PAIR_GLYPHS;
lookup PAIR_CLASSES {
  pos [a b c d e f g h i j k l m n o p q r s t u v w x y z] [A T] -20;
  pos [A V] [a b c d e f g h i j k l m n o p q r s t u v w x y z] -15;
  pos [T] [e o] -25;
} PAIR_CLASSES;
lookup CURSIVE { pos cursive x <anchor 0 0> <anchor 500 0>; pos cursive y <anchor 10 0> <anchor 510 20>; pos cursive z <anchor NULL> <anchor 400 0>; } CURSIVE;
lookup MARKBASE { pos base [a e o] <anchor 250 500> mark @TOP <anchor 250 -10> mark @BOTTOM; pos base [u] <anchor 260 520> mark @TOP <anchor 240 -20> mark @BOTTOM; } MARKBASE;
lookup MARKLIGATURE {
  pos ligature f_i <anchor 100 600> mark @TOP ligComponent <anchor 350 600> mark @TOP;
  pos ligature f_f_i <anchor 100 600> mark @TOP ligComponent <anchor 300 600> mark @TOP ligComponent <anchor 500 600> mark @TOP;
} MARKLIGATURE;
lookup MARKMARK { lookupflag UseMarkFilteringSet [acutecomb gravecomb]; pos mark [acutecomb gravecomb] <anchor 0 700> mark @TOPMARK; } MARKMARK;
lookup ATTACHTYPE { lookupflag MarkAttachmentType [acutecomb gravecomb]; pos [m n] 7; } ATTACHTYPE;
lookup EXTENSION useExtension { pos k l -9; pos k m -8; pos w v 6; } EXTENSION;
lookup CHAINPOS { pos [A T V] [a e o]' lookup SINGLEPOS2 [r s t]; } CHAINPOS;

feature kern { lookup SINGLEPOS1; lookup SINGLEPOS2; lookup PAIR_GLYPHS; lookup PAIR_CLASSES; lookup EXTENSION; lookup CHAINPOS; } kern;
feature curs { lookup CURSIVE; } curs;
feature mark { lookup MARKBASE; lookup MARKLIGATURE; lookup ATTACHTYPE; } mark;
feature mkmk { lookup MARKMARK; } mkmk;

table GDEF {
  GlyphClassDef [a b c d e f g h i j k l m n o p q r s t u v w x y z A T V], [f_i f_l f_f_i], [acutecomb gravecomb dotbelowcomb], ;
  Attach a 1;
  Attach e 2 3;
  Attach m 4;
  LigatureCaretByPos f_i 300;
  LigatureCaretByPos f_f_i 200 400;
  LigatureCaretByIndex f_l 5;
} GDEF;
"""


def test_glyph_order():
    lc = [chr(c) for c in range(ord("a"), ord("z") + 1)]
    return ([".notdef", "space"] + lc + [g + ".sc" for g in lc] +
            ["f_i", "f_l", "f_f_i", "a.alt1", "a.alt2", "e.alt1", "hyphen", "endash", "period",
             "acutecomb", "gravecomb", "dotbelowcomb", "A", "T", "V"])


def make_test_font(out):
    from fontTools.fontBuilder import FontBuilder
    from fontTools.pens.ttGlyphPen import TTGlyphPen
    from fontTools.feaLib.builder import addOpenTypeFeaturesFromString
    order = test_glyph_order()
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(order)
    cmap = {0x20: "space", 0x2D: "hyphen", 0x2013: "endash", 0x2E: "period", 0x301: "acutecomb",
            0x300: "gravecomb", 0x323: "dotbelowcomb", ord("A"): "A", ord("T"): "T", ord("V"): "V"}
    for c in range(ord("a"), ord("z") + 1):
        cmap[c] = chr(c)
    fb.setupCharacterMap(cmap)
    glyphs, metrics = {}, {}
    for i, name in enumerate(order):
        pen = TTGlyphPen(None)
        if name != "space":
            w = 100 + (i * 37) % 300
            pen.moveTo((50, 0))
            pen.lineTo((50, 200 + i * 5))
            pen.lineTo((50 + w, 200 + i * 5))
            pen.lineTo((50 + w, 0))
            pen.closePath()
        glyphs[name] = pen.glyph()
        metrics[name] = (0 if name.endswith("comb") else 300 + (i * 53) % 400, 50)
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Layout Test", "styleName": "Regular"})
    fb.setupOS2()
    fb.setupPost()
    addOpenTypeFeaturesFromString(fb.font, TEST_FEA)
    # feaLib writes Extension lookups only when offsets overflow: wrap two by hand.
    from fontTools.ttLib.tables import otTables as ot
    for tag, index, ext in (("GPOS", 9, 9), ("GSUB", 4, 7)):
        lookup = fb.font[tag].table.LookupList.Lookup[index]
        wrapped = []
        for st in lookup.SubTable:
            e = (ot.ExtensionPos if tag == "GPOS" else ot.ExtensionSubst)()
            e.Format = 1
            e.ExtensionLookupType = lookup.LookupType
            e.ExtSubTable = st
            wrapped.append(e)
        lookup.SubTable = wrapped
        lookup.LookupType = ext
    # feaLib writes contextual positioning as chained only: add plain context positioning
    # (formats 1, 2 and 3) applying SINGLEPOS2 (lookup 1), in the kern feature.
    gpos = fb.font["GPOS"].table

    def coverage(glyphs):
        c = ot.Coverage()
        c.glyphs = sorted(glyphs, key=fb.font.getGlyphID)
        return c

    def record(index):
        r = ot.PosLookupRecord()
        r.SequenceIndex, r.LookupListIndex = 0, index
        return r
    f1 = ot.ContextPos()
    f1.Format = 1
    f1.Coverage = coverage(["r", "s"])
    f1.PosRuleSet = []
    for first, rest in (("r", [["a"], ["e", "o"]]), ("s", [["t"]])):
        rs = ot.PosRuleSet()
        rs.PosRule = []
        for seq in rest:
            rule = ot.PosRule()
            rule.Input = seq
            rule.GlyphCount = len(seq) + 1
            rule.PosLookupRecord = [record(1)]
            rule.PosCount = 1
            rs.PosRule.append(rule)
        rs.PosRuleCount = len(rs.PosRule)
        f1.PosRuleSet.append(rs)
    f1.PosRuleSetCount = 2
    f2 = ot.ContextPos()
    f2.Format = 2
    f2.Coverage = coverage(["r", "s", "t"])
    f2.ClassDef = ot.ClassDef()
    f2.ClassDef.classDefs = {"r": 1, "s": 1, "t": 2, "a": 3, "b": 3, "c": 3, "d": 3}
    f2.PosClassSet = [None]
    for klass in (1, 2):
        cs = ot.PosClassSet()
        rule = ot.PosClassRule()
        rule.Class = [3]
        rule.GlyphCount = 2
        rule.PosLookupRecord = [record(1)]
        rule.PosCount = 1
        cs.PosClassRule = [rule]
        cs.PosClassRuleCount = 1
        f2.PosClassSet.append(cs)
    f2.PosClassSetCount = 3
    f3 = ot.ContextPos()
    f3.Format = 3
    f3.Coverage = [coverage(["r", "t"]), coverage(["x", "y", "z"])]
    f3.GlyphCount = 2
    f3.PosLookupRecord = [record(1)]
    f3.PosCount = 1
    lookup = ot.Lookup()
    lookup.LookupType, lookup.LookupFlag = 7, 0
    lookup.SubTable = [f1, f2, f3]
    lookup.SubTableCount = 3
    gpos.LookupList.Lookup.append(lookup)
    gpos.LookupList.LookupCount = len(gpos.LookupList.Lookup)
    for fr in gpos.FeatureList.FeatureRecord:
        if fr.FeatureTag == "kern":
            fr.Feature.LookupListIndex.append(len(gpos.LookupList.Lookup) - 1)
            fr.Feature.LookupCount += 1
    fb.save(out)


def make_implicit_hvar_font(path, out):
    """A copy of a variable font whose HVAR has no advance map: glyph i's deltas are row i of
    the first item variation data, as many fonts have it."""
    from fontTools.ttLib.tables import otTables as ot
    import fontTools.varLib.varStore  # noqa: F401 (adds VarData.calculateNumShorts)
    f = TTFont(path)
    t = f["HVAR"].table
    store = t.VarStore
    nregions = len(store.VarRegionList.Region)
    rows = []
    for gid, g in enumerate(f.getGlyphOrder()):
        idx = t.AdvWidthMap.mapping[g] if t.AdvWidthMap else gid
        outer, inner = idx >> 16, idx & 0xFFFF
        row = [0] * nregions
        if outer < len(store.VarData) and inner < len(store.VarData[outer].Item):
            d = store.VarData[outer]
            for k, v in enumerate(d.Item[inner]):
                row[d.VarRegionIndex[k]] = v
        rows.append(row)
    data = ot.VarData()
    data.VarRegionIndex = list(range(nregions))
    data.VarRegionCount = nregions
    data.Item = rows
    data.ItemCount = len(rows)
    data.calculateNumShorts()
    store.VarData = [data]
    store.VarDataCount = 1
    t.AdvWidthMap = t.LsbMap = t.RsbMap = None
    f.save(out)


def make_color_font(out):
    """The test font with COLR (version 0 layers and version 1 paints with clip boxes), CPAL,
    VORG, a BASE table whose coordinates follow glyph points and JSTF extender glyphs."""
    from fontTools.colorLib.builder import buildCOLR, buildCPAL
    from fontTools.ttLib.tables import otTables as ot
    make_test_font(out)
    f = TTFont(out)
    solid = {"Format": ot.PaintFormat.PaintSolid, "PaletteIndex": 1, "Alpha": 1.0}
    glyphs = {
        "A": [("a", 0), ("b", 1), ("c", 0)],
        "T": [("t", 1), ("l", 0)],
        "V": {"Format": ot.PaintFormat.PaintColrLayers, "Layers": [
            {"Format": ot.PaintFormat.PaintGlyph, "Paint": solid, "Glyph": "v"},
            {"Format": ot.PaintFormat.PaintGlyph, "Paint": solid, "Glyph": "w"},
            {"Format": ot.PaintFormat.PaintTranslate, "dx": 10, "dy": 20,
             "Paint": {"Format": ot.PaintFormat.PaintGlyph, "Paint": solid, "Glyph": "x"}}]},
        "a.sc": {"Format": ot.PaintFormat.PaintColrGlyph, "Glyph": "V"},
        "e.sc": {"Format": ot.PaintFormat.PaintGlyph, "Paint": solid, "Glyph": "e"},
    }
    f["COLR"] = buildCOLR(glyphs, clipBoxes={"V": (0, 0, 500, 700), "a.sc": (0, 0, 500, 700),
                                             "e.sc": (0, 0, 400, 600)}, glyphMap=f.getReverseGlyphMap())
    f["CPAL"] = buildCPAL([[(1, 0, 0, 1), (0, 0, 1, 1)]])
    vorg = newTable("VORG")
    vorg.majorVersion, vorg.minorVersion, vorg.defaultVertOriginY = 1, 0, 880
    vorg.VOriginRecords = {"a": 870, "m": 860, "V": 850}
    vorg.numVertOriginYMetrics = 3
    f["VORG"] = vorg
    base = newTable("BASE")
    base.table = t = ot.BASE()
    t.Version = 0x00010000
    axis = t.HorizAxis = ot.Axis()
    axis.BaseTagList = ot.BaseTagList()
    axis.BaseTagList.BaselineTag = ["ideo", "romn"]
    axis.BaseTagList.BaseTagCount = 2
    axis.BaseScriptList = ot.BaseScriptList()
    rec = ot.BaseScriptRecord()
    rec.BaseScriptTag = "latn"
    rec.BaseScript = ot.BaseScript()
    rec.BaseScript.BaseValues = ot.BaseValues()
    rec.BaseScript.BaseValues.DefaultIndex = 1
    coords = []
    for fmt, value, glyph in ((2, -120, "m"), (1, 0, None)):
        c = ot.BaseCoord()
        c.Format, c.Coordinate = fmt, value
        if fmt == 2:
            c.ReferenceGlyph, c.BaseCoordPoint = glyph, 1
        coords.append(c)
    rec.BaseScript.BaseValues.BaseCoord = coords
    rec.BaseScript.BaseValues.BaseCoordCount = 2
    rec.BaseScript.DefaultMinMax = None
    rec.BaseScript.BaseLangSysRecord = []
    rec.BaseScript.BaseLangSysCount = 0
    axis.BaseScriptList.BaseScriptRecord = [rec]
    axis.BaseScriptList.BaseScriptCount = 1
    t.VertAxis = None
    f["BASE"] = base
    jstf = newTable("JSTF")
    jstf.table = j = ot.JSTF()
    j.Version = 0x00010000
    rec = ot.JstfScriptRecord()
    rec.JstfScriptTag = "latn"
    rec.JstfScript = js = ot.JstfScript()
    js.ExtenderGlyph = ot.ExtenderGlyph()
    js.ExtenderGlyph.ExtenderGlyph = ["hyphen", "endash", "period"]
    js.ExtenderGlyph.GlyphCount = 3
    js.DefJstfLangSys = None
    js.JstfLangSysRecord = []
    js.JstfLangSysCount = 0
    j.JstfScriptRecord = [rec]
    j.JstfScriptCount = 1
    f["JSTF"] = jstf
    f.save(out)


# ---------------------------------------------------------------------------------------
# Flattening the layout tables into rules named by glyph name


class Flattener:
    def __init__(self, font, hidden=()):
        self.font = font
        self.order = font.getGlyphOrder()
        self.hidden = set(hidden)  # inserted glyphs: no class 0 of the old font had them
        self.universe = frozenset(g for g in self.order if g not in self.hidden)
        self.lookup_sigs = {}

    @staticmethod
    def classes(cd):
        out = {}
        for g, c in (cd.classDefs.items() if cd else []):
            out.setdefault(c, set()).add(g)
        return out

    def class_set(self, classes, k, restrict=None):
        if k == 0:
            s = self.universe - set().union(*classes.values()) if classes else self.universe
        else:
            s = classes.get(k, set())
        if restrict is not None:
            s = s & restrict
        return tuple(sorted(s))

    @staticmethod
    def device(d):
        if d is None:
            return None
        if getattr(d, "DeltaFormat", 0) == 0x8000:
            return ("var", d.StartSize, d.EndSize)
        return (d.StartSize, d.EndSize, d.DeltaFormat, tuple(getattr(d, "DeltaValue", []) or []))

    def value(self, v):
        if v is None:
            return None
        out = []
        for a in ("XPlacement", "YPlacement", "XAdvance", "YAdvance"):
            if getattr(v, a, 0):
                out.append((a, getattr(v, a)))
        for a in ("XPlaDevice", "YPlaDevice", "XAdvDevice", "YAdvDevice"):
            if getattr(v, a, None) is not None:
                out.append((a, self.device(getattr(v, a))))
        return tuple(out)

    def anchor(self, a):
        if a is None:
            return None
        return (a.XCoordinate, a.YCoordinate, getattr(a, "AnchorPoint", None),
                self.device(getattr(a, "XDeviceTable", None)), self.device(getattr(a, "YDeviceTable", None)))

    def lookup_sig(self, table, index):
        key = (table, index)
        if key in self.lookup_sigs:
            return self.lookup_sigs[key]
        self.lookup_sigs[key] = ("cycle", index)
        lookup = self.font[table].table.LookupList.Lookup[index]
        rules = set()
        ltype = lookup.LookupType
        for st in lookup.SubTable:
            t = ltype
            if (table == "GSUB" and t == 7) or (table == "GPOS" and t == 9):
                t = st.ExtensionLookupType
                st = st.ExtSubTable
            rules |= self.subtable_rules(table, t, st)
        mfs = None
        if lookup.LookupFlag & 0x10:
            gdef = self.font["GDEF"].table
            mfs = tuple(sorted(gdef.MarkGlyphSetsDef.Coverage[lookup.MarkFilteringSet].glyphs))
        # The flag's mark attachment class is named by its glyphs.
        mat = lookup.LookupFlag >> 8
        matset = None
        if mat:
            gdef = self.font["GDEF"].table
            matset = tuple(sorted(g for g, c in gdef.MarkAttachClassDef.classDefs.items() if c == mat))
        # An Extension lookup counts as the type it wraps: moving lookups behind Extension
        # lookups changes no rule.
        if ltype == (7 if table == "GSUB" else 9) and lookup.SubTable:
            ltype = lookup.SubTable[0].ExtensionLookupType
        sig = (ltype, lookup.LookupFlag & 0xFF, mfs, matset, frozenset(rules))
        if not rules:
            sig = None
        self.lookup_sigs[key] = sig
        return sig

    def records(self, table, recs):
        return tuple((r.SequenceIndex, self.lookup_sig(table, r.LookupListIndex)) for r in recs)

    def subtable_rules(self, table, t, st):
        gsub = table == "GSUB"
        R = set()
        if gsub and t == 1:
            for a, b in st.mapping.items():
                R.add(("single", a, b))
        elif gsub and t == 2:
            for a, b in st.mapping.items():
                R.add(("multiple", a, tuple(b)))
        elif gsub and t == 3:
            for a, b in st.alternates.items():
                for alt in b:
                    R.add(("alternate", a, alt))
        elif gsub and t == 4:
            for a, ligs in st.ligatures.items():
                for l in ligs:
                    R.add(("ligature", (a,) + tuple(l.Component), l.LigGlyph))
        elif (gsub and t in (5, 6)) or (not gsub and t in (7, 8)):
            R |= self.context_rules(table, t in (6, 8), st)
        elif gsub and t == 8:
            for i, g in enumerate(st.Coverage.glyphs):
                R.add(("reverse", tuple(tuple(sorted(c.glyphs)) for c in st.BacktrackCoverage), g,
                       tuple(tuple(sorted(c.glyphs)) for c in st.LookAheadCoverage), st.Substitute[i]))
        elif not gsub and t == 1:
            for i, g in enumerate(st.Coverage.glyphs):
                v = st.Value if st.Format == 1 else st.Value[i]
                R.add(("singlepos", g, self.value(v)))
        elif not gsub and t == 2:
            if st.Format == 1:
                for i, g in enumerate(st.Coverage.glyphs):
                    for r in st.PairSet[i].PairValueRecord:
                        R.add(("pair", g, r.SecondGlyph, self.value(getattr(r, "Value1", None)),
                               self.value(getattr(r, "Value2", None))))
            else:
                c1 = self.classes(st.ClassDef1)
                c2 = self.classes(st.ClassDef2)
                cov = set(st.Coverage.glyphs)
                for i, rec in enumerate(st.Class1Record):
                    first = self.class_set(c1, i, cov)
                    if not first:
                        continue
                    for j, r2 in enumerate(rec.Class2Record):
                        v1, v2 = self.value(getattr(r2, "Value1", None)), self.value(getattr(r2, "Value2", None))
                        if not v1 and not v2:
                            continue
                        second = self.class_set(c2, j)
                        if second:
                            R.add(("classpair", first, second, v1, v2))
        elif not gsub and t == 3:
            for i, g in enumerate(st.Coverage.glyphs):
                r = st.EntryExitRecord[i]
                R.add(("cursive", g, self.anchor(r.EntryAnchor), self.anchor(r.ExitAnchor)))
        elif not gsub and t in (4, 5, 6):
            marks = (st.Mark1Coverage if t == 6 else st.MarkCoverage).glyphs
            markarray = st.Mark1Array if t == 6 else st.MarkArray
            if t == 4:
                bases, rows = st.BaseCoverage.glyphs, [r.BaseAnchor for r in st.BaseArray.BaseRecord]
            elif t == 6:
                bases, rows = st.Mark2Coverage.glyphs, [r.Mark2Anchor for r in st.Mark2Array.Mark2Record]
            else:
                bases, rows = st.LigatureCoverage.glyphs, st.LigatureArray.LigatureAttach
            by_class = {}
            for i, m in enumerate(marks):
                r = markarray.MarkRecord[i]
                by_class.setdefault(r.Class, []).append(m)
            name = {k: tuple(sorted(v)) for k, v in by_class.items()}
            for i, m in enumerate(marks):
                r = markarray.MarkRecord[i]
                R.add(("mark", t, m, name[r.Class], self.anchor(r.MarkAnchor)))
            for i, b in enumerate(bases):
                if t == 5:
                    comps = tuple(frozenset((name[k], self.anchor(a)) for k, a in enumerate(c.LigatureAnchor)
                                            if k in name and a is not None) for c in rows[i].ComponentRecord)
                    R.add(("ligature-anchors", b, comps))
                else:
                    R.add(("base", t, b, frozenset((name[k], self.anchor(a)) for k, a in enumerate(rows[i])
                                                   if k in name and a is not None)))
        else:
            R.add(("unknown", t))
        return R

    def context_rules(self, table, chain, st):
        R = set()
        gsub = table == "GSUB"
        kind = ("Chain" if chain else "") + ("Sub" if gsub else "Pos")
        recname = ("Subst" if gsub else "Pos") + "LookupRecord"
        if st.Format == 1:
            sets = getattr(st, kind + "RuleSet")
            for i, g in enumerate(st.Coverage.glyphs):
                rs = sets[i]
                if rs is None:
                    continue
                for r in getattr(rs, kind + "Rule"):
                    bt = tuple((x,) for x in getattr(r, "Backtrack", []))
                    la = tuple((x,) for x in getattr(r, "LookAhead", []))
                    inp = ((g,),) + tuple((x,) for x in r.Input)
                    R.add(("context", bt, inp, la, self.records(table, getattr(r, recname))))
        elif st.Format == 2:
            cov = set(st.Coverage.glyphs)
            if chain:
                cds = [self.classes(st.BacktrackClassDef), self.classes(st.InputClassDef),
                       self.classes(st.LookAheadClassDef)]
            else:
                cds = [None, self.classes(st.ClassDef), None]
            sets = getattr(st, kind + "ClassSet")
            for c, cs in enumerate(sets):
                if cs is None:
                    continue
                first = self.class_set(cds[1], c, cov)
                for r in getattr(cs, kind + "ClassRule"):
                    bt = tuple(self.class_set(cds[0], k) for k in getattr(r, "Backtrack", []))
                    la = tuple(self.class_set(cds[2], k) for k in getattr(r, "LookAhead", []))
                    inp = (first,) + tuple(self.class_set(cds[1], k) for k in r.Input if True) \
                        if hasattr(r, "Input") else (first,) + tuple(self.class_set(cds[1], k) for k in r.Class)
                    if not all(bt) or not all(la) or not all(inp):
                        continue
                    R.add(("context", bt, inp, la, self.records(table, getattr(r, recname))))
        else:
            if chain:
                bt = tuple(tuple(sorted(c.glyphs)) for c in st.BacktrackCoverage)
                inp = tuple(tuple(sorted(c.glyphs)) for c in st.InputCoverage)
                la = tuple(tuple(sorted(c.glyphs)) for c in st.LookAheadCoverage)
            else:
                bt, la = (), ()
                inp = tuple(tuple(sorted(c.glyphs)) for c in st.Coverage)
            if all(bt) and all(inp) and all(la):
                R.add(("context", bt, inp, la, self.records(table, getattr(st, recname))))
        return R

    def layout(self, table):
        # Lookups count as they are reached from features (the subsetter prunes the others);
        # a language system the same as its script's default, and a feature without rules,
        # count as absent (the subsetter removes them).
        if table not in self.font:
            return set()
        t = self.font[table].table
        out = set()
        scripts = t.ScriptList.ScriptRecord if t.ScriptList else []
        for sr in scripts:
            langs = [("dflt", sr.Script.DefaultLangSys)] + [(l.LangSysTag, l.LangSys) for l in sr.Script.LangSysRecord]
            default = None
            for tag, ls in langs:
                if ls is None:
                    continue
                idx = list(ls.FeatureIndex)
                if ls.ReqFeatureIndex != 0xFFFF:
                    idx.append(ls.ReqFeatureIndex)
                features = set()
                for fi in idx:
                    fr = t.FeatureList.FeatureRecord[fi]
                    sigs = tuple(s for s in (self.lookup_sig(table, li) for li in fr.Feature.LookupListIndex)
                                 if s is not None)
                    if sigs:
                        features.add((fr.FeatureTag, sigs))
                if tag == "dflt":
                    default = features
                elif features == default:
                    continue
                for feature, sigs in features:
                    out.add(("feature", sr.ScriptTag, tag, feature, sigs))
                    for sig in sigs:
                        out.add(("lookup", sig))
        return out

    def gdef(self):
        if "GDEF" not in self.font:
            return set()
        t = self.font["GDEF"].table
        out = set()
        if t.GlyphClassDef:
            out |= {("class", g, c) for g, c in t.GlyphClassDef.classDefs.items() if c}
        if t.MarkAttachClassDef:
            out |= {("markattach", g, c) for g, c in t.MarkAttachClassDef.classDefs.items() if c}
        if t.AttachList:
            for i, g in enumerate(t.AttachList.Coverage.glyphs):
                out.add(("attach", g, tuple(t.AttachList.AttachPoint[i].PointIndex)))
        if t.LigCaretList:
            for i, g in enumerate(t.LigCaretList.Coverage.glyphs):
                carets = tuple((c.Format, getattr(c, "Coordinate", None), getattr(c, "CaretValuePoint", None))
                               for c in t.LigCaretList.LigGlyph[i].CaretValue)
                out.add(("carets", g, carets))
        if getattr(t, "MarkGlyphSetsDef", None):
            for i, c in enumerate(t.MarkGlyphSetsDef.Coverage):
                out.add(("markset", i, tuple(sorted(c.glyphs))))
        return out

    def math(self):
        if "MATH" not in self.font:
            return set()
        t = self.font["MATH"].table
        out = set()
        mc = t.MathConstants
        if mc:
            for k, v in sorted(vars(mc).items()):
                out.add(("constant", k, v.Value if hasattr(v, "Value") else v))
        gi = t.MathGlyphInfo
        if gi:
            if gi.MathItalicsCorrectionInfo:
                c = gi.MathItalicsCorrectionInfo
                for i, g in enumerate(c.Coverage.glyphs):
                    out.add(("italic", g, c.ItalicsCorrection[i].Value))
            if gi.MathTopAccentAttachment:
                c = gi.MathTopAccentAttachment
                for i, g in enumerate(c.TopAccentCoverage.glyphs):
                    out.add(("accent", g, c.TopAccentAttachment[i].Value))
            if gi.ExtendedShapeCoverage:
                out |= {("extended", g) for g in gi.ExtendedShapeCoverage.glyphs}
            if gi.MathKernInfo:
                k = gi.MathKernInfo
                for i, g in enumerate(k.MathKernCoverage.glyphs):
                    r = k.MathKernInfoRecords[i]
                    kerns = []
                    for name in ("TopRightMathKern", "TopLeftMathKern", "BottomRightMathKern", "BottomLeftMathKern"):
                        mk = getattr(r, name)
                        kerns.append(None if mk is None else (tuple(v.Value for v in mk.CorrectionHeight),
                                                              tuple(v.Value for v in mk.KernValue)))
                    out.add(("kern", g, tuple(kerns)))
        mv = t.MathVariants
        if mv:
            for cov, cons, d in ((mv.VertGlyphCoverage, mv.VertGlyphConstruction, "v"),
                                 (mv.HorizGlyphCoverage, mv.HorizGlyphConstruction, "h")):
                if cov is None:
                    continue
                for i, g in enumerate(cov.glyphs):
                    c = cons[i]
                    variants = tuple((v.VariantGlyph, v.AdvanceMeasurement) for v in c.MathGlyphVariantRecord)
                    asm = None
                    if c.GlyphAssembly:
                        asm = tuple((p.glyph, p.StartConnectorLength, p.EndConnectorLength, p.FullAdvance,
                                     p.PartFlags) for p in c.GlyphAssembly.PartRecords)
                    out.add(("variants", d, g, variants, asm))
        return out

    def metrics_variations(self, tag):
        # Each glyph's deltas for each metric, the regions named by their coordinates.
        if tag not in self.font:
            return set()
        t = self.font[tag].table
        store = t.VarStore
        regions = [tuple((a.StartCoord, a.PeakCoord, a.EndCoord) for a in r.VarRegionAxis)
                   for r in store.VarRegionList.Region]

        def row(outer, inner):
            if outer == 0xFFFF or outer >= len(store.VarData):
                return frozenset()
            d = store.VarData[outer]
            if inner >= len(d.Item):
                return frozenset()
            return frozenset((regions[d.VarRegionIndex[k]], v) for k, v in enumerate(d.Item[inner]) if v)

        names = (("AdvHeightMap", "TsbMap", "BsbMap", "VOrgMap") if tag == "VVAR"
                 else ("AdvWidthMap", "LsbMap", "RsbMap"))
        out = set()
        for k, name in enumerate(names):
            m = getattr(t, name, None)
            if m is None and k > 0:
                continue
            for gid, g in enumerate(self.order):
                if g in self.hidden:
                    continue
                idx = m.mapping[g] if m is not None else gid
                out.add((name[:3], g, row(idx >> 16, idx & 0xFFFF)))
        return out

    def paint(self, p):
        if p is None:
            return None
        out = []
        for k, v in sorted(vars(p).items()):
            if k in ("LayerReuseCache",):
                continue
            if hasattr(v, "Format") and k.startswith(("Paint", "Source", "Backdrop")):
                v = self.paint(v)
            elif hasattr(v, "__dict__"):
                v = repr(sorted((a, repr(b)) for a, b in vars(v).items()))
            out.append((k, v if not isinstance(v, list) else repr(v)))
        if getattr(p, "Format", None) == 1:  # PaintColrLayers: the layers themselves
            layers = self.font["COLR"].table.LayerList.Paint
            out.append(("layers", tuple(self.paint(layers[p.FirstLayerIndex + i]) for i in range(p.NumLayers))))
        return tuple(out)

    def color(self):
        if "COLR" not in self.font:
            return set()
        c = self.font["COLR"]
        out = set()
        if not hasattr(c, "table"):
            for base, layers in c.ColorLayers.items():
                out.add(("layers", base, tuple((l.name, l.colorID) for l in layers)))
            return out
        t = c.table
        layers = t.LayerRecordArray.LayerRecord if t.LayerRecordArray else []
        for r in t.BaseGlyphRecordArray.BaseGlyphRecord if t.BaseGlyphRecordArray else []:
            out.add(("layers", r.BaseGlyph, tuple((l.LayerGlyph, l.PaletteIndex)
                                                  for l in layers[r.FirstLayerIndex:r.FirstLayerIndex + r.NumLayers])))
        if getattr(t, "BaseGlyphList", None):
            for r in t.BaseGlyphList.BaseGlyphPaintRecord:
                out.add(("paint", r.BaseGlyph, self.paint(r.Paint)))
        if getattr(t, "ClipList", None):
            for g, box in t.ClipList.clips.items():
                if g not in self.hidden:
                    out.add(("clip", g, (box.xMin, box.yMin, box.xMax, box.yMax)))
        return out

    def vertical_and_baselines(self):
        out = set()
        if "VORG" in self.font:
            v = self.font["VORG"]
            out |= {("vorg", g, y) for g, y in v.VOriginRecords.items()}
            out.add(("vorg-default", v.defaultVertOriginY))
        if "BASE" in self.font:
            def walk(o, path):
                if isinstance(o, list):
                    for i, x in enumerate(o):
                        walk(x, path + (i,))
                elif hasattr(o, "__dict__"):
                    for k, v in sorted(vars(o).items()):
                        walk(v, path + (k,))
                else:
                    out.add(("base", path, o))
            walk(self.font["BASE"].table, ())
        if "JSTF" in self.font:
            for r in self.font["JSTF"].table.JstfScriptRecord:
                e = r.JstfScript.ExtenderGlyph
                out.add(("extenders", r.JstfScriptTag, tuple(e.ExtenderGlyph) if e else ()))
        return out

    def everything(self):
        return {"GSUB": self.layout("GSUB"), "GPOS": self.layout("GPOS"), "GDEF": self.gdef(), "MATH": self.math(),
                "COLR": self.color(), "VORG/BASE": self.vertical_and_baselines(),
                "HVAR": self.metrics_variations("HVAR"), "VVAR": self.metrics_variations("VVAR")}


# ---------------------------------------------------------------------------------------
# Building the renumbered font and the reference


def load_full(path):
    f = TTFont(path, recalcBBoxes=False)
    order = f.getGlyphOrder()
    for tag in list(f.keys()):
        if tag in DROPPED:
            del f[tag]
    for tag in list(f.keys()):
        if tag not in RAW_TAGS and tag != "GlyphOrder":
            f[tag]
    if "glyf" in f:
        # Only composite glyphs hold glyph indices; the others stay compiled, as they were.
        glyf = f["glyf"]
        for g in order:
            data = getattr(glyf.glyphs[g], "data", b"")
            if len(data) >= 2 and data[0] & 0x80:
                glyf[g]
    return f, list(order)


def put_raw(f, tabledir):
    for tag in RAW_TAGS:
        if tag not in f.reader:
            continue
        p = os.path.join(tabledir, tag + ".bin")
        t = DefaultTable(tag)
        t.data = open(p, "rb").read() if os.path.exists(p) else f.reader[tag]
        f[tag] = t


def set_order(f, order):
    f.setGlyphOrder(order)
    if "glyf" in f:
        f["glyf"].glyphOrder = order
    if "post" in f and hasattr(f["post"], "mapping"):
        f["post"].mapping = {}


def inserted_font(path, new_indices, tabledir, out):
    f, order = load_full(path)
    names = []
    for n in sorted(new_indices):
        name = "inserted%d" % n
        names.append(name)
        order.insert(n, name)
        if "glyf" in f:
            from fontTools.ttLib.tables._g_l_y_f import Glyph
            f["glyf"].glyphs[name] = Glyph()
        f["hmtx"].metrics[name] = (500, 0)
        if "vmtx" in f:
            f["vmtx"].metrics[name] = (1000, 0)
    put_raw(f, tabledir)
    set_order(f, order)
    f.save(out)
    return names


def deleted_font(path, old_indices, tabledir, out):
    f, order = load_full(path)
    gone = {order[i] for i in old_indices}
    for name in gone:
        if "glyf" in f:
            del f["glyf"].glyphs[name]
        del f["hmtx"].metrics[name]
        if "vmtx" in f:
            del f["vmtx"].metrics[name]
    for st in f["cmap"].tables:
        st.cmap = {c: g for c, g in st.cmap.items() if g not in gone}
        if hasattr(st, "uvsDict"):
            st.uvsDict = {k: [(u, g) for u, g in v if g not in gone] for k, v in st.uvsDict.items()}
    put_raw(f, tabledir)
    set_order(f, [g for g in order if g not in gone])
    f.save(out)
    return gone


def subset_font(path, gone, out):
    from fontTools import subset
    opts = subset.Options()
    opts.layout_features = ["*"]
    if hasattr(opts, "layout_scripts"):
        opts.layout_scripts = ["*"]
    opts.name_IDs = ["*"]
    opts.name_languages = ["*"]
    opts.name_legacy = True
    opts.notdef_outline = True
    opts.glyph_names = True
    opts.retain_gids = False
    opts.layout_closure = False
    opts.hinting = True
    opts.legacy_kern = False
    opts.drop_tables = list(DROPPED)
    opts.prune_unicode_ranges = False
    opts.recalc_bounds = False
    opts.canonical_order = False
    f = TTFont(path, recalcBBoxes=False)
    if "glyf" in f:
        # Outlines play no part in the comparisons: simple glyphs become empty, which spares
        # the subsetter decoding them (composites stay, they name other glyphs).
        from fontTools.ttLib.tables._g_l_y_f import Glyph
        glyf = f["glyf"]
        for g in f.getGlyphOrder():
            data = getattr(glyf.glyphs[g], "data", b"")
            if not (len(data) >= 2 and data[0] & 0x80):
                glyf.glyphs[g] = Glyph()
    keep = [g for g in f.getGlyphOrder() if g not in gone]
    s = subset.Subsetter(opts)
    s.populate(glyphs=keep)
    s.subset(f)
    f.save(out)
    left = set(gone) & set(TTFont(out).getGlyphOrder())
    return left


# ---------------------------------------------------------------------------------------
# Shaping


def shaping_text(path, limit=400):
    f = TTFont(path)
    cmap = f.getBestCmap() or {}
    rev = {}
    for c, g in sorted(cmap.items()):
        rev.setdefault(g, c)
    chars = [c for c in sorted(cmap) if 0x20 < c < 0x110000 and not (0xD800 <= c < 0xE000)]
    step = max(1, len(chars) // limit)
    lines = []
    sample = chars[::step]
    for i in range(0, len(sample), 16):
        lines.append("".join(chr(c) for c in sample[i:i + 16]))
    seqs = []
    if "GSUB" in f:
        t = f["GSUB"].table
        for lookup in t.LookupList.Lookup:
            for st in lookup.SubTable:
                if lookup.LookupType == 7:
                    st = st.ExtSubTable
                if getattr(st, "LookupType", lookup.LookupType) == 4 and hasattr(st, "ligatures"):
                    for a, ligs in st.ligatures.items():
                        for l in ligs:
                            seq = [a] + list(l.Component)
                            if all(g in rev for g in seq):
                                seqs.append("".join(chr(rev[g]) for g in seq))
    if "GPOS" in f:
        t = f["GPOS"].table
        for lookup in t.LookupList.Lookup:
            for st in lookup.SubTable:
                if lookup.LookupType == 9:
                    st = st.ExtSubTable
                if getattr(st, "LookupType", lookup.LookupType) == 2 and st.Format == 1:
                    for i, g in enumerate(st.Coverage.glyphs):
                        for r in st.PairSet[i].PairValueRecord:
                            if g in rev and r.SecondGlyph in rev:
                                seqs.append(chr(rev[g]) + chr(rev[r.SecondGlyph]))
    seqs = seqs[:: max(1, len(seqs) // limit)]
    for i in range(0, len(seqs), 8):
        lines.append(" ".join(seqs[i:i + 8]))
    # Marks after letters, for mark attachment.
    marks = [c for c in chars if 0x300 <= c < 0x370 or 0x64B <= c <= 0x65F or 0x591 <= c <= 0x5C7]
    letters = [c for c in chars if chr(c).isalpha()][:60]
    for m in marks[:40]:
        lines.append("".join(chr(l) + chr(m) for l in letters[:12]))
    return "\n".join(l for l in lines if l.strip()) + "\n"


def shape(font, textfile):
    r = subprocess.run(["hb-shape", "--font-file", font, "--text-file", textfile], capture_output=True, text=True)
    return r.stdout.splitlines()


def ots_ok(font):
    r = subprocess.run(["ots-sanitize", font, os.devnull], capture_output=True, text=True)
    return r.returncode == 0, (r.stdout + r.stderr).strip()


# ---------------------------------------------------------------------------------------


def rules_of(entries):
    # The rules of every lookup, for showing what differs.
    out = set()
    for e in entries:
        if e[0] == "lookup":
            out |= set(e[1][-1])
        else:
            out.add(e)
    return out


def compare(ref, new, hidden, problems):
    a = Flattener(TTFont(ref)).everything()
    b = Flattener(TTFont(new), hidden).everything()
    for tag in a:
        if a[tag] != b[tag]:
            ra, rb = rules_of(a[tag]), rules_of(b[tag])
            only_a = sorted(map(repr, ra - rb))
            only_b = sorted(map(repr, rb - ra))
            if not only_a and not only_b:
                only_a = sorted(map(repr, a[tag] - b[tag]))
                only_b = sorted(map(repr, b[tag] - a[tag]))
            problems.append("%s rules differ: %d only in the reference, %d only in the new font" %
                            (tag, len(only_a), len(only_b)))
            for x in only_a[:4]:
                problems.append("  reference: " + x[:600])
            for x in only_b[:4]:
                problems.append("  new:       " + x[:600])
    if hidden:
        for tag, rules in b.items():
            for r in rules:
                text = repr(r)
                for h in hidden:
                    if "'%s'" % h in text:
                        problems.append("%s: inserted glyph %s is in a rule: %s" % (tag, h, text[:300]))
                        break


def saved_font(path, mode, indices, saved, out, problems):
    """The font another program saved after the operation, named by the original's glyph
    names (inserted glyphs as inserted<index>) and without the tables the comparisons leave
    out, written to out. Returns the inserted names and the deleted ones."""
    order = TTFont(path).getGlyphOrder()
    names, gone = [], set()
    if mode == "insert":
        for n in sorted(indices):
            names.append("inserted%d" % n)
            order.insert(n, names[-1])
    else:
        gone = {order[i] for i in indices}
        order = [g for g in order if g not in gone]
    f = TTFont(saved, recalcBBoxes=False)
    if len(f.getGlyphOrder()) != len(order):
        problems.append("the saved font has %d glyphs, expected %d" % (len(f.getGlyphOrder()), len(order)))
        order = (order + ["extra%d" % i for i in range(len(f.getGlyphOrder()))])[:len(f.getGlyphOrder())]
    for tag in list(f.keys()):
        if tag in DROPPED:
            del f[tag]
    set_order(f, order)
    f.save(out)
    ok, msg = ots_ok(saved)
    if not ok:
        problems.append("ots-sanitize rejects the saved font: " + msg[:500])
    return names, gone


def check(path, mode, indices, tabledir, saved=None):
    problems = []
    os.makedirs(tabledir, exist_ok=True)
    new = os.path.join(tabledir, "new.ttf")
    if mode == "insert":
        if saved:
            hidden = saved_font(path, mode, indices, saved, new, problems)[0]
        else:
            hidden = inserted_font(path, indices, tabledir, new)
        ref = path
    else:
        if saved:
            gone = saved_font(path, mode, indices, saved, new, problems)[1]
        else:
            gone = deleted_font(path, indices, tabledir, new)
        hidden = []
        ref = os.path.join(tabledir, "subset.ttf")
        left = subset_font(path, gone, ref)
        if left:
            problems.append("the subsetter kept the deleted glyphs %s (closure): choose others" % sorted(left))
    compare(ref, new, hidden, problems)
    textfile = os.path.join(tabledir, "text.txt")
    with open(textfile, "w", encoding="utf-8") as fh:
        fh.write(shaping_text(path))
    sa, sb = shape(ref, textfile), shape(new, textfile)
    if not sa:
        problems.append("hb-shape gave nothing for the reference")
    diff = [(x, y) for x, y in zip(sa, sb) if x != y]
    if mode == "delete" and diff:
        # Where the subsetter's font shapes a line the deleted glyphs play no part in
        # differently from the original font, the original is the reference.
        cmap = TTFont(path).getBestCmap() or {}
        lines = open(textfile, encoding="utf-8").read().splitlines()
        so = shape(path, textfile)
        diff = [(x, y) for i, (x, y) in enumerate(zip(sa, sb))
                if x != y and not (i < len(so) and so[i] == y and
                                   not any(cmap.get(ord(ch)) in gone for ch in lines[i]))]
    if len(sa) != len(sb) or diff:
        problems.append("hb-shape differs on %d of %d lines" % (len(diff), len(sa)))
        for x, y in diff[:3]:
            problems.append("  reference: " + x[:300])
            problems.append("  new:       " + y[:300])
    ref_ok, _ = ots_ok(ref)
    ok, msg = ots_ok(new)
    if ref_ok and not ok:
        problems.append("ots-sanitize rejects the new font: " + msg[:500])
    if problems:
        print("\n".join(problems))
        return 1
    print("OK")
    return 0


def expected_after_deletion(rules, gone):
    """COLR, VORG and BASE as a deletion should leave them (the subsetter keeps color layer
    glyphs by closure and drops BASE, so it cannot serve): layers, records and paints of the
    deleted glyphs go, a baseline coordinate that followed a deleted glyph's point keeps its
    value as a plain coordinate."""
    out = set()
    coord_gone = set()
    for r in rules:
        if r[0] == "base" and r[1][-1] == "ReferenceGlyph" and r[2] in gone:
            coord_gone.add(r[1][:-1])
    for r in rules:
        if r[0] == "layers":
            if r[1] in gone:
                continue
            r = (r[0], r[1], tuple(l for l in r[2] if l[0] not in gone))
        elif r[0] == "extenders":
            r = (r[0], r[1], tuple(g for g in r[2] if g not in gone))
        elif r[0] in ("paint", "clip", "vorg") and r[1] in gone:
            continue
        elif r[0] == "paint" and any(g in repr(r[2]) for g in ("'%s'" % x for x in gone)):
            continue
        elif r[0] == "base" and r[1][:-1] in coord_gone:
            if r[1][-1] in ("ReferenceGlyph", "BaseCoordPoint"):
                continue
            if r[1][-1] == "Format":
                r = (r[0], r[1], 1)
        out.add(r)
    return out


def check_own(path, indices, tabledir):
    """A deletion checked for COLR, VORG and BASE against expected_after_deletion."""
    new = os.path.join(tabledir, "new.ttf")
    gone = deleted_font(path, indices, tabledir, new)
    a, b = Flattener(TTFont(path)), Flattener(TTFont(new))
    problems = []
    for tag, want, got in (("COLR", expected_after_deletion(a.color(), gone), b.color()),
                           ("VORG/BASE", expected_after_deletion(a.vertical_and_baselines(), gone),
                            b.vertical_and_baselines())):
        if tag == "COLR":
            # Paints that named a deleted glyph are checked by the caller.
            got = {r for r in got if not (r[0] == "paint" and any(x[0] == "Alpha" and x[1] == 0.0
                                                                     for x in r[2] if isinstance(x, tuple)))}
            want = {r for r in want}
        if want != got:
            problems.append("%s differs: expected %s, got %s" % (tag, sorted(map(repr, want - got))[:4],
                                                                sorted(map(repr, got - want))[:4]))
    ok, msg = ots_ok(new)
    if not ok:
        problems.append("ots-sanitize rejects the new font: " + msg[:500])
    print("\n".join(problems) if problems else "OK")
    return 1 if problems else 0


def main(argv):
    if argv[1] == "make-implicit-hvar-font":
        make_implicit_hvar_font(argv[2], argv[3])
        return 0
    if argv[1] == "make-color-font":
        make_color_font(argv[2])
        return 0
    if argv[1] == "make-test-font":
        make_test_font(argv[2])
        return 0
    if argv[1] == "check":
        indices = [int(x) for x in argv[4].split(",") if x]
        return check(argv[2], argv[3], indices, argv[5])
    if argv[1] == "check-saved":
        indices = [int(x) for x in argv[4].split(",") if x]
        return check(argv[2], argv[3], indices, argv[6], saved=argv[5])
    if argv[1] == "check-own":
        return check_own(argv[2], [int(x) for x in argv[3].split(",") if x], argv[4])
    if argv[1] == "glyph-ids":
        order = TTFont(argv[2]).getGlyphOrder()
        print(",".join(str(order.index(n)) for n in argv[3].split(",")))
        return 0
    if argv[1] == "deletable":
        # The first glyph from the given index on that no composite glyph uses, that has
        # a character, and that the subsetter would not bring back.
        f = TTFont(argv[2])
        order = f.getGlyphOrder()
        used = set()
        if "glyf" in f:
            for g in order:
                gl = f["glyf"][g]
                if gl.isComposite():
                    used |= {c.glyphName for c in gl.components}
        if "MATH" in f:
            m = f["MATH"].table.MathVariants
            for cons in (m.VertGlyphConstruction or []) + (m.HorizGlyphConstruction or []) if m else []:
                used |= {v.VariantGlyph for v in cons.MathGlyphVariantRecord}
                if cons.GlyphAssembly:
                    used |= {p.glyph for p in cons.GlyphAssembly.PartRecords}
        mapped = set(f.getBestCmap().values())
        for i in range(int(argv[3]), len(order)):
            if order[i] not in used and order[i] in mapped:
                print(i)
                return 0
        return 1
    if argv[1] == "flatten":
        for tag, rules in Flattener(TTFont(argv[2])).everything().items():
            for r in sorted(map(repr, rules)):
                print(tag, r)
        return 0
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))

#!/usr/bin/python3
"""Resaves TrueType fonts with cvltool and checks that a plain open-and-save changes nothing.

For every font given (or, without font arguments, every TrueType font with glyf outlines
under /usr/share/fonts), the font is resaved twice (original -> first, first -> second) and
the first save is compared with the original:

  - the second save is byte for byte the first;
  - the whole file sums to 0xB1B0AFBA and fontTools reads every table of it;
  - glyph order, outlines and components, hmtx (every entry, also those of composites with
    USE_MY_METRICS whose entry disagrees with their component's), cmap (every subtable, also
    the ones of formats the editor does not interpret), name, post, kern and gasp are
    unchanged;
  - OS/2 is unchanged apart from usFirstCharIndex / usLastCharIndex, which must be what
    fontTools' updateFirstAndLastCharIndex computes from the original's cmap;
  - every other table (the ones the editor keeps raw) is unchanged byte for byte;
  - FreeType's unscaled metrics of every glyph (FT_LOAD_NO_SCALE horiBearingX and
    horiAdvance) are unchanged.

Prints one line per font, "OK path" or "FAIL path: reason; reason ...", then a summary, and
exits 1 when any font failed. Needs fontTools (python3-fonttools) and libfreetype.so.6.

  check-resave-all.py [--cvltool PATH] [--keep DIR] [--list] [FONT ...]
"""
import argparse
import ctypes
import ctypes.util
import os
import struct
import subprocess
import sys
import tempfile
import time

from fontTools.ttLib import TTFont, newTable

# The glyph comparison is the one the test suite's round trip uses.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
from fontroundtrip import outline  # noqa: E402

SFNT_MAGIC = 0xB1B0AFBA
# OS/2 bytes of usFirstCharIndex and usLastCharIndex.
OS2_FIRST_LAST = slice(64, 68)


# ---------------------------------------------------------------------------------------
# FreeType through ctypes: only the structure prefixes needed to reach the glyph metrics.

class _Generic(ctypes.Structure):
    _fields_ = [("data", ctypes.c_void_p), ("finalizer", ctypes.c_void_p)]


class _BBox(ctypes.Structure):
    _fields_ = [(n, ctypes.c_long) for n in ("xMin", "yMin", "xMax", "yMax")]


class _GlyphMetrics(ctypes.Structure):
    _fields_ = [(n, ctypes.c_long) for n in ("width", "height", "horiBearingX", "horiBearingY", "horiAdvance",
                                             "vertBearingX", "vertBearingY", "vertAdvance")]


class _GlyphSlot(ctypes.Structure):
    _fields_ = [("library", ctypes.c_void_p), ("face", ctypes.c_void_p), ("next", ctypes.c_void_p),
                ("glyph_index", ctypes.c_uint), ("generic", _Generic), ("metrics", _GlyphMetrics)]


class _Face(ctypes.Structure):
    _fields_ = [("num_faces", ctypes.c_long), ("face_index", ctypes.c_long), ("face_flags", ctypes.c_long),
                ("style_flags", ctypes.c_long), ("num_glyphs", ctypes.c_long), ("family_name", ctypes.c_char_p),
                ("style_name", ctypes.c_char_p), ("num_fixed_sizes", ctypes.c_int),
                ("available_sizes", ctypes.c_void_p), ("num_charmaps", ctypes.c_int), ("charmaps", ctypes.c_void_p),
                ("generic", _Generic), ("bbox", _BBox), ("units_per_EM", ctypes.c_ushort),
                ("ascender", ctypes.c_short), ("descender", ctypes.c_short), ("height", ctypes.c_short),
                ("max_advance_width", ctypes.c_short), ("max_advance_height", ctypes.c_short),
                ("underline_position", ctypes.c_short), ("underline_thickness", ctypes.c_short),
                ("glyph", ctypes.POINTER(_GlyphSlot))]


FT_LOAD_NO_SCALE = 1 << 0


class FreeType:
    def __init__(self):
        name = ctypes.util.find_library("freetype") or "libfreetype.so.6"
        self.lib = ctypes.CDLL(name)
        self.lib.FT_Init_FreeType.argtypes = [ctypes.POINTER(ctypes.c_void_p)]
        self.lib.FT_New_Face.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_long,
                                         ctypes.POINTER(ctypes.POINTER(_Face))]
        self.lib.FT_Load_Glyph.argtypes = [ctypes.POINTER(_Face), ctypes.c_uint, ctypes.c_int32]
        self.lib.FT_Done_Face.argtypes = [ctypes.POINTER(_Face)]
        self.library = ctypes.c_void_p()
        if self.lib.FT_Init_FreeType(ctypes.byref(self.library)):
            raise RuntimeError("FreeType could not be initialised")

    def unscaled_metrics(self, path):
        """(load error, horiBearingX, horiAdvance) of every glyph, in font units."""
        face = ctypes.POINTER(_Face)()
        error = self.lib.FT_New_Face(self.library, path.encode(), 0, ctypes.byref(face))
        if error:
            raise RuntimeError("FreeType cannot open %s (error %d)" % (path, error))
        try:
            out = []
            for index in range(face.contents.num_glyphs):
                error = self.lib.FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE)
                if error:
                    out.append((error, 0, 0))
                else:
                    m = face.contents.glyph.contents.metrics
                    out.append((0, m.horiBearingX, m.horiAdvance))
            return out
        finally:
            self.lib.FT_Done_Face(face)


# ---------------------------------------------------------------------------------------
# fontTools views of the tables compared

def file_sum(data):
    data += b"\0" * (-len(data) % 4)
    return sum(struct.unpack(">%dI" % (len(data) // 4), data)) & 0xFFFFFFFF


def cmap_view(font):
    out = []
    for t in font["cmap"].tables:
        if t.format == 14:
            content = sorted((k, tuple(sorted(v, key=repr))) for k, v in t.uvsDict.items())
        elif hasattr(t, "cmap"):
            content = sorted(t.cmap.items())
        else:
            content = bytes(getattr(t, "data", b""))
        out.append((t.platformID, t.platEncID, t.format, getattr(t, "language", None), content))
    return out


def name_view(font):
    return sorted((r.platformID, r.platEncID, r.langID, r.nameID, r.toBytes()) for r in font["name"].names)


def post_view(font):
    p = font["post"]
    fields = ("formatType", "italicAngle", "underlinePosition", "underlineThickness", "isFixedPitch",
              "minMemType42", "maxMemType42", "minMemType1", "maxMemType1")
    return tuple(getattr(p, f, None) for f in fields)


def kern_view(font, raw):
    try:
        tables = font["kern"].kernTables
        return [(getattr(t, "version", None), getattr(t, "coverage", None), getattr(t, "format", None),
                 sorted(t.kernTable.items()) if hasattr(t, "kernTable") else bytes(getattr(t, "data", b"")))
                for t in tables]
    except Exception:  # a kern table fontTools cannot read must come back as it was
        return raw


def gasp_view(font):
    g = font["gasp"]
    return (g.version, sorted(g.gaspRange.items()))


def expected_first_last(font):
    """usFirstCharIndex / usLastCharIndex as fontTools recalculates them from the cmap."""
    os2 = newTable("OS/2")
    os2.usFirstCharIndex = font["OS/2"].usFirstCharIndex
    os2.usLastCharIndex = font["OS/2"].usLastCharIndex
    os2.updateFirstAndLastCharIndex(font)
    return os2.usFirstCharIndex, os2.usLastCharIndex


def compare(original, saved, freetype, interpreted):
    """(reasons, notes): how the saved file differs from the original in what a plain save
    must keep, and the deliberate changes it makes."""
    reasons, notes = [], []
    data = open(saved, "rb").read()
    if file_sum(data) != SFNT_MAGIC:
        reasons.append("whole-file checksum is not 0xB1B0AFBA")
    a = TTFont(original, lazy=True, recalcBBoxes=False, recalcTimestamp=False)
    b = TTFont(saved, lazy=True, checkChecksums=2, recalcBBoxes=False, recalcTimestamp=False)
    for tag in b.keys():  # every table of the saved file decompiles
        if tag == "GlyphOrder":
            continue
        try:
            b[tag]
        except Exception as e:
            if tag in a.reader and a.reader[tag] == b.reader[tag]:
                continue  # kept as it was, and the original was no better
            reasons.append("fontTools cannot read the saved %r: %s" % (tag, e))

    tags_a = set(a.reader.keys())
    tags_b = set(b.reader.keys())
    if tags_a - tags_b:
        reasons.append("tables lost: %s" % ", ".join(sorted(tags_a - tags_b)))
    if tags_b - tags_a:
        reasons.append("tables added: %s" % ", ".join(sorted(tags_b - tags_a)))

    if a.getGlyphOrder() != b.getGlyphOrder():
        reasons.append("glyph order differs")
        return reasons, notes
    order = a.getGlyphOrder()

    ga, gb = a["glyf"], b["glyf"]
    changed = [n for n in order if outline(ga[n], ga) != outline(gb[n], gb)]
    if changed:
        reasons.append("outlines of %d glyphs differ (first %s)" % (len(changed), changed[0]))

    fa, fb = freetype.unscaled_metrics(original), freetype.unscaled_metrics(saved)
    ma, mb = a["hmtx"].metrics, b["hmtx"].metrics
    changed = [n for n in order if ma[n] != mb[n]]
    if changed:
        reasons.append("hmtx of %d glyphs differs (first %s: %s -> %s)" % (len(changed), changed[0],
                                                                          ma[changed[0]], mb[changed[0]]))

    if "OS/2" in tags_a and "OS/2" in tags_b:
        first, last = expected_first_last(a)
        got = struct.unpack(">HH", b.reader["OS/2"][OS2_FIRST_LAST])
        if got != (first, last):
            reasons.append("OS/2 first/last character %d/%d, fontTools says %d/%d" % (got + (first, last)))
        ra, rb = bytearray(a.reader["OS/2"]), bytearray(b.reader["OS/2"])
        ra[OS2_FIRST_LAST] = rb[OS2_FIRST_LAST] = b"\0\0\0\0"
        if ra != rb:
            reasons.append("OS/2 differs apart from first/last character")

    if cmap_view(a) != cmap_view(b):
        reasons.append("cmap subtables differ")
    if name_view(a) != name_view(b):
        reasons.append("name records differ")
    if post_view(a) != post_view(b):
        reasons.append("post header differs")
    if "kern" in tags_a and "kern" in tags_b:
        if kern_view(a, a.reader["kern"]) != kern_view(b, b.reader["kern"]):
            reasons.append("kern differs")
    if "gasp" in tags_a and "gasp" in tags_b and gasp_view(a) != gasp_view(b):
        reasons.append("gasp differs")
    for tag in sorted(tags_a & tags_b):
        if tag not in interpreted and a.reader[tag] != b.reader[tag]:
            reasons.append("table %r not kept byte for byte" % tag)

    changed = [i for i in range(min(len(fa), len(fb))) if fa[i] != fb[i]]
    if len(fa) != len(fb):
        reasons.append("FreeType counts %d glyphs, then %d" % (len(fa), len(fb)))
    if changed:
        i = changed[0]
        reasons.append("FreeType metrics of %d glyphs differ (first %s: error, bearing, advance %s -> %s)"
                       % (len(changed), order[i], fa[i], fb[i]))
    return reasons, notes


# ---------------------------------------------------------------------------------------
# Driving cvltool

def is_truetype(path):
    try:
        with open(path, "rb") as f:
            head = f.read(12)
            if len(head) < 12 or head[:4] not in (b"\0\1\0\0", b"true"):
                return False
            count = struct.unpack(">H", head[4:6])[0]
            directory = f.read(16 * count)
        return any(directory[16 * i:16 * i + 4] == b"glyf" for i in range(len(directory) // 16))
    except OSError:
        return False


def installed_fonts(root="/usr/share/fonts"):
    out = []
    for folder, _, files in os.walk(root):
        for name in files:
            path = os.path.join(folder, name)
            if name.lower().endswith((".ttf", ".otf")) and is_truetype(path):
                out.append(path)
    return sorted(out)


def resave(cvltool, source, target):
    # --yes: a kept folder is written again on the next run, and fonts with glyphs the open
    # could not read are written as they are held (the check then reports what changed).
    run = subprocess.run([cvltool, "resave", source, target, "--yes"], capture_output=True, text=True)
    if run.returncode != 0:
        raise RuntimeError("cvltool resave failed (%d): %s" % (run.returncode, run.stderr.strip()))


def interpreted_tags(cvltool):
    """The tags the editor reads into its own model, as cvltool lists them; every other tag must
    come back byte for byte."""
    if cvltool not in _interpreted:
        run = subprocess.run([cvltool, "tables"], capture_output=True, text=True, check=True)
        _interpreted[cvltool] = {line for line in run.stdout.split("\n") if line}
    return _interpreted[cvltool]


_interpreted = {}


def check_font(cvltool, freetype, path, workdir):
    stem = os.path.basename(path)
    first = os.path.join(workdir, stem + ".1.ttf")
    second = os.path.join(workdir, stem + ".2.ttf")
    resave(cvltool, path, first)
    resave(cvltool, first, second)
    reasons, notes = compare(path, first, freetype, interpreted_tags(cvltool))
    if open(first, "rb").read() != open(second, "rb").read():
        reasons.insert(0, "a second save changes the file")
    return reasons, notes


def default_cvltool():
    here = os.path.dirname(os.path.abspath(__file__))
    for build in ("build", "build-a", "build-b"):
        candidate = os.path.join(here, "..", build, "tools", "cvltool", "cvltool")
        if os.access(candidate, os.X_OK):
            return os.path.normpath(candidate)
    return "cvltool"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--cvltool", default=default_cvltool(), help="the cvltool executable")
    parser.add_argument("--keep", help="keep the saved files in this folder")
    parser.add_argument("--list", action="store_true", help="only list the fonts that would be checked")
    parser.add_argument("fonts", nargs="*", help="fonts to check (default: every installed TrueType font)")
    args = parser.parse_args()

    fonts = args.fonts or installed_fonts()
    if args.list:
        print("\n".join(fonts))
        return 0
    freetype = FreeType()
    failed = 0
    started = time.monotonic()
    with tempfile.TemporaryDirectory(prefix="resave-") as scratch:
        workdir = args.keep or scratch
        os.makedirs(workdir, exist_ok=True)
        for path in fonts:
            try:
                reasons, notes = check_font(args.cvltool, freetype, path, workdir)
            except Exception as e:  # report and go on with the next font
                reasons, notes = ["%s: %s" % (type(e).__name__, e)], []
            if reasons:
                failed += 1
                print("FAIL %s: %s" % (path, "; ".join(reasons + notes)), flush=True)
            else:
                print("OK %s%s" % (path, " (%s)" % "; ".join(notes) if notes else ""), flush=True)
    print("%d of %d fonts keep everything (%d failed) in %.0f s" % (len(fonts) - failed, len(fonts), failed,
                                                                      time.monotonic() - started))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

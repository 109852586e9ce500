"""Checks fonts written by the editor against the files they were read from, with fontTools.

Reads pairs of lines (original path, saved path) from the file named first on the command line
and prints one line per pair: "OK <saved>" or "FAIL <saved>: <reason>". The second argument is
the file listing the tags the editor interprets, one a line (as `cvltool tables` prints them);
every other table must come back byte for byte.
"""
import struct
import sys
import traceback

from fontTools.ttLib import TTFont

USE_MY_METRICS = 0x0200
# Component flags that follow from the values (argument size, scale form, more components,
# instructions): a writer chooses them. Every other bit carries meaning of its own and must
# come back as read: ARGS_ARE_XY_VALUES, ROUND_XY_TO_GRID, bit 4, USE_MY_METRICS,
# OVERLAP_COMPOUND, SCALED_COMPONENT_OFFSET, UNSCALED_COMPONENT_OFFSET and the bits above.
DERIVED_COMPONENT_FLAGS = 0x0001 | 0x0008 | 0x0020 | 0x0040 | 0x0080 | 0x0100
KEPT_COMPONENT_FLAGS = 0xFFFF & ~DERIVED_COMPONENT_FLAGS
# A simple glyph's first point flag bit saying that its contours overlap.
OVERLAP_SIMPLE = 0x40


def file_sum(path):
    data = open(path, "rb").read()
    data += b"\0" * (-len(data) % 4)
    return sum(struct.unpack(">%dI" % (len(data) // 4), data)) & 0xFFFFFFFF


def outline(glyph, glyf):
    glyph.expand(glyf)
    if glyph.isComposite():
        return ("composite", tuple((c.glyphName, getattr(c, "x", None), getattr(c, "y", None),
                                    getattr(c, "firstPt", None), getattr(c, "secondPt", None),
                                    tuple(map(tuple, getattr(c, "transform", ()))),
                                    c.flags & KEPT_COMPONENT_FLAGS)
                                   for c in glyph.components),
                bytes(glyph.program.getBytecode()) if hasattr(glyph, "program") else b"")
    if glyph.numberOfContours == 0:
        return ("empty",)
    return ("simple", tuple(glyph.coordinates), tuple(glyph.endPtsOfContours),
            tuple(f & 1 for f in glyph.flags), glyph.flags[0] & OVERLAP_SIMPLE if len(glyph.flags) else 0,
            bytes(glyph.program.getBytecode()))


def names(font):
    return sorted((r.platformID, r.platEncID, r.langID, r.nameID, r.string) for r in font["name"].names)


def cmaps(font):
    out = {}
    for t in font["cmap"].tables:
        if t.format in (0, 4, 12):
            out[(t.platformID, t.platEncID)] = dict(t.cmap)
    return out


def kern_pairs(font):
    if "kern" not in font:
        return []
    out = []
    for t in font["kern"].kernTables:
        if getattr(t, "format", None) == 0:
            out.append(dict(t.kernTable))
    return out


def check(original, saved, interpreted):
    if file_sum(saved) != 0xB1B0AFBA:
        return "whole-file checksum is not 0xB1B0AFBA"
    a = TTFont(original, lazy=False, recalcBBoxes=False, recalcTimestamp=False)
    b = TTFont(saved, checkChecksums=2, recalcBBoxes=False, recalcTimestamp=False)
    for tag in b.keys():  # every table decompiles
        b[tag]
    head_bytes = b.reader["head"]
    adjustment = struct.unpack(">I", head_bytes[8:12])[0]
    if adjustment != b["head"].checkSumAdjustment:
        return "head.checkSumAdjustment differs"
    if a.getGlyphOrder() != b.getGlyphOrder():
        return "glyph order differs"
    ga, gb = a["glyf"], b["glyf"]
    for name in a.getGlyphOrder():
        if outline(ga[name], ga) != outline(gb[name], gb):
            return "outline of %s differs" % name
    ma, mb = a["hmtx"].metrics, b["hmtx"].metrics
    for name in a.getGlyphOrder():
        if ma[name] != mb[name]:
            return "metrics of %s differ: %s %s" % (name, ma[name], mb[name])
    if cmaps(a) != cmaps(b):
        return "character mappings differ"
    if names(a) != names(b):
        return "name records differ"
    if kern_pairs(a) != kern_pairs(b):
        return "kerning pairs differ"
    if ("gasp" in a) != ("gasp" in b) or ("gasp" in a and a["gasp"].gaspRange != b["gasp"].gaspRange):
        return "gasp ranges differ"
    for tag in a.reader.keys():
        if tag not in interpreted:
            if tag not in b.reader or a.reader[tag] != b.reader[tag]:
                return "table %r not kept byte for byte" % tag
    if b["maxp"].numGlyphs != a["maxp"].numGlyphs or b["head"].unitsPerEm != a["head"].unitsPerEm:
        return "maxp or head differ"
    return None


def main():
    lines = [l.rstrip("\n") for l in open(sys.argv[1], encoding="utf-8") if l.strip()]
    interpreted = {l.rstrip("\n") for l in open(sys.argv[2], encoding="latin-1") if l.strip()}
    for original, saved in zip(lines[0::2], lines[1::2]):
        try:
            reason = check(original, saved, interpreted)
        except Exception as e:  # report and go on with the next font
            reason = "fontTools failed: %s: %s" % (type(e).__name__, e)
            traceback.print_exc(file=sys.stderr)
        print(("OK %s" % saved) if reason is None else ("FAIL %s: %s" % (saved, reason)), flush=True)


if __name__ == "__main__":
    main()

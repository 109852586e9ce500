#pragma once
// fontTools' instancer as the oracle of the variation tests: the scripts below pin every axis
// of a font at the locations given and compare what they get with the fonts written here.
#include <string>
#include <utility>
#include <vector>

#include "testsupport.h"

namespace cvltest {

// A location as a Python dict literal of user values, e.g. {'wght': 700}.
using TPyLocation = std::string;

// The fixed part of the comparison scripts: loading a font without its layout tables (they
// do not change outlines or advances and cost the instancer most of its time), an instance
// by fontTools with its coordinates rounded as a save rounds them, and point comparison.
inline const char* OracleHelpers() {
  return R"PY(
from fontTools.ttLib import TTFont
from fontTools.varLib import instancer
from fontTools.misc.roundTools import otRound

def load(path):
    f = TTFont(path)
    for t in ('GPOS', 'GSUB', 'GDEF', 'DSIG'):
        if t in f: del f[t]
    return f

def reference(path, loc):
    return instancer.instantiateVariableFont(load(path), loc)

def own_points(glyf, name):
    g = glyf[name]
    if g.isComposite():
        return 'composite', [(otRound(c.x), otRound(c.y)) for c in g.components], []
    if g.numberOfContours <= 0:
        return 'empty', [], []
    return 'simple', [(otRound(x), otRound(y)) for x, y in g.coordinates], list(g.endPtsOfContours)

def close(a, b, tol):
    return len(a) == len(b) and all(abs(p[0] - q[0]) <= tol and abs(p[1] - q[1]) <= tol for p, q in zip(a, b))
)PY";
}

// The check of edited fonts: ORIGINAL and EDITED (paths), EDITS (glyph index and edit, in
// the order made) and LOCATIONS set before it. At every location, every glyph of the edited
// font's instance must be the original's instance with the edits replayed on it: a moved
// point moves only by its own offset, an added point sits halfway between its instanced
// neighbours, deleted points and contours go, a reversed contour reverses, new contours stay
// where they were drawn, a glyph whose variations were dropped shows its default outline, an emptied glyph nothing.
// Unedited glyphs must be identical, edited ones within one unit (rounding).
inline const char* EditReplayCheck() {
  return R"PY(
import os, tempfile
from fontTools import subset

# Every glyph byte of the table splice is checked elsewhere; here the edited glyphs, the
# glyphs their composites use and a stretch of others are instanced, glyph indices kept.
def reduced(path, gids):
    f = load(path)
    options = subset.Options()
    options.retain_gids = True
    options.notdef_outline = True
    options.glyph_names = True
    options.layout_features = []
    s = subset.Subsetter(options)
    s.populate(gids=gids)
    s.subset(f)
    out = os.path.join(tempfile.mkdtemp(), 'reduced.ttf')
    f.save(out)
    return out

bad = []
order = TTFont(ORIGINAL).getGlyphOrder()
default = TTFont(ORIGINAL)['glyf']
keep = sorted(set(range(min(60, len(order)))) | {gid for gid, _ in EDITS})
ORIGINAL_R = reduced(ORIGINAL, keep)
EDITED_R = reduced(EDITED, keep)
for loc in LOCATIONS:
    ref = reference(ORIGINAL_R, loc)
    ours = reference(EDITED_R, loc)
    expected = {}
    for gid in keep:
        expected[order[gid]] = list(own_points(ref['glyf'], order[gid])[1])
    for gid, edit in EDITS:
        name = order[gid]
        pts = expected[name]
        if edit[0] == 'move':
            i = edit[1]; pts[i] = (pts[i][0] + edit[2], pts[i][1] + edit[3])
        elif edit[0] == 'add':
            i = edit[1]; pts.insert(i + 1, ((pts[i][0] + pts[i + 1][0]) / 2, (pts[i][1] + pts[i + 1][1]) / 2))
        elif edit[0] == 'delete':
            del pts[edit[1]]
        elif edit[0] == 'reverse':
            pts[:edit[1] + 1] = pts[edit[1]::-1]
        elif edit[0] == 'delcontour':
            del pts[edit[1]:edit[2] + 1]
        elif edit[0] == 'contour':
            pts.extend(edit[1])
        elif edit[0] == 'emptied':
            pts[:] = []
        elif edit[0] == 'cleared':
            pts[:] = own_points(default, name)[1]
    edited = {gid for gid, _ in EDITS}
    for gid, name in enumerate(order):
        if gid not in keep: continue
        got = own_points(ours['glyf'], name)[1]
        want = expected[name]
        tol = 1 if gid in edited else 0
        if not close(got, want, tol):
            bad.append('%s %s: %s != %s' % (loc, name, got[:8], want[:8]))
        # Advances stay; left side bearings follow the boxes, which composites placing an
        # edited glyph change.
        if gid not in edited and ours['hmtx'][name][0] != ref['hmtx'][name][0]:
            bad.append('%s %s: advance %s != %s' % (loc, name, ours['hmtx'][name], ref['hmtx'][name]))
print(len(bad), 'differences')
for b in bad[:25]: print(b)
raise SystemExit(1 if bad else 0)
)PY";
}

}  // namespace cvltest

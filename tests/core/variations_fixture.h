#pragma once
// A small variable font built by fontTools for the variation tests: two axes (wght 100-400-900
// with an avar map, wdth 75-100-125), two named instances, glyphs whose tuples list every
// point or only some (inferred deltas), an intermediate region, a corner tuple on both
// axes, a composite whose components move, an empty glyph whose advance varies, and cvt
// values varied by cvar, font metrics varied by MVAR, and glyphs swapped by GSUB's feature
// variations (A becomes B at heavy weights, C becomes D at narrow widths). fontTools chooses shared tuples and shared point numbers itself.
#include <string>

#include "testsupport.h"

namespace cvltest {

inline const char* VariableFixtureScript() {
  return R"PY(
import array
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import newTable
from fontTools.ttLib.tables.TupleVariation import TupleVariation

fb = FontBuilder(1000, isTTF=True)
order = ['.notdef', 'A', 'B', 'C', 'D']
fb.setupGlyphOrder(order)
fb.setupCharacterMap({0x41: 'A', 0x42: 'B', 0x43: 'C', 0x44: 'D'})

def simple(contours):
    pen = TTGlyphPen(None)
    for c in contours:
        pen.moveTo(c[0][1])
        for seg in c[1:]:
            if seg[0] == 'l': pen.lineTo(seg[1])
            else: pen.qCurveTo(*seg[1:])
        pen.closePath()
    return pen.glyph()

glyphs = {}
glyphs['.notdef'] = simple([[('m', (50, 0)), ('l', (450, 0)), ('l', (450, 700)), ('l', (50, 700))]])
glyphs['A'] = simple([
    [('m', (100, 0)), ('l', (500, 0)), ('q', (600, 0), (600, 100)), ('l', (600, 600)), ('l', (100, 600))],
    [('m', (200, 200)), ('l', (200, 400)), ('l', (400, 400)), ('l', (400, 200))]])
glyphs['B'] = simple([[('m', (50, 50)), ('l', (450, 50)), ('q', (550, 50), (550, 150)), ('l', (550, 450)),
                       ('q', (550, 550), (450, 550)), ('l', (50, 550))]])
pen = TTGlyphPen(glyphs)
pen.addComponent('A', (1, 0, 0, 1, 0, 0))
pen.addComponent('B', (1, 0, 0, 1, 700, 0))
glyphs['C'] = pen.glyph()
glyphs['D'] = TTGlyphPen(None).glyph()
fb.setupGlyf(glyphs)
glyf = fb.font['glyf']
metrics = {}
for name in order:
    g = glyf[name]
    adv = 1300 if name == 'C' else 700
    metrics[name] = (adv, getattr(g, 'xMin', 0))
fb.setupHorizontalMetrics(metrics)
fb.setupHorizontalHeader(ascent=800, descent=-200)
fb.setupNameTable({'familyName': 'VarFixture', 'styleName': 'Regular'})
fb.setupOS2()
fb.setupPost()
fb.setupFvar([('wght', 100, 400, 900, 'Weight'), ('wdth', 75, 100, 125, 'Width')],
             [dict(location={'wght': 700, 'wdth': 100}, stylename='Bold'),
              dict(location={'wght': 300, 'wdth': 80}, stylename='Condensed Light')])
avar = newTable('avar')
avar.segments = {'wght': {-1.0: -1.0, -0.5: -0.7, 0.0: 0.0, 0.5: 0.3, 1.0: 1.0}, 'wdth': {-1.0: -1.0, 0.0: 0.0, 1.0: 1.0}}
fb.font['avar'] = avar

W1 = {'wght': (0, 1, 1)}
W0 = {'wght': (-1, -1, 0)}
D1 = {'wdth': (0, 1, 1)}
D0 = {'wdth': (-1, -1, 0)}
def tv(axes, deltas): return TupleVariation(axes, deltas)
N = None
A = [
    tv(W1, [(-20, -10), (40, -10), (60, 0), (60, 10), (60, 40), (-20, 40), (-30, -30), (-30, 30), (30, 30), (30, -30),
            (0, 0), (80, 0), (0, 0), (0, 0)]),
    tv(W0, [(10, 5), N, (-20, 0), N, (-20, -20), N, N, (15, -15), N, N, (0, 0), (-40, 0), N, N]),
    tv(D1, [N, (50, 0), N, (50, 0), N, N, N, N, N, N, N, (100, 0), N, N]),
    tv({'wght': (0, 0.5, 1)}, [(3, 3)] * 10 + [(0, 0), (6, 0), (0, 0), (0, 0)]),
    tv({'wght': (0, 1, 1), 'wdth': (0, 1, 1)}, [(7, 0), N, N, N, N, (0, 9), N, (5, 5), N, N, N, (12, 0), N, N]),
]
B = [
    tv(W1, [(-10, -10), N, N, (40, 0), (40, 30), N, N, (-10, 30), N, (50, 0), N, N]),
    tv(D0, [(i % 3, -(i % 2)) for i in range(8)] + [(0, 0), (-60, 0), (0, 0), (0, 0)]),
]
C = [
    tv(W1, [(0, 0), (30, 0), (0, 0), (30, 0), (0, 0), (0, 0)]),
    tv(D1, [(0, 10), N, N, (20, 0), N, N]),
]
Dv = [tv(W1, [(0, 0), (100, 0), (0, 0), (0, 0)])]
fb.setupGvar({'A': A, 'B': B, 'C': C, 'D': Dv})
cvt = newTable('cvt ')
cvt.values = array.array('h', [10, 20, 30, 40])
fb.font['cvt '] = cvt
cvar = newTable('cvar')
cvar.version = 1
cvar.variations = [TupleVariation(W1, [5, N, -5, 3]), TupleVariation(D0, [N, 8, N, N])]
fb.font['cvar'] = cvar
from fontTools.varLib import builder as vb
from fontTools.ttLib.tables import otTables as ot
regions = vb.buildVarRegionList([{'wght': (0, 1, 1)}, {'wdth': (-1, -1, 0)}], ['wght', 'wdth'])
store = vb.buildVarStore(regions, [vb.buildVarData([0, 1], [[30, 0], [0, -12], [5, 5]], optimize=False)])
mvar = newTable('MVAR')
mvar.table = ot.MVAR()
mvar.table.Version = 0x00010000
mvar.table.Reserved = 0
mvar.table.ValueRecordSize = 8
records = []
for tag, index in sorted([('xhgt', 0), ('hasc', 0), ('undo', 1), ('strs', 2), ('hcrs', 1)]):
    r = ot.MetricsValueRecord()
    r.ValueTag = tag
    r.VarIdx = index
    records.append(r)
mvar.table.ValueRecord = records
mvar.table.ValueRecordCount = len(records)
mvar.table.VarStore = store
fb.font['MVAR'] = mvar
from fontTools.varLib.featureVars import addFeatureVariations
addFeatureVariations(fb.font, [([{'wght': (0.5, 1.0)}], {'A': 'B'}), ([{'wdth': (-1.0, -0.4)}], {'C': 'D'})])
fb.save(OUT)
)PY";
}

// Builds the fixture at path; false (with fontTools' output in why) when it could not.
inline bool BuildVariableFixture(const std::string& path, std::string* why = nullptr) {
  return RunPython("OUT = '" + path + "'\n" + VariableFixtureScript(), why) == 0;
}

}  // namespace cvltest

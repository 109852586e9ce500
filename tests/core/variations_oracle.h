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

}  // namespace cvltest

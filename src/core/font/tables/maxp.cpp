/*
 * Reads and writes the maximum profile through one field layout in which each field after
 * numGlyphs belongs to version 1.0, so the version read from the table decides whether those 26
 * bytes are read and written. Decode fills a fresh object and assigns it only after the read
 * succeeds.
 */
#include "font/tables/maxp.h"

#include <algorithm>

#include "base/numeric.h"
#include "font/tables/layout.h"

namespace cvl {

namespace {

const TTableLayout<TFTmaxp>& Layout() {
  static const TTableLayout<TFTmaxp> layout = {
      {
          Field<&TFTmaxp::version>("version"),
          Field<&TFTmaxp::numGlyphs>("numGlyphs"),
          Field<&TFTmaxp::maxPoints>("maxPoints", TFTmaxp::Version1),
          Field<&TFTmaxp::maxContours>("maxContours", TFTmaxp::Version1),
          Field<&TFTmaxp::maxCompositePoints>("maxCompositePoints", TFTmaxp::Version1),
          Field<&TFTmaxp::maxCompositeContours>("maxCompositeContours", TFTmaxp::Version1),
          Field<&TFTmaxp::maxZones>("maxZones", TFTmaxp::Version1),
          Field<&TFTmaxp::maxTwilightPoints>("maxTwilightPoints", TFTmaxp::Version1),
          Field<&TFTmaxp::maxStorage>("maxStorage", TFTmaxp::Version1),
          Field<&TFTmaxp::maxFunctionDefs>("maxFunctionDefs", TFTmaxp::Version1),
          Field<&TFTmaxp::maxInstructionDefs>("maxInstructionDefs", TFTmaxp::Version1),
          Field<&TFTmaxp::maxStackElements>("maxStackElements", TFTmaxp::Version1),
          Field<&TFTmaxp::maxSizeOfInstructions>("maxSizeOfInstructions", TFTmaxp::Version1),
          Field<&TFTmaxp::maxComponentElements>("maxComponentElements", TFTmaxp::Version1),
          Field<&TFTmaxp::maxComponentDepth>("maxComponentDepth", TFTmaxp::Version1),
      },
      [](const TFTmaxp& t) { return t.version; }};
  return layout;
}

}  // namespace

void TFTmaxp::Decode(TByteSpan table) {
  // maxZones is the only maximum whose default is nonzero (2), so it is cleared for the rule
  // stated below.
  TFTmaxp t;
  // A table of version 1.0 that ends early leaves the fields beyond its end zero.
  t.maxZones = 0;
  // At least 6 bytes are required; past them, fields are read while whole ones remain, so a
  // 10-byte version 1.0 table fills maxPoints and maxContours and nothing further.
  Layout().Read(t, table, Version05Size);
  *this = t;
}

bool TFTmaxp::Load(TByteSpan table) {
  try {
    Decode(table);
    return true;
  } catch (const ERangeError&) {
    return false;
  }
}

// A version 0.5 table writes only 6 of the 32 reserved bytes.
TBytes TFTmaxp::Serialize() const {
  TByteWriter w;
  w.Reserve(TableSize);
  Layout().Write(*this, w);
  return w.Take();
}

// Both values are checked before either is stored.
void TFTmaxp::SetSimpleMaxima(int64_t maxPoints_, int64_t maxContours_) {
  uint16_t p = Checked<uint16_t>(maxPoints_);
  uint16_t c = Checked<uint16_t>(maxContours_);
  maxPoints = p;
  maxContours = c;
}

void TFTmaxp::SetCompositeMaxima(uint16_t maxCompositePoints_, uint16_t maxCompositeContours_,
                                 uint16_t maxComponentElements_, uint16_t maxComponentDepth_) {
  maxCompositePoints = maxCompositePoints_;
  maxCompositeContours = maxCompositeContours_;
  maxComponentElements = maxComponentElements_;
  maxComponentDepth = maxComponentDepth_;
}

}  // namespace cvl

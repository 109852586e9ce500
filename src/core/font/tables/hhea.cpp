/*
 * Converts the 36-byte hhea table to and from TFThhea through one field layout that both reading
 * and writing use. Decode fills a fresh object and assigns it only after a successful read, and
 * Load reports an ERangeError as false. SetExtremes range-checks all four values before it stores
 * any of them.
 */
#include "font/tables/hhea.h"

#include "base/numeric.h"
#include "font/tables/layout.h"

namespace cvl {

namespace {

const TTableLayout<TFThhea>& Layout() {
  // Built once, on the first call; the five-element reserved array stands for caretOffset and the
  // reserved words in one entry.
  static const TTableLayout<TFThhea> layout = {{
      Field<&TFThhea::version>("version"),
      Field<&TFThhea::ascender>("ascender"),
      Field<&TFThhea::descender>("descender"),
      Field<&TFThhea::lineGap>("lineGap"),
      Field<&TFThhea::advanceWidthMax>("advanceWidthMax"),
      Field<&TFThhea::minLeftSideBearing>("minLeftSideBearing"),
      Field<&TFThhea::minRightSideBearing>("minRightSideBearing"),
      Field<&TFThhea::xMaxExtent>("xMaxExtent"),
      Field<&TFThhea::caretSlopeRise>("caretSlopeRise"),
      Field<&TFThhea::caretSlopeRun>("caretSlopeRun"),
      Field<&TFThhea::reserved>("caretOffset and reserved"),
      Field<&TFThhea::metricDataFormat>("metricDataFormat"),
      Field<&TFThhea::numberOfHMetrics>("numberOfHMetrics"),
  }};
  return layout;
}

}  // namespace

void TFThhea::Decode(TByteSpan table) {
  TFThhea t;
  Layout().Read(t, table, TableSize);
  *this = t;
}

// Only ERangeError becomes false; any other exception passes out of Load.
bool TFThhea::Load(TByteSpan table) {
  try {
    Decode(table);
    return true;
  } catch (const ERangeError&) {
    return false;
  }
}

TBytes TFThhea::Serialize() const {
  TByteWriter w;
  w.Reserve(TableSize);
  Layout().Write(*this, w);
  return w.Take();
}

void TFThhea::SetExtremes(int32_t advanceWidthMax_, int32_t minLeftSideBearing_, int32_t minRightSideBearing_,
                          int32_t xMaxExtent_) {
  // advanceWidthMax must fit 0..65535 and the other three must fit -32768..32767.
  uint16_t aw = Checked<uint16_t>(advanceWidthMax_);
  int16_t lsb = Checked<int16_t>(minLeftSideBearing_);
  int16_t rsb = Checked<int16_t>(minRightSideBearing_);
  int16_t ext = Checked<int16_t>(xMaxExtent_);
  advanceWidthMax = aw;
  minLeftSideBearing = lsb;
  minRightSideBearing = rsb;
  xMaxExtent = ext;
}

}  // namespace cvl

// Renumbers arbitrary bytes as each layout table kind, with an insertion and a deletion map
// taken from the input's first bytes: the engine must answer with a value, never crash.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "layout/layoutrenumber.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  uint32_t count = 1 + ((uint32_t(data[0]) << 8) | data[1]);
  uint32_t at = ((uint32_t(data[2]) << 8) | data[3]) % count;
  static const char* const kTags[] = {"GSUB", "GPOS", "GDEF", "MATH", "BASE", "JSTF", "COLR", "VORG", "HVAR", "VVAR"};
  const char* tag = kTags[data[4] % 10];
  std::span<const uint8_t> table(data + 6, size - 6);
  cvl::TGlyphIndexMap map = data[5] & 1 ? cvl::TGlyphIndexMap::ForInsertion(count, {at})
                                        : cvl::TGlyphIndexMap::ForDeletion(count, {at});
  cvl::TLayoutRenumberResult r = cvl::RenumberLayoutTable(tag, table, map);
  (void)r;
  return 0;
}

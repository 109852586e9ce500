#pragma once
// The order of the interpreted tables' bytes in a written file.
#include <cstdint>
#include <string>
#include <vector>

namespace cvl {

// The data order of the tags given (the tags a file is written with): registry order, each
// second tag where its entry places it (loca after hmtx). Tables are serialised in the order
// their values need (WriteAfter); their bytes still go into the file in this order.
std::vector<uint32_t> TableDataOrder(const std::vector<std::string>& writtenTags);

}  // namespace cvl

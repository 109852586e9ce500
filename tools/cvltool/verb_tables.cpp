// cvltool tables: the tags the editor reads into its own model, one a line. Every other table
// of a font is written back byte for byte; the round-trip checks read this list from here.
#include <cstdio>
#include <string>
#include <vector>

#include "cvltool.h"
#include "font/tables/registry.h"

namespace {

int RunTables(const std::vector<std::string>& args) {
  if (!args.empty()) return cvltool::BadUsage("usage: cvltool tables");
  for (const std::string& tag : cvl::InterpretedTags()) std::printf("%s\n", tag.c_str());
  return 0;
}

}  // namespace

CVLTOOL_VERB("tables", "tables", RunTables);

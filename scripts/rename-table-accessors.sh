#!/bin/sh
# Renames the font's per-table accessors to the typed access through the table registry:
#   font.Glyf()          -> font.Table<TFTglyf>()
#   font.HasKern()       -> font.HasTable<TFTkern>()
#   font.SetKern(x)      -> font.SetTable(x)
#   font.SetKern(nullptr)-> font.SetTable(std::unique_ptr<TFTkern>())
# and, inside the font's own member functions (src/core/font/*.cpp), the calls without a
# receiver. Safe to run again: renamed code no longer matches.
#
# Usage: scripts/rename-table-accessors.sh [FILE...]
# The definitions of the old names (void TFTfont::SetKern(...) in the font's source) stay.
# Without files: every tracked C++ file under src, tools, tests, bench and fuzz, except the
# font's header (which defines the old names) and tests/core/recalc_test.cpp, whose fixture
# has a Glyf() of its own (rename its font calls by hand: f.Font.Hhea() and so on).
set -e
cd "$(dirname "$0")/.."
if [ $# -eq 0 ]; then
  set -- $(git ls-files 'src/*.cpp' 'src/*.h' 'tools/*.cpp' 'tools/*.h' 'tests/*.cpp' 'tests/*.h' \
                        'bench/*.cpp' 'bench/*.h' 'fuzz/*.cpp' |
           grep -v -e '^src/core/font/fonttable_font\.h$' -e '^tests/core/recalc_test\.cpp$')
fi
PAIRS="OS2:TFTos_2 Cmap:TFTcmap Gasp:TFTGasp Glyf:TFTglyf Head:TFThead Hhea:TFThhea Hmtx:TFThmtx Kern:TFTkern Maxp:TFTmaxp Name:TFTname Post:TFTpost"
for file in "$@"; do
  # Code outside the cvl namespace (without a using-directive) names the classes in full.
  prefix=""
  grep -q -e 'using namespace cvl' -e 'namespace cvl {' "$file" || prefix="cvl::"
  exprs=""
  for pair in $PAIRS; do
    old=${pair%%:*}
    class=$prefix${pair#*:}
    exprs="$exprs -e s/\\bSet$old\\(nullptr\\)/SetTable(std::unique_ptr<$class>())/g"
    exprs="$exprs -e /^void.TFTfont::Set$old/!s/\\bSet$old\\(/SetTable(/g"
    exprs="$exprs -e s/\\bHas$old\\(\\)/HasTable<$class>()/g"
    exprs="$exprs -e s/(->|\\.)$old\\(\\)/\\1Table<$class>()/g"
  done
  sed -i -E $exprs "$file"
  case "$file" in
    src/core/font/*.cpp)
      for pair in $PAIRS; do
        old=${pair%%:*}
        class=${pair#*:}
        sed -i -E "s/(^|[^A-Za-z0-9_>.:])$old\\(\\)/\\1Table<$class>()/g" "$file"
      done
      ;;
  esac
done

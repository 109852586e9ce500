// The per-glyph tables the font keeps raw (hdmx, LTSH, vmtx with vhea, gvar) follow glyph
// insertions and deletions, through undo and redo: every record stays with its glyph, as
// fontTools reads the files by glyph name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/prompter.h"
#include "font/font.h"
#include "font/tables/glyf.h"
#include "font/tables/rawglyphs.h"
#include "testsupport.h"
#include "undo/kelundoredorepeat.h"

using namespace cvl;

namespace {

// Deleting asks nothing while a test runs.
const TDeleteOptions DeleteWithoutAsking{TDeletePolicy::Delete, TDeletePolicy::Delete, TDeletePolicy::Delete,
                                         TDeletePolicy::Delete, TDeletePolicy::Delete, TDeletePolicy::Delete};

void Save(TFTfont& font, const std::string& path) { cvltest::WriteFileBytes(path, font.BuildFileImage()); }

}  // namespace

TEST(RawGlyphTables, InsertAndDeleteKeepEveryRecordWithItsGlyph) {
  std::vector<std::string> fonts;
  for (const char* name : {"Vera.ttf", "NotoSansMongolian-Regular.ttf"}) {
    std::string path = cvltest::SystemFont(name);
    if (path.empty())
      std::printf("[ skipped ] %s is not installed (ttf-bitstream-vera, fonts-noto-core)\n", name);
    else
      fonts.push_back(path);
  }
  if (fonts.empty()) GTEST_FAIL() << "neither Vera.ttf nor NotoSansMongolian-Regular.ttf is installed: install the packages ttf-bitstream-vera, fonts-noto-core";
  const std::string dir = cvltest::TempDir("rawglyphs");
  std::string pairs;
  for (size_t i = 0; i < fonts.size(); ++i) {
    SCOPED_TRACE(fonts[i]);
    TRecordingPrompter prompter;
    TFTfont font;
    font.Prompter = &prompter;
    ASSERT_TRUE(font.LoadFromFile(fonts[i]));
    ASSERT_TRUE(font.RawTable("hdmx") || font.RawTable("vmtx"));
    const std::string base = dir + "/" + std::to_string(i);
    Save(font, base + "-orig.ttf");

    // Two glyphs before glyphs 4 and 40, then three glyphs deleted (one of them new).
    font.Table<TFTglyf>()->SetSelection({4, 40});
    ASSERT_TRUE(font.InsertGlyphs(TInsertMode::BeforeEachSelected, 2));
    Save(font, base + "-inserted.ttf");
    font.Table<TFTglyf>()->SetSelection({3, 20, 44});
    ASSERT_TRUE(font.DeleteGlyphs(DeleteWithoutAsking));
    Save(font, base + "-deleted.ttf");
    font.Table<TFTglyf>()->SetSelection({font.Table<TFTglyf>()->Count()});
    ASSERT_TRUE(font.InsertGlyphs(TInsertMode::AfterLast, 1));  // at the end: renumbers nothing
    Save(font, base + "-appended.ttf");

    while (font.UndoEngine->Undo()) {
    }
    Save(font, base + "-undone.ttf");
    while (font.UndoEngine->Redo()) {
    }
    Save(font, base + "-redone.ttf");
    pairs += "'" + base + "',";
  }

  // For each file, every glyph's records by its name; new glyphs (no standard name) must hold
  // the neutral values.
  std::string script = R"PY(
import re, sys
from fontTools.ttLib import TTFont
def records(path):
    f = TTFont(path)
    order = f.getGlyphOrder()
    out = {}
    for index, name in enumerate(order):
        r = []
        if 'hdmx' in f:
            r.append(tuple(f['hdmx'].hdmx[ppem][name] for ppem in sorted(f['hdmx'].hdmx)))
        if 'LTSH' in f:
            r.append(f['LTSH'].yPels[name])
        if 'vmtx' in f:
            r.append(tuple(f['vmtx'].metrics[name]))
        out[name] = tuple(r)
    return f, out
def named(name):
    return name and not re.match(r'^(glyph\d+|\.notdef#\d+)$', name) and '#' not in name
bad = 0
for base in [)PY" + pairs + R"PY(]:
    orig_font, orig = records(base + '-orig.ttf')
    for step in ('inserted', 'deleted', 'appended', 'undone', 'redone'):
        font, now = records(base + '-' + step + '.ttf')
        kept = 0
        for name, r in now.items():
            if named(name) and name in orig:
                kept += 1
                if r != orig[name]:
                    bad += 1
                    print('MOVED', base, step, name, r, orig[name])
        named_before = sum(1 for name in orig if named(name))
        if kept < named_before - 5:
            bad += 1
            print('FEW', base, step, kept, named_before)
    # The inserted glyphs hold the neutral values: hdmx 0, LTSH 1, vmtx tsb 0.
    font = TTFont(base + '-inserted.ttf')
    order = font.getGlyphOrder()
    for index in (3, 4, 41, 42):
        name = order[index]
        if 'hdmx' in font and any(font['hdmx'].hdmx[p][name] != 0 for p in font['hdmx'].hdmx):
            bad += 1; print('HDMX', base, index)
        if 'LTSH' in font and font['LTSH'].yPels[name] != 1:
            bad += 1; print('LTSH', base, index)
        if 'vmtx' in font and font['vmtx'].metrics[name][1] != 0:
            bad += 1; print('VMTX', base, index)
    # Undone gives the original tables back byte for byte; redone the state before undo.
    for tag in ('hdmx', 'LTSH', 'vmtx', 'vhea', 'gvar'):
        a, b = TTFont(base + '-orig.ttf'), TTFont(base + '-undone.ttf')
        if tag in a and a.reader[tag] != b.reader[tag]:
            bad += 1; print('UNDO', base, tag)
        a, b = TTFont(base + '-appended.ttf'), TTFont(base + '-redone.ttf')
        if tag in a and a.reader[tag] != b.reader[tag]:
            bad += 1; print('REDO', base, tag)
print('BAD', bad)
)PY";
  std::string output;
  ASSERT_EQ(cvltest::RunPython(script, &output), 0) << output;
  EXPECT_NE(output.find("BAD 0"), std::string::npos) << output;
}

// The raw layouts, one glyph at a time: inserted entries are neutral, deleted ones go, and a
// table that does not match the glyph count is left alone (and named by the question).
TEST(RawGlyphTables, LayoutsOfHdmxLtshAndGvar) {
  // hdmx: two records for three glyphs (record size 5 rounded up to 8).
  TBytes hdmx = {0, 0, 0, 2, 0, 0, 0, 8, 9, 7, 5, 6, 7, 0, 0, 0, 12, 11, 9, 10, 11, 0, 0, 0};
  TBytes in = HdmxGlyphInserted(hdmx, 1, 3);
  EXPECT_EQ(in, (TBytes{0, 0, 0, 2, 0, 0, 0, 8, 9, 7, 5, 0, 6, 7, 0, 0, 12, 11, 9, 0, 10, 11, 0, 0}));
  TBytes out = HdmxGlyphDeleted(in, 3, 4);  // the widest glyph goes: the maximum follows
  EXPECT_EQ(out, (TBytes{0, 0, 0, 2, 0, 0, 0, 8, 9, 6, 5, 0, 6, 0, 0, 0, 12, 10, 9, 0, 10, 0, 0, 0}));
  EXPECT_EQ(HdmxGlyphInserted(hdmx, 1, 7), hdmx);  // a layout for another glyph count

  TBytes ltsh = {0, 0, 0, 3, 4, 5, 6};
  EXPECT_EQ(LtshGlyphInserted(ltsh, 3, 3), (TBytes{0, 0, 0, 4, 4, 5, 6, 1}));
  EXPECT_EQ(LtshGlyphDeleted(ltsh, 0, 3), (TBytes{0, 0, 0, 2, 5, 6}));
  EXPECT_EQ(LtshGlyphDeleted(ltsh, 0, 4), ltsh);

  // gvar: one axis, no shared tuples, short offsets, glyph 1 with four bytes of data.
  TBytes gvar = {0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 28, 0, 3, 0, 0, 0, 0, 0, 28,
                 0, 0, 0, 0, 0, 2, 0, 2, 0xA, 0xB, 0xC, 0xD};
  TBytes inserted = GvarGlyphInserted(gvar, 1, 3);
  EXPECT_EQ(inserted, (TBytes{0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 30, 0, 4, 0, 0, 0, 0, 0, 30,
                              0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0xA, 0xB, 0xC, 0xD}));
  EXPECT_EQ(GvarGlyphDeleted(inserted, 2, 4), (TBytes{0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 28, 0, 3, 0, 0, 0, 0,
                                                      0, 28, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(GvarGlyphDeleted(gvar, 0, 5), gvar);
}

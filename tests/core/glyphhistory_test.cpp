// The undo histories of closed glyph editors: handed back only while the glyph, its metrics,
// the glyph count and the glyph variations are as the editor left them, with the undo limits
// in force when it is taken.
#include <functional>
#include <gtest/gtest.h>

#include "font/font.h"
#include "font/tables/glyf.h"
#include "font/tables/hmtx.h"
#include "font/tables/maxp.h"
#include "font/tables/post.h"
#include "font/rules/mapping.h"
#include "geometry/glyphhistory.h"
#include "geometry/glyphoperations.h"
#include "testsupport.h"
#include "undo/kelundoredorepeat.h"

using namespace cvl;

namespace {

std::unique_ptr<TFTfont> DejaVu() {
  const std::string path = cvltest::SystemFont("DejaVuSans.ttf");
  if (path.empty()) return nullptr;
  auto font = std::make_unique<TFTfont>();
  if (!font->LoadFromFile(path)) return nullptr;
  return font;
}

// A model of glyph n with `steps` moves of all its contours, kept in `kept`.
void KeepEdited(TKeptGlyphHistories& kept, TFTfont& font, int n, int steps) {
  auto model = std::make_unique<TGlyphEditModel>(font, n);
  for (int c = 1; c <= model->ContourCount(); ++c) model->SelectedContours.Select(uint16_t(c));
  for (int i = 0; i < steps; ++i) model->MoveContours(5, 0);
  kept.Keep(std::move(model));
}

}  // namespace

TEST(KeptGlyphHistories, HandedBackOnlyToTheGlyphAsItWasLeft) {
  auto font = DejaVu();
  if (!font) GTEST_FAIL() << "DejaVuSans.ttf missing (install fonts-dejavu-core)";
  const int o = GlyphNamed(*font->Table<TFTpost>(), "o");
  ASSERT_GT(o, 0);
  TKeptGlyphHistories kept;

  // Unchanged: the model comes back with its steps, and the current limits apply.
  KeepEdited(kept, *font, o, 3);
  ASSERT_TRUE(kept.Has(o));
  std::unique_ptr<TGlyphEditModel> back = kept.Take(o, 2, 0);
  ASSERT_NE(back, nullptr);
  EXPECT_FALSE(kept.Has(o));
  EXPECT_EQ(back->Engine().UndoList().size(), 2u) << "the undo limit in force now";
  EXPECT_TRUE(back->SelectedContours.Empty());
  const TGlyphSimpleData moved = back->Glyph();
  ASSERT_TRUE(back->Undo());
  EXPECT_EQ(back->Glyph().Points[0].X, moved.Points[0].X - 5);
  back.reset();

  // A model with nothing to undo or redo is not kept.
  kept.Keep(std::make_unique<TGlyphEditModel>(*font, o));
  EXPECT_FALSE(kept.Has(o));

  // Each change made elsewhere drops the history.
  struct TCase {
    const char* what;
    std::function<void()> change;
    std::function<void()> back;  // puts the font back for the next case
  };
  TFTglyf& glyf = *font->Table<TFTglyf>();
  TFThmtx& hmtx = *font->Table<TFThmtx>();
  const THorMetric metrics = hmtx.GetMetrics(o);
  const std::vector<TCase> cases = {
      {"a point", [&] { glyf.Simple(o).Points[0].X += 1; }, [] {}},
      {"the instructions", [&] { glyf.Simple(o).Instructions.push_back(0xB0); }, [] {}},
      {"the advance width", [&] { hmtx.SetMetrics(o, {uint16_t(metrics.AdvanceWidth + 1), metrics.LeftSideBearing}); },
       [] {}},
      {"the glyph count", [&] { ++font->Table<TFTmaxp>()->numGlyphs; }, [&] { --font->Table<TFTmaxp>()->numGlyphs; }},
      {"the glyph variations", [&] { font->Unknowns.push_back(TFTunknown{StringToTag("gvar"), TBytes{0, 1}, ""}); },
       [&] { font->Unknowns.pop_back(); }},
      {"the glyph's kind", [&] { glyf.SetGlyphKind(o, TGlyphKind::Empty); }, [] {}},
  };
  for (const TCase& c : cases) {
    KeepEdited(kept, *font, o, 1);
    ASSERT_TRUE(kept.Has(o)) << c.what;
    c.change();
    EXPECT_EQ(kept.Take(o, 0, 0), nullptr) << c.what;
    EXPECT_FALSE(kept.Has(o)) << c.what;
    c.back();
  }
}

// The kerning dialog on a font of 50,000 pairs (five subtables of 10,000): reading the pairs
// into the list, filtering by glyph index and by glyph name, and the dialog's whole reaction
// to a typed filter, to a value change (model reset included) and to a pair kerned in its
// kerning line.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSpinBox>
#include <cstdlib>

#include "dialogs/kerningfrm.h"
#include "dialogs/kerningline.h"
#include "font/font.h"
#include "font/tables/kern.h"
#include "font/rules/kerning.h"
#include "font/newfonttemplates.h"
#include "support/benchqtmain.h"

namespace {

std::unique_ptr<cvl::TFTfont> FiftyThousandPairs() {
  auto font = cvl::NewFontFromTemplate(cvl::TFontTemplate::Unicode);
  auto kern = std::make_unique<cvl::TFTkern>();
  for (int s = 0; s < 5; ++s) {
    std::vector<cvl::TcvlKerningPair> pairs;
    for (int i = 0; i < 10000; ++i) {
      const int n = s * 10000 + i;
      pairs.push_back({uint16_t(n / 247), uint16_t(n % 247), int16_t(-(n % 100))});
    }
    kern->AddSubtable().SetSortedPairs(pairs);
  }
  font->SetTable(std::move(kern));
  font->CountAddedTable();
  return font;
}

void BM_KerningRows(benchmark::State& state) {
  auto font = FiftyThousandPairs();
  for (auto _ : state) benchmark::DoNotOptimize(cvl::KerningRows(*font));
}
BENCHMARK(BM_KerningRows)->Unit(benchmark::kMillisecond);

void BM_FilterByName(benchmark::State& state) {
  auto font = FiftyThousandPairs();
  const auto rows = cvl::KerningRows(*font);
  const auto names = cvl::GlyphNameList(*font);
  for (auto _ : state) benchmark::DoNotOptimize(cvl::FilterKerningRows(rows, -1, "acute", names));
}
BENCHMARK(BM_FilterByName)->Unit(benchmark::kMillisecond);

void BM_DialogTypedFilter(benchmark::State& state) {
  auto font = FiftyThousandPairs();
  cvl::TKerningForm dialog(*font);
  dialog.resize(700, 500);
  dialog.show();
  QApplication::processEvents();
  int i = 0;
  for (auto _ : state) {
    dialog.FilterField()->setText(i++ % 2 ? "3" : "36");
    QApplication::processEvents();
  }
}
BENCHMARK(BM_DialogTypedFilter)->Unit(benchmark::kMillisecond);

void BM_DialogOpen(benchmark::State& state) {
  auto font = FiftyThousandPairs();
  for (auto _ : state) {
    cvl::TKerningForm dialog(*font);
    dialog.resize(700, 500);
    dialog.show();
    QApplication::processEvents();
  }
}
BENCHMARK(BM_DialogOpen)->Unit(benchmark::kMillisecond);

void BM_DialogValueChange(benchmark::State& state) {
  auto font = FiftyThousandPairs();
  cvl::TKerningForm dialog(*font);
  dialog.show();
  dialog.SelectRow(25000);
  int v = 0;
  for (auto _ : state) {
    dialog.ValueField()->setValue(v++ % 100);
    QApplication::processEvents();
  }
}
BENCHMARK(BM_DialogValueChange)->Unit(benchmark::kMicrosecond);

// A font that kerns in its kern table is kerned there by the dialog's kerning line: a key
// press changes the pair, shapes the line again and refills the list of 50,000 pairs.
void BM_DialogKernTableLineStep(benchmark::State& state) {
  auto font = FiftyThousandPairs();
  cvl::TKerningForm dialog(*font);
  dialog.show();
  dialog.KerningLineField()->setText("AVATAR To");
  QApplication::processEvents();
  cvl::TKerningLine& line = *dialog.KerningLine();
  if (line.Placed().size() < 2) {
    state.SkipWithError("the line shaped nothing");
    return;
  }
  line.SetCursor(1);
  int step = 0;
  for (auto _ : state) {
    QKeyEvent press(QEvent::KeyPress, (step++ % 2) ? Qt::Key_Right : Qt::Key_Left, Qt::AltModifier);
    QApplication::sendEvent(&line, &press);
    QApplication::processEvents();
  }
}
BENCHMARK(BM_DialogKernTableLineStep)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return cvlbench::RunWidgetBenchmarks(argc, argv); }

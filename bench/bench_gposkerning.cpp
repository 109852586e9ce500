// GPOS kerning of Noto Sans (2,115 glyph pairs and about 31,000 pairs through classes):
// reading the kern feature and listing its rows, the Kerning dialog opening on it, a value
// change made in the model and shown in the dialog, writing the edited GPOS back, and a pair
// kerned in the test window's kerning line (filed with the document as an undo step, read
// back and shaped again).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSpinBox>
#include <cstdlib>

#include "dialogs/kerningfrm.h"
#include "dialogs/kerningline.h"
#include "install/fonttesterform.h"
#include "shell/fontdocument.h"
#include "font/font.h"
#include "font/rules/gposkerningrules.h"
#include "layout/gposkerning.h"
#include "support/benchqtmain.h"

namespace {

const char* const kNoto = "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf";

std::unique_ptr<cvl::TFTfont> Noto() {
  auto font = std::make_unique<cvl::TFTfont>();
  if (!font->LoadFromFile(kNoto)) std::abort();
  return font;
}

void BM_GposKerningRead(benchmark::State& state) {
  auto font = Noto();
  for (auto _ : state) {
    cvl::TGposKerning k;
    std::string error;
    cvl::ReadFontGposKerning(*font, k, error);
    benchmark::DoNotOptimize(k.Rows());
  }
}
BENCHMARK(BM_GposKerningRead)->Unit(benchmark::kMillisecond);

void BM_GposKerningWriteAfterValueChange(benchmark::State& state) {
  auto font = Noto();
  cvl::TGposKerning k;
  std::string error;
  cvl::ReadFontGposKerning(*font, k, error);
  const cvl::TGposKernRow row = k.Rows().back();
  const std::vector<uint8_t> gpos = font->RawTable("GPOS")->Data;
  int v = 0;
  for (auto _ : state) {
    k.SetValue(row, int16_t(-(v++ % 100)));
    benchmark::DoNotOptimize(k.Write(gpos));
  }
}
BENCHMARK(BM_GposKerningWriteAfterValueChange)->Unit(benchmark::kMillisecond);

void BM_GposKerningDialogOpen(benchmark::State& state) {
  auto font = Noto();
  for (auto _ : state) {
    cvl::TKerningForm dialog(*font);
    dialog.resize(760, 500);
    dialog.show();
    QApplication::processEvents();
  }
}
BENCHMARK(BM_GposKerningDialogOpen)->Unit(benchmark::kMillisecond);

void BM_GposKerningDialogValueChange(benchmark::State& state) {
  auto font = Noto();
  cvl::TKerningForm dialog(*font);
  dialog.show();
  dialog.FilterField()->setText("To");
  QApplication::processEvents();
  int v = 0;
  for (auto _ : state) {
    dialog.ValueField()->setValue(-(v++ % 100));
    QApplication::processEvents();
  }
}
BENCHMARK(BM_GposKerningDialogValueChange)->Unit(benchmark::kMicrosecond);

void BM_TestWindowKernStep(benchmark::State& state) {
  cvl::TFontDocument document(Noto());
  cvl::TViewCurrentForm form("Noto Sans", {});
  form.ShowKerningLine(document);
  form.show();
  QApplication::processEvents();
  cvl::TKerningLine& line = *form.KerningLine;
  line.SetCursor(1);
  int step = 0;
  for (auto _ : state) {
    // Alternately tighter and looser: one undo step each, and the line shaped again.
    QKeyEvent press(QEvent::KeyPress, (step++ % 2) ? Qt::Key_Right : Qt::Key_Left, Qt::AltModifier);
    QApplication::sendEvent(&line, &press);
    QApplication::processEvents();
  }
  document.SetModified(false);
}
BENCHMARK(BM_TestWindowKernStep)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return cvlbench::RunWidgetBenchmarks(argc, argv); }

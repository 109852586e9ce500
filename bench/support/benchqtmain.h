#pragma once
// The main function of the benchmarks that need widgets: an offscreen Qt application (unless
// QT_QPA_PLATFORM names another platform), the quiet prompter as the default one, then the
// benchmarks.
#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdlib>

#include "benchfonts.h"

namespace cvlbench {

inline int RunWidgetBenchmarks(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  cvl::SetDefaultPrompter(&QuietPrompter());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  cvl::SetDefaultPrompter(nullptr);
  return 0;
}

}  // namespace cvlbench

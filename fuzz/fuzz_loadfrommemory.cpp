// libFuzzer target: arbitrary bytes through the font loader; whatever loads is written
// again and the written image read back.
#include <cstddef>
#include <cstdint>

#include "base/errors.h"
#include "base/prompter.h"
#include "font/font.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static cvl::TConsolePrompter quiet = [] {
    cvl::TConsolePrompter p;
    p.Quiet = true;
    return p;
  }();
  cvl::SetDefaultPrompter(&quiet);
  cvl::TFTfont font;
  font.Prompter = &quiet;
  if (!font.LoadFromMemory(cvl::TByteSpan(data, size))) return 0;
  cvl::TBytes image;
  try {
    image = font.BuildFileImage();
  } catch (const cvl::ERangeError&) {
    return 0;  // a value that does not fit its field: a refused save, not a fault
  }
  cvl::TFTfont again;
  again.Prompter = &quiet;
  again.LoadFromMemory(image);
  return 0;
}

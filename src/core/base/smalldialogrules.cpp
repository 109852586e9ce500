/*
 * Converts between grid slider positions and signed grid distances, finds a caption type's entry
 * in the overview dialog, and steps through tips split from a tips text. The free functions only
 * look things up in the header's constant tables. TTipCycle holds the lines and the index of the
 * tip shown, and Next moves that index forward, wrapping round at the end.
 */
#include "base/smalldialogrules.h"

#include <cstdlib>

namespace cvl {

int GridPositionOf(int32_t gridDistance) {
  // Widened to 64 bits before taking the magnitude, so INT32_MIN does not overflow.
  const int64_t magnitude = std::llabs(int64_t(gridDistance));
  // The last entry is never compared: a distance of 1000 and any distance off the list both fall
  // through to position 9. For example, -25 gives position 3 and 7 gives 9.
  for (size_t i = 0; i + 1 < GridDistances.size(); ++i)
    if (GridDistances[i] == magnitude) return int(i);
  return int(GridDistances.size()) - 1;
}

int32_t GridDistanceOf(int position, bool showGrid) {
  // Out-of-range positions are clamped, so 12 reads as 9, which is 1000.
  if (position < 0) position = 0;
  if (position >= int(GridDistances.size())) position = int(GridDistances.size()) - 1;
  const int32_t d = GridDistances[size_t(position)];
  // The sign carries visibility: position 2 with the grid hidden gives -20.
  return showGrid ? d : -d;
}

int CaptionEntryOf(int captionType) {
  for (size_t i = 0; i < CaptionTypeOfEntry.size(); ++i)
    if (CaptionTypeOfEntry[i] == captionType) return int(i);
  return -1;
}

TTipCycle::TTipCycle(std::vector<std::string> lines) : FLines(std::move(lines)) {
  // The counter starts at 0 and is advanced before the first tip is shown.
  if (!FLines.empty()) FIndex = FLines.size() > 1 ? 1 : 0;
}

std::vector<std::string> TTipCycle::LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Dropping a trailing CR makes CR LF text split into the same lines as LF text.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    // For "a\n" the loop stops with start equal to the size, so no empty last line is added, while
    // "a\n\nb" keeps its empty middle line.
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

const std::string& TTipCycle::Current() const {
  static const std::string none;
  return FIndex < 0 ? none : FLines[size_t(FIndex)];
}

const std::string& TTipCycle::Next() {
  // The modulo wraps round: with 3 lines, index 2 becomes 0. Without lines the index stays -1.
  if (!FLines.empty()) FIndex = (FIndex + 1) % int(FLines.size());
  return Current();
}

}  // namespace cvl

#pragma once
// The rules of the small View and Help dialogs that need no window to be checked: the grid
// options' slider positions, the overview dialog's caption entries, the tip of the day's
// order of tips.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace cvl {

// Grid options: the slider's ten positions and the distances in font units they stand for.
inline constexpr std::array<int32_t, 10> GridDistances = {5, 10, 20, 25, 50, 100, 200, 400, 500, 1000};
// The slider position of a GridDistance (its magnitude; a distance off the list gives 9).
int GridPositionOf(int32_t gridDistance);
// GridDistance for a position: the distance, negative while the grid is hidden.
int32_t GridDistanceOf(int position, bool showGrid);

// Overview settings: the caption entries in dialog order ("Postscript name", "Apple mappings",
// "Mac mappings", "ISO mappings", "Microsoft Mappings", "None") and the GlyphCaptionType each
// one stands for.
inline constexpr std::array<int, 6> CaptionTypeOfEntry = {0, 1, 2, 4, 3, 5};
// The entry of a caption type; -1 for a value of no entry.
int CaptionEntryOf(int captionType);

// Tip of the day: the tips are the lines of the tips file, shown from the second line on
// (the first when there is only one), each "Next tip" the following line, after the last
// the first again.
class TTipCycle {
public:
  explicit TTipCycle(std::vector<std::string> lines);
  // The lines of a tips file's text (CR LF or LF line ends; a last line without line end
  // counts, an empty text has no lines).
  static std::vector<std::string> LinesOf(const std::string& text);
  // The tip now shown ("" when there are no tips).
  const std::string& Current() const;
  // Moves to the next tip and returns it.
  const std::string& Next();
  int Index() const { return FIndex; }  // line index of the tip shown, -1 without tips

private:
  std::vector<std::string> FLines;
  int FIndex = -1;
};

}  // namespace cvl

#pragma once
// The instance a variable font is shown at: one position of its design space, shared by the
// font window and every glyph editor of the font. The windows draw their glyphs through the
// instancer it gives (none at the default, where the outlines are drawn as they are stored);
// editing always changes the default outlines. Moving the location is a way of looking at the
// font, not an edit: it marks nothing modified and files no undo step.
//
// The location lives here and nowhere else, so whatever keeps drawn glyphs for later (a
// cache of cells) can take Key() into its key and follow LocationChanged.
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "variations/fontvariations.h"

namespace cvl {

class TFTfont;

class TInstanceLocation : public QObject {
  Q_OBJECT
public:
  // The location of the font at its default. A font without fvar (or whose variation tables
  // cannot be read) is not variable: it has no axes and is always at the default.
  explicit TInstanceLocation(const TFTfont& font, QObject* parent = nullptr);
  ~TInstanceLocation() override;

  bool IsVariable() const { return !FAxes.empty(); }
  const std::vector<TVarAxis>& Axes() const { return FAxes; }
  // The axis's name from the name table, else its tag.
  QString AxisName(size_t axis) const { return FAxisNames.value(int(axis)); }
  // The named instances: their names from the name table (or their coordinates) and user
  // coordinates, one per axis.
  const QStringList& InstanceNames() const { return FInstanceNames; }
  const std::vector<std::vector<double>>& InstanceCoordinates() const { return FInstanceCoordinates; }
  // The named instance the location is at, -1 for none.
  int NamedInstanceIndex() const;

  // User values, one per axis (each within its axis's range).
  const std::vector<double>& UserValues() const { return FUser; }
  // Normalized coordinates (avar applied): all zeros at the default.
  const TVarLocation& Normalized() const { return FNormalized; }
  bool IsDefault() const;
  // Changes with every move of the location (never repeats while the object lives).
  uint64_t Key() const { return FKey; }

  // Moves one axis (clamped to its range), every axis, to a named instance, or back to the
  // default. LocationChanged follows when the location moved.
  void SetUserValue(size_t axis, double value);
  void SetUserValues(const std::vector<double>& values);
  void SetNamedInstance(int index);
  void SetDefault();

  // The glyphs at the location; nullptr at the default (or when the font is not variable).
  // Reads the font's variation tables again first when they may have changed.
  const TVarInstancer* Instancer();
  const TFontVariations* Variations();
  // The font's glyphs or variation tables changed (an edit, an undo, glyphs inserted): the
  // next Instancer() reads them again.
  void FontChanged() { FStale = true; }

signals:
  void LocationChanged();

private:
  void Moved();
  void Reload();

  const TFTfont& FFont;
  std::vector<TVarAxis> FAxes;
  QStringList FAxisNames;
  QStringList FInstanceNames;
  std::vector<std::vector<double>> FInstanceCoordinates;
  std::vector<double> FUser;
  TVarLocation FNormalized;
  uint64_t FKey = 0;
  bool FStale = true;
  std::unique_ptr<TFontVariations> FVars;
  std::unique_ptr<TVarInstancer> FInstancer;
};

}  // namespace cvl

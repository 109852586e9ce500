/*
 * Reads a font's axes and named instances once, and keeps one user position per axis, always
 * clamped to the axis ranges. Every setter funnels into SetUserValues; only a real change reaches
 * Moved. Moved recomputes the normalized coordinates, drops the cached instancer, bumps Key and
 * emits LocationChanged. FontChanged marks the variation tables stale; they are read again lazily
 * by Moved, Variations or Instancer.
 */
#include "shell/instancelocation.h"

#include <algorithm>
#include <cmath>

#include "font/font.h"
#include "font/tables/name.h"

namespace cvl {

namespace {

// The Microsoft name with this ID: English (United States) when present, else any language.
QString NameText(const TFTfont& font, uint16_t nameID) {
  const TFTname* name = font.Table<TFTname>();
  if (!name) return {};
  if (auto text = name->GetMicrosoftName(0x409, nameID)) return QString::fromStdString(*text);
  // Name records are numbered from 1 here; the loop takes the first Microsoft-platform record of
  // any language.
  for (int i = 1; i <= name->RecordCount(); ++i) {
    const TNameEntry rec = name->GetNameRecord(i);
    if (rec.PlatformID == 3 && rec.NameID == nameID) return QString::fromStdString(rec.Text);
  }
  return {};
}

QString ValueText(double v) { return QString::number(v, 'g', 6); }

}  // namespace

TInstanceLocation::TInstanceLocation(const TFTfont& font, QObject* parent) : QObject(parent), FFont(font) {
  Reload();
  // A font that is not variable keeps FAxes empty, so IsVariable stays false and every setter
  // returns without moving.
  if (!FVars || !FVars->IsVariable()) return;
  FAxes = FVars->Axes();
  for (const TVarAxis& axis : FAxes) {
    const QString name = NameText(font, axis.NameID);
    FAxisNames << (name.isEmpty() ? QString::fromStdString(axis.Tag) : name);
    FUser.push_back(axis.Default);
  }
  for (const TNamedInstance& instance : FVars->NamedInstances()) {
    // An instance whose coordinate count differs from the axis count is skipped entirely. This
    // keeps names and coordinates parallel, so list index k still means instance k.
    if (instance.Coordinates.size() != FAxes.size()) continue;
    QString name = NameText(font, instance.SubfamilyNameID);
    if (name.isEmpty()) {
      QStringList values;
      for (size_t a = 0; a < FAxes.size(); ++a)
        values << QString::fromStdString(FAxes[a].Tag) + "=" + ValueText(instance.Coordinates[a]);
      // Example of a fallback name: "wght=700 wdth=100".
      name = values.join(' ');
    }
    FInstanceNames << name;
    FInstanceCoordinates.push_back(instance.Coordinates);
  }
  FNormalized = FVars->DefaultLocation();
}

TInstanceLocation::~TInstanceLocation() = default;

bool TInstanceLocation::IsDefault() const {
  // An empty location (a font that is not variable) counts as the default.
  return std::all_of(FNormalized.begin(), FNormalized.end(), [](double v) { return v == 0.0; });
}

int TInstanceLocation::NamedInstanceIndex() const {
  for (size_t i = 0; i < FInstanceCoordinates.size(); ++i) {
    bool same = true;
    for (size_t a = 0; a < FAxes.size() && same; ++a)
      same = std::abs(std::clamp(FInstanceCoordinates[i][a], FAxes[a].Min, FAxes[a].Max) - FUser[a]) < 1e-9;
    if (same) return int(i);
  }
  return -1;
}

void TInstanceLocation::SetUserValue(size_t axis, double value) {
  if (axis >= FAxes.size() || !std::isfinite(value)) return;
  std::vector<double> values = FUser;
  values[axis] = value;
  SetUserValues(values);
}

void TInstanceLocation::SetUserValues(const std::vector<double>& values) {
  if (!IsVariable()) return;
  std::vector<double> user = FUser;
  for (size_t a = 0; a < FAxes.size() && a < values.size(); ++a)
    if (std::isfinite(values[a])) user[a] = std::clamp(values[a], FAxes[a].Min, FAxes[a].Max);
  // An unchanged position emits nothing and leaves Key alone.
  if (user == FUser) return;
  FUser = std::move(user);
  Moved();
}

void TInstanceLocation::SetNamedInstance(int index) {
  if (index < 0 || size_t(index) >= FInstanceCoordinates.size()) return;
  SetUserValues(FInstanceCoordinates[size_t(index)]);
}

void TInstanceLocation::SetDefault() {
  std::vector<double> values;
  for (const TVarAxis& axis : FAxes) values.push_back(axis.Default);
  SetUserValues(values);
}

void TInstanceLocation::Moved() {
  // Reloads before normalizing, so edited variation tables apply to the new position.
  if (FStale) Reload();
  FNormalized = FVars ? FVars->LocationOfUserValues(FUser) : TVarLocation(FAxes.size(), 0.0);
  // The old instancer was built for the previous location; Instancer() makes a new one on demand.
  FInstancer.reset();
  ++FKey;
  emit LocationChanged();
}

void TInstanceLocation::Reload() {
  FStale = false;
  FInstancer.reset();
  auto vars = TFontVariations::Of(FFont);
  // Variation tables that cannot be read (reported when the font was opened) leave the
  // font at its default.
  FVars = vars ? std::make_unique<TFontVariations>(std::move(*vars)) : nullptr;
  // This runs in the constructor before FUser is filled, so it skips that call; there FNormalized
  // is set from DefaultLocation instead.
  if (FVars && FVars->Axes().size() == FUser.size() && !FUser.empty()) FNormalized = FVars->LocationOfUserValues(FUser);
}

const TFontVariations* TInstanceLocation::Variations() {
  if (FStale) Reload();
  return FVars.get();
}

const TVarInstancer* TInstanceLocation::Instancer() {
  if (!IsVariable() || IsDefault()) return nullptr;
  if (FStale) Reload();
  // If a reload finds a different axis count, the user values no longer fit, and no instancer is
  // given.
  if (!FVars || FVars->Axes().size() != FAxes.size()) return nullptr;
  if (!FInstancer) FInstancer = std::make_unique<TVarInstancer>(*FVars, FNormalized);
  return FInstancer.get();
}

}  // namespace cvl

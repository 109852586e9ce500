// The main window's commands that open the header, metrics, font information, monospaced,
// grid options, overview settings and tip of the day dialogs, and apply what they return.
#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QPointer>
#include <QTimer>

#include "base/cvlsettings.h"
#include "base/prompter.h"
#include "base/settingsstore.h"
#include "dialogs/fontheaderfrm.h"
#include "dialogs/fontmetricsfrm.h"
#include "dialogs/smalldialogs.h"
#include "dialogs/tabledialogkit.h"
#include "font/font.h"
#include "font/tables/hmtx.h"
#include "font/tables/os_2.h"
#include "font/rules/headermetrics.h"
#include "font/tablesnapshot.h"
#include "font/tables/head.h"
#include "font/tables/hhea.h"
#include "shell/cvlmain.h"
#include "shell/fontdocument.h"

namespace cvl {

namespace {

// The font window of the active window with a loaded font, or nullptr.
TMDIChild* LoadedFontWindow(const TCVLMainForm& main) {
  TMDIChild* w = main.FontWindowOf(main.ActiveChild());
  return w && w->FontLoaded() && w->FontData() ? w : nullptr;
}

// True when the font holds the table only as raw bytes because it could not be read; the
// user hears why the dialog does not open (a damaged table is kept, never edited).
bool ReportRawTable(const TFTfont& font, const std::string& tag) {
  const TFTunknown* raw = font.RawTable(tag);
  if (!raw) return false;
  DefaultPrompter().Message(TMsgKind::Information,
                            QCoreApplication::translate("TCVLMainForm",
                                                        "The %1 table of this font could not be read (%2); it is "
                                                        "kept as it is and cannot be edited.")
                                .arg(QString::fromStdString(tag), QString::fromStdString(raw->DecodeError))
                                .toStdString(),
                            TMsgButtons::OK);
  return true;
}

// Closes a window of the main window when the main window is asked to close, so that a tip
// still open never keeps the program from ending.
class TCloseWithMainWindow : public QObject {
public:
  TCloseWithMainWindow(QWidget* window, QWidget* main) : QObject(window), FWindow(window) {
    main->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Close) FWindow->close();
    return false;
  }

private:
  QWidget* FWindow;
};

}  // namespace

void TCVLMainForm::GeneralHeaderItemClick() {
  TMDIChild* w = LoadedFontWindow(*this);
  if (!w || ReportRawTable(*w->FontData(), "head") || !w->FontData()->Table<TFThead>()) return;
  w->Document()->EditTables(TTableSnapshot::Of<TFThead, TFThhea>(*w->FontData()), tr("Edit Header").toStdString(),
                            [this](TFTfont& draft) { return TFontHeaderForm(draft, this).exec() == QDialog::Accepted; });
  UpdateMenuItems();
}

void TCVLMainForm::GeneralMetricsItemClick() {
  TMDIChild* w = LoadedFontWindow(*this);
  if (!w || ReportRawTable(*w->FontData(), "OS/2") || !w->FontData()->Table<TFTos_2>()) return;
  const bool changed = w->Document()->EditTables(
      TTableSnapshot::Of<TFTos_2>(*w->FontData()), tr("Edit Metrics").toStdString(),
      [this](TFTfont& draft) { return TFontMetricsForm(draft, this).exec() == QDialog::Accepted; });
  if (changed) Refresh();
  UpdateMenuItems();
}

void TCVLMainForm::FontInfoItemClick() {
  TMDIChild* w = LoadedFontWindow(*this);
  if (!w) return;
  // The dialog removes uninterpreted tables, each as a step of the font's undo list.
  TFontPropertiesForm form(*w->FontData(), this);
  if (form.exec() == QDialog::Accepted && form.Removed() > 0) w->Document()->TablesEdited({});
  UpdateMenuItems();
}

void TCVLMainForm::FontMonospacedItemClick() {
  TMDIChild* w = LoadedFontWindow(*this);
  if (!w) return;
  TFTfont& font = *w->FontData();
  const TFThmtx* hmtx = font.Table<TFThmtx>();
  if (font.GlyphCount() == 0 || !hmtx || hmtx->Count() == 0) return;
  const THorMetric first = hmtx->GetMetrics(1);
  TMonospacedForm form(first.LeftSideBearing, first.AdvanceWidth, this);
  if (form.exec() != QDialog::Accepted) return;
  std::optional<double> lsb, width;
  if (form.LeftSideBearingBox()->isChecked()) lsb = form.LeftSideBearingField()->value();
  if (form.AdvanceWidthBox()->isChecked()) width = form.AdvanceWidthField()->value();
  if (!lsb && !width) return;
  // The rule checks every value first and changes nothing when one is refused; otherwise it
  // files its own undo step (a new side bearing moves the outlines).
  if (auto error = ApplyMonospaced(font, lsb, width)) {
    ShowFieldError(*error);
    return;
  }
  w->Document()->TablesEdited({"hmtx"});
  w->Document()->GlyphsEdited({});
  UpdateMenuItems();
}

void TCVLMainForm::ViewGridOptionsItemClick() {
  TChangeGridDistanceForm form(GridDistance, this);
  if (form.exec() == QDialog::Accepted) {
    GridDistance = form.GridDistance();
    const QSignalBlocker block(ShowGridButton);  // the button follows; its own handler would flip the sign
    ShowGridButton->setChecked(GridDistance > 0);
  }
  if (TGlyphEditForm* e = ActiveGlyphEditor()) e->Repaint();
}

void TCVLMainForm::ViewOverviewItemClick() {
  TCVLSettings& s = CVLSettings();
  TOverviewSettingsForm form(s.GlyphCaptionType, s.GlyphOffsetType, this);
  if (form.exec() != QDialog::Accepted) return;
  s.GlyphCaptionType = uint8_t(form.CaptionType());
  s.GlyphOffsetType = uint8_t(form.OffsetType());
  FStore.WriteInteger(kSectionOverview, "GlyphCaptionType", s.GlyphCaptionType);
  FStore.WriteInteger(kSectionOverview, "GlytphOffsetType", s.GlyphOffsetType);
  UpdateViewChecks();
  Refresh();
}

void TCVLMainForm::HelpTipItemClick() {
  TTipOfTheDayForm form(TTipOfTheDayForm::DefaultTipsFile(), FStore, this);
  form.exec();
  if (form.NewVersionPressed() && HelpNewVersionItem->isEnabled()) HelpNewVersionItem->trigger();
}

void TCVLMainForm::ShowStartupTip() {
  // At start the tip does not hold up the program: it is shown without blocking, and goes
  // when it is closed.
  auto* form = new TTipOfTheDayForm(TTipOfTheDayForm::DefaultTipsFile(), FStore, this);
  form->setAttribute(Qt::WA_DeleteOnClose);
  form->setAttribute(Qt::WA_QuitOnClose, false);  // an open tip never keeps the program running
  new TCloseWithMainWindow(form, this);
  connect(form, &QDialog::finished, this, [this, form] {
    if (form->NewVersionPressed() && HelpNewVersionItem->isEnabled()) HelpNewVersionItem->trigger();
  });
  form->show();
}

}  // namespace cvl

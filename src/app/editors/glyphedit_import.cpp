// The glyph editor's ways of receiving outlines from outside: pictures traced into contours
// ("Import Image..." and a pasted picture) and samples dropped from the samples window.
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>

#include "base/prompter.h"
#include "editors/glyphcanvas.h"
#include "editors/glyphedit.h"
#include "tracing/convertbitmapform.h"
#include "tracing/generatecontours.h"
#include "tracing/traceimage.h"

namespace cvl {

bool ClipboardHasEditorPaste() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  return data && (data->hasFormat(ContourBlockFormatName) || data->hasImage());
}

// Does nothing without a loaded glyph, and cancels any tool in progress first. Nothing is traced
// when the dialog is cancelled or gives no picture.
void TGlyphEditForm::ImportImage() {
  if (!FModel) return;
  CancelTool();
  // The dialog stays alive until the tracing has ended.
  TConvertBitmapToContoursForm dialog(this);
  if (dialog.exec() != QDialog::Accepted || dialog.SourceImage().isNull()) return;
  TraceIntoGlyph(dialog.SourceImage(), dialog.Parameters());
}

// Traces a pasted picture with the parameters kept for pasted bitmaps, so no dialog is shown. A
// null picture, or no glyph, is ignored.
void TGlyphEditForm::PasteImage(const QImage& image) {
  if (!FModel || image.isNull()) return;
  CancelTool();
  TraceIntoGlyph(image, TTraceParameters::ForPastedBitmap());
}

// Traces inside Guarded, then appends the contours under the AddConvertedBitmap step. The model is
// tested again after the trace, so a trace that ends with no glyph adds nothing. Returns true only
// when at least one contour was appended.
bool TGlyphEditForm::TraceIntoGlyph(const QImage& image, const TTraceParameters& params) {
  if (!FModel) return false;
  TTracedContours contours;
  bool traced = false;
  Guarded([&] { traced = TraceWithProgress(this, TraceImageFromQImage(image), params, contours); });
  if (!traced || contours.empty() || !FModel) return false;
  bool added = false;
  Guarded([&] {
    // The traced contours are added in contour mode, selected, with scale handles.
    if (!FContourMode) SetContourMode(true);
    LockRepaint();
    // The repaint lock is released on both the normal and the throwing path, so a failed append
    // never leaves the canvas locked.
    try {
      added = !FModel->AppendContours(contours, steps::AddConvertedBitmap).empty();
    } catch (...) {
      UnlockRepaint();
      throw;
    }
    UnlockRepaint();
    FHandleMode = 1;
    SetToolState(tsIdle);
    SelectionChanged();
  });
  Host().UpdateMenuItems();
  return added;
}

// Pastes a dragged sample's bytes into the glyph under the DragSample step, in contour mode.
// Returns true only when the block parsed with no error and added at least one contour. The
// selection is refreshed either way, and an error is reported as a warning carrying its text.
bool TGlyphEditForm::DropSample(const QByteArray& block) {
  if (!FModel || block.isEmpty()) return false;
  CancelTool();
  bool added = false;
  Guarded([&] {
    if (!FContourMode) SetContourMode(true);
    const TPasteResult r = FModel->PasteContours(
        TByteSpan(reinterpret_cast<const uint8_t*>(block.constData()), size_t(block.size())), steps::DragSample);
    added = r.Error == TContourBlockError::None && !r.Added.empty();
    FHandleMode = 1;
    SelectionChanged();
    if (r.Error != TContourBlockError::None)
      DefaultPrompter().Message(TMsgKind::Warning,
                                tr("The sample cannot be added: %1")
                                    .arg(QString::fromStdString(ContourBlockErrorText(r.Error)))
                                    .toStdString(),
                                TMsgButtons::OK);
  });
  setFocus();
  Host().UpdateMenuItems();
  return added;
}

// ---- Drops on the drawing area -------------------------------------------------------------

namespace {

// Only samples dragged from a picture of this program are taken.
bool AcceptableSampleDrag(const QDropEvent* event) {
  // Qt gives a null source for drags that come from another application, so those are refused
  // along with drags lacking the sample format.
  return event->source() != nullptr && event->mimeData() && event->mimeData()->hasFormat(SampleDragMimeType);
}

}  // namespace

void TGlyphCanvas::dragEnterEvent(QDragEnterEvent* event) {
  // A drag is accepted only while a glyph is loaded, so an empty editor shows no drop target.
  if (AcceptableSampleDrag(event) && FOwner->Model()) event->acceptProposedAction();
  else event->ignore();
}

void TGlyphCanvas::dragMoveEvent(QDragMoveEvent* event) {
  // Qt asks again at each position of the drag, so the same test is repeated here.
  if (AcceptableSampleDrag(event) && FOwner->Model()) event->acceptProposedAction();
  else event->ignore();
}

void TGlyphCanvas::dropEvent(QDropEvent* event) {
  if (!AcceptableSampleDrag(event)) {
    event->ignore();
    return;
  }
  // The drop itself does not test the model, because DropSample returns false without one. The
  // editor's window is raised before the sample is added.
  event->acceptProposedAction();
  FOwner->activateWindow();
  FOwner->DropSample(event->mimeData()->data(SampleDragMimeType));
}

}  // namespace cvl

#pragma once
// Running the tracer for the glyph editor: the worker thread and the "Generate Contours"
// progress dialog.
//
// TTracerRun owns one tracer, its source picture and the worker thread it runs on. Progress
// and the result travel to the user-interface thread as queued signals; the worker never
// waits for the interface, so Cancel answers at once: it only sets the tracer's stop flag,
// and the run deletes itself once its thread has ended (the program waits for that thread
// when it quits).
#include <QDialog>
#include <QObject>
#include <QString>
#include <functional>
#include <vector>

#include "geometry/pixelcoordglyphedit.h"
#include "tracing/bitmaptocontours.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QThread;

namespace cvl {

// Traced contours as the glyph editor takes them: font units, on-curve flags.
using TTracedContours = std::vector<std::vector<TTrueTypePoint>>;

// The tracer's result list in the editor's point type (kind 1 is on-curve).
TTracedContours ToTracedContours(const TContourList& result);

class TTracerRun : public QObject {
  Q_OBJECT
public:
  // Copies the picture: the caller may drop its own at once.
  TTracerRun(TTraceImage source, const TTraceParameters& params);
  ~TTracerRun() override;

  // Starts the worker thread. The run deletes itself after the thread has ended.
  void Start();
  // Asks the tracer to stop; no Done follows.
  void Terminate();
  bool Terminated() const { return FTracer.Terminated(); }

signals:
  void Progress(const QString& text, int position);
  void Done(const cvl::TTracedContours& contours);
  // The tracer stopped on an unexpected error (the text says which).
  void Failed(const QString& text);
  // The worker thread has ended (after Done, or after a stop).
  void Finished();

private:
  TTraceImage FSource;
  TBitmapToContours FTracer;
  QThread* FThread = nullptr;
};

// TGenerateContoursCancelForm, "Generate Contours": the stage text, a bar from 0 to 100 and
// Cancel; no close box, the busy cursor over it.
class TGenerateContoursCancelForm : public QDialog {
  Q_OBJECT
public:
  explicit TGenerateContoursCancelForm(QWidget* parent = nullptr);

  // The tracer's report: the text line changes only when the text does.
  void ShowProgress(const QString& text, int position);
  QString StageText() const;
  int Position() const;

  QLabel* StageLabel = nullptr;
  QProgressBar* ProgressBar = nullptr;
  QPushButton* CancelButton = nullptr;
};

// Traces source with params on a worker thread while the progress dialog is shown modally.
// True with the contours when the tracer delivered its result; false when the user cancelled
// (the tracer is told to stop and finishes on its own). An unexpected error of the tracer is
// thrown as std::runtime_error after the dialog closed.
bool TraceWithProgress(QWidget* parent, TTraceImage source, const TTraceParameters& params, TTracedContours& contours);

// Tests: called with the progress dialog once it is shown (nullptr: nothing).
void SetProgressDialogHook(std::function<void(TGenerateContoursCancelForm&)> hook);

}  // namespace cvl

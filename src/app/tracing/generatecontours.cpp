/*
 * Runs the tracer on a worker thread while a modal progress dialog is shown. TTracerRun owns one
 * TBitmapToContours, its own copy of the picture and a QThread; the tracer's callbacks emit
 * Progress and Done from the worker, a std::exception becomes Failed, and when the thread ends the
 * run emits Finished and deletes itself through deleteLater. TraceWithProgress connects those
 * signals to a TGenerateContoursCancelForm, starts the run and blocks in exec; it returns true
 * only when Done arrived before any cancel. Every started, unfinished thread sits in LiveThreads,
 * so quitting the application waits for it.
 */
#include "tracing/generatecontours.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <set>
#include <stdexcept>

#include "shell/commandguard.h"

namespace cvl {

namespace {

// A function-local static lets SetProgressDialogHook and TraceWithProgress share one hook; an
// empty function means no hook.
std::function<void(TGenerateContoursCancelForm&)>& ProgressHook() {
  static std::function<void(TGenerateContoursCancelForm&)> hook;
  return hook;
}

// Runs whose threads still work; the program waits for them when it quits.
std::set<QThread*>& LiveThreads() {
  static std::set<QThread*> threads;
  return threads;
}

// connected is set only once an application object exists, so a call made before that retries on
// the next Start; later calls do nothing.
void WaitForLiveThreadsAtQuit() {
  static bool connected = false;
  if (connected || !QCoreApplication::instance()) return;
  connected = true;
  QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] {
    for (QThread* t : LiveThreads()) t->wait();
  });
}

}  // namespace

void SetProgressDialogHook(std::function<void(TGenerateContoursCancelForm&)> hook) { ProgressHook() = std::move(hook); }

// Each tracer list becomes one vector in the same order; coordinates become doubles and only
// points of kind TracePointOnCurve are flagged on-curve. An empty list gives an empty vector.
TTracedContours ToTracedContours(const TContourList& result) {
  TTracedContours out;
  for (const auto& list : result.Items()) {
    std::vector<TTrueTypePoint> c;
    c.reserve(static_cast<size_t>(list.Count()));
    for (const auto& p : list.Points())
      c.push_back({static_cast<double>(p.X), static_cast<double>(p.Y), p.Kind == TracePointOnCurve});
    out.push_back(std::move(c));
  }
  return out;
}

// ---- TTracerRun ---------------------------------------------------------------------------

TTracerRun::TTracerRun(TTraceImage source, const TTraceParameters& params) : FSource(std::move(source)) {
  // Done is delivered through a queued connection to the interface thread, which needs the
  // argument type registered with the meta-type system.
  qRegisterMetaType<cvl::TTracedContours>("cvl::TTracedContours");
  FTracer.Source = &FSource;
  FTracer.Params = params;
  // Both callbacks run on the worker thread; the signals they emit are queued to the
  // receivers on the interface thread.
  FTracer.OnProgress = [this](const std::string& text, int position) {
    emit Progress(QString::fromStdString(text), position);
  };
  FTracer.OnDone = [this](TBitmapToContours&, TContourList& result) { emit Done(ToTracedContours(result)); };
  // The lambda runs on the new thread once Start calls start; catching the exception there turns
  // it into Failed instead of letting it leave the thread.
  FThread = QThread::create([this] {
    try {
      FTracer.Execute();
    } catch (const std::exception& e) {
      emit Failed(CommandErrorCause(e));
    }
  });
  FThread->setObjectName("BitmapToContours");
  // This slot runs in the run object's thread after the worker has ended; deleteLater then leads
  // to the destructor, whose wait returns at once because the thread is done.
  connect(FThread, &QThread::finished, this, [this] {
    LiveThreads().erase(FThread);
    emit Finished();
    deleteLater();
  });
}

// Also covers a run destroyed while its thread still works: the tracer is told to stop and the
// destructor waits for it before deleting the thread.
TTracerRun::~TTracerRun() {
  if (FThread) {
    FTracer.Terminate();
    FThread->wait();
    LiveThreads().erase(FThread);
    delete FThread;
  }
}

void TTracerRun::Start() {
  WaitForLiveThreadsAtQuit();
  // The thread is listed before it starts, so a quit during the run waits for it; the finished
  // slot removes it again.
  LiveThreads().insert(FThread);
  FThread->start();
}

void TTracerRun::Terminate() { FTracer.Terminate(); }

// ---- TGenerateContoursCancelForm ----------------------------------------------------------

TGenerateContoursCancelForm::TGenerateContoursCancelForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName("GenerateContoursCancelForm");
  setWindowTitle(tr("Generate Contours"));
  setModal(true);
  setCursor(Qt::BusyCursor);
  auto* layout = new QVBoxLayout(this);
  StageLabel = new QLabel(this);
  StageLabel->setObjectName("StageLabel");
  // Room for 48 characters keeps the dialog from changing width as stage texts differ;
  // setFixedSize below then freezes that size.
  StageLabel->setMinimumWidth(fontMetrics().horizontalAdvance(QString(48, QChar('x'))));
  ProgressBar = new QProgressBar(this);
  ProgressBar->setObjectName("ProgressBar");
  ProgressBar->setRange(0, 100);
  ProgressBar->setValue(0);
  CancelButton = new QPushButton(tr("Cancel"), this);
  CancelButton->setObjectName("CancelButton");
  CancelButton->setCursor(Qt::ArrowCursor);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  layout->addWidget(StageLabel);
  layout->addWidget(ProgressBar);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(CancelButton);
  buttons->addStretch();
  layout->addLayout(buttons);
  setFixedSize(sizeHint());
}

void TGenerateContoursCancelForm::ShowProgress(const QString& text, int position) {
  // Comparing first keeps repeated reports of the same stage from setting the label text again
  // each time.
  if (StageLabel->text() != text) StageLabel->setText(text);
  ProgressBar->setValue(position);
}

QString TGenerateContoursCancelForm::StageText() const { return StageLabel->text(); }
int TGenerateContoursCancelForm::Position() const { return ProgressBar->value(); }

// ---- The modal run ------------------------------------------------------------------------

bool TraceWithProgress(QWidget* parent, TTraceImage source, const TTraceParameters& params, TTracedContours& contours) {
  TGenerateContoursCancelForm dialog(parent);
  // The QPointer becomes null once the run has deleted itself, which is why every use checks it.
  QPointer<TTracerRun> run = new TTracerRun(std::move(source), params);
  bool delivered = false;
  bool cancelled = false;
  QString failure;
  // Cancel stops the worker at once. A result or error the worker sent just before (still
  // waiting in the event queue when the dialog closed) is dropped: what the user pressed holds.
  QObject::connect(&dialog, &QDialog::rejected, &dialog, [&] {
    cancelled = true;
    if (run) run->Terminate();
  });
  QObject::connect(run, &TTracerRun::Progress, &dialog, &TGenerateContoursCancelForm::ShowProgress);
  // A result is taken only when the user has not cancelled and the tracer was not told to stop; it
  // is then copied into the caller's contours and the dialog accepted.
  QObject::connect(run, &TTracerRun::Done, &dialog, [&](const TTracedContours& result) {
    if (cancelled || !run || run->Terminated()) return;
    contours = result;
    delivered = true;
    dialog.accept();
  });
  QObject::connect(run, &TTracerRun::Failed, &dialog, [&](const QString& text) {
    if (cancelled) return;
    failure = text;
    dialog.reject();
  });
  if (ProgressHook()) {
    // A zero-delay timer fires once exec's event loop runs, so the hook sees the dialog already
    // shown; the hook is checked again because it may have been cleared meanwhile.
    QTimer::singleShot(0, &dialog, [&] {
      if (ProgressHook()) ProgressHook()(dialog);
    });
  }
  run->Start();
  const int answer = dialog.exec();
  // Reached on Cancel, on Failed (which rejects) and on any close without a delivered result; the
  // disconnect keeps later queued signals away from the locals captured by reference.
  if (answer != QDialog::Accepted || !delivered) {
    // Cancelled: the worker stops at its next check and the run deletes itself then.
    if (run) {
      run->Terminate();
      QObject::disconnect(run, nullptr, &dialog, nullptr);
    }
    contours.clear();
    // An unexpected error of the tracer ends the command with the general error report.
    if (!failure.isEmpty()) throw EWordedError(failure);
    return false;
  }
  return true;
}

}  // namespace cvl

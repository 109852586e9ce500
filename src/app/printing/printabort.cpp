/*
 * Runs the print job inside a modal progress window and turns its outcome into messages for the
 * user. Showing the window arms a single timer that starts RunJob once. The job's progress
 * callback updates the two counters, lets pending events run so that Cancel, Escape or a close
 * request can set the cancel flag, and hands that flag back so the job stops. When the job
 * returns, RunJob closes the window with Accepted only for a fully printed job, and PrintFont
 * reads the stored result and error after exec returns to choose its message.
 */
#include "printing/printabort.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QTimer>

#include "base/prompter.h"

namespace cvl {

namespace {
// The job starts this long after the window is shown, so that the window is drawn first.
constexpr int StartDelayMs = 100;
}  // namespace

// These flags leave a title bar with no window buttons and keep the window above others while the
// job runs.
TFormPrintAbort::TFormPrintAbort(QPrinter& printer, TPrintJobInput input, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint),
      FPrinter(printer),
      FInput(std::move(input)) {
  setObjectName(QStringLiteral("FormPrintAbort"));
  setWindowTitle(tr("Printing"));
  setModal(true);
  auto* layout = new QGridLayout(this);
  layout->addWidget(new QLabel(tr("Printing glyph:"), this), 0, 0);
  FGlyphCounter = new QLabel(tr("Initialising..."), this);
  FGlyphCounter->setObjectName(QStringLiteral("GlyphCounterLabel"));
  layout->addWidget(FGlyphCounter, 0, 1);
  layout->addWidget(new QLabel(tr("Page number:"), this), 1, 0);
  FPageCounter = new QLabel(QStringLiteral("0"), this);
  FPageCounter->setObjectName(QStringLiteral("PageCounterLabel"));
  layout->addWidget(FPageCounter, 1, 1);
  CancelButton = new QPushButton(tr("Cancel"), this);
  CancelButton->setObjectName(QStringLiteral("CancelButton"));
  CancelButton->setDefault(true);
  layout->addWidget(CancelButton, 2, 0, 1, 2, Qt::AlignHCenter);
  layout->setColumnMinimumWidth(1, 140);
  // Cancel only sets the flag; the job sees it at its next progress report, so the window stays
  // open until the job returns.
  connect(CancelButton, &QPushButton::clicked, this, [this] { FCancelled = true; });
}

QString TFormPrintAbort::GlyphCounterText() const { return FGlyphCounter->text(); }
QString TFormPrintAbort::PageCounterText() const { return FPageCounter->text(); }

// Overriding reject keeps Escape from closing the dialog; it just sets the flag that Progress
// hands back to the job.
void TFormPrintAbort::reject() { FCancelled = true; }

void TFormPrintAbort::closeEvent(QCloseEvent* event) {
  // The window has no close box; a close request from elsewhere asks the job to stop.
  if (FRunning) {
    FCancelled = true;
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void TFormPrintAbort::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A window can be shown again after it was hidden; FStarted makes sure the job is started once.
  if (FStarted) return;
  FStarted = true;
  // The timer is tied to this window, so it does not fire once the window is gone.
  QTimer::singleShot(StartDelayMs, this, &TFormPrintAbort::RunJob);
}

bool TFormPrintAbort::Progress(const TPrintProgress& p) {
  FGlyphCounter->setText(tr("%1 of %2").arg(p.Glyph).arg(p.GlyphCount));
  FPageCounter->setText(tr("%1 of %2").arg(p.Page).arg(p.PageCount));
  // The job holds the thread, so this call is what lets the Cancel click, Escape or a close
  // request be handled and the labels repaint.
  QApplication::processEvents();
  return FCancelled;
}

void TFormPrintAbort::RunJob() {
  FRunning = true;
  // An error inside the job must not travel through the event loop; it is kept and
  // reported when the window has closed.
  try {
    FResult = RunPrintJob(FPrinter, FInput, [this](const TPrintProgress& p) { return Progress(p); });
  } catch (const std::exception& e) {
    FResult = TPrintJobResult::Failed;
    FError = QString::fromStdString(e.what());
  }
  // Cleared before done, so closeEvent no longer swallows close requests once the job has
  // returned.
  FRunning = false;
  // SomeNotDrawn and Cancelled both end as Rejected, so PrintFont returns false for them.
  done(FResult == TPrintJobResult::Printed ? QDialog::Accepted : QDialog::Rejected);
}

bool PrintFont(QPrinter& printer, const TPrintJobInput& input, TPrompter& prompter, QWidget* parent) {
  // A printer already in the Active state is left alone; the user is told, and the call still
  // returns true.
  if (printer.printerState() == QPrinter::Active) {
    prompter.Message(TMsgKind::Information, QObject::tr("Printer is busy.").toStdString(), TMsgButtons::OK);
    return true;
  }
  if (!input.Font) return false;
  // The window keeps its own copy of input; exec returns when RunJob calls done.
  TFormPrintAbort window(printer, input, parent);
  const int answer = window.exec();
  // Events left over from the job window are handled before any message box opens.
  QApplication::processEvents();
  // SomeNotDrawn and Printed get no message; only the return value tells them apart.
  if (window.Result() == TPrintJobResult::Cancelled) {
    prompter.Message(TMsgKind::Information, QObject::tr("Print job aborted.").toStdString(), TMsgButtons::OK);
  } else if (window.Result() == TPrintJobResult::Failed && !window.Error().isEmpty()) {
    prompter.Message(TMsgKind::Error, QObject::tr("Printing failed: %1").arg(window.Error()).toStdString(),
                     TMsgButtons::OK);
  } else if (window.Result() == TPrintJobResult::Failed) {
    // Without this the user would find no pages and no word why.
    const QString where = printer.outputFormat() == QPrinter::PdfFormat ? printer.outputFileName() : printer.printerName();
    // For a PDF the file name is what the user can look for; for a queue, the printer's name.
    prompter.Message(TMsgKind::Error,
                     QObject::tr("Printing failed: the printer \"%1\" could not start the document.").arg(where).toStdString(),
                     TMsgButtons::OK);
  }
  return answer == QDialog::Accepted;
}

}  // namespace cvl

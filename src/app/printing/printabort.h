#pragma once
// TFormPrintAbort, "Printing": runs the print job and shows its glyph and page counters;
// Cancel (also Enter and Escape) stops the job after the glyph being drawn.
#include <QDialog>

#include "printing/printjob.h"

class QLabel;
class QPrinter;
class QPushButton;

namespace cvl {

class TPrompter;

class TFormPrintAbort : public QDialog {
  Q_OBJECT
public:
  TFormPrintAbort(QPrinter& printer, TPrintJobInput input, QWidget* parent = nullptr);

  bool Cancelled() const { return FCancelled; }
  bool Running() const { return FRunning; }
  TPrintJobResult Result() const { return FResult; }
  QString Error() const { return FError; }  // what stopped a failed job, if it threw
  QString GlyphCounterText() const;
  QString PageCounterText() const;

  QPushButton* CancelButton = nullptr;

public slots:
  // Closing the window by Escape only asks the job to stop.
  void reject() override;

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

private:
  void RunJob();
  bool Progress(const TPrintProgress& progress);

  QPrinter& FPrinter;
  TPrintJobInput FInput;
  QLabel* FGlyphCounter = nullptr;
  QLabel* FPageCounter = nullptr;
  bool FStarted = false;
  bool FRunning = false;
  bool FCancelled = false;
  TPrintJobResult FResult = TPrintJobResult::Failed;
  QString FError;
};

// Print(selected only, S) of the font window: runs the job in the progress window and
// reports "Printer is busy.", "Print job aborted." and a printer that would not start
// through the prompter. False when there is no font; otherwise true when every glyph drew.
bool PrintFont(QPrinter& printer, const TPrintJobInput& input, TPrompter& prompter, QWidget* parent = nullptr);

}  // namespace cvl

/*
 * A modal dialog for editing one naming-field string in a plain-text editor, with buttons to load
 * the text from a file or save it to one. The constructor keeps the original string and clears the
 * document's modified flag, so Text() gives back the original unless the user typed or LoadFile
 * replaced the contents. LoadClick and SaveClick ask for a path and report a failure through the
 * default prompter. EditNamingField runs the dialog and writes the result back only when it is
 * accepted.
 */
#include "dialogs/advancededitfrm.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextStream>
#include <QVBoxLayout>

#include "base/prompter.h"
#include "shell/cvlhelp.h"

namespace cvl {

namespace {
// QT_TRANSLATE_NOOP only marks the filter for translation under the class's context; the tr()
// calls that use it translate it when the dialog opens.
const char* const TextFileFilter = QT_TRANSLATE_NOOP("cvl::TAdvancedEditForm", "Text Files (*.txt);;All Files (*)");
}

TAdvancedEditForm::TAdvancedEditForm(const QString& text, QWidget* parent) : QDialog(parent), FOriginal(text) {
  setObjectName("AdvancedEditForm");
  setWindowTitle(tr("Edit Naming Field"));
  FEditor = new QPlainTextEdit(this);
  FEditor->setObjectName("NamingFieldText");
  FEditor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  FEditor->setPlainText(text);
  // Cleared after filling the editor, so the initial text does not count as an edit.
  FEditor->document()->setModified(false);

  auto* load = new QPushButton(tr("Load..."), this);
  load->setObjectName("LoadButton");
  auto* save = new QPushButton(tr("Save..."), this);
  save->setObjectName("SaveButton");
  connect(load, &QPushButton::clicked, this, &TAdvancedEditForm::LoadClick);
  connect(save, &QPushButton::clicked, this, &TAdvancedEditForm::SaveClick);

  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  QPushButton* help = box->addButton(tr("&Help"), QDialogButtonBox::HelpRole);
  connect(help, &QPushButton::clicked, this, [] { ShowHelp("textedit"); });
  connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* files = new QHBoxLayout;
  files->addWidget(load);
  files->addWidget(save);
  files->addStretch();
  files->addWidget(box);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(FEditor);
  layout->addLayout(files);
  resize(520, 360);
}

QString TAdvancedEditForm::Text() const {
  // When nothing was edited or loaded, the string passed to the constructor is returned rather
  // than the editor's copy of it.
  return FEditor->document()->isModified() ? FEditor->toPlainText() : FOriginal;
}

bool TAdvancedEditForm::LoadFile(const QString& path) {
  QFile f(path);
  // Text mode turns CRLF into LF on reading; readLine drops each terminator and the join puts back
  // only the separators, so a file holding "a\nb\n" becomes "a\nb".
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
  QTextStream in(&f);
  QStringList lines;
  while (!in.atEnd()) lines << in.readLine();
  FEditor->setPlainText(lines.join('\n'));
  // Set even when the loaded text equals the current text, so Text() returns what was loaded.
  FEditor->document()->setModified(true);
  return true;
}

bool TAdvancedEditForm::SaveFile(const QString& path) const {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate)) return false;
  QTextStream out(&f);
  // Every line is written with a newline, so the file always ends with one: "a\nb" is written as
  // "a\nb\n", and empty text as a single newline.
  const QStringList lines = Text().split('\n');
  for (const QString& line : lines) out << line << '\n';
  // Success needs both a stream with no error and a flush that succeeds.
  return out.status() == QTextStream::Ok && f.flush();
}

void TAdvancedEditForm::LoadClick() {
  const QString path = QFileDialog::getOpenFileName(this, tr("Load"), QString(), tr(TextFileFilter));
  // An empty path means the user cancelled the file dialog; nothing is reported.
  if (path.isEmpty()) return;
  if (!LoadFile(path))
    DefaultPrompter().Message(TMsgKind::Error, tr("Could not read %1").arg(path).toStdString(), TMsgButtons::OK);
}

void TAdvancedEditForm::SaveClick() {
  QFileDialog dialog(this, tr("Save"), QString(), tr(TextFileFilter));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // A name typed without a suffix gets ".txt" appended.
  dialog.setDefaultSuffix("txt");
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString path = dialog.selectedFiles().front();
  if (!SaveFile(path))
    DefaultPrompter().Message(TMsgKind::Error, tr("Could not write %1").arg(path).toStdString(), TMsgButtons::OK);
}

// The caller's text is overwritten only on OK; on Cancel it is left as it was and false is
// returned.
bool EditNamingField(QWidget* parent, QString& text) {
  TAdvancedEditForm form(text, parent);
  if (form.exec() != QDialog::Accepted) return false;
  text = form.Text();
  return true;
}

}  // namespace cvl

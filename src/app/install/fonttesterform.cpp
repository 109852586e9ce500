/*
 * Builds the font test window around one QFont that ApplyFont rebuilds from the family and the
 * toolbar controls, then puts on both the text area and the sample line. The character-set list
 * keeps each set's number as item data, and CharacterSetListChange turns that number into a sample
 * line; showEvent picks the first set on the first show only. ShowKerningLine adds, at most once,
 * a panel whose edits go through a TDocumentKerning into the document, with Undo and Redo sent to
 * the document and the window closing when the document is destroyed.
 */
#include "install/fonttesterform.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QShortcut>
#include <QSpinBox>
#include <QToolBar>
#include <QToolButton>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "dialogs/kerningline.h"
#include "platform/programpaths.h"
#include "shell/cvlhelp.h"
#include "shell/documentkerning.h"
#include "shell/fontdocument.h"

namespace cvl {

namespace {

// A line of text in the script of a character set.
QString CharacterSetSampleText(int charset) {
  auto sample = [](QFontDatabase::WritingSystem ws) { return QFontDatabase::writingSystemSample(ws); };
  // Each listed number picks the sample text Qt gives for a writing system, and three numbers
  // return fixed literal lines instead; any number not listed, for instance 0, falls back to the
  // Latin sample.
  switch (charset) {
    case 2: return sample(QFontDatabase::Symbol);
    case 128: return sample(QFontDatabase::Japanese);
    case 129:
    case 130: return sample(QFontDatabase::Korean);
    case 134: return sample(QFontDatabase::SimplifiedChinese);
    case 136: return sample(QFontDatabase::TraditionalChinese);
    case 161: return sample(QFontDatabase::Greek);
    case 162: return QStringLiteral("\u011E\u011F \u0130\u0131 \u015E\u015F \u00C7\u00E7 \u00D6\u00F6 \u00DC\u00FC");
    case 163: return sample(QFontDatabase::Vietnamese);
    case 177: return sample(QFontDatabase::Hebrew);
    case 178: return sample(QFontDatabase::Arabic);
    case 186: return QStringLiteral("\u0100\u0101 \u010C\u010D \u0112\u0113 \u0122\u0123 \u012E\u012F \u0136\u0137 \u0145\u0146 \u0160\u0161");
    case 204: return sample(QFontDatabase::Cyrillic);
    case 222: return sample(QFontDatabase::Thai);
    case 238: return QStringLiteral("\u0104\u0105 \u0106\u0107 \u0118\u0119 \u0141\u0142 \u0143\u0144 \u015A\u015B \u0179\u017A \u017B\u017C \u0158\u0159");
    default: return sample(QFontDatabase::Latin);
  }
}

}  // namespace

TViewCurrentForm::TViewCurrentForm(const QString& family, const std::vector<TCharacterSet>& sets, QWidget* parent)
    : QDialog(parent), FFamily(family) {
  setObjectName("ViewCurrentForm");
  setWindowTitle(tr("View current font"));
  setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
  setSizeGripEnabled(true);

  auto* bar = new QToolBar(this);
  bar->setObjectName("TestToolBar");
  // Every style toggle is wired to ApplyFont, so toggling one rebuilds the whole font from all
  // four states rather than changing only its own attribute.
  auto toggle = [&](const QString& name, const QString& caption, const QString& hint) {
    auto* b = new QToolButton(bar);
    b->setObjectName(name);
    b->setText(caption);
    b->setToolTip(hint);
    b->setCheckable(true);
    bar->addWidget(b);
    connect(b, &QToolButton::toggled, this, &TViewCurrentForm::ApplyFont);
    return b;
  };
  BoldButton = toggle("BoldButton", tr("B"), tr("Bold"));
  // Each button's caption is drawn in the style it toggles; f is read again from each button
  // before its one change, so only that attribute differs from the button's normal font.
  QFont f = BoldButton->font();
  f.setBold(true);
  BoldButton->setFont(f);
  ItalicButton = toggle("ItalicButton", tr("I"), tr("Italic"));
  f = ItalicButton->font();
  f.setItalic(true);
  ItalicButton->setFont(f);
  UnderlineButton = toggle("UnderlineButton", tr("U"), tr("Underline"));
  f = UnderlineButton->font();
  f.setUnderline(true);
  UnderlineButton->setFont(f);
  StrikeOutButton = toggle("StrikeOutButton", tr("S"), tr("Strike out"));
  f = StrikeOutButton->font();
  f.setStrikeOut(true);
  StrikeOutButton->setFont(f);
  bar->addSeparator();
  PrintButton = new QToolButton(bar);
  PrintButton->setObjectName("PrintButton");
  PrintButton->setText(tr("Print"));
  PrintButton->setToolTip(tr("Print the text"));
  bar->addWidget(PrintButton);
  connect(PrintButton, &QToolButton::clicked, this, &TViewCurrentForm::PrintButtonClick);
  bar->addSeparator();
  bar->addWidget(new QLabel(tr("Size:"), bar));
  SizeField = new QSpinBox(bar);
  SizeField->setObjectName("SizeField");
  // The range matches the check in ApplyFont, and the first size is 32 points.
  SizeField->setRange(MinPreviewSize, MaxPreviewSize);
  SizeField->setValue(32);
  SizeField->setToolTip(tr("Font size in points"));
  bar->addWidget(SizeField);
  connect(SizeField, &QSpinBox::valueChanged, this, &TViewCurrentForm::ApplyFont);
  bar->addSeparator();
  bar->addWidget(new QLabel(tr("Character set:"), bar));
  CharacterSetList = new QComboBox(bar);
  CharacterSetList->setObjectName("CharacterSetList");
  CharacterSetList->setToolTip(tr("Character sets of the font"));
  // The set's number goes in as item data because CharacterSetListChange looks samples up by
  // number, not by name.
  for (const TCharacterSet& s : sets) CharacterSetList->addItem(QString::fromStdString(s.Name), s.Number);
  bar->addWidget(CharacterSetList);
  // Connected only after the items are added: adding the first item to an empty list moves the
  // current index to 0, and that signal would reach CharacterSetListChange before SampleLine
  // exists.
  connect(CharacterSetList, &QComboBox::currentIndexChanged, this, &TViewCurrentForm::CharacterSetListChange);

  SampleLine = new QLabel(this);
  SampleLine->setObjectName("SampleLine");
  SampleLine->setTextInteractionFlags(Qt::TextSelectableByMouse);

  TextArea = new QPlainTextEdit(this);
  TextArea->setObjectName("TextArea");
  // Without wrapping each line keeps its length at large sizes, and the scroll bars, always shown,
  // carry what does not fit.
  TextArea->setLineWrapMode(QPlainTextEdit::NoWrap);
  TextArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  TextArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  TextArea->setPlainText(DefaultText());

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(bar);
  layout->addWidget(SampleLine);
  layout->addWidget(TextArea, 1);
  resize(720, 520);

  auto* help = new QShortcut(QKeySequence::HelpContents, this);
  connect(help, &QShortcut::activated, this, [] { ShowHelp("fonttest"); });

  // The default asks with a modal print dialog; PrintButtonClick prints only when this returns
  // true, and tests may assign another function.
  AskPrinter = [this](QPrinter& printer) {
    QPrintDialog dialog(&printer, this);
    return dialog.exec() == QDialog::Accepted;
  };
  // Applied once here so the text starts in the test family at 32 points before any control is
  // touched.
  ApplyFont();
  TextArea->setFocus();
}

QString TViewCurrentForm::DefaultText() {
  return QStringLiteral(
      "Corvalin !\n\nabcdefg ABCDEFG\n0123456789 !@#$%^&*()\n\n\nNeque porro\nquisquam est\nqui dolorem \n"
      "ipsum quia \ndolor sit \namet, \nconsectetur,\nadipisci velit...");
}

QString TViewCurrentForm::UserPreviewTextFile() { return UserDataFolder() + "cvlpreview.txt"; }

// The program folder's copy is used only when the user's file does not exist; the returned path is
// not checked for existence itself.
QString TViewCurrentForm::PreviewTextFile() {
  const QString own = UserPreviewTextFile();
  return QFileInfo::exists(own) ? own : ProgramFolder() + "cvlpreview.txt";
}

void TViewCurrentForm::SetText(const QString& text) { TextArea->setPlainText(text); }
QString TViewCurrentForm::Text() const { return TextArea->toPlainText(); }

void TViewCurrentForm::SetPreviewSize(int size) { SizeField->setValue(size); }
int TViewCurrentForm::PreviewSize() const { return SizeField->value(); }

QFont TViewCurrentForm::TextFont() const { return TextArea->font(); }

QString TViewCurrentForm::CharacterSetSample() const { return SampleLine->text(); }

void TViewCurrentForm::ApplyFont() {
  const int size = SizeField->value();
  // Any size outside MinPreviewSize..MaxPreviewSize leaves the text in its last font.
  if (size < MinPreviewSize || size > MaxPreviewSize) return;
  // A fresh QFont from the family each time, so nothing of the previous font carries over.
  QFont font(FFamily);
  font.setPointSize(size);
  font.setBold(BoldButton->isChecked());
  font.setItalic(ItalicButton->isChecked());
  font.setUnderline(UnderlineButton->isChecked());
  font.setStrikeOut(StrikeOutButton->isChecked());
  // The test font only: no other family may stand in for a glyph it lacks.
  font.setStyleStrategy(QFont::NoFontMerging);
  TextArea->setFont(font);
  SampleLine->setFont(font);
}

void TViewCurrentForm::CharacterSetListChange(int index) {
  // -1 comes from an empty or cleared list, and the sample is left as it is then.
  if (index < 0) return;
  SampleLine->setText(CharacterSetSampleText(CharacterSetList->itemData(index).toInt()));
}

void TViewCurrentForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Later shows keep the user's choice. Index 0 is already current after the list was filled, so
  // setCurrentIndex(0) emits no change and the sample must be set by the direct call.
  if (FShown) return;
  FShown = true;
  if (CharacterSetList->count() > 0) {
    CharacterSetList->setCurrentIndex(0);
    CharacterSetListChange(0);
  }
  TextArea->setFocus();
}

QString TViewCurrentForm::DefaultKerningText() { return QStringLiteral("AVATAR To Ty Vo Wa Yo LT"); }

void TViewCurrentForm::ShowKerningLine(TFontDocument& document) {
  // A second call does nothing: the first document keeps the line, and FKerning serves as the
  // flag.
  if (FKerning) return;
  FDocument = &document;
  FKerning = new TDocumentKerning(document, this);

  auto* panel = new QWidget(this);
  panel->setObjectName("KerningPanel");
  auto* fieldRow = new QHBoxLayout;
  fieldRow->addWidget(new QLabel(tr("Kerning line:"), panel));
  KerningLineField = new QLineEdit(panel);
  KerningLineField->setObjectName("KerningLineField");
  KerningLineField->setText(DefaultKerningText());
  fieldRow->addWidget(KerningLineField, 1);
  KerningSourceLabel = new QLabel(panel);
  KerningSourceLabel->setObjectName("KerningSourceLabel");
  fieldRow->addWidget(KerningSourceLabel);
  // The line is built from the document's font, not from the test copy's family used by the text
  // area.
  KerningLine = new TKerningLine(document.Font(), FKerning, panel);
  KerningLine->setToolTip(
      tr("Alt+Left/Right (with Shift: 1 unit) or drag a glyph to kern the pair; Undo and Redo keys undo and redo"));
  auto* panelLayout = new QVBoxLayout(panel);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  panelLayout->addLayout(fieldRow);
  panelLayout->addWidget(KerningLine);
  // The panel goes to the bottom of the dialog's vertical layout, under the text area.
  layout()->addWidget(panel);

  connect(KerningLineField, &QLineEdit::textChanged, KerningLine, &TKerningLine::SetText);
  connect(FKerning, &TDocumentKerning::Changed, this, &TViewCurrentForm::KerningChanged);
  // One undo step per edit: a key press, or a whole drag when it is released. Undo and Redo
  // pressed in the line run the font's own, as the font window's Edit menu does.
  connect(KerningLine, &TKerningLine::EditFinished, FKerning, &TDocumentKerning::Commit);
  // Widget shortcuts fire only while the kerning line has focus, so Undo in the text area still
  // undoes its own text edits.
  auto* undo = new QShortcut(QKeySequence::Undo, KerningLine, nullptr, nullptr, Qt::WidgetShortcut);
  connect(undo, &QShortcut::activated, this, [this] {
    // FDocument is a QPointer and becomes null once the document is destroyed, hence the check.
    if (FDocument) FDocument->Undo();
  });
  auto* redo = new QShortcut(QKeySequence::Redo, KerningLine, nullptr, nullptr, Qt::WidgetShortcut);
  connect(redo, &QShortcut::activated, this, [this] {
    if (FDocument) FDocument->Redo();
  });
  // The line lends the document's font: it goes with the document, and the window with it.
  connect(&document, &QObject::destroyed, this, [this] {
    // The source is detached before closing so the line does not go on using the font of the
    // destroyed document.
    if (KerningLine) KerningLine->SetSource(nullptr);
    close();
  });
  // The field's text was set before the textChanged connection existed, so the line gets it
  // directly once.
  KerningLine->SetText(KerningLineField->text());
  KerningChanged();
}

void TViewCurrentForm::KerningChanged() {
  if (!KerningLine) return;
  // The label names the kerning source only while the kerning reports no error; with an error it
  // is blank.
  KerningSourceLabel->setText(FKerning->Error().empty() ? tr("Kerning from the %1").arg(FKerning->SourceName())
                                                        : QString());
  if (FDocument) KerningLine->Reshape();
}

void TViewCurrentForm::PrintButtonClick() {
  QPrinter printer(QPrinter::HighResolution);
  printer.setDocName(QStringLiteral("Corvalin -- Testing font"));
  // Without a function, or when it answers false, nothing is printed.
  if (!AskPrinter || !AskPrinter(printer)) return;
  TextArea->print(&printer);
}

}  // namespace cvl

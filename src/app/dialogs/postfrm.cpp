/*
 * Edits glyph names in a format 2.0 post table, one glyph at a time. The scroll bar picks the
 * glyph. ShowGlyph fills the group title, the preview and the editable name box from the table,
 * and StoreName writes the box's text back through SetGlyphNameFromDialog. FShowing marks
 * ShowGlyph's own updates to the box, so the box's signals neither store a name nor retitle the
 * group during them. Moving to another glyph first stores the current name, and a refused name
 * keeps the scroll bar on the old glyph.
 */
#include "dialogs/postfrm.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "base/prompter.h"
#include "dialogs/tabledialogkit.h"
#include "dialogs/tableglyphpreview.h"
#include "font/font.h"
#include "font/tables/post.h"
#include "font/rules/postnames.h"
#include "shell/cvlhelp.h"

namespace cvl {

namespace {

// Titles the group with the dialog's zero-based glyph index, e.g. " Glyph: [5] A ".
QString GroupCaption(int index, const QString& name) { return QStringLiteral(" Glyph: [%1] %2 ").arg(index).arg(name); }

// Turns a refused check into a message. Results that are not refusals give an empty text.
QString RefusalText(const TPostNameCheck& check, const QString& name) {
  switch (check.Result) {
    case TPostNameResult::Empty:
      return QDialog::tr("A glyph name needs at least one character.");
    case TPostNameResult::TooLong:
      return QDialog::tr("A glyph name can have at most %1 characters.").arg(MaxCustomNameLength);
    case TPostNameResult::BadCharacter:
      return QDialog::tr("A glyph name cannot contain \"%1\": only the printable ASCII characters other than "
                         "( ) [ ] { } < > / %% are allowed.")
          .arg(check.Character == ' ' ? QDialog::tr("space") : QString(QChar(uchar(check.Character))));
    case TPostNameResult::Duplicate:
      return QDialog::tr("Glyph %1 has the name \"%2\" already; every glyph needs its own name.")
          .arg(check.OtherGlyph - 1)
          .arg(name);
    default:
      return {};
  }
}

}  // namespace

TPostForm::TPostForm(TFTfont& font, int glyphIndex, QWidget* parent) : QDialog(parent), FFont(font) {
  setObjectName("PostForm");
  setWindowTitle(tr("Post Dialog"));
  FGroup = new QGroupBox(this);
  FGroup->setObjectName("GlyphNameGroup");
  FScroll = new QScrollBar(Qt::Horizontal, FGroup);
  FScroll->setObjectName("GlyphScrollBar");
  // An empty font still gets the range 0 to 0, so position 0 is valid.
  FScroll->setRange(0, std::max(0, int(font.GlyphCount()) - 1));
  FPreview = new TTableGlyphPreview(FGroup);
  FPreview->setObjectName("GlyphPreview");
  FPreview->setFixedHeight(200);
  FNames = new QComboBox(FGroup);
  FNames->setObjectName("GlyphNameBox");
  FNames->setEditable(true);
  // Typed names are never added as rows, so row numbers keep matching the standard name indices
  // that ShowGlyph and StoreName rely on.
  FNames->setInsertPolicy(QComboBox::NoInsert);
  FNames->setMaxVisibleItems(20);
  // Rows follow StandardGlyphNames in order, so a row number is a standard name index.
  for (const char* n : StandardGlyphNames) FNames->addItem(QString::fromLatin1(n));
  // Inline completion would turn a typed "A" into "AE" when the field is left.
  FNames->setCompleter(nullptr);
  FNote = new QLabel(FGroup);
  FNote->setObjectName("FormatNote");
  FNote->setWordWrap(true);

  auto* groupLayout = new QVBoxLayout(FGroup);
  groupLayout->addWidget(FScroll);
  groupLayout->addWidget(FPreview);
  groupLayout->addWidget(new QLabel(tr("Glyph name"), FGroup));
  groupLayout->addWidget(FNames);
  groupLayout->addWidget(FNote);

  QDialogButtonBox* box = MakeOkCancelHelp(this, "postnames", [this] {
    if (StoreName()) accept();
  });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(FGroup, 1);
  layout->addWidget(box);

  const TFTpost* post = font.Table<TFTpost>();
  // Only a format 2 table holds names, so without one the box is disabled and the note explains
  // why.
  const bool names = post && post->IsFormat2();
  FNames->setEnabled(names);
  FNote->setVisible(!names);
  FNote->setText(tr("This font's post table carries no glyph names (only format 2.0 does); names cannot be "
                    "changed."));

  connect(FScroll, &QScrollBar::valueChanged, this, &TPostForm::ScrollTo);
  // Picking an entry and leaving the text field both store the name.
  connect(FNames, &QComboBox::activated, this, [this] { StoreName(); });
  connect(FNames->lineEdit(), &QLineEdit::editingFinished, this, [this] { StoreName(); });
  // While the user types, the title follows the text. During ShowGlyph the title is set from the
  // table instead.
  connect(FNames, &QComboBox::editTextChanged, this, [this](const QString& text) {
    if (!FShowing) FGroup->setTitle(GroupCaption(FGlyph, text));
  });

  // An out-of-range start index is clamped, e.g. 500 in a 200-glyph font shows glyph 199. The
  // scroll bar is set with its signals blocked so that ScrollTo does not try to store a name
  // before anything is shown.
  FGlyph = std::clamp(glyphIndex, 0, std::max(0, int(font.GlyphCount()) - 1));
  {
    const QSignalBlocker block(FScroll);
    FScroll->setValue(FGlyph);
  }
  ShowGlyph(FGlyph);
  resize(360, 420);
}

void TPostForm::ScrollTo(int index) {
  // A name being typed belongs to the glyph shown so far.
  if (!StoreName()) {
    // The blocker keeps this reset from calling ScrollTo again for the old position.
    const QSignalBlocker block(FScroll);
    FScroll->setValue(FGlyph);
    return;
  }
  ShowGlyph(index);
}

void TPostForm::ShowGlyph(int index) {
  FGlyph = index;
  FShowing = true;
  const TFTpost* post = FFont.Table<TFTpost>();
  TNameFormat2 name;
  // A glyph whose name cannot be read is shown as standard entry 0.
  if (!post || !post->GetGlyphName(index + 1, name)) name = {0, StandardGlyphNames[0]};
  FGroup->setTitle(GroupCaption(index, QString::fromStdString(name.Name)));
  FPreview->SetGlyph(&FFont, index);
  // A standard name is shown by selecting its row. A custom name clears the selection and puts its
  // text into the edit field.
  if (name.Index < FirstCustomNameIndex) {
    FNames->setCurrentIndex(name.Index);
  } else {
    FNames->setCurrentIndex(-1);
    FNames->setEditText(QString::fromStdString(name.Name));
  }
  FShowing = false;
}

bool TPostForm::StoreName() {
  TFTpost* post = FFont.Table<TFTpost>();
  // Cases where there is nothing to store count as success, so scrolling goes on: while ShowGlyph
  // fills the box, without a format 2 table, or in a font with no glyphs.
  if (FShowing || !post || !post->IsFormat2() || FFont.GlyphCount() == 0) return true;
  const QString text = FNames->currentText();
  // An entry of the list counts as picked while the text is still that entry's.
  const int index = FNames->currentIndex();
  // Example: picking row 3 and then editing the text leaves currentIndex at 3 with a different
  // text, so standard becomes -1 and the text is passed as a custom name.
  const int standard = index >= 0 && FNames->itemText(index) == text ? index : -1;
  const TPostNameCheck check = SetGlyphNameFromDialog(*post, FGlyph + 1, standard, text.toStdString());
  if (check.Result == TPostNameResult::Stored || check.Result == TPostNameResult::Unchanged ||
      check.Result == TPostNameResult::NotFormat2) {
    // After a store the glyph is shown again, so the box and the title show the name as the table
    // now holds it.
    if (check.Result == TPostNameResult::Stored) ShowGlyph(FGlyph);
    return true;
  }
  // Show the stored name again before the message, so that the message's focus change
  // finds nothing left to store.
  ShowGlyph(FGlyph);
  DefaultPrompter().Message(TMsgKind::Error, RefusalText(check, text).toStdString(), TMsgButtons::OK);
  return false;
}

}  // namespace cvl

/*
 * Builds and runs the glyph properties dialog on a draft of the font. The constructor lays out a
 * General page (name, kind, count, box, metrics) and a Mapping page (subtables, mapped codes, add
 * and delete), then fills them from the glyf, hmtx, post and cmap tables. Each name edit goes to
 * the draft's post table through StoreName when the field is left or an entry is picked. Code
 * edits change the draft's cmap at once, while the metrics are written only by accept.
 * ShowGlyphPropertiesDialog runs the form inside the document's EditGlyph and returns whether OK
 * was pressed.
 */
#include "editors/glyphproperties.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <limits>

#include "dialogs/tabledialogkit.h"
#include "base/prompter.h"
#include "font/tables/cmap.h"
#include "font/font.h"
#include "font/tables/glyf.h"
#include "font/tables/hmtx.h"
#include "font/tables/post.h"
#include "font/tablesnapshot.h"
#include "font/rules/mapping.h"
#include "shell/cvlchildwin.h"
#include "shell/cvlhelp.h"
#include "shell/fontdocument.h"

namespace cvl {

// The list has one name per subtable in table order, so list row r is subtable r + 1. Without a
// cmap the list is empty.
QStringList SubtableNames(const TFTfont& font) {
  QStringList names;
  if (const TFTcmap* cmap = font.Table<TFTcmap>())
    for (const TCmapSubtable& s : cmap->Subtables())
      names << QString::fromStdString(PlatformEncodingName(s.PlatformID, s.EncodingID));
  return names;
}

bool AddCodeWithQuestions(TFTfont& font, uint32_t pairKey, uint32_t code, uint16_t glyph) {
  TFTcmap* cmap = font.Table<TFTcmap>();
  if (!cmap) return false;
  // Subtable positions count from 1. When CodeRefusal gives a reason for a found subtable, that
  // reason is shown and nothing is added.
  if (const int position = cmap->FindSubtable(pairKey); position > 0) {
    if (const std::string refusal = CodeRefusal(cmap->Subtable(position), code); !refusal.empty()) {
      DefaultPrompter().Message(TMsgKind::Error, refusal, TMsgButtons::OK);
      return false;
    }
  }
  // The first attempt passes false. Only after the user answers Yes to the removal question is it
  // repeated with true.
  switch (AddCodeToGlyph(*cmap, pairKey, code, glyph, false)) {
    case TAddCodeResult::Added: return true;
    case TAddCodeResult::AlreadyThisGlyph:
      DefaultPrompter().Message(TMsgKind::Information, QDialog::tr("Is already mapped to this glyph.").toStdString(),
                                TMsgButtons::OK);
      return false;
    case TAddCodeResult::MappedElsewhere:
      if (DefaultPrompter().Message(TMsgKind::Confirmation, QDialog::tr("Already exists, remove old one ?").toStdString(),
                                    TMsgButtons::YesNo) != TMsgAnswer::Yes)
        return false;
      return AddCodeToGlyph(*cmap, pairKey, code, glyph, true) == TAddCodeResult::Added;
    // A refused code only beeps; no message is shown.
    case TAddCodeResult::Refused: QApplication::beep(); return false;
  }
  return false;
}

// The hook is empty unless a test sets it; Run then falls back to exec.
std::function<int(TGlyphPropertiesForm&)> TGlyphPropertiesForm::ExecHook;

// With a hook, a non-Accepted answer returns Rejected without touching the draft. Accepted goes
// through accept, which can refuse the name; result() then stays at QDialog's initial Rejected.
int TGlyphPropertiesForm::Run() {
  if (!ExecHook) return exec();
  // A test's answer goes through the same OK as the button.
  if (ExecHook(*this) != QDialog::Accepted) return QDialog::Rejected;
  accept();
  return result();
}

TGlyphPropertiesForm::TGlyphPropertiesForm(TFTfont& font, int glyphIndex, QWidget* parent)
    : QDialog(parent), FFont(font), FGlyph(glyphIndex) {
  setObjectName("GlyphPropertiesForm");
  // The glyf, hmtx and post calls take glyph numbers from 1, so n = glyphIndex + 1 must lie in
  // 1..Count.
  const int n = glyphIndex + 1;
  const TFTglyf* glyf = font.Table<TFTglyf>();
  const bool hasGlyphs = glyf && glyf->Count() > 0 && n >= 1 && n <= glyf->Count();

  // ---- General
  auto* general = new QWidget;
  FPropertiesGroup = new QGroupBox(tr(" Glyph properties "), general);
  FPropertiesGroup->setObjectName("PropertiesGroup");
  FName = new QComboBox(FPropertiesGroup);
  FName->setObjectName("NameField");
  FName->setEditable(true);
  // Typed names are not added to the list; they reach the font only through StoreName.
  FName->setInsertPolicy(QComboBox::NoInsert);
  // The list order lets ShowName select a standard name by its post index.
  for (const char* s : StandardGlyphNames) FName->addItem(QString::fromLatin1(s));
  FName->lineEdit()->setMaxLength(128);
  FType = new QLabel(FPropertiesGroup);
  FType->setObjectName("TypeLabel");
  FCount = new QLabel(FPropertiesGroup);
  FCount->setObjectName("CountLabel");
  FLsb = new QSpinBox(FPropertiesGroup);
  FLsb->setObjectName("LsbField");
  // The ranges match the int16 and uint16 casts in accept, so the stored metrics cannot wrap.
  FLsb->setRange(-32768, 32767);
  FAdvance = new QSpinBox(FPropertiesGroup);
  FAdvance->setObjectName("AdvanceField");
  FAdvance->setRange(0, 65535);
  FMetricsNote = new QLabel(FPropertiesGroup);
  FMetricsNote->setObjectName("MetricsNote");
  FMetricsNote->setWordWrap(true);
  auto* form = new QFormLayout(FPropertiesGroup);
  form->addRow(tr("Name"), FName);
  form->addRow(tr("Type"), FType);
  form->addRow(QString(), FCount);
  form->addRow(tr("Left Side Bearing"), FLsb);
  form->addRow(tr("Advance Width"), FAdvance);
  form->addRow(FMetricsNote);

  auto* boxFrame = new QFrame(general);
  boxFrame->setObjectName("BoxFrame");
  boxFrame->setFrameShape(QFrame::Box);
  auto* boxLayout = new QGridLayout(boxFrame);
  // FBox, these names, cells and alignments share one side order: xMin, xMax, yMax, yMin. The
  // sides array in the constructor and BoxLabel use the same order. The labels sit around an empty
  // centre cell of a 3×3 grid.
  const char* boxNames[4] = {"XMinLabel", "XMaxLabel", "YMaxLabel", "YMinLabel"};
  const QPoint boxCells[4] = {{0, 1}, {2, 1}, {1, 0}, {1, 2}};  // column, row
  const Qt::Alignment boxAlign[4] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter | Qt::AlignTop,
                                     Qt::AlignHCenter | Qt::AlignBottom};
  for (int i = 0; i < 4; ++i) {
    FBox[i] = new QLabel("0", boxFrame);
    FBox[i]->setObjectName(boxNames[i]);
    boxLayout->addWidget(FBox[i], boxCells[i].y(), boxCells[i].x(), boxAlign[i]);
  }
  boxLayout->setColumnMinimumWidth(1, 80);
  boxLayout->setRowMinimumHeight(1, 40);
  auto* generalLayout = new QVBoxLayout(general);
  generalLayout->addWidget(FPropertiesGroup);
  generalLayout->addWidget(boxFrame);

  // ---- Mapping
  auto* mapping = new QWidget;
  FTablesGroup = new QGroupBox(tr(" Mapping tables "), mapping);
  FTablesGroup->setObjectName("TablesGroup");
  FSubtables = new QListWidget(FTablesGroup);
  FSubtables->setObjectName("SubtableList");
  (new QVBoxLayout(FTablesGroup))->addWidget(FSubtables);
  FMappingsGroup = new QGroupBox(tr(" Mappings "), mapping);
  FMappingsGroup->setObjectName("MappingsGroup");
  FCodes = new QListWidget(FMappingsGroup);
  FCodes->setObjectName("CodeList");
  FCode = new TCodeField(false, FMappingsGroup);
  FCode->setObjectName("CodeField");
  FAddButton = new QPushButton(tr("Add"), FMappingsGroup);
  FAddButton->setObjectName("AddButton");
  // Without this, the focused Add or Delete button would take Enter instead of the dialog's
  // default button.
  FAddButton->setAutoDefault(false);
  FDeleteButton = new QPushButton(tr("Delete"), FMappingsGroup);
  FDeleteButton->setObjectName("DeleteButton");
  FDeleteButton->setAutoDefault(false);
  auto* mappingsLayout = new QVBoxLayout(FMappingsGroup);
  mappingsLayout->addWidget(FCodes);
  mappingsLayout->addWidget(FCode);
  auto* codeButtons = new QHBoxLayout;
  codeButtons->addWidget(FAddButton);
  codeButtons->addWidget(FDeleteButton);
  mappingsLayout->addLayout(codeButtons);
  auto* mappingLayout = new QHBoxLayout(mapping);
  mappingLayout->addWidget(FTablesGroup);
  mappingLayout->addWidget(FMappingsGroup);

  FPages = new QTabWidget(this);
  FPages->setObjectName("Pages");
  FPages->addTab(general, tr("General"));
  FPages->addTab(mapping, tr("Mapping"));

  QDialogButtonBox* box = MakeOkCancelHelp(this, "glyphproperties");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(FPages);
  layout->addWidget(box);

  // ---- Showing
  ShowName();
  if (hasGlyphs) {
    const TGlyphKind kind = glyf->GlyphKind(n);
    if (kind == TGlyphKind::Empty) {
      FType->setText(tr("Empty glyph"));
    } else if (kind == TGlyphKind::Simple) {
      FType->setText(glyf->IsReferenced(n) ? tr("Simple glyph with dependancy") : tr("Simple glyph"));
      FCount->setText(tr("Number of contours : %1").arg(glyf->SimpleContourCount(n)));
    } else {
      FType->setText(tr("Composite glyph"));
      FCount->setText(tr("Number of glyphs : %1").arg(glyf->ComponentCount(n)));
    }
    const TGlyphIntBox b = glyf->GetBox(n);
    const int sides[4] = {b.XMin, b.XMax, b.YMax, b.YMin};
    for (int i = 0; i < 4; ++i) FBox[i]->setText(QString::number(sides[i]));
  }
  const TFThmtx* hmtx = font.Table<TFThmtx>();
  // The metrics stay read-only when hmtx has no entry for this glyph number.
  FMetricsEditable = hasGlyphs && hmtx && n <= hmtx->Count();
  if (FMetricsEditable) {
    const THorMetric m = hmtx->GetMetrics(n);
    FLsb->setValue(m.LeftSideBearing);
    FAdvance->setValue(m.AdvanceWidth);
    // A composite that takes a component's metrics gets them again on every save: edits here
    // would be lost without a word, so the fields only show them.
    if (const int source = MetricsSourceOf(*glyf, n)) {
      FMetricsEditable = false;
      FMetricsNote->setText(
          tr("The metrics come from component glyph %1 (\"Use this glyphs metrics\"); change them there.").arg(source - 1));
    }
  }
  SetFieldReadOnly(FLsb, !FMetricsEditable);
  SetFieldReadOnly(FAdvance, !FMetricsEditable);
  // The note takes space only when it holds text.
  FMetricsNote->setVisible(!FMetricsNote->text().isEmpty());

  FSubtables->addItems(SubtableNames(font));
  // The list is wide enough for its longest name plus both frame edges and a small margin.
  FSubtables->setMinimumWidth(FSubtables->sizeHintForColumn(0) + 2 * FSubtables->frameWidth() + 8);
  // Without subtables or a valid glyph, the properties and mapping groups are disabled as a whole.
  if (FSubtables->count() > 0 && hasGlyphs) {
    FSubtables->setCurrentRow(0);
    SelectSubtable(0);
  } else {
    FPropertiesGroup->setEnabled(false);
    FTablesGroup->setEnabled(false);
    FMappingsGroup->setEnabled(false);
  }
  // These are connected after the first fill, so the setCurrentRow(0) above does not fill the
  // codes a second time.
  connect(FSubtables, &QListWidget::currentRowChanged, this, [this](int row) { SelectSubtable(row); });
  connect(FAddButton, &QPushButton::clicked, this, [this] { AddCodeClick(); });
  connect(FDeleteButton, &QPushButton::clicked, this, [this] { DeleteCodeClick(); });
  // Leaving the typed text and picking a list entry both store the name at once.
  connect(FName->lineEdit(), &QLineEdit::editingFinished, this, [this] { StoreName(); });
  connect(FName, &QComboBox::activated, this, [this] { StoreName(); });
  FPages->setCurrentIndex(0);
}

void TGlyphPropertiesForm::ShowName() {
  TNameFormat2 rec;
  const TFTpost* post = FFont.Table<TFTpost>();
  // Here and in StoreName the glyph is passed to post as its number from 1.
  const bool named = post && post->GetGlyphName(FGlyph + 1, rec);
  if (named && rec.Index < FirstCustomNameIndex)
    FName->setCurrentIndex(rec.Index);
  else
    FName->setEditText(QString::fromStdString(rec.Name));
  // Names can only be edited when the glyph has a name and the post table is format 2.
  FName->setEnabled(named && post->IsFormat2());
  if (!FName->isEnabled()) FName->setToolTip(tr("Glyph names are kept only in a post table of format 2.0"));
  setWindowTitle(tr("Properties [%1]").arg(QString::fromStdString(rec.Name)));
}

bool TGlyphPropertiesForm::StoreName() {
  TFTpost* post = FFont.Table<TFTpost>();
  // With no post table or a disabled field there is nothing to store, so OK may go on.
  if (!post || !FName->isEnabled()) return true;
  const QString text = FName->currentText();
  int other = 0;
  QString refusal;
  // When the name is a duplicate, other receives the number (from 1) of the glyph that already
  // holds it.
  switch (SetGlyphNameText(*post, FGlyph + 1, text.toStdString(), -1, &other)) {
    case TGlyphNameResult::Stored:
    // A post table that is not format 2 leaves the name unchanged without a message.
    case TGlyphNameResult::NotFormat2: break;
    case TGlyphNameResult::Empty: refusal = tr("A glyph name can't be empty."); break;
    case TGlyphNameResult::TooLong: refusal = tr("A glyph name can't be longer than 63 characters."); break;
    case TGlyphNameResult::Duplicate:
      refusal = tr("The name \"%1\" is already used by glyph %2.").arg(text).arg(other - 1);
      break;
  }
  if (!refusal.isEmpty()) {
    // The field shows the stored name again before the message, so leaving it once more
    // does not ask twice.
    const QSignalBlocker block(FName->lineEdit());
    ShowName();
    DefaultPrompter().Message(TMsgKind::Information, refusal.toStdString(), TMsgButtons::OK);
    return false;
  }
  // The title and field are reread, so they show the name as the post table now holds it.
  ShowName();
  return true;
}

void TGlyphPropertiesForm::accept() {
  // A refused name keeps the dialog open, and neither the metrics nor the dialog result are set.
  if (!StoreName()) return;
  TFThmtx* hmtx = FFont.Table<TFThmtx>();
  if (FMetricsEditable && hmtx)
    hmtx->SetMetrics(FGlyph + 1, {static_cast<uint16_t>(FAdvance->value()), static_cast<int16_t>(FLsb->value())});
  QDialog::accept();
}

uint32_t TGlyphPropertiesForm::CurrentPair() const {
  const TFTcmap* cmap = FFont.Table<TFTcmap>();
  const int row = FSubtables->currentRow();
  // List row r is subtable r + 1; 0 is returned when no valid row is selected.
  if (!cmap || row < 0 || row >= cmap->SubtableCount()) return 0;
  return cmap->Subtable(row + 1).PairKey();
}

void TGlyphPropertiesForm::SelectSubtable(int row) {
  const TFTcmap* cmap = FFont.Table<TFTcmap>();
  if (!cmap || row < 0 || row >= cmap->SubtableCount()) return;
  // Switching subtables shows that subtable's codes with the first one selected.
  FillCodes(0);
}

void TGlyphPropertiesForm::FillCodes(int select) {
  FCodes->clear();
  const TFTcmap* cmap = FFont.Table<TFTcmap>();
  const int row = FSubtables->currentRow();
  if (cmap && row >= 0 && row < cmap->SubtableCount())
    for (uint32_t code : CodesOfGlyphIn(*cmap, row + 1, static_cast<uint16_t>(FGlyph)))
      FCodes->addItem(QString::number(code));
  // A selection below 0 becomes the first row. For example, deleting row 0 passes -1 and selects
  // row 0.
  if (FCodes->count() > 0) FCodes->setCurrentRow(std::clamp(select, 0, FCodes->count() - 1));
  // Delete is only available while there is a code to delete.
  FDeleteButton->setEnabled(FCodes->count() > 0);
}

void TGlyphPropertiesForm::AddCodeClick() {
  const uint32_t pair = CurrentPair();
  if (!FFont.Table<TFTcmap>() || FSubtables->currentRow() < 0) return;
  const uint32_t code = FCode->Value();
  // The outcome is not checked; the refill below shows whatever the cmap now holds.
  AddCodeWithQuestions(FFont, pair, code, static_cast<uint16_t>(FGlyph));
  FillCodes(0);
  const QList<QListWidgetItem*> now = FCodes->findItems(QString::number(code), Qt::MatchExactly);
  // If the code is now mapped to this glyph, it is selected so the user sees it.
  if (!now.isEmpty()) FCodes->setCurrentItem(now.front());
}

void TGlyphPropertiesForm::DeleteCodeClick() {
  TFTcmap* cmap = FFont.Table<TFTcmap>();
  QListWidgetItem* item = FCodes->currentItem();
  if (!cmap || !item) return;
  const int row = FCodes->currentRow();
  const uint32_t code = item->text().toUInt();
  cmap->DeleteMapping(CurrentPair(), code);
  // The deleted code goes back into the field, so Add can restore it at once.
  FCode->SetValue(code);
  // The row above the deleted one is selected. For example, deleting row 3 selects row 2.
  FillCodes(row - 1);
}

bool ShowGlyphPropertiesDialog(TMDIChild& fontWindow, int glyphIndex) {
  TFTfont* font = fontWindow.FontData();
  TFontDocument* document = fontWindow.Document();
  // glyphIndex counts from 0 and must be below the glyf count.
  if (!font || !document || !font->Table<TFTglyf>() || glyphIndex < 0 || glyphIndex >= font->Table<TFTglyf>()->Count())
    return false;
  bool accepted = false;
  // The snapshot covers post and cmap, the tables this dialog edits. The callback's result tells
  // EditGlyph whether OK was pressed.
  document->EditGlyph(glyphIndex, TTableSnapshot::Of<TFTpost, TFTcmap>(*font), "Glyph properties", [&](TFTfont& draft) {
    // A composite shows the metrics it takes from its component.
    draft.ApplyComponentMetrics(static_cast<uint16_t>(glyphIndex + 1));
    TGlyphPropertiesForm form(draft, glyphIndex, &fontWindow);
    accepted = form.Run() == QDialog::Accepted;
    return accepted;
  });
  fontWindow.Host().UpdateMenuItems();  // the Undo entry names the new step
  return accepted;
}

}  // namespace cvl

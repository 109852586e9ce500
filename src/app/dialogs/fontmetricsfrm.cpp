/*
 * Edits a font's OS/2 table through a TMetricsFields value spread over four tab pages. The
 * constructor reads the fields once with MetricsFieldsOf, and the page builders create and fill
 * the controls. The Unicode and code page range words live in FUnicode and FCodePages, and only
 * the TRangeBitsForm sub-dialogs or RangesFromCharacters change them. UpdateRangeLabels shows
 * those words as rows of X and -, and UpdateVersionControls enables controls by the Available box
 * and the table version. Fields combines the stored table with the controls, and Apply writes the
 * result through ApplyMetricsFields as one undo step.
 */
#include "dialogs/fontmetricsfrm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QFormLayout>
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
#include <iterator>
#include <set>

#include "dialogs/tabledialogkit.h"
#include "font/tables/cmap.h"
#include "font/font.h"
#include "font/tables/os_2.h"
#include "font/os2ranges.h"
#include "font/tablesnapshot.h"

namespace cvl {

namespace {

// Pairs an ID, as it is stored in the vendor field, with the name shown beneath that field.
struct TVendor {
  const char* Id;
  const char* Name;
};

// The vendor list, in list order.
const TVendor Vendors[] = {
    {"AGFA", "AGFA Compugraphic"}, {"ADBE", "Adobe"}, {"APPL", "Apple"}, {"ALTS", "Altsys"},
    {"B&H", "Bigelow & Holmes"}, {"BERT", "Berthold"}, {"BITS", "Bitstream"}, {"CANO", "Canon"},
    {"CTDL", "China Type Design Ltd."}, {"DTC", "Digital Typeface Corp."}, {"ELSE", "Elseware"},
    {"EPSN", "Epson"}, {"GLYF", "Glyph Systems"}, {"GPI", "Gamma Productions, Inc."}, {"QZ", "Brantel"},
    {"HP", "Hewlett-Packard"}, {"HY", "HanYang System"}, {"IBM", "IBM"}, {"IMPR", "Impress"},
    {"KATF", "Kingsley/ATF"}, {"LANS", "Lanston Type Co., Ltd."}, {"LEAF", "Interleaf, Inc"},
    {"LETR", "Letraset"}, {"LINO", "Linotype"}, {"LTRX", "Lighttracks"}, {"MACR", "Macromedia"},
    {"MONO", "Monotype"}, {"MLGC", "Micrologic Software"}, {"MS ", "Microsoft"}, {"NEC", "NEC"},
    {"PARA", "ParaGraph Intl."}, {"PRFS", "Production First Software"}, {"QMSI", "QMS/Imagen"},
    {"SFUN", "Soft Union"}, {"SWFT", "Swfte International"}, {"TILD", "SIA Tilde"}, {"URW", "URW"},
    {"ZSFT", "ZSoft"},
};

// Returns the index of the first vendor whose ID VendorIdMatches accepts for the text, or -1 when
// none matches. Because the combo entries were added in Vendors order, the index also selects the
// matching entry.
int VendorIndexOf(const QString& text) {
  for (size_t i = 0; i < std::size(Vendors); ++i)
    if (VendorIdMatches(text.toStdString(), Vendors[i].Id)) return int(i);
  return -1;
}

// Fields stores the chosen position as WeightEntry, so the order of this list decides which entry
// an index means.
QStringList WeightNames() {
  return {QDialog::tr("Thin"),   QDialog::tr("Extra-light (Ultra-light)"), QDialog::tr("Light"),
          QDialog::tr("Normal (Regular)"), QDialog::tr("Medium"), QDialog::tr("Semi-bold (Demi-bold)"),
          QDialog::tr("Bold"),   QDialog::tr("Extra-Bold (Ultra-bold)"), QDialog::tr("Black (Heavy)")};
}

// As with weights, a name's position in this list is its WidthEntry index.
QStringList WidthNames() {
  return {QDialog::tr("Ultra-condensed"), QDialog::tr("Extra-condensed"), QDialog::tr("Condensed"),
          QDialog::tr("Semi-condensed"),  QDialog::tr("Medium (normal)"), QDialog::tr("Semi-expanded"),
          QDialog::tr("Expanded"),        QDialog::tr("Extra-expanded"),  QDialog::tr("Ultra-expanded")};
}

// A name's position is its EmbeddingEntry index.
QStringList EmbeddingNames() {
  return {QDialog::tr("Restricted License"), QDialog::tr("Preview & Print"), QDialog::tr("Editable"),
          QDialog::tr("Installable"), QDialog::tr("Preview & Print and Editable")};
}

// One caption per Panose digit, 0..9, in the same order as PanoseEntries and FPanose.
QStringList PanoseCaptions() {
  return {QDialog::tr("Family kind"), QDialog::tr("Serif Style"),      QDialog::tr("Weight"),
          QDialog::tr("Proportion"),  QDialog::tr("Contrast"),         QDialog::tr("Stroke Variation"),
          QDialog::tr("Arm Style"),   QDialog::tr("Letterform"),       QDialog::tr("Midline"),
          QDialog::tr("X-height")};
}

// Every digit's list starts with Any and No Fit. Entry 0 is Any, entry 1 is No Fit, and the
// digit's own values begin at 2; for digit 2, Bold is entry 8. Digit 9 and any higher number use
// the default list.
QStringList PanoseEntries(int digit) {
  const QStringList head = {QDialog::tr("Any"), QDialog::tr("No Fit")};
  QStringList rest;
  switch (digit) {
    case 0:
      rest = {QDialog::tr("Text and Display"), QDialog::tr("Script"), QDialog::tr("Decorative"),
              QDialog::tr("Pictorial")};
      break;
    case 1:
      rest = {QDialog::tr("Cove"),         QDialog::tr("Obtuse Cove"), QDialog::tr("Square Cove"),
              QDialog::tr("Obtuse Square Cove"), QDialog::tr("Square"), QDialog::tr("Thin"),
              QDialog::tr("Bone"),         QDialog::tr("Exaggerated"), QDialog::tr("Triangle"),
              QDialog::tr("Normal Sans"),  QDialog::tr("Obtuse Sans"), QDialog::tr("Perp Sans"),
              QDialog::tr("Flared"),       QDialog::tr("Rounded")};
      break;
    case 2:
      rest = {QDialog::tr("Very Light"), QDialog::tr("Light"), QDialog::tr("Thin"),  QDialog::tr("Book"),
              QDialog::tr("Medium"),     QDialog::tr("Demi"),  QDialog::tr("Bold"),  QDialog::tr("Heavy"),
              QDialog::tr("Black"),      QDialog::tr("Nord")};
      break;
    case 3:
      rest = {QDialog::tr("Old Style"), QDialog::tr("Modern"),        QDialog::tr("Even Width"),
              QDialog::tr("Expanded"),  QDialog::tr("Condensed"),     QDialog::tr("Very Expanded"),
              QDialog::tr("Very Condensed"), QDialog::tr("Monospaced")};
      break;
    case 4:
      rest = {QDialog::tr("None"),   QDialog::tr("Very Low"),    QDialog::tr("Low"),  QDialog::tr("Medium Low"),
              QDialog::tr("Medium"), QDialog::tr("Medium High"), QDialog::tr("High"), QDialog::tr("Very High")};
      break;
    case 5:
      rest = {QDialog::tr("Gradual/Diagonal"),   QDialog::tr("Gradual/Transitional"), QDialog::tr("Gradual/Vertical"),
              QDialog::tr("Gradual/Horizontal"), QDialog::tr("Rapid/Vertical"),       QDialog::tr("Rapid/Horizontal"),
              QDialog::tr("Instant/Vertical")};
      break;
    case 6:
      rest = {QDialog::tr("Straight Arms/Horizontal"),       QDialog::tr("Straight Arms/Wedge"),
              QDialog::tr("Straight Arms/Vertical"),         QDialog::tr("Straight Arms/Single Serif"),
              QDialog::tr("Straight Arms/Double Serif"),     QDialog::tr("Non-Straight Arms/Horizontal"),
              QDialog::tr("Non-Straight Arms/Wedge"),        QDialog::tr("Non-Straight Arms/Vertical"),
              QDialog::tr("Non-Straight Arms/Single Serif"), QDialog::tr("Non-Straight Arms/Double Serif")};
      break;
    case 7:
      rest = {QDialog::tr("Normal/Contact"),     QDialog::tr("Normal/Weighted"),  QDialog::tr("Normal/Boxed"),
              QDialog::tr("Normal/Flattened"),   QDialog::tr("Normal/Rounded"),   QDialog::tr("Normal/Off Center"),
              QDialog::tr("Normal/Square"),      QDialog::tr("Oblique/Contact"),  QDialog::tr("Oblique/Weighted"),
              QDialog::tr("Oblique/Boxed"),      QDialog::tr("Oblique/Flattened"), QDialog::tr("Oblique/Rounded"),
              QDialog::tr("Oblique/Off Center"), QDialog::tr("Oblique/Square")};
      break;
    case 8:
      rest = {QDialog::tr("Standard/Trimmed"), QDialog::tr("Standard/Pointed"), QDialog::tr("Standard/Serifed"),
              QDialog::tr("High/Trimmed"),     QDialog::tr("High/Pointed"),     QDialog::tr("High/Serifed"),
              QDialog::tr("Constant/Trimmed"), QDialog::tr("Constant/Pointed"), QDialog::tr("Constant/Serifed"),
              QDialog::tr("Low/Trimmed"),      QDialog::tr("Low/Pointed"),      QDialog::tr("Low/Serifed")};
      break;
    default:
      rest = {QDialog::tr("Constant/Small"), QDialog::tr("Constant/Standard"), QDialog::tr("Constant/Large"),
              QDialog::tr("Ducking/Small"),  QDialog::tr("Ducking/Standard"),  QDialog::tr("Ducking/Large")};
      break;
  }
  return head + rest;
}

// Fifteen entries, so FamilyClassEntry ranges over 0..14 and is also the argument that
// FamilySubclassNames takes.
QStringList FamilyClassNames() {
  return {QDialog::tr("No Classification"),        QDialog::tr("OldStyle Serifs"), QDialog::tr("Transitional Serifs"),
          QDialog::tr("Modern Serifs"),            QDialog::tr("Clarendon Serifs"), QDialog::tr("Slab Serifs"),
          QDialog::tr("(reserved for future use)"), QDialog::tr("Freedom Serifs"), QDialog::tr("Sans Serif"),
          QDialog::tr("Ornamentals"),              QDialog::tr("Scripts"),         QDialog::tr("(reserved for future use)"),
          QDialog::tr("Symbolic"),                 QDialog::tr("Reserved"),        QDialog::tr("Reserved")};
}

// Each class's list starts with No Classification at index 0. Classes without a case here (0, 6,
// 11, 13, 14 and any other value) get only that entry, so their subclass is always 0.
QStringList FamilySubclassNames(int familyClass) {
  const QString none = QDialog::tr("No Classification"), misc = QDialog::tr("Miscellaneous"),
                reserved = QDialog::tr("(reserved for future use)");
  switch (familyClass) {
    case 1:
      return {none, QDialog::tr("IBM Rounded Legibility"), QDialog::tr("Garalde"), QDialog::tr("Venetian"),
              QDialog::tr("Modified Venetian"), QDialog::tr("Dutch Modern"), QDialog::tr("Dutch Traditional"),
              QDialog::tr("Contemporary"), QDialog::tr("Calligraphic"), misc};
    case 2: return {none, QDialog::tr("Direct Line"), QDialog::tr("Script"), misc};
    case 3: return {none, QDialog::tr("Italian"), QDialog::tr("Script"), misc};
    case 4:
      return {none, QDialog::tr("Clarendon"), QDialog::tr("Modern"), QDialog::tr("Traditional"),
              QDialog::tr("Newspaper"), QDialog::tr("Stub Serif"), QDialog::tr("Monotone"),
              QDialog::tr("Typewriter"), misc};
    case 5:
      return {none, QDialog::tr("Monotone"), QDialog::tr("Humanist"), QDialog::tr("Geometric"),
              QDialog::tr("Swiss"), QDialog::tr("Typewriter"), misc};
    case 7: return {none, QDialog::tr("Modern"), misc};
    case 8:
      return {none, QDialog::tr("IBM Neo-grotesque Gothic"), QDialog::tr("Humanist"),
              QDialog::tr("Low-x Round Geometric"), QDialog::tr("High-x Round Geometric"),
              QDialog::tr("Neo-grotesque Gothic"), QDialog::tr("Modified Neo-grotesque Gothic"), reserved, reserved,
              QDialog::tr("Typwriter Gothic"), QDialog::tr("Matrix"), misc};
    case 9:
      return {none, QDialog::tr("Engraver"), QDialog::tr("Black Letter"), QDialog::tr("Decorative"),
              QDialog::tr("Three Dimensional"), misc};
    case 10:
      return {none, QDialog::tr("Unical"), QDialog::tr("Brush Joined"), QDialog::tr("Formal Joined"),
              QDialog::tr("Monotone Joined"), QDialog::tr("Calligraphic"), QDialog::tr("Brush Unjoined"),
              QDialog::tr("Formal Unjoined"), QDialog::tr("Monotone Unjoined"), misc};
    case 12:
      return {none, reserved, reserved, QDialog::tr("Mixed Serif"), reserved, reserved,
              QDialog::tr("Oldstyle Serif"), QDialog::tr("Neo-grotesque Sans Serif"), misc};
    default: return {none};
  }
}

// Entries are added in order and the given index is selected, so callers pass the stored entry
// index directly.
QComboBox* MakeList(QWidget* parent, const QString& name, const QStringList& entries, int entry) {
  auto* list = new QComboBox(parent);
  list->setObjectName(name);
  list->addItems(entries);
  list->setCurrentIndex(entry);
  return list;
}

QCheckBox* MakeBox(QWidget* parent, const QString& name, const QString& caption, bool checked) {
  auto* box = new QCheckBox(caption, parent);
  box->setObjectName(name);
  box->setChecked(checked);
  return box;
}

// A fixed-width font makes each 32-character bit row line up, so bit n sits in the same column in
// every row.
QLabel* MakeBitLabel(QWidget* parent, const QString& name) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  QFont mono("monospace");
  mono.setStyleHint(QFont::TypeWriter);
  label->setFont(mono);
  return label;
}

}  // namespace

// ---- the range sub-dialogs ------------------------------------------------------------------

TRangeBitsForm::TRangeBitsForm(const QString& caption, const QString& objectName, const QStringList& names,
                               const std::vector<uint32_t>& words, const QString& helpTopic, QWidget* parent)
    : QDialog(parent) {
  // Shows one checkable item per name, with item i standing for bit i of the words. OK simply
  // accepts, and the caller then reads Words.
  setWindowTitle(caption);
  setObjectName(objectName);
  FList = new QListWidget(this);
  FList->setObjectName("RangeList");
  for (int i = 0; i < names.size(); ++i) {
    auto* item = new QListWidgetItem(names[i], FList);
    // Items are checkable and selectable but not editable, so only their check state can change.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
    // Bit i lives in word i / 32 at bit i % 32, so item 37 is bit 5 of word 1. Items beyond the
    // words given start unchecked.
    const bool set = size_t(i / 32) < words.size() && ((words[size_t(i / 32)] >> (i % 32)) & 1);
    item->setCheckState(set ? Qt::Checked : Qt::Unchecked);
  }
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(FList);
  layout->addWidget(MakeOkCancelHelp(this, helpTopic, [this] { accept(); }));
  resize(420, 480);
}

// Rounds the item count up to whole words: 128 items give 4 words, 64 give 2, and 33 would give 2.
// It then sets the bit of every checked item, and unchecked items leave their bit at 0.
std::vector<uint32_t> TRangeBitsForm::Words() const {
  std::vector<uint32_t> words(size_t((FList->count() + 31) / 32), 0);
  for (int i = 0; i < FList->count(); ++i)
    if (FList->item(i)->checkState() == Qt::Checked) words[size_t(i / 32)] |= 1u << (i % 32);
  return words;
}

// Copies the four words into the vector that the base class expects. Words then returns four words
// again, because EntryNames has 128 names.
TUnicodeRangeForm::TUnicodeRangeForm(const std::array<uint32_t, 4>& words, QWidget* parent)
    : TRangeBitsForm(tr("Unicode Range Settings"), "UnicodeRangeForm", EntryNames(),
                     std::vector<uint32_t>(words.begin(), words.end()), "metrics", parent) {}

// A name's list position is its bit number, so the names must stay in bit order. The named blocks
// are padded with reserved entries up to 128, one for each bit of the four words.
QStringList TUnicodeRangeForm::EntryNames() {
  QStringList n = {
      tr("Basic Latin"), tr("Latin-1 Supplement"), tr("Latin Extended-A"), tr("Latin Extended-B"),
      tr("IPA Extensions"), tr("Spacing Modifier Letters"), tr("Combining Diacritical Marks"), tr("Basic Greek"),
      tr("Greek Symbols And Coptic"), tr("Cyrillic"), tr("Armenian"), tr("Basic Hebrew"),
      tr("Hebrew Extended (A and B blocks combined)"), tr("Basic Arabic"), tr("Arabic Extended"), tr("Devanagari"),
      tr("Bengali"), tr("Gurmukhi"), tr("Gujarati"), tr("Oriya"), tr("Tamil"), tr("Telugu"), tr("Kannada"),
      tr("Malayalam"), tr("Thai"), tr("Lao"), tr("Basic Georgian"), tr("Georgian Extended"), tr("Hangul Jamo"),
      tr("Latin Extended Additional"), tr("Greek Extended"), tr("General Punctuation"),
      tr("Superscripts And Subscripts"), tr("Currency Symbols"), tr("Combining Diacritical Marks For Symbols"),
      tr("Letterlike Symbols"), tr("Number Forms"), tr("Arrows"), tr("Mathematical Operators"),
      tr("Miscellaneous Technical"), tr("Control Pictures"), tr("Optical Character Recognition"),
      tr("Enclosed Alphanumerics"), tr("Box Drawing"), tr("Block Elements"), tr("Geometric Shapes"),
      tr("Miscellaneous Symbols"), tr("Dingbats"), tr("CJK Symbols And Punctuation"), tr("Hiragana"),
      tr("Katakana"), tr("Bopomofo"), tr("Hangul Compatibility Jamo"), tr("CJK Miscellaneous"),
      tr("Enclosed CJK Letters And Months"), tr("CJK Compatibility"), tr("Hangul"),
      tr("Reserved for Unicode SubRanges"), tr("Reserved for Unicode SubRanges"), tr("CJK Unified Ideographs"),
      tr("Private Use Area"), tr("CJK Compatibility Ideographs"), tr("Alphabetic Presentation Forms"),
      tr("Arabic Presentation Forms-A"), tr("Combining Half Marks"), tr("CJK Compatibility Forms"),
      tr("Small Form Variants"), tr("Arabic Presentation Forms-B"), tr("Halfwidth And Fullwidth Forms"),
      tr("Specials")};
  while (n.size() < 128) n << tr("Reserved for Unicode SubRanges");
  return n;
}

// Same as the Unicode form, but with two words and the 64 code page names.
TCodePageRangeForm::TCodePageRangeForm(const std::array<uint32_t, 2>& words, QWidget* parent)
    : TRangeBitsForm(tr("Code Page Range Settings"), "CodePageRangeForm", EntryNames(),
                     std::vector<uint32_t>(words.begin(), words.end()), "metrics", parent) {}

// Holds 64 names, one per bit of the two words, in bit order. The reserved runs fill the gaps, so
// Thai lands on bit 16, Korean Johab on bit 21 and US (437) on bit 63.
QStringList TCodePageRangeForm::EntryNames() {
  QStringList n = {tr("Latin 1 (1252)"), tr("Latin 2: Eastern Europe (1250)"), tr("Cyrillic (1251)"),
                   tr("Greek (1253)"),   tr("Turkish (1254)"), tr("Hebrew (1255)"), tr("Arabic (1256)"),
                   tr("Windows Baltic (1257)")};
  for (int i = 8; i <= 15; ++i) n << tr("Reserved for Alternate ANSI");
  n << tr("Thai (874)") << tr("JIS/Japan (932)") << tr("Chinese: Simplified chars--PRC and Singapore (936)")
    << tr("Korean Wansung (949)") << tr("Chinese: Traditional chars--Taiwan and Hong Kong (950)")
    << tr("Korean Johab");
  // Fills bits 22 to 28.
  for (int i = 22; i <= 28; ++i) n << tr("Reserved for Alternate ANSI & OEM");
  n << tr("Macintosh Character Set (US Roman)") << tr("OEM Character Set") << tr("Symbol Character Set");
  // Fills bits 32 to 47, so the DOS and IBM pages occupy bits 48 to 63.
  for (int i = 32; i <= 47; ++i) n << tr("Reserved for OEM");
  n << tr("IBM Greek (869)") << tr("MS-DOS Russian (866)") << tr("MS-DOS Nordic (865)") << tr("Arabic (864)")
    << tr("MS-DOS Canadian French (863)") << tr("Hebrew (862)") << tr("MS-DOS Icelandic (861)")
    << tr("MS-DOS Portuguese (860)") << tr("IBM Turkish (857)") << tr("IBM Cyrillic; primarily Russian (855)")
    << tr("Latin 2 (852)") << tr("MS-DOS Baltic (775)") << tr("Greek; former 437 G (737)")
    << tr("Arabic; ASMO 708 (708)") << tr("WE/Latin 1 (850)") << tr("US (437)");
  return n;
}

// ---- the metrics dialog ---------------------------------------------------------------------

TFontMetricsForm::TFontMetricsForm(TFTfont& font, QWidget* parent) : QDialog(parent), FFont(font) {
  setWindowTitle(tr("Metrics"));
  setObjectName("FontMetricsForm");
  // The OS/2 table is dereferenced, so the font must have one.
  const TMetricsFields f = MetricsFieldsOf(*font.Table<TFTos_2>());
  // The range words are kept in members because no widget holds them: the labels only display
  // them, and the sub-dialogs edit copies.
  FUnicode = f.UnicodeRanges;
  FCodePages = f.CodePageRanges;
  FPages = new QTabWidget(this);
  FPages->setObjectName("MetricsPages");
  FPages->addTab(MakeGeneralPage(f), tr("General"));
  FPages->addTab(MakeClassificationPage(f), tr("Classification"));
  FPages->addTab(MakeWindowsPage(f), tr("Windows"));
  FPages->addTab(MakeVersionsPage(f), tr("Later Versions"));
  FPages->setCurrentIndex(0);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(FPages);
  // OK accepts only after a successful Apply, so a refused value keeps the dialog open.
  layout->addWidget(MakeOkCancelHelp(this, "metrics", [this] {
    if (Apply()) accept();
  }));
  // Both updates run after every page exists, because together they touch controls on the Windows
  // and Later Versions pages.
  UpdateRangeLabels();
  UpdateVersionControls();
}

QWidget* TFontMetricsForm::MakeGeneralPage(const TMetricsFields& f) {
  auto* page = new QWidget(this);
  auto* grid = new QGridLayout(page);

  auto* escapement = new QGroupBox(tr(" Average weighted escapement "), page);
  auto* escapementRow = new QHBoxLayout(escapement);
  // The average width is a signed 16-bit value in the range -32768..32767.
  FAvgCharWidth = MakeNumberField(escapement, "AvgCharWidthField", -32768, 32767, int(f.AvgCharWidth));
  escapementRow->addWidget(FAvgCharWidth);
  // Kept for its place in the dialog; the average is not computed by the dialog.
  escapementRow->addWidget(MakeBox(escapement, "AutoCalculateBox", tr("Auto calculate"), true));
  grid->addWidget(escapement, 0, 0);

  auto* classification = new QGroupBox(tr(" Classification "), page);
  auto* classForm = new QFormLayout(classification);
  FWeight = MakeList(classification, "WeightList", WeightNames(), f.WeightEntry);
  FWidth = MakeList(classification, "WidthList", WidthNames(), f.WidthEntry);
  classForm->addRow(tr("Weight"), FWeight);
  classForm->addRow(tr("Width"), FWidth);
  grid->addWidget(classification, 1, 0);

  auto* vendor = new QGroupBox(tr(" Font Vendor "), page);
  auto* vendorForm = new QFormLayout(vendor);
  FVendor = new QComboBox(vendor);
  FVendor->setObjectName("VendorField");
  FVendor->setEditable(true);
  // With no insert policy, a typed ID is never added to the list as a new entry.
  FVendor->setInsertPolicy(QComboBox::NoInsert);
  FVendor->setCompleter(nullptr);  // what is typed is what is stored; no completion to an entry
  // The entries hold only the IDs, in Vendors order, so an entry's index equals the VendorIndexOf
  // result for that ID.
  for (const TVendor& v : Vendors) FVendor->addItem(QString::fromLatin1(v.Id));
  // Allows four characters at most, the length of a vendor ID.
  FVendor->lineEdit()->setMaxLength(4);
  // The stored bytes are shown as Latin-1 and read back the same way in Fields, so each byte is
  // one character.
  FVendor->setEditText(QString::fromLatin1(f.VendorText.data(), int(f.VendorText.size())));
  FVendorName = new QLabel(vendor);
  FVendorName->setObjectName("VendorNameLabel");
  vendorForm->addRow(tr("Identification"), FVendor);
  vendorForm->addRow(tr("Name:"), FVendorName);
  // Typing shows the text, then the matching vendor's name; leaving the field or picking an
  // entry selects the matching entry as well.
  connect(FVendor->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
    // Typing updates only the name; the combo's current entry is left alone until ShowVendorMatch
    // runs.
    FVendorName->setText(VendorNameFor(text));
  });
  connect(FVendor, &QComboBox::activated, this, [this] { ShowVendorMatch(); });
  connect(FVendor->lineEdit(), &QLineEdit::editingFinished, this, [this] { ShowVendorMatch(); });
  // Shows the name for the stored ID before any edit is made.
  FVendorName->setText(VendorNameFor(FVendor->currentText()));
  grid->addWidget(vendor, 2, 0);

  auto* embedding = new QGroupBox(tr(" Font embedding "), page);
  auto* embeddingForm = new QFormLayout(embedding);
  FEmbedding = MakeList(embedding, "EmbeddingList", EmbeddingNames(), f.EmbeddingEntry);
  embeddingForm->addRow(tr("Licensing rights"), FEmbedding);
  grid->addWidget(embedding, 3, 0);

  auto* sizes = new QGroupBox(tr(" Recommended sizes "), page);
  auto* sizesForm = new QFormLayout(sizes);
  // The captions, the object names and FSizes share their index order with f.Sizes, so entry i of
  // each describes the same field.
  const QString captions[10] = {tr("Subscript, horizontal"),   tr("Subscript, vertical"),
                                tr("Subscript x offset"),      tr("Subscript y offset"),
                                tr("Superscript, horizontal"), tr("Superscript, vertical"),
                                tr("Superscript x offset"),    tr("Superscript y offset"),
                                tr("Strikeout size"),          tr("Strikeout position")};
  const char* names[10] = {"SubscriptXSizeField",   "SubscriptYSizeField",   "SubscriptXOffsetField",
                           "SubscriptYOffsetField", "SuperscriptXSizeField", "SuperscriptYSizeField",
                           "SuperscriptXOffsetField", "SuperscriptYOffsetField", "StrikeoutSizeField",
                           "StrikeoutPositionField"};
  for (size_t i = 0; i < 10; ++i) {
    FSizes[i] = MakeNumberField(sizes, names[i], -32768, 32767, int(f.Sizes[i]));
    sizesForm->addRow(captions[i], FSizes[i]);
  }
  // The sizes group spans all four rows of the right-hand column.
  grid->addWidget(sizes, 0, 1, 4, 1);
  return page;
}

QWidget* TFontMetricsForm::MakeClassificationPage(const TMetricsFields& f) {
  auto* page = new QWidget(this);
  auto* layout = new QHBoxLayout(page);
  auto* panose = new QGroupBox(tr(" Panose "), page);
  auto* panoseForm = new QFormLayout(panose);
  const QStringList captions = PanoseCaptions();
  for (int i = 0; i < 10; ++i) {
    // Each list comes from PanoseEntries for its digit and selects the stored entry index.
    FPanose[size_t(i)] = MakeList(panose, QString("Panose%1List").arg(i), PanoseEntries(i), f.PanoseEntries[size_t(i)]);
    panoseForm->addRow(captions[i], FPanose[size_t(i)]);
  }
  layout->addWidget(panose);

  auto* family = new QGroupBox(tr(" Font-family "), page);
  auto* familyForm = new QFormLayout(family);
  FFamilyClass = MakeList(family, "FamilyClassList", FamilyClassNames(), f.FamilyClassEntry);
  FFamilySubclass = new QComboBox(family);
  FFamilySubclass->setObjectName("FamilySubclassList");
  // The subclass list is filled for the stored class before its stored entry is selected. The
  // class signal is connected only afterwards, so this first fill does not reset the choice.
  FillSubclasses(f.FamilyClassEntry);
  FFamilySubclass->setCurrentIndex(f.FamilySubclassEntry);
  // Any later change of class refills the list and drops the subclass back to entry 0.
  connect(FFamilyClass, &QComboBox::currentIndexChanged, this, [this](int c) { FillSubclasses(c); });
  familyForm->addRow(tr("Class"), FFamilyClass);
  familyForm->addRow(tr("Subclass"), FFamilySubclass);
  auto* right = new QVBoxLayout;
  right->addWidget(family);
  right->addStretch();
  layout->addLayout(right);
  return page;
}

QWidget* TFontMetricsForm::MakeWindowsPage(const TMetricsFields& f) {
  auto* page = new QWidget(this);
  auto* grid = new QGridLayout(page);

  auto* unicode = new QGroupBox(tr(" Unicode Character Ranges "), page);
  auto* unicodeLayout = new QVBoxLayout(unicode);
  for (int i = 0; i < 4; ++i) {
    // The object names number the labels 1..4, although the array is 0-based.
    FUnicodeLabels[size_t(i)] = MakeBitLabel(unicode, QString("UnicodeRange%1Label").arg(i + 1));
    unicodeLayout->addWidget(FUnicodeLabels[size_t(i)]);
  }
  auto* unicodeButtons = new QHBoxLayout;
  FUnicodeEdit = new QPushButton(tr("Edit..."), unicode);
  FUnicodeEdit->setObjectName("UnicodeEditButton");
  FFromCharacters = new QPushButton(tr("From the font's characters"), unicode);
  FFromCharacters->setObjectName("FromCharactersButton");
  FFromCharacters->setToolTip(tr("Set the Unicode and code page ranges from the characters the font maps"));
  // Without a cmap there are no characters to derive ranges from, so the button stays disabled.
  FFromCharacters->setEnabled(FFont.Table<TFTcmap>() != nullptr);
  unicodeButtons->addWidget(FUnicodeEdit);
  unicodeButtons->addWidget(FFromCharacters);
  unicodeButtons->addStretch();
  unicodeLayout->addLayout(unicodeButtons);
  connect(FUnicodeEdit, &QPushButton::clicked, this, [this] {
    // The sub-dialog edits a copy of FUnicode; the member changes only when the sub-dialog returns
    // OK.
    TUnicodeRangeForm form(FUnicode, this);
    if (form.exec() != QDialog::Accepted) return;
    const auto w = form.Words();
    // Words has four entries here, because the Unicode list has 128 items.
    SetUnicodeRanges({w[0], w[1], w[2], w[3]});
  });
  connect(FFromCharacters, &QPushButton::clicked, this, [this] { RangesFromCharacters(); });
  grid->addWidget(unicode, 0, 0, 1, 2);

  auto* spacing = new QGroupBox(tr(" Spacing "), page);
  auto* spacingForm = new QFormLayout(spacing);
  const QString captions[5] = {tr("TypoAscender"), tr("TypoDescender"), tr("TypoLineGap"), tr("WinAscent"),
                               tr("WinDecent")};
  const char* names[5] = {"TypoAscenderField", "TypoDescenderField", "TypoLineGapField", "WinAscentField",
                          "WinDescentField"};
  const int64_t values[5] = {f.TypoAscender, f.TypoDescender, f.TypoLineGap, f.WinAscent, f.WinDescent};
  for (size_t i = 0; i < 5; ++i) {
    // Indices 3 and 4 are the Win values, which are unsigned (0..65535); the typo values are
    // signed.
    const bool isUnsigned = i >= 3;
    FSpacing[i] = MakeNumberField(spacing, names[i], isUnsigned ? 0 : -32768, isUnsigned ? 65535 : 32767,
                                  int(values[i]));
    spacingForm->addRow(captions[i], FSpacing[i]);
  }
  grid->addWidget(spacing, 1, 0);

  auto* design = new QGroupBox(tr(" Font Design "), page);
  auto* designLayout = new QVBoxLayout(design);
  const QString boxes[7] = {tr("Italic"), tr("Underscore"), tr("Negative"), tr("Outlined"),
                            tr("Strikeout"), tr("Bold"), tr("Regular")};
  // Boxes 0..6 are selection bits 0..6. Bits 7..9 sit on the Later Versions page, in the same
  // FSelection array.
  for (int i = 0; i < 7; ++i) {
    FSelection[size_t(i)] = MakeBox(design, QString("Selection%1Box").arg(i), boxes[i], f.Selection[size_t(i)]);
    designLayout->addWidget(FSelection[size_t(i)]);
  }
  grid->addWidget(design, 1, 1);

  auto* codePages = new QGroupBox(tr(" Code Page Character Ranges "), page);
  auto* codePageLayout = new QVBoxLayout(codePages);
  for (int i = 0; i < 2; ++i) {
    FCodePageLabels[size_t(i)] = MakeBitLabel(codePages, QString("CodePageRange%1Label").arg(i + 1));
    codePageLayout->addWidget(FCodePageLabels[size_t(i)]);
  }
  auto* codePageButtons = new QHBoxLayout;
  FCodePageEdit = new QPushButton(tr("Edit..."), codePages);
  FCodePageEdit->setObjectName("CodePageEditButton");
  FAvailable = MakeBox(codePages, "AvailableBox", tr("Available"), f.Available);
  codePageButtons->addWidget(FCodePageEdit);
  codePageButtons->addWidget(FAvailable);
  codePageButtons->addStretch();
  codePageLayout->addLayout(codePageButtons);
  connect(FCodePageEdit, &QPushButton::clicked, this, [this] {
    TCodePageRangeForm form(FCodePages, this);
    if (form.exec() != QDialog::Accepted) return;
    const auto w = form.Words();
    // Words has two entries here, because the code page list has 64 items.
    SetCodePageRanges({w[0], w[1]});
  });
  // Unchecking Available disables the code page controls, the version field and every control that
  // depends on the version.
  connect(FAvailable, &QCheckBox::toggled, this, [this] { UpdateVersionControls(); });
  grid->addWidget(codePages, 2, 0, 1, 2);
  return page;
}

QWidget* TFontMetricsForm::MakeVersionsPage(const TMetricsFields& f) {
  auto* page = new QWidget(this);
  auto* layout = new QVBoxLayout(page);
  auto* version = new QGroupBox(tr(" Table version "), page);
  auto* versionForm = new QFormLayout(version);
  // The version runs from 1 to 5, and the field itself is disabled while Available is unchecked.
  FVersion = MakeNumberField(version, "VersionField", 1, 5, f.Version);
  versionForm->addRow(tr("Version (while \"Available\" is checked)"), FVersion);
  // Changing the version enables or disables the later fields at once.
  connect(FVersion, &QSpinBox::valueChanged, this, [this] { UpdateVersionControls(); });
  layout->addWidget(version);

  auto* later = new QGroupBox(tr(" Version 2 and later "), page);
  auto* laterForm = new QFormLayout(later);
  const QString captions[OS2LaterFieldCount] = {tr("x-height"),          tr("Cap height"),
                                                tr("Default character"), tr("Break character"),
                                                tr("Maximum context"),   tr("Lower optical size (version 5)"),
                                                tr("Upper optical size (version 5)")};
  const char* names[OS2LaterFieldCount] = {"XHeightField",    "CapHeightField",          "DefaultCharField",
                                           "BreakCharField",  "MaxContextField",         "LowerOpticalSizeField",
                                           "UpperOpticalSizeField"};
  for (int i = 0; i < OS2LaterFieldCount; ++i) {
    // Whether a later field is signed decides its range: -32768..32767 if signed, 0..65535 if not.
    const bool isSigned = IsSignedLaterField(TOS2LaterField(i));
    FLater[size_t(i)] = MakeNumberField(later, names[i], isSigned ? -32768 : 0, isSigned ? 32767 : 65535,
                                        int(f.Later[size_t(i)]));
    laterForm->addRow(captions[i], FLater[size_t(i)]);
  }
  layout->addWidget(later);

  auto* selection = new QGroupBox(tr(" Font Design (version 4 and later) "), page);
  auto* selectionLayout = new QVBoxLayout(selection);
  const QString boxes[3] = {tr("Use typo metrics"), tr("Weight, width, slope names (WWS)"), tr("Oblique")};
  // The loop index is the bit number (7..9), and boxes[i - 7] is its caption.
  for (int i = 7; i < 10; ++i) {
    FSelection[size_t(i)] = MakeBox(selection, QString("Selection%1Box").arg(i), boxes[i - 7], f.Selection[size_t(i)]);
    selectionLayout->addWidget(FSelection[size_t(i)]);
  }
  layout->addWidget(selection);
  layout->addStretch();
  return page;
}

void TFontMetricsForm::FillSubclasses(int familyClass) {
  // Clearing and refilling replaces the whole list for the new class, and entry 0, No
  // Classification, is then selected.
  FFamilySubclass->clear();
  FFamilySubclass->addItems(FamilySubclassNames(familyClass));
  FFamilySubclass->setCurrentIndex(0);
}

QString TFontMetricsForm::VendorNameFor(const QString& text) {
  const int i = VendorIndexOf(text);
  // With no matching vendor, the typed text itself is shown as the name.
  return i < 0 ? text : tr(Vendors[i].Name);
}

// Runs when an entry is picked or when editing ends. It aligns the combo's current entry with the
// typed text and refreshes the name.
void TFontMetricsForm::ShowVendorMatch() {
  const QString text = FVendor->currentText();
  const int i = VendorIndexOf(text);
  // Acts only when a vendor matches and that vendor is not already the current entry.
  if (i >= 0 && FVendor->currentIndex() != i) {
    // Blocking the combo's signals keeps the index change from firing activated or other combo
    // signals while the entry is switched.
    const QSignalBlocker block(FVendor);
    FVendor->setCurrentIndex(i);
    FVendor->setEditText(text);  // the typed text stays what is stored
  }
  FVendorName->setText(VendorNameFor(text));
}

// Bit 0 comes first, at the left, and the result always has 32 characters. Word 5 (bits 0 and 2)
// gives "X-X" followed by 29 dashes.
QString TFontMetricsForm::BitString(uint32_t word) {
  QString s;
  for (int i = 0; i < 32; ++i) s += ((word >> i) & 1) ? 'X' : '-';
  return s;
}

void TFontMetricsForm::UpdateRangeLabels() {
  // Shows four Unicode rows and two code page rows, one per word.
  for (size_t i = 0; i < 4; ++i) FUnicodeLabels[i]->setText(BitString(FUnicode[i]));
  for (size_t i = 0; i < 2; ++i) FCodePageLabels[i]->setText(BitString(FCodePages[i]));
}

void TFontMetricsForm::UpdateVersionControls() {
  const bool available = FAvailable->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{FCodePageLabels[0], FCodePageLabels[1], FCodePageEdit, FVersion})
    w->setEnabled(available);
  const int version = available ? FVersion->value() : 0;
  for (int i = 0; i < OS2LaterFieldCount; ++i)
    FLater[size_t(i)]->setEnabled(version >= LaterFieldVersion(TOS2LaterField(i)));
  // Version 3 leaves bits 7..9 disabled, and version 4 or 5 enables them.
  for (int i = 7; i < 10; ++i) FSelection[size_t(i)]->setEnabled(version >= 4);
}

void TFontMetricsForm::SetUnicodeRanges(const std::array<uint32_t, 4>& words) {
  // Each setter replaces the whole array and refreshes the labels; this is the path the
  // sub-dialogs' results take.
  FUnicode = words;
  UpdateRangeLabels();
}

void TFontMetricsForm::SetCodePageRanges(const std::array<uint32_t, 2>& words) {
  FCodePages = words;
  UpdateRangeLabels();
}

void TFontMetricsForm::RangesFromCharacters() {
  const TFTcmap* cmap = FFont.Table<TFTcmap>();
  // Does nothing without a cmap; the button that calls this is disabled in that case as well.
  if (!cmap) return;
  const std::set<uint32_t> characters = UnicodeCharactersOf(*cmap);
  // Replaces both range arrays with values derived from the characters the cmap maps, discarding
  // the earlier bits.
  FUnicode = UnicodeRangesOf(characters);
  FCodePages = CodePageRangesOf(characters);
  // Checking Available fires toggled only if the box was unchecked. That signal then enables the
  // code page controls, which show the new words.
  FAvailable->setChecked(true);
  UpdateRangeLabels();
}

TMetricsFields TFontMetricsForm::Fields() const {
  // Starting from the table keeps every OS/2 field that the dialog does not show. Every shown
  // field is overwritten below, including disabled ones.
  TMetricsFields f = MetricsFieldsOf(*FFont.Table<TFTos_2>());
  f.Available = FAvailable->isChecked();
  f.Version = FVersion->value();
  f.AvgCharWidth = FAvgCharWidth->value();
  f.WeightEntry = FWeight->currentIndex();
  f.WidthEntry = FWidth->currentIndex();
  f.EmbeddingEntry = FEmbedding->currentIndex();
  for (size_t i = 0; i < 10; ++i) f.Sizes[i] = FSizes[i]->value();
  f.FamilyClassEntry = FFamilyClass->currentIndex();
  // currentIndex is -1 for an empty list, and max turns that into 0.
  f.FamilySubclassEntry = std::max(0, FFamilySubclass->currentIndex());
  for (size_t i = 0; i < 10; ++i) f.PanoseEntries[i] = FPanose[i]->currentIndex();
  f.UnicodeRanges = FUnicode;
  // Converted back to Latin-1 bytes, matching how the ID was put into the field.
  f.VendorText = FVendor->currentText().toLatin1().toStdString();
  for (size_t i = 0; i < 10; ++i) f.Selection[i] = FSelection[i]->isChecked();
  f.TypoAscender = FSpacing[0]->value();
  f.TypoDescender = FSpacing[1]->value();
  f.TypoLineGap = FSpacing[2]->value();
  f.WinAscent = FSpacing[3]->value();
  f.WinDescent = FSpacing[4]->value();
  f.CodePageRanges = FCodePages;
  for (size_t i = 0; i < size_t(OS2LaterFieldCount); ++i) f.Later[i] = FLater[i]->value();
  return f;
}

bool TFontMetricsForm::Apply() {
  // The snapshot is taken before the write so that the change can be filed as one step labelled
  // Edit Metrics.
  const TTableSnapshot before = TTableSnapshot::Of<TFTos_2>(FFont);
  // On a refused value the error is shown, and false keeps the dialog open.
  if (auto error = ApplyMetricsFields(Fields(), *FFont.Table<TFTos_2>())) {
    ShowFieldError(*error);
    return false;
  }
  // FChanged holds RecordTableStep's result for this Apply.
  FChanged = RecordTableStep(FFont, before, tr("Edit Metrics").toStdString());
  return true;
}

// Finds a control by object name among the dialog's descendants and returns nullptr when no
// control of that type has the name. The names are the ones set in the page builders.
QSpinBox* TFontMetricsForm::Field(const QString& objectName) const { return findChild<QSpinBox*>(objectName); }
QComboBox* TFontMetricsForm::List(const QString& objectName) const { return findChild<QComboBox*>(objectName); }
QCheckBox* TFontMetricsForm::Box(const QString& objectName) const { return findChild<QCheckBox*>(objectName); }

}  // namespace cvl

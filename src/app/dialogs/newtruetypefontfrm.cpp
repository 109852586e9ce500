/*
 * Lets the user pick what a new font starts from, and builds that font. The dialog lists two
 * built-in entries, "Symbol" and "Unicode", plus each readable .ttf file of the templates folder,
 * all sorted by caption. Confirm turns the chosen item into Choice() and TemplatePath() and closes
 * the dialog; it runs from OK or from a double click. MakeNewFont then turns that choice and path
 * into a font.
 */
#include "dialogs/newtruetypefontfrm.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "font/font.h"
#include "font/newfonttemplates.h"
#include "platform/programpaths.h"

namespace cvl {

// "templates" is appended to ProgramFolder() as it is, so the result names a subfolder only when
// that path ends with a separator; cleanPath then tidies the joined path.
QString TNewTrueTypeFontForm::TemplatesFolder() { return QDir::cleanPath(ProgramFolder() + "templates"); }

TNewTrueTypeFontForm::TNewTrueTypeFontForm(QWidget* parent, const QString& templatesFolder)
    : QDialog(parent), FFolder(templatesFolder.isEmpty() ? TemplatesFolder() : templatesFolder) {
  setWindowTitle(tr("New TrueType Font"));
  setObjectName("NewTrueTypeFontForm");
  FList = new QListWidget(this);
  FList->setObjectName("TemplateList");
  FList->setViewMode(QListView::IconMode);
  FList->setIconSize(QSize(32, 32));
  FList->setGridSize(QSize(110, 72));
  FList->setResizeMode(QListView::Adjust);
  FList->setMovement(QListView::Static);
  FList->setWordWrap(true);
  FList->setSelectionMode(QAbstractItemView::SingleSelection);
  FList->setMinimumSize(380, 220);

  const QIcon generic = style()->standardIcon(QStyle::SP_FileIcon);
  FList->addItem(new QListWidgetItem(generic, "Symbol"));
  FList->addItem(new QListWidgetItem(generic, "Unicode"));
  const QDir folder(FFolder);
  if (folder.exists()) {
    // Only readable regular files whose extension is spelled ".ttf" or ".TTF" are listed.
    for (const QFileInfo& file : folder.entryInfoList({"*.ttf", "*.TTF"}, QDir::Files | QDir::Readable)) {
      QIcon icon = generic;
      // An icon file beside the template with the same base name, e.g. "Serif.ico" for
      // "Serif.ttf", replaces the generic icon when it loads with at least one size.
      const QString iconPath = file.absolutePath() + "/" + file.completeBaseName() + ".ico";
      if (QFileInfo::exists(iconPath)) {
        QIcon own(iconPath);
        if (!own.isNull() && !own.availableSizes().isEmpty()) icon = own;  // else the generic icon stays
      }
      FList->addItem(new QListWidgetItem(icon, file.fileName()));
    }
  }
  // Sorting places the two built-in entries among the file names by caption, so row 0 is whichever
  // caption sorts first, e.g. "Arial.ttf" before "Symbol".
  FList->sortItems(Qt::AscendingOrder);
  FList->setCurrentRow(0);
  // The list always holds at least the two built-in entries, so item(0) exists and OK starts
  // enabled.
  FList->item(0)->setSelected(true);

  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  FOK = box->button(QDialogButtonBox::Ok);
  QPushButton* help = box->addButton(tr("&Help"), QDialogButtonBox::HelpRole);
  connect(help, &QPushButton::clicked, this, &TNewTrueTypeFontForm::HelpRequested);
  connect(box, &QDialogButtonBox::accepted, this, [this] {
    const QList<QListWidgetItem*> chosen = FList->selectedItems();
    if (!chosen.isEmpty()) Confirm(chosen.first());
  });
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(FList, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) { Confirm(item); });
  // OK is enabled only while an entry is selected, so the accepted handler normally finds one.
  connect(FList, &QListWidget::itemSelectionChanged, this,
          [this] { FOK->setEnabled(!FList->selectedItems().isEmpty()); });

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(FList);
  layout->addWidget(box);
}

void TNewTrueTypeFontForm::Confirm(QListWidgetItem* item) {
  if (!item) return;
  const QString caption = item->text();
  // File captions keep their ".ttf" extension, so they never equal the two built-in captions. The
  // path is built for every choice but only matters for ChoiceFile.
  FChoice = ChoiceFile;
  FPath = FFolder + "/" + caption;
  if (caption == "Unicode") FChoice = ChoiceUnicode;
  if (caption == "Symbol") FChoice = ChoiceSymbol;
  accept();
}

// Any choice other than Symbol or File, including 0 when the dialog was never confirmed, yields
// the Unicode template.
std::unique_ptr<TFTfont> MakeNewFont(int choice, const QString& path) {
  std::unique_ptr<TFTfont> font;
  if (choice == TNewTrueTypeFontForm::ChoiceSymbol) {
    font = NewFontFromTemplate(TFontTemplate::Symbol);
  } else if (choice == TNewTrueTypeFontForm::ChoiceFile) {
    font = std::make_unique<TFTfont>();
    const TLoadResult loaded = font->LoadFromFile(path.toStdString());
    // Every load message is shown before the result is checked, so a failed load still reports its
    // reasons before nullptr is returned.
    for (const TLoadMessage& m : LoadMessages(loaded)) DefaultPrompter().Message(m.Kind, m.Text, TMsgButtons::OK);
    if (!loaded) return nullptr;
  } else {
    font = NewFontFromTemplate(TFontTemplate::Unicode);
  }
  // A null template result is returned as it is. A built font is marked Untitled and not modified.
  if (font) {
    font->Untitled = true;
    font->SetModified(false);
  }
  return font;
}

}  // namespace cvl

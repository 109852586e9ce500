#pragma once
// The kerning of a font document as a kerning line outside a dialog shows and edits it (the
// test window's line): read from the document's font where text is shaped with it (the GPOS
// kern feature, or the legacy kern table of a font that kerns there only), and every edit
// filed with the document as one undo step. The kerning follows the document: after any
// change of its tables (an undo, the Kerning dialog's OK, a glyph inserted) it is read again,
// and Changed tells the line to shape the text again, as it does after a glyph edit.
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <string>

#include "dialogs/kerningline.h"
#include "font/rules/gposkerningrules.h"
#include "layout/gposkerning.h"
#include "shell/fontdocument.h"

namespace cvl {


class TDocumentKerning : public QObject, public TKerningLineSource {
  Q_OBJECT
public:
  explicit TDocumentKerning(TFontDocument& document, QObject* parent = nullptr);
  ~TDocumentKerning() override;

  // Where the kerning is read and edited.
  TFontKerningSource Source() const { return FSource; }
  // "GPOS kern feature" or "kern table".
  QString SourceName() const;
  // Why the kerning cannot be shown or edited ("" when it can): an unreadable GPOS or kern
  // table, or a document that is gone.
  const std::string& Error() const { return FError; }

  // Reads the font's kerning again (dropping edits not filed); Changed follows.
  void Reload();
  // Files the edits made since the kerning was read with the document, as one undo step
  // named after the pair last changed. A GPOS that cannot be written is reported and the
  // edits are dropped. True when the font changed.
  bool Commit();

  // The kerning line's source.
  std::string Prepare() override;
  const std::vector<uint8_t>* LayoutTable(const std::string& tag) const override;
  int KerningOf(uint16_t left, uint16_t right) const override;
  bool Adjust(uint16_t left, uint16_t right, int delta) override;

signals:
  // The kerning or the glyphs changed: the line shapes its text again.
  void Changed();

private:
  TKerningLineSource* Active() const;

  QPointer<TFontDocument> FDocument;
  TFontKerningSource FSource = TFontKerningSource::GposFeature;
  std::string FError;
  TGposKerning FGpos;
  std::unique_ptr<TGposLineKerning> FGposLine;
  std::unique_ptr<TKernTableLineKerning> FKernLine;
  bool FEdited = false;
  uint16_t FLastLeft = 0, FLastRight = 0;
};

}  // namespace cvl

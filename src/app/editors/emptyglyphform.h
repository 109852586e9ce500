#pragma once
// The dialog shown when the user opens an empty glyph: it becomes a simple glyph (an empty
// outline in the glyph editor) or a composite glyph.
#include <QDialog>
#include <functional>

class QRadioButton;

namespace cvl {

class TEmptyGlyphForm : public QDialog {
  Q_OBJECT
public:
  enum TChoice { ChoiceSimple = 0, ChoiceComposite = 1 };

  explicit TEmptyGlyphForm(QWidget* parent = nullptr);

  // The choice after OK: 0 simple, 1 composite.
  int Choice() const;
  QRadioButton* SimpleButton() const { return FSimple; }
  QRadioButton* CompositeButton() const { return FComposite; }

  // Shows the dialog: 0 simple, 1 composite, -1 cancelled. Tests replace AskHook.
  static int Ask(QWidget* parent);
  static std::function<int(QWidget* parent)> AskHook;

signals:
  void HelpRequested();

private:
  QRadioButton* FSimple = nullptr;
  QRadioButton* FComposite = nullptr;
};

}  // namespace cvl

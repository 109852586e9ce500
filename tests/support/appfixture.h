#pragma once
// The set-up every test of the editor's windows shares: the program's settings loaded from an
// empty in-memory store (and restored afterwards), a recording prompter in place of message
// boxes, the hooks tests set on dialogs and the editor's guidelines reset, a fresh folder per
// test, and a main window made on demand that is closed without save questions at the end.
#include <QSize>
#include <QString>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "base/cvlsettings.h"
#include "base/prompter.h"
#include "base/settingsstore.h"

class QDialog;

namespace cvl {
class TCVLMainForm;
class TFTfont;
class TGlyphEditForm;
class TMDIChild;
}  // namespace cvl

namespace cvltest {

// Runs `act` on the next modal dialog once it is shown (polling, as exec() blocks).
void OnNextModal(std::function<void(QDialog*)> act);

class TAppFixture : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // The main window, made and shown at `size` on first use.
  cvl::TCVLMainForm& MainWindow(QSize size = {1500, 1100});
  // A copy of a system font (in the test's folder) opened in a font window of the main
  // window; nullptr when the font is not installed.
  cvl::TMDIChild* OpenFont(const std::string& file, QSize size = {1500, 1100});
  // Closes every font window of a main window without the save question.
  static void CloseWithoutSaving(cvl::TCVLMainForm& main);

  cvl::TCVLSettings saved;
  cvl::TMemorySettingsStore store;
  cvl::TRecordingPrompter prompter;
  QString dir;
  std::unique_ptr<cvl::TCVLMainForm> main;

private:
  // Every hook a test may set, back to none.
  static void ResetHooks();
};

// The glyph editor tests' fixture: fonts open in a large main window, editors opened from
// the font window by a double click, as a user opens them.
class TGlyphEditorFixture : public TAppFixture {
protected:
  void SetUp() override;

  // A copy of a system font open in a font window of a 1700 x 1400 main window.
  cvl::TMDIChild* OpenFont(const std::string& file);
  // The glyph index of a PostScript name, -1 when no glyph has it.
  static int GlyphNamed(const cvl::TFTfont& font, const std::string& name);
  // Double-clicks the glyph's cell in the font window (scrolled into view first).
  cvl::TGlyphEditForm* DoubleClick(cvl::TMDIChild* w, int index);
  // The editor of the named glyph, opened by a double click, sized and fitted.
  cvl::TGlyphEditForm* Edit(cvl::TMDIChild* w, const std::string& name, QSize editorSize = {1400, 1250});
};

}  // namespace cvltest

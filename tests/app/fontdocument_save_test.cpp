// Saving through the document: an untitled font asks for its file name first (the font model
// asks nothing itself), and a typed name without extension is saved as a .ttf file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "base/prompter.h"
#include "font/font.h"
#include "shell/fontdocument.h"
#include "testsupport.h"

using namespace cvl;
namespace fs = std::filesystem;

namespace {

class DocumentSave : public ::testing::Test {
protected:
  void SetUp() override {
    const std::string vera = cvltest::SystemFont("Vera.ttf");
    if (vera.empty()) GTEST_FAIL() << "needs Vera.ttf (package ttf-bitstream-vera)";
    Dir = cvltest::TempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    auto font = std::make_unique<TFTfont>();
    ASSERT_TRUE(font->LoadFromFile(vera));
    font->Prompter = &Prompter;
    font->Untitled = true;
    Document = std::make_unique<TFontDocument>(std::move(font));
  }
  void TearDown() override {
    if (!Dir.empty()) fs::remove_all(Dir);
  }
  std::vector<std::string> FilesIn() const {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(Dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string Dir;
  TRecordingPrompter Prompter;
  std::unique_ptr<TFontDocument> Document;
};

TEST_F(DocumentSave, UntitledFontAsksForTheFileName) {
  std::string given = Dir + "/given.ttf", chosen = Dir + "/chosen.ttf";
  Prompter.FileNames = {std::nullopt, chosen};
  EXPECT_FALSE(Document->Save(given));  // cancelled
  EXPECT_TRUE(FilesIn().empty());
  EXPECT_TRUE(Document->Save(given));
  EXPECT_EQ(Prompter.FileFilters, (std::vector<std::string>{"Font files|*.ttf", "Font files|*.ttf"}));
  EXPECT_EQ(FilesIn(), std::vector<std::string>{"chosen.ttf"});
  EXPECT_TRUE(Document->Font().Untitled);  // Save As clears it, not Save
}

TEST_F(DocumentSave, UntitledFontTypedWithoutExtensionIsSavedAsTtf) {
  // Linux names are case-sensitive: the typed case is kept, only the extension is added.
  Prompter.FileNames = {Dir + "/MyNew", Dir + "/kept.otf"};
  EXPECT_TRUE(Document->Save(Dir + "/Noname.ttf"));
  EXPECT_TRUE(Document->Save(Dir + "/Noname.ttf"));
  EXPECT_EQ(FilesIn(), (std::vector<std::string>{"MyNew.ttf", "kept.otf"}));
}

}  // namespace

// Fixed table layouts by version: maxp 0.5 and 1.0, OS/2 versions 0 to 5 (and the short
// version 0 tables of old fonts) come back byte for byte from a font that is read and
// written again, and the fields of later OS/2 versions are read into their own members.
#include <gtest/gtest.h>

#include "font/font.h"
#include "font/tables/maxp.h"
#include "font/tables/os_2.h"
#include "sfnt_fixture.h"
#include "testsupport.h"

using namespace cvl;

namespace {

// Bytes that differ from one position to the next, with the version in front.
sfntfixture::Bytes Pattern(size_t size, const sfntfixture::Bytes& version) {
  sfntfixture::Bytes b(size);
  for (size_t i = 0; i < size; ++i) b[i] = uint8_t(i * 37 + 11);
  std::copy(version.begin(), version.end(), b.begin());
  return b;
}

class TableLayoutsTest : public ::testing::Test {
protected:
  void SetUp() override {
    path = cvltest::SystemFont("DejaVuSans.ttf");
    if (path.empty()) GTEST_FAIL() << "fonts-dejavu-core is not installed";
    tables = sfntfixture::ReadTables(cvltest::ReadFileBytes(path));
  }

  // The font with one table replaced, read and written again: the table as written.
  sfntfixture::Bytes RoundTrip(const std::string& tag, const sfntfixture::Bytes& data, TFTfont& font) {
    std::vector<sfntfixture::RawTable> changed = tables;
    for (auto& t : changed)
      if (t.Tag == tag) t.Data = data;
    EXPECT_TRUE(font.LoadFromMemory(sfntfixture::BuildSfnt(changed)));
    const auto written = sfntfixture::ReadTables(font.BuildFileImage());
    const sfntfixture::RawTable* out = sfntfixture::Find(written, tag);
    return out ? out->Data : sfntfixture::Bytes{};
  }

  std::string path;
  std::vector<sfntfixture::RawTable> tables;
};

TEST_F(TableLayoutsTest, MaxpOfEitherVersionKeepsItsForm) {
  const uint16_t glyphs = sfntfixture::U16(sfntfixture::Find(tables, "maxp")->Data, 4);
  struct TCase {
    const char* Name;
    sfntfixture::Bytes Data;
  };
  const std::vector<TCase> cases = {
      {"version 0.5", {0x00, 0x00, 0x50, 0x00, uint8_t(glyphs >> 8), uint8_t(glyphs)}},
      {"version 1.0", [&] {
         sfntfixture::Bytes b = Pattern(32, {0x00, 0x01, 0x00, 0x00, uint8_t(glyphs >> 8), uint8_t(glyphs)});
         return b;
       }()},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TFTfont font;
    EXPECT_EQ(RoundTrip("maxp", c.Data, font), c.Data);
    ASSERT_NE(font.Table<TFTmaxp>(), nullptr);
    EXPECT_EQ(font.Table<TFTmaxp>()->numGlyphs, glyphs);
  }
}

TEST_F(TableLayoutsTest, OS2OfEveryVersionComesBackByteForByte) {
  struct TCase {
    uint16_t Version;
    size_t Size;
  };
  // Full tables of each version, an old short version 0 table, a version 2 table that ends
  // after its first later field, and a version 1 table with bytes after its fields.
  const std::vector<TCase> cases = {{0, 78}, {0, 68}, {1, 86}, {2, 96}, {3, 96}, {4, 96},
                                    {5, 100}, {2, 88}, {1, 90}};
  for (const TCase& c : cases) {
    SCOPED_TRACE("version " + std::to_string(c.Version) + ", " + std::to_string(c.Size) + " bytes");
    const sfntfixture::Bytes data = Pattern(c.Size, {0, uint8_t(c.Version)});
    TFTfont font;
    EXPECT_EQ(RoundTrip("OS/2", data, font), data);
    const TFTos_2* os2 = font.Table<TFTos_2>();
    ASSERT_NE(os2, nullptr);
    EXPECT_EQ(os2->version, c.Version);
    if (c.Version >= 2 && c.Size >= 96) {
      // The later fields are members of their own, read from their offsets.
      EXPECT_EQ(uint16_t(os2->sxHeight), sfntfixture::U16(data, 86));
      EXPECT_EQ(uint16_t(os2->sCapHeight), sfntfixture::U16(data, 88));
      EXPECT_EQ(os2->usDefaultChar, sfntfixture::U16(data, 90));
      EXPECT_EQ(os2->usBreakChar, sfntfixture::U16(data, 92));
      EXPECT_EQ(os2->usMaxContext, sfntfixture::U16(data, 94));
    }
    if (c.Version == 5) {
      EXPECT_EQ(os2->usLowerOpticalPointSize, sfntfixture::U16(data, 96));
      EXPECT_EQ(os2->usUpperOpticalPointSize, sfntfixture::U16(data, 98));
    }
  }
}

TEST(TableLayouts, VersionsDeclareTheirSizes) {
  EXPECT_EQ(TFTos_2::SizeOfVersion(0), 78u);
  EXPECT_EQ(TFTos_2::SizeOfVersion(1), 86u);
  for (uint16_t v : {2, 3, 4}) EXPECT_EQ(TFTos_2::SizeOfVersion(v), 96u) << v;
  EXPECT_EQ(TFTos_2::SizeOfVersion(5), 100u);

  // A table made here holds every field of its version.
  TFTos_2 os2;
  for (uint16_t v = 0; v <= 5; ++v) {
    os2.version = v;
    EXPECT_EQ(os2.Serialize().size(), TFTos_2::SizeOfVersion(v)) << v;
  }
  TFTmaxp maxp;
  EXPECT_EQ(maxp.Serialize().size(), 32u);
  maxp.version = TFTmaxp::Version05;
  EXPECT_EQ(maxp.Serialize().size(), 6u);

  // Too short for the fields a version needs: the reason names the field.
  TFTos_2 cut;
  try {
    cut.Decode(Pattern(80, {0, 1}));
    ADD_FAILURE() << "a version 1 table of 80 bytes was read";
  } catch (const ETableDecode& e) {
    EXPECT_EQ(std::string(e.what()), "the table is 80 bytes long and ends before its field ulCodePageRange1");
  }
  EXPECT_FALSE(TFTmaxp().Load(sfntfixture::Bytes{0, 0, 0x50, 0, 1}));
}

}  // namespace

/*
 * Builds a blank TrueType font from one of two templates, Unicode or Symbol. The font has empty
 * glyphs named by their index in the standard order, a .notdef frame, metrics, character maps,
 * name records and a gasp range. BuildTemplateFont fills each table in memory. TemplateImage
 * recalculates the font and writes a file image, which NewFontFromTemplate loads into a fresh
 * font, so editing starts from what a saved file reads back as. The templates differ in glyph
 * count, cmap encoding and codes, OS/2 ranges, a few head and post values, and the Windows name
 * encoding.
 */
#include "font/newfonttemplates.h"

#include <array>
#include <chrono>
#include <string>

#include "font/tables/cmap.h"
#include "font/font.h"
#include "font/tables/gasp.h"
#include "font/tables/glyf.h"
#include "font/tables/head.h"
#include "font/tables/hhea.h"
#include "font/tables/hmtx.h"
#include "font/tables/maxp.h"
#include "font/tables/name.h"
#include "font/tables/os_2.h"
#include "font/tables/post.h"

namespace cvl {

namespace {

// Standard Macintosh glyph of every Mac Roman code from 0x20 to 0xFF (0: not in the set).
constexpr std::array<uint8_t, 224> MacRomanGlyph = {
    3,   4,   5,   6,   7,   8,   9,   10,  11,  12,  13,  14,  15,  16,  17,  18,  19,  20,  21,  22,
    23,  24,  25,  26,  27,  28,  29,  30,  31,  32,  33,  34,  35,  36,  37,  38,  39,  40,  41,  42,
    43,  44,  45,  46,  47,  48,  49,  50,  51,  52,  53,  54,  55,  56,  57,  58,  59,  60,  61,  62,
    63,  64,  65,  66,  67,  68,  69,  70,  71,  72,  73,  74,  75,  76,  77,  78,  79,  80,  81,  82,
    83,  84,  85,  86,  87,  88,  89,  90,  91,  92,  93,  94,  95,  96,  97,  0,   98,  99,  100, 101,
    102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 118, 119, 120, 121,
    122, 123, 124, 125, 126, 127, 128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 138, 139, 140, 141,
    142, 143, 144, 145, 146, 147, 148, 149, 150, 151, 152, 153, 154, 155, 156, 157, 158, 159, 160, 161,
    162, 163, 164, 165, 166, 167, 168, 169, 170, 171, 172, 173, 174, 175, 176, 177, 178, 179, 180, 181,
    182, 183, 184, 185, 186, 187, 188, 189, 190, 191, 192, 193, 194, 195, 196, 197, 198, 199, 200, 201,
    202, 203, 204, 205, 206, 207, 208, 209, 210, 211, 212, 213, 214, 215, 216, 217, 218, 219, 220, 221,
    222, 223, 224, 225};

// The Unicode character of every Mac Roman code from 0x20 to 0xFF. 0xDB is the glyph named
// "currency" in the standard order, so it stands for the currency sign here.
constexpr std::array<uint16_t, 224> MacRomanUnicode = {
    0x20,   0x21,   0x22,   0x23,   0x24,   0x25,   0x26,   0x27,   0x28,   0x29,   0x2a,   0x2b,
    0x2c,   0x2d,   0x2e,   0x2f,   0x30,   0x31,   0x32,   0x33,   0x34,   0x35,   0x36,   0x37,
    0x38,   0x39,   0x3a,   0x3b,   0x3c,   0x3d,   0x3e,   0x3f,   0x40,   0x41,   0x42,   0x43,
    0x44,   0x45,   0x46,   0x47,   0x48,   0x49,   0x4a,   0x4b,   0x4c,   0x4d,   0x4e,   0x4f,
    0x50,   0x51,   0x52,   0x53,   0x54,   0x55,   0x56,   0x57,   0x58,   0x59,   0x5a,   0x5b,
    0x5c,   0x5d,   0x5e,   0x5f,   0x60,   0x61,   0x62,   0x63,   0x64,   0x65,   0x66,   0x67,
    0x68,   0x69,   0x6a,   0x6b,   0x6c,   0x6d,   0x6e,   0x6f,   0x70,   0x71,   0x72,   0x73,
    0x74,   0x75,   0x76,   0x77,   0x78,   0x79,   0x7a,   0x7b,   0x7c,   0x7d,   0x7e,   0x7f,
    0xc4,   0xc5,   0xc7,   0xc9,   0xd1,   0xd6,   0xdc,   0xe1,   0xe0,   0xe2,   0xe4,   0xe3,
    0xe5,   0xe7,   0xe9,   0xe8,   0xea,   0xeb,   0xed,   0xec,   0xee,   0xef,   0xf1,   0xf3,
    0xf2,   0xf4,   0xf6,   0xf5,   0xfa,   0xf9,   0xfb,   0xfc,   0x2020, 0xb0,   0xa2,   0xa3,
    0xa7,   0x2022, 0xb6,   0xdf,   0xae,   0xa9,   0x2122, 0xb4,   0xa8,   0x2260, 0xc6,   0xd8,
    0x221e, 0xb1,   0x2264, 0x2265, 0xa5,   0xb5,   0x2202, 0x2211, 0x220f, 0x3c0,  0x222b, 0xaa,
    0xba,   0x3a9,  0xe6,   0xf8,   0xbf,   0xa1,   0xac,   0x221a, 0x192,  0x2248, 0x2206, 0xab,
    0xbb,   0x2026, 0xa0,   0xc0,   0xc3,   0xd5,   0x152,  0x153,  0x2013, 0x2014, 0x201c, 0x201d,
    0x2018, 0x2019, 0xf7,   0x25ca, 0xff,   0x178,  0x2044, 0xa4,   0x2039, 0x203a, 0xfb01, 0xfb02,
    0x2021, 0xb7,   0x201a, 0x201e, 0x2030, 0xc2,   0xca,   0xc1,   0xcb,   0xc8,   0xcd,   0xce,
    0xcf,   0xcc,   0xd3,   0xd4,   0xf8ff, 0xd2,   0xda,   0xdb,   0xd9,   0x131,  0x2c6,  0x2dc,
    0xaf,   0x2d8,  0x2d9,  0x2da,  0xb8,   0x2dd,  0x2db,  0x2c7};

// Characters of the standard glyphs 226 to 246 (Lslash ... threequarters), which complete
// Latin-1 in the Unicode template.
constexpr std::array<uint16_t, 21> ExtraUnicode = {0x141, 0x142, 0x160, 0x161, 0x17d, 0x17e, 0xa6,
                                                   0xd0,  0xf0,  0xdd,  0xfd,  0xde,  0xfe,  0x2212,
                                                   0xd7,  0xb9,  0xb2,  0xb3,  0xbd,  0xbc,  0xbe};

// Control characters that old Macintosh fonts map to .null and the carriage return glyph.
constexpr std::array<std::pair<uint16_t, uint16_t>, 4> ControlCodes = {
    std::pair<uint16_t, uint16_t>{0x00, 1}, {0x08, 1}, {0x0d, 2}, {0x1d, 1}};

double NowAsDateTime() {
  using namespace std::chrono;
  // system_clock counts from the Unix epoch, and dividing by 86400 turns seconds into days with
  // the time of day as a fraction. One day after the epoch (86400 s) gives 1.0 + 25569 = 25570.0.
  const double seconds = duration<double>(system_clock::now().time_since_epoch()).count();
  return seconds / 86400.0 + 25569.0;  // days since 30 December 1899
}

// Writes each of the 13 name IDs twice. One copy goes on platform 1, encoding 0, language 0. The
// other goes on platform 3 with language 0x409, US English in Windows language IDs. Its encoding
// is 0 for the symbol template and 1 otherwise, matching that template's Windows cmap subtable.
void AddNames(TFTname& name, const std::string& family, bool symbol) {
  const std::array<std::pair<uint16_t, std::string>, 13> texts = {{
      {0, "Copyright (c) the author of " + family},
      {1, family},
      {2, "Regular"},
      {3, "Corvalin: " + family + " Regular: 1.0"},
      {4, family},
      {5, "Version 1.00"},
      {6, family},
      {7, family + " is a trademark of its author"},
      {8, "The author of " + family},
      {9, "The designer of " + family},
      {10, "A new TrueType font"},
      {11, "The vendor's web address"},
      {12, "The designer's web address"},
  }};
  for (const auto& [id, text] : texts) {
    name.SetNameRecord(TNameEntry{1, 0, 0, id, text});
    name.SetNameRecord(TNameEntry{3, uint16_t(symbol ? 0 : 1), 0x409, id, text});
  }
}

}  // namespace

std::unique_ptr<TFTfont> BuildTemplateFont(TFontTemplate kind) {
  const bool symbol = kind == TFontTemplate::Symbol;
  const int glyphs = symbol ? SymbolTemplateGlyphs : UnicodeTemplateGlyphs;
  const std::string family = symbol ? "NewSymbolFont" : "NewUnicodeFont";
  auto font = std::make_unique<TFTfont>();
  font->SfntVersion = 0x00010000;

  auto head = std::make_unique<TFThead>();
  head->fontRevision = 0x00010000;
  head->flags = 0x000B;
  // All coordinates and metrics below are in these 2048 units per em.
  head->unitsPerEm = 2048;
  head->created = head->modified = NowAsDateTime();
  head->macStyle = 0;
  head->lowestRecPPEM = 9;
  head->fontDirectionHint = symbol ? 1 : 2;
  // indexToLocFormat 1 selects long (32-bit) loca offsets.
  head->indexToLocFormat = 1;
  head->glyphDataFormat = 0;

  auto hhea = std::make_unique<TFThhea>();
  hhea->ascender = 1854;
  hhea->descender = -434;
  hhea->lineGap = 67;
  hhea->caretSlopeRise = 1;
  hhea->caretSlopeRun = 0;

  auto maxp = std::make_unique<TFTmaxp>();
  maxp->version = 0x00010000;
  // numGlyphs has to agree with the glyf entries and hmtx metrics inserted below, which both run
  // from 1 to glyphs.
  maxp->numGlyphs = static_cast<uint16_t>(glyphs);
  maxp->maxZones = 2;

  auto os2 = std::make_unique<TFTos_2>();
  os2->version = symbol ? 1 : 0;
  os2->xAvgCharWidth = 904;
  os2->usWeightClass = 400;
  os2->usWidthClass = 5;
  os2->fsType = 8;  // editable embedding
  os2->ySubscriptXSize = 1331;
  os2->ySubscriptYSize = 1433;
  os2->ySubscriptXOffset = 0;
  os2->ySubscriptYOffset = 286;
  os2->ySuperscriptXSize = 1331;
  os2->ySuperscriptYSize = 1433;
  os2->ySuperscriptXOffset = 0;
  os2->ySuperscriptYOffset = 983;
  os2->yStrikeoutSize = 102;
  os2->yStrikeoutPosition = 530;
  os2->sFamilyClass = symbol ? 0x0C00 : 0;
  os2->achVendID = "QZ  ";
  os2->fsSelection = 0x0040;  // Regular
  os2->sTypoAscender = 1491;
  os2->sTypoDescender = -431;
  os2->sTypoLineGap = 307;
  os2->usWinAscent = 1854;
  os2->usWinDescent = 434;
  // The symbol template sets only the code page bit and leaves the Unicode ranges as constructed.
  if (symbol) {
    os2->ulCodePageRange1 = 0x80000000u;  // bit 31: Symbol character set
  } else {
    // Basic Latin, Latin-1 Supplement, Latin Extended-A, Greek, General Punctuation;
    // Letterlike Symbols, Mathematical Operators, Geometric Shapes; Private Use (Apple logo);
    // Alphabetic Presentation Forms (fi, fl).
    os2->ulUnicodeRange1 = (1u << 0) | (1u << 1) | (1u << 2) | (1u << 7) | (1u << 31);
    // Bit numbers above 31 go to later words: bit 37 becomes bit 5 of ulUnicodeRange2, and bit 65
    // becomes bit 1 of ulUnicodeRange3.
    os2->ulUnicodeRange2 = (1u << (37 - 32)) | (1u << (38 - 32)) | (1u << (45 - 32)) | (1u << (60 - 32));
    os2->ulUnicodeRange3 = 1u << (65 - 64);
  }

  // Glyphs: glyph 0 is a frame of two rectangles, every other glyph is empty.
  auto glyf = std::make_unique<TFTglyf>();
  // glyf entries count from 1, so entry 1 is glyph index 0, the .notdef.
  for (int n = 1; n <= glyphs; ++n) glyf->InsertGlyphEntry(n, TGlyphKind::Empty);
  glyf->MakeSimple(1);
  std::vector<TGlyphPoint> points = {
      // outer, clockwise
      {1, 256, 0}, {1, 256, 1280}, {1, 1280, 1280}, {1, 1280, 0},
      // inner, counter-clockwise
      {1, 288, 32}, {1, 1248, 32}, {1, 1248, 1248}, {1, 288, 1248}};
  // The contour ends {3, 7} split the points into 0–3 (outer) and 4–7 (inner). Running in opposite
  // directions makes the inner rectangle a hole, leaving a frame 32 units wide.
  glyf->SetArrays(1, std::move(points), {3, 7}, {});
  TGlyphHeader header = glyf->GetHeader(1);
  // The box is set by hand from the outer rectangle, 256 to 1280 on both axes.
  header.XMin = 256;
  header.YMin = 0;
  header.XMax = 1280;
  header.YMax = 1280;
  glyf->SetHeader(1, header);
  glyf->SelectAll(false);

  auto hmtx = std::make_unique<TFThmtx>();
  for (int n = 1; n <= glyphs; ++n) {
    THorMetric m{1024, 0};
    // The left side bearing of 256 equals the frame's XMin. The advance of 1536 leaves 256 units
    // to the right of the frame's right edge at 1280.
    if (n == 1) m = {1536, 256};               // .notdef frame
    if (n == 2 || n == 3) m = {0, 0};          // .null, carriage return
    if (n == 4) m = {512, 0};                  // space
    hmtx->InsertMetrics(n, m);
  }

  auto post = std::make_unique<TFTpost>();
  post->format = PostFormat2;
  post->italicAngle = 0;
  post->underlinePosition = -217;
  post->underlineThickness = 150;
  post->isFixedPitch = 0;
  // Glyph i gets name index i, that is, the i-th standard name, which needs no text of its own.
  for (int i = 0; i < glyphs; ++i) post->Names.push_back(TNameFormat2{static_cast<uint16_t>(i), ""});
  // Own names where the usual glyph names differ from the standard texts.
  post->Names[1] = TNameFormat2{FirstCustomNameIndex, ".null"};
  if (symbol) post->Names[2] = TNameFormat2{uint16_t(FirstCustomNameIndex + 1), "nonmarkingreturn"};

  auto cmap = std::make_unique<TFTcmap>();
  cmap->Version = 0;
  // The keys identify the subtables added just below, (1,0) and (3,1) or (3,0), both format 4.
  // AddMapping finds its subtable by these keys, so they must match.
  const uint32_t mac = CmapPairKey(1, 0);
  const uint32_t windows = CmapPairKey(3, symbol ? 0 : 1);
  cmap->AddSubtable(1, 0, 4, 0);
  cmap->AddSubtable(3, symbol ? 0 : 1, 4, 0);
  for (const auto& [code, glyph] : ControlCodes) {
    cmap->AddMapping(mac, code, glyph);
    // The symbol template puts the control codes in the Mac subtable only.
    if (!symbol) cmap->AddMapping(windows, code, glyph);
  }
  for (int i = 0; i < 224; ++i) {
    const uint8_t glyph = MacRomanGlyph[i];
    if (glyph == 0) continue;  // DEL is not in the set
    cmap->AddMapping(mac, 0x20 + i, glyph);
    // Symbol codes land in F020–F0FF: code 0x41 is i = 33 and maps to 0xF041. The Unicode template
    // maps through MacRomanUnicode to the same glyph the Mac subtable uses.
    cmap->AddMapping(windows, symbol ? 0xF020 + i : MacRomanUnicode[i], glyph);
  }
  if (!symbol)
    for (int i = 0; i < int(ExtraUnicode.size()); ++i) cmap->AddMapping(windows, ExtraUnicode[i], uint16_t(226 + i));

  auto name = std::make_unique<TFTname>();
  name->Format = 0;
  AddNames(*name, family, symbol);

  auto gasp = std::make_unique<TFTGasp>();
  gasp->version = 0;
  // A single range reaching ppem 65535 covers every size with one behavior value.
  gasp->AddRange(TcvlGaspRange{65535, 2});

  // SetTable takes each unique_ptr, so the local pointers are empty from here on.
  font->SetTable(std::move(os2));
  font->SetTable(std::move(cmap));
  font->SetTable(std::move(gasp));
  font->SetTable(std::move(glyf));
  font->SetTable(std::move(head));
  font->SetTable(std::move(hhea));
  font->SetTable(std::move(hmtx));
  font->SetTable(std::move(maxp));
  font->SetTable(std::move(name));
  font->SetTable(std::move(post));
  font->NumTables = 11;
  return font;
}

TBytes TemplateImage(TFontTemplate kind) {
  std::unique_ptr<TFTfont> font = BuildTemplateFont(kind);
  // Recalculation runs before BuildFileImage, so the image is written from the recalculated tables
  // rather than only the values set by hand.
  font->RecalculateTables();
  return font->BuildFileImage();
}

std::unique_ptr<TFTfont> NewFontFromTemplate(TFontTemplate kind) {
  const TBytes image = TemplateImage(kind);
  auto font = std::make_unique<TFTfont>();
  // Returns nullptr when the image does not load.
  if (!font->LoadFromMemory(image)) return nullptr;
  font->Untitled = true;
  // Cleared after loading, so the new font starts with nothing to save.
  font->SetModified(false);
  return font;
}

}  // namespace cvl

#include "font/tables/os_2.h"

#include <algorithm>
#include <string>

#include "font/tables/cmap.h"

namespace cvl {

namespace {
constexpr size_t Version1Size = 86;
}  // namespace

bool TFTos_2::Load(TByteSpan table) {
  try {
    TByteReader r(table);
    TFTos_2 t;
    t.version = r.U16();
    t.xAvgCharWidth = r.S16();
    t.usWeightClass = r.U16();
    t.usWidthClass = r.U16();
    t.fsType = r.U16();
    t.ySubscriptXSize = r.S16();
    t.ySubscriptYSize = r.S16();
    t.ySubscriptXOffset = r.S16();
    t.ySubscriptYOffset = r.S16();
    t.ySuperscriptXSize = r.S16();
    t.ySuperscriptYSize = r.S16();
    t.ySuperscriptXOffset = r.S16();
    t.ySuperscriptYOffset = r.S16();
    t.yStrikeoutSize = r.S16();
    t.yStrikeoutPosition = r.S16();
    t.sFamilyClass = r.S16();
    TByteSpan pan = r.Bytes(10);
    std::copy(pan.begin(), pan.end(), t.panose.begin());
    t.ulUnicodeRange1 = r.U32();
    t.ulUnicodeRange2 = r.U32();
    t.ulUnicodeRange3 = r.U32();
    t.ulUnicodeRange4 = r.U32();
    TByteSpan vend = r.Bytes(4);
    t.achVendID.assign(vend.begin(), vend.end());
    t.fsSelection = r.U16();
    t.usFirstCharIndex = r.U16();
    t.usLastCharIndex = r.U16();
    t.sTypoAscender = r.S16();
    t.sTypoDescender = r.S16();
    t.sTypoLineGap = r.S16();
    t.usWinAscent = r.U16();
    t.usWinDescent = r.U16();
    if (t.version != 0) {
      t.ulCodePageRange1 = r.U32();
      t.ulCodePageRange2 = r.U32();
      if (t.version >= 2) {
        TByteSpan rest = r.Bytes(r.Remaining());
        t.LaterFields.assign(rest.begin(), rest.end());
      }
    }
    *this = std::move(t);
    return true;
  } catch (const ERangeError&) {
    return false;
  }
}

TBytes TFTos_2::Serialize() const {
  TByteWriter w;
  w.Reserve(Version1Size + LaterFields.size());
  w.U16(version);
  w.S16(xAvgCharWidth);
  w.U16(usWeightClass);
  w.U16(usWidthClass);
  w.U16(fsType);
  w.S16(ySubscriptXSize);
  w.S16(ySubscriptYSize);
  w.S16(ySubscriptXOffset);
  w.S16(ySubscriptYOffset);
  w.S16(ySuperscriptXSize);
  w.S16(ySuperscriptYSize);
  w.S16(ySuperscriptXOffset);
  w.S16(ySuperscriptYOffset);
  w.S16(yStrikeoutSize);
  w.S16(yStrikeoutPosition);
  w.S16(sFamilyClass);
  w.Bytes(panose);
  w.U32(ulUnicodeRange1);
  w.U32(ulUnicodeRange2);
  w.U32(ulUnicodeRange3);
  w.U32(ulUnicodeRange4);
  for (size_t i = 0; i < 4; ++i) w.U8(i < achVendID.size() ? static_cast<uint8_t>(achVendID[i]) : uint8_t(' '));
  w.U16(fsSelection);
  w.U16(usFirstCharIndex);
  w.U16(usLastCharIndex);
  w.S16(sTypoAscender);
  w.S16(sTypoDescender);
  w.S16(sTypoLineGap);
  w.U16(usWinAscent);
  w.U16(usWinDescent);
  if (version != 0) {
    w.U32(ulCodePageRange1);
    w.U32(ulCodePageRange2);
    if (version >= 2) w.Bytes(LaterFields);
  }
  return w.Take();
}

void TFTos_2::SetFirstLastChar(uint32_t first, uint32_t last) {
  usFirstCharIndex = static_cast<uint16_t>(first > 0xFFFF ? 0xFFFF : first);
  usLastCharIndex = static_cast<uint16_t>(last > 0xFFFF ? 0xFFFF : last);
}

void TFTos_2::UpdateFirstLastChar(const TFTcmap& cmap) {
  bool any = false;
  uint32_t first = 0, last = 0;
  for (const TCmapSubtable& sub : cmap.Subtables()) {
    const bool unicode = sub.PlatformID == 0 ||
                         (sub.PlatformID == 3 && (sub.EncodingID == 0 || sub.EncodingID == 1 || sub.EncodingID == 10));
    if (!unicode) continue;
    // Mappings are sorted by code; a code mapped to glyph 0 (the missing glyph) is no
    // character of the font.
    const std::vector<TCmapMapping>& list = sub.Mappings;
    auto lowest = std::find_if(list.begin(), list.end(), [](const TCmapMapping& m) { return m.Glyph != 0; });
    if (lowest == list.end()) continue;
    auto highest = std::find_if(list.rbegin(), list.rend(), [](const TCmapMapping& m) { return m.Glyph != 0; });
    first = any ? std::min(first, lowest->Code) : lowest->Code;
    last = any ? std::max(last, highest->Code) : highest->Code;
    any = true;
  }
  if (any) SetFirstLastChar(first, last);
}

void TFTos_2::SetRangeBit(uint32_t& word, int n, bool on) {
  if (n < 0 || n >= 32) throw ERangeError("range bit " + std::to_string(n) + " outside 0..31");
  if (on)
    word |= (1u << n);
  else
    word &= ~(1u << n);
}

bool TFTos_2::UnicodeRangeBit(int i) const {
  if (i < 0 || i >= 128) throw ERangeError("Unicode range bit " + std::to_string(i) + " outside 0..127");
  const uint32_t words[4] = {ulUnicodeRange1, ulUnicodeRange2, ulUnicodeRange3, ulUnicodeRange4};
  return RangeBit(words[i / 32], i % 32);
}

void TFTos_2::SetUnicodeRangeBit(int i, bool on) {
  if (i < 0 || i >= 128) throw ERangeError("Unicode range bit " + std::to_string(i) + " outside 0..127");
  uint32_t* words[4] = {&ulUnicodeRange1, &ulUnicodeRange2, &ulUnicodeRange3, &ulUnicodeRange4};
  SetRangeBit(*words[i / 32], i % 32, on);
}

bool TFTos_2::CodePageRangeBit(int i) const {
  if (i < 0 || i >= 64) throw ERangeError("code page range bit " + std::to_string(i) + " outside 0..63");
  return RangeBit(i < 32 ? ulCodePageRange1 : ulCodePageRange2, i % 32);
}

void TFTos_2::SetCodePageRangeBit(int i, bool on) {
  if (i < 0 || i >= 64) throw ERangeError("code page range bit " + std::to_string(i) + " outside 0..63");
  SetRangeBit(i < 32 ? ulCodePageRange1 : ulCodePageRange2, i % 32, on);
}

}  // namespace cvl

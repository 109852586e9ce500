#pragma once
// A small JSON writer for the command line's machine-readable output: objects and arrays
// nested by hand, strings escaped, UTF-8 checked (a byte that does not start or continue a
// valid sequence becomes U+FFFD, so the output always parses).
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace cvltool {

// The string as a JSON string literal, quotes included.
inline std::string JsonString(const std::string& text) {
  std::string out = "\"";
  auto hex = [&](unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\u%04x", v);
    out += buf;
  };
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
          if (c < 0x20 || c == 0x7F) hex(c);
          else out += char(c);
      }
      ++i;
      continue;
    }
    // A multi-byte sequence: its length from the lead byte, then the continuation bytes,
    // refusing overlong forms, surrogates and values past U+10FFFF.
    const int length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    bool valid = length > 0 && i + length <= text.size();
    uint32_t cp = length == 2 ? c & 0x1F : length == 3 ? c & 0x0F : c & 0x07;
    for (int k = 1; valid && k < length; ++k) {
      const auto d = static_cast<unsigned char>(text[i + k]);
      valid = (d & 0xC0) == 0x80;
      cp = (cp << 6) | (d & 0x3F);
    }
    if (valid) valid = !(length == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) &&
                       !(length == 4 && (cp < 0x10000 || cp > 0x10FFFF));
    if (valid) {
      out.append(text, i, length);
      i += length;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out + "\"";
}

// A finite number in its shortest form that reads back the same.
inline std::string JsonNumber(double value) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  return ec == std::errc() ? std::string(buf, end) : "null";
}

// Writes one JSON document with two-space indentation. Begin/End calls must pair up; Key
// goes before each value inside an object.
class TJsonWriter {
public:
  void BeginObject() { Open('{'); }
  void EndObject() { Close('}'); }
  void BeginArray() { Open('['); }
  void EndArray() { Close(']'); }
  void Key(const std::string& key) {
    Separate();
    FOut += JsonString(key) + ": ";
    FAfterKey = true;
  }
  void String(const std::string& v) { Value(JsonString(v)); }
  void Number(double v) { Value(JsonNumber(v)); }
  void Integer(long long v) { Value(std::to_string(v)); }
  void Bool(bool v) { Value(v ? "true" : "false"); }
  void Null() { Value("null"); }
  const std::string& Text() const { return FOut; }

private:
  void Separate() {
    if (FAfterKey) {
      FAfterKey = false;
      return;
    }
    if (!FFirst.empty()) {
      if (!FFirst.back()) FOut += ',';
      FFirst.back() = false;
      FOut += '\n' + std::string(2 * FFirst.size(), ' ');
    }
  }
  void Value(const std::string& text) {
    Separate();
    FOut += text;
  }
  void Open(char c) {
    Separate();
    FOut += c;
    FFirst.push_back(true);
  }
  void Close(char c) {
    const bool empty = FFirst.back();
    FFirst.pop_back();
    if (!empty) FOut += '\n' + std::string(2 * FFirst.size(), ' ');
    FOut += c;
  }
  std::string FOut;
  std::vector<bool> FFirst;  // per open container: nothing written in it yet
  bool FAfterKey = false;
};

// Text of a Macintosh (platform 1) name record in the Roman encoding, as UTF-8.
inline std::string MacRomanToUtf8(const std::string& bytes) {
  static const uint16_t high[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1,
    0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8,
    0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC,
    0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF,
    0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211,
    0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8,
    0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153,
    0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA,
    0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,
    0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
  };
  std::string out;
  for (unsigned char b : bytes) {
    const uint32_t cp = b < 0x80 ? b : high[b - 0x80];
    if (cp < 0x80) {
      out += char(cp);
    } else if (cp < 0x800) {
      out += char(0xC0 | (cp >> 6));
      out += char(0x80 | (cp & 0x3F));
    } else {
      out += char(0xE0 | (cp >> 12));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

}  // namespace cvltool

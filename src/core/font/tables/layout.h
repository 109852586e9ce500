#pragma once
// Fixed table layouts declared once: a table's fields in file order, each with its name, its
// member and the table version that brings it. One reader and one writer walk a layout, so a
// field is never read one way and written another.
//
//   const TTableLayout<TFThhea> HheaLayout = {{
//       Field<&TFThhea::version>("version"),
//       Field<&TFThhea::ascender>("ascender"), ...}};
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/errors.h"
#include "font/tables/bytes.h"

namespace cvl {

template <class T>
struct TLayoutField {
  const char* Name = "";
  size_t Size = 0;     // bytes in the file
  uint32_t Since = 0;  // the table version that brings the field
  void (*Read)(T& table, TByteReader& in) = nullptr;
  void (*Write)(const T& table, TByteWriter& out) = nullptr;
};

template <class T>
struct TTableLayout {
  std::vector<TLayoutField<T>> Fields;
  // The table's version as the fields' Since values count it; the layout's first fields
  // must hold it.
  uint32_t (*Version)(const T& table) = [](const T&) { return uint32_t(0); };

  // The fields a version has, and their bytes.
  size_t FieldCount(uint32_t version) const {
    size_t n = 0;
    for (const TLayoutField<T>& f : Fields)
      if (f.Since <= version) ++n;
    return n;
  }
  size_t Size(uint32_t version, size_t fields = SIZE_MAX) const {
    size_t bytes = 0, n = 0;
    for (const TLayoutField<T>& f : Fields)
      if (f.Since <= version && n++ < fields) bytes += f.Size;
    return bytes;
  }

  // Reads the fields of the table's version in order. The first required bytes must hold
  // their fields (ETableDecode naming the field that does not fit); the fields after them
  // are read as far as the table holds whole fields. Returns how many fields were read.
  size_t Read(T& table, TByteSpan bytes, size_t required) const {
    TByteReader in(bytes);
    size_t read = 0;
    for (const TLayoutField<T>& f : Fields) {
      if (f.Since > Version(table)) continue;
      if (in.Remaining() < f.Size) {
        if (in.Pos() < required)
          throw ETableDecode("the table is " + std::to_string(bytes.size()) + " bytes long and ends before its field " +
                             f.Name);
        break;
      }
      f.Read(table, in);
      ++read;
    }
    return read;
  }
  // Writes the fields of the table's version in order, at most the given number of them.
  void Write(const T& table, TByteWriter& out, size_t fields = SIZE_MAX) const {
    size_t written = 0;
    for (const TLayoutField<T>& f : Fields) {
      if (f.Since > Version(table)) continue;
      if (written++ == fields) break;
      f.Write(table, out);
    }
  }
};

// The codec of one member type: 16 and 32-bit integers, byte arrays, arrays of 16-bit
// integers.
template <class V>
struct TFieldCodec;
template <> struct TFieldCodec<uint16_t> {
  static constexpr size_t Size = 2;
  static void Read(uint16_t& v, TByteReader& in) { v = in.U16(); }
  static void Write(uint16_t v, TByteWriter& out) { out.U16(v); }
};
template <> struct TFieldCodec<int16_t> {
  static constexpr size_t Size = 2;
  static void Read(int16_t& v, TByteReader& in) { v = in.S16(); }
  static void Write(int16_t v, TByteWriter& out) { out.S16(v); }
};
template <> struct TFieldCodec<uint32_t> {
  static constexpr size_t Size = 4;
  static void Read(uint32_t& v, TByteReader& in) { v = in.U32(); }
  static void Write(uint32_t v, TByteWriter& out) { out.U32(v); }
};
template <> struct TFieldCodec<int32_t> {
  static constexpr size_t Size = 4;
  static void Read(int32_t& v, TByteReader& in) { v = in.S32(); }
  static void Write(int32_t v, TByteWriter& out) { out.S32(v); }
};
template <size_t N> struct TFieldCodec<std::array<uint8_t, N>> {
  static constexpr size_t Size = N;
  static void Read(std::array<uint8_t, N>& v, TByteReader& in) {
    TByteSpan b = in.Bytes(N);
    std::copy(b.begin(), b.end(), v.begin());
  }
  static void Write(const std::array<uint8_t, N>& v, TByteWriter& out) { out.Bytes(v); }
};
template <size_t N> struct TFieldCodec<int16_t[N]> {
  static constexpr size_t Size = 2 * N;
  static void Read(int16_t (&v)[N], TByteReader& in) {
    for (auto& x : v) x = in.S16();
  }
  static void Write(const int16_t (&v)[N], TByteWriter& out) {
    for (auto x : v) out.S16(x);
  }
};

template <class M>
struct TMemberOf;
template <class C, class V>
struct TMemberOf<V C::*> {
  using Class = C;
  using Value = V;
};

// A field read and written by its member's type.
template <auto Member>
TLayoutField<typename TMemberOf<decltype(Member)>::Class> Field(const char* name, uint32_t since = 0) {
  using C = typename TMemberOf<decltype(Member)>::Class;
  using Codec = TFieldCodec<typename TMemberOf<decltype(Member)>::Value>;
  return {name, Codec::Size, since, [](C& t, TByteReader& in) { Codec::Read(t.*Member, in); },
          [](const C& t, TByteWriter& out) { Codec::Write(t.*Member, out); }};
}

// A field with a codec of its own (dates, tags): Codec has Size, Read(value&, in) and
// Write(const value&, out).
template <auto Member, class Codec>
TLayoutField<typename TMemberOf<decltype(Member)>::Class> FieldAs(const char* name, uint32_t since = 0) {
  using C = typename TMemberOf<decltype(Member)>::Class;
  return {name, Codec::Size, since, [](C& t, TByteReader& in) { Codec::Read(t.*Member, in); },
          [](const C& t, TByteWriter& out) { Codec::Write(t.*Member, out); }};
}

// A four-character tag held as text: read as its four bytes, written padded with spaces.
struct TTagTextCodec {
  static constexpr size_t Size = 4;
  static void Read(std::string& v, TByteReader& in) {
    TByteSpan b = in.Bytes(4);
    v.assign(b.begin(), b.end());
  }
  static void Write(const std::string& v, TByteWriter& out) {
    for (size_t i = 0; i < 4; ++i) out.U8(i < v.size() ? static_cast<uint8_t>(v[i]) : uint8_t(' '));
  }
};

}  // namespace cvl

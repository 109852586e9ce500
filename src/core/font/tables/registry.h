#pragma once
// The font's tables by tag. Every interpreted table class is known by its tag here; any other
// tag, and an interpreted tag whose bytes could not be decoded, is held as a raw table
// (TFTunknown) and written back byte for byte.
#include <cstdint>
#include <string>

#include "font/tables/bytes.h"

namespace cvl {

class TFTos_2;
class TFTcmap;
class TFTGasp;
class TFTglyf;
class TFThead;
class TFThhea;
class TFThmtx;
class TFTkern;
class TFTmaxp;
class TFTname;
class TFTpost;

// A table the font does not interpret (or could not decode), kept byte for byte.
struct TFTunknown {
  uint32_t Tag = 0;  // four bytes as in the directory; four spaces marks a removed table
  TBytes Data;       // exactly the directory's length, unpadded
  // Why an interpreted tag is held raw ("" for a tag the font never interprets).
  std::string DecodeError;
};

// The tag each interpreted table class is filed under. glyf also stands for loca, which
// is read and written together with it.
template <class T>
struct TTableTag;
template <> struct TTableTag<TFTos_2> { static constexpr const char* Value = "OS/2"; };
template <> struct TTableTag<TFTcmap> { static constexpr const char* Value = "cmap"; };
template <> struct TTableTag<TFTGasp> { static constexpr const char* Value = "gasp"; };
template <> struct TTableTag<TFTglyf> { static constexpr const char* Value = "glyf"; };
template <> struct TTableTag<TFThead> { static constexpr const char* Value = "head"; };
template <> struct TTableTag<TFThhea> { static constexpr const char* Value = "hhea"; };
template <> struct TTableTag<TFThmtx> { static constexpr const char* Value = "hmtx"; };
template <> struct TTableTag<TFTkern> { static constexpr const char* Value = "kern"; };
template <> struct TTableTag<TFTmaxp> { static constexpr const char* Value = "maxp"; };
template <> struct TTableTag<TFTname> { static constexpr const char* Value = "name"; };
template <> struct TTableTag<TFTpost> { static constexpr const char* Value = "post"; };

template <class T>
inline uint32_t TableTagOf() {
  return StringToTag(TTableTag<T>::Value);
}

}  // namespace cvl

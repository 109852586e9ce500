// GDEF and MATH: glyph classes, attachment points, caret lists, mark glyph sets, and the
// math tables' per-glyph values, kerns and variants.
#include "layout/renumberer.h"

namespace cvl::layout {

namespace {
// Memo kinds: MathKern tables and glyph constructions can be reached from several records, so each
// is keyed by its source offset and built once.
enum : uint64_t { kMathKernMemo = 40, kConstructionMemo = 41 };
}

// Accepts GDEF 1.0 to 1.3 and writes the header fields in source order: class definitions at 4 and
// 10, attachment list at 6, caret list at 8, then the fields that only minor 2 and 3 carry.
int32_t TRenumberer::BuildGdef() {
  uint16_t major = S.U16(0), minor = S.U16(2);
  if (major != 1 || minor > 3) throw EUnsupported{"version " + std::to_string(major) + "." + std::to_string(minor)};
  TWriter w;
  w.U16(major);
  w.U16(minor);
  w.Off16(ClassDef(Off16(0, 4)));
  // Attachment points: contour point indices, which never change.
  int32_t attach = kNull;
  if (int64_t a = Off16(0, 6); a >= 0) {
    uint64_t at = uint64_t(a);
    const TCoverage& c = Coverage(Off16(at, at));
    uint16_t n = S.U16(at + 2);
    // Records line up with coverage indices, so the count must equal the coverage size; only
    // surviving glyphs' records are written, and the count becomes Survivors.
    if (n != c.Size()) throw EDamaged{"the attachment list does not match its coverage"};
    TWriter l;
    l.Off16(c.Node);
    l.U16(uint32_t(c.Survivors));
    for (uint32_t i = 0; i < n; ++i) {
      int64_t p = Req(Off16(at, at + 4 + 2 * i), "attachment points");
      // A point array is a 2-byte count plus 2 bytes per point and holds no glyph IDs, so it is
      // copied whole; e.g. 3 points copy 8 bytes.
      if (c.Alive(i)) l.Off16(Blob(p, 2 + 2ull * S.U16(uint64_t(p))));
    }
    attach = G.Add(K(at), std::move(l));
  }
  w.Off16(attach);
  int32_t carets = kNull;
  if (int64_t a = Off16(0, 8); a >= 0) {
    uint64_t at = uint64_t(a);
    const TCoverage& c = Coverage(Off16(at, at));
    uint16_t n = S.U16(at + 2);
    if (n != c.Size()) throw EDamaged{"the ligature caret list does not match its coverage"};
    TWriter l;
    l.Off16(c.Node);
    l.U16(uint32_t(c.Survivors));
    for (uint32_t i = 0; i < n; ++i) {
      uint64_t lg = Req(Off16(at, at + 4 + 2 * i), "a ligature's carets");
      if (!c.Alive(i)) continue;
      uint16_t m = S.U16(lg);
      TWriter gw;
      gw.U16(m);
      for (uint32_t k = 0; k < m; ++k) {
        uint64_t cv = Req(Off16(lg, lg + 2 + 2 * k), "a caret value");
        uint16_t format = S.U16(cv);
        // Formats 1 and 2 are 4 bytes with no offsets and are copied as they are; format 3 keeps
        // its first 4 bytes and rewrites the device offset at +4.
        if (format == 1 || format == 2) {
          gw.Off16(Blob(int64_t(cv), 4));
        } else if (format == 3) {
          TWriter cw;
          cw.Raw(S.Slice(cv, 4));
          cw.Off16(Device(Off16(cv, cv + 4)));
          gw.Off16(G.Add(K(cv), std::move(cw)));
        } else {
          throw EUnsupported{"caret value format " + std::to_string(format)};
        }
      }
      l.Off16(G.Add(K(lg), std::move(gw)));
    }
    carets = G.Add(K(at), std::move(l));
  }
  w.Off16(carets);
  w.Off16(ClassDef(Off16(0, 10)));
  if (minor >= 2) {
    int32_t sets = kNull;
    // Mark glyph sets use 32-bit coverage offsets; the set count is kept even when coverages lose
    // glyphs, so set indices stay as they were.
    if (int64_t a = Off16(0, 12); a >= 0) {
      uint64_t at = uint64_t(a);
      uint16_t format = S.U16(at), n = S.U16(at + 2);
      if (format != 1) throw EUnsupported{"mark glyph sets format " + std::to_string(format)};
      TWriter l;
      l.U16(format);
      l.U16(n);
      for (uint32_t i = 0; i < n; ++i) l.Off32(Coverage(Off32(at, at + 4 + 4 * i)).Node);
      sets = G.Add(K(at), std::move(l));
    }
    w.Off16(sets);
  }
  // Version 1.3 adds a 32-bit offset to the item variation store at 14.
  if (minor >= 3) w.Off32(VarStore(Off32(0, 14)));
  return G.Add(K(0), std::move(w));
}

// Italic corrections and top accent attachments (kern false), or the kern records of
// MathKernInfo (kern true): a coverage and one record per covered glyph.
int32_t TRenumberer::MathValueTable(uint64_t off, bool kern) {
  const TCoverage& c = Coverage(Off16(off, off));
  uint16_t n = S.U16(off + 2);
  if (n != c.Size()) throw EDamaged{"a math table at " + Hex(uint32_t(off)) + " does not match its coverage"};
  TWriter w;
  w.Off16(c.Node);
  w.U16(uint32_t(c.Survivors));
  // Record size: 4 bytes (value and device offset) or 8 bytes (four MathKern offsets); Need checks
  // the whole array once, e.g. 3 kern records take 24 bytes.
  uint64_t rs = kern ? 8 : 4;
  S.Need(off + 4, rs * n);
  for (uint32_t i = 0; i < n; ++i) {
    if (!c.Alive(i)) continue;
    uint64_t at = off + 4 + rs * i;
    if (!kern) {
      w.U16(S.U16(at));
      w.Off16(Device(Off16(off, at + 2)));
      continue;
    }
    // The four corner kerns of one glyph, each an offset that other glyphs' records may share.
    for (int k = 0; k < 4; ++k) {
      int64_t mk = Off16(off, at + 2 * k);
      int32_t node = kNull;
      if (mk >= 0) {
        node = Memo(kMathKernMemo, uint64_t(mk));
        if (node == kMissing) {
          uint64_t m = uint64_t(mk);
          uint16_t heights = S.U16(m);
          TWriter kw;
          kw.U16(heights);
          // A MathKern holds `heights` correction heights and heights + 1 kern values, each a
          // 4-byte value and device pair; heights 2 gives 5 records, 20 bytes after the count.
          for (uint32_t j = 0; j < 2u * heights + 1; ++j) {
            kw.U16(S.U16(m + 2 + 4 * j));
            kw.Off16(Device(Off16(m, m + 4 + 4 * j)));
          }
          node = G.Add(K(m), std::move(kw));
          Remember(kMathKernMemo, m, node);
        }
      }
      w.Off16(node);
    }
  }
  return G.Add(K(off), std::move(w));
}

int32_t TRenumberer::MathGlyphInfo(uint64_t off) {
  TWriter w;
  int64_t italics = Off16(off, off), accents = Off16(off, off + 2), shapes = Off16(off, off + 4),
          kerns = Off16(off, off + 6);
  w.Off16(italics >= 0 ? MathValueTable(uint64_t(italics), false) : kNull);
  w.Off16(accents >= 0 ? MathValueTable(uint64_t(accents), false) : kNull);
  // The extended shape table is only a coverage, so renumbering it is the whole job.
  w.Off16(shapes >= 0 ? Coverage(shapes).Node : kNull);
  w.Off16(kerns >= 0 ? MathValueTable(uint64_t(kerns), true) : kNull);
  return G.Add(K(off), std::move(w));
}

int32_t TRenumberer::MathConstruction(uint64_t off) {
  // Several variant records can point at one construction; the memo returns the node built the
  // first time.
  if (int32_t m = Memo(kConstructionMemo, off); m != kMissing) return m;
  TWriter w;
  int32_t assembly = kNull;
  if (int64_t a = Off16(off, off); a >= 0) {
    uint64_t at = uint64_t(a);
    TWriter aw;
    aw.U16(S.U16(at));
    aw.Off16(Device(Off16(at, at + 2)));
    uint16_t parts = S.U16(at + 4);
    aw.U16(parts);
    // Parts are 10 bytes: a glyph ID rewritten through Glyph, then 8 bytes with no glyph IDs
    // copied raw.
    S.Need(at + 6, 10ull * parts);
    bool alive = true;
    for (uint32_t i = 0; i < parts; ++i) {
      uint64_t p = at + 6 + 10 * i;
      int32_t g = Glyph(p);
      alive = alive && g >= 0;
      // A dropped part still takes its place as glyph 0 so the layout stays regular, but the whole
      // assembly is discarded below.
      aw.U16(uint32_t(std::max(g, 0)));
      aw.Raw(S.Slice(p + 2, 8));
    }
    // An assembly missing one of its parts cannot be built: it goes whole.
    if (alive) assembly = G.Add(K(at), std::move(aw));
  }
  w.Off16(assembly);
  // Variant records are 4 bytes (glyph, advance); dropped glyphs leave out their record and the
  // written count becomes kept.
  uint16_t n = S.U16(off + 2);
  S.Need(off + 4, 4ull * n);
  TWriter recs;
  uint32_t kept = 0;
  for (uint32_t i = 0; i < n; ++i) {
    int32_t g = Glyph(off + 4 + 4 * i);
    if (g < 0) continue;
    ++kept;
    recs.U16(uint32_t(g));
    recs.U16(S.U16(off + 6 + 4 * i));
  }
  w.U16(kept);
  w.Raw(recs.B);
  int32_t id = G.Add(K(off), std::move(w));
  Remember(kConstructionMemo, off, id);
  return id;
}

// Construction offsets follow the header, vertical ones first, then horizontal; `at` advances for
// dropped glyphs too so each offset stays paired with its coverage index.
int32_t TRenumberer::MathVariants(uint64_t off) {
  TWriter w;
  w.U16(S.U16(off));
  const TCoverage* vert = nullptr;
  const TCoverage* horiz = nullptr;
  if (int64_t v = Off16(off, off + 2); v >= 0) vert = &Coverage(v);
  if (int64_t h = Off16(off, off + 4); h >= 0) horiz = &Coverage(h);
  uint16_t nv = S.U16(off + 6), nh = S.U16(off + 8);
  // Counts must equal the coverage sizes; a missing coverage counts as 0.
  if (nv != (vert ? vert->Size() : 0) || nh != (horiz ? horiz->Size() : 0))
    throw EDamaged{"the math variants do not match their coverages"};
  w.Off16(vert ? vert->Node : kNull);
  w.Off16(horiz ? horiz->Node : kNull);
  w.U16(uint32_t(vert ? vert->Survivors : 0));
  w.U16(uint32_t(horiz ? horiz->Survivors : 0));
  uint64_t at = off + 10;
  for (const TCoverage* c : {vert, horiz}) {
    uint16_t n = c ? uint16_t(c->Size()) : 0;
    for (uint32_t i = 0; i < n; ++i, at += 2) {
      int64_t con = Off16(off, at);
      if (!c->Alive(i)) continue;
      w.Off16(con >= 0 ? MathConstruction(uint64_t(con)) : kNull);
    }
  }
  return G.Add(K(off), std::move(w));
}

// Only major version 1 is taken; any minor is copied through.
int32_t TRenumberer::BuildMath() {
  uint16_t major = S.U16(0), minor = S.U16(2);
  if (major != 1) throw EUnsupported{"version " + std::to_string(major) + "." + std::to_string(minor)};
  TWriter w;
  w.U16(major);
  w.U16(minor);
  int32_t constants = kNull;
  if (int64_t c = Off16(0, 4); c >= 0) {
    uint64_t at = uint64_t(c);
    TWriter cw;
    cw.Raw(S.Slice(at, 8));
    // MathConstants: the leading 8 bytes carry no device offsets and are copied raw; then 51 value
    // and device pairs end at 8 + 51 × 4 = 212, where one last uint16 follows.
    for (uint32_t i = 0; i < 51; ++i) {
      uint64_t r = at + 8 + 4 * i;
      cw.U16(S.U16(r));
      cw.Off16(Device(Off16(at, r + 2)));
    }
    cw.U16(S.U16(at + 212));
    constants = G.Add(K(at), std::move(cw));
  }
  w.Off16(constants);
  int64_t info = Off16(0, 6), variants = Off16(0, 8);
  w.Off16(info >= 0 ? MathGlyphInfo(uint64_t(info)) : kNull);
  w.Off16(variants >= 0 ? MathVariants(uint64_t(variants)) : kNull);
  return G.Add(K(0), std::move(w));
}

}  // namespace cvl::layout

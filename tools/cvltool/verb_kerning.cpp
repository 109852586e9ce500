// cvltool kerning FILE [--json]: lists the font's kerning, from the kern table and from the
// kern feature of GPOS: source, left, right, value. A class pair of GPOS lists the glyph names
// of its two classes; a glyph pair that overrides a class pair is marked as an exception.
//
// cvltool kerning FILE OUT [--source kern|GPOS] --set LEFT,RIGHT,VALUE ... [--set-class
// LEFT,RIGHT,VALUE ...] [--delete LEFT,RIGHT ...]: changes pairs and saves the font to OUT.
// LEFT and RIGHT are one glyph each, in the glyph selector's forms. --set sets the glyph pair
// (added when missing; in GPOS it then overrides any class pair), --set-class sets the class
// pair that kerns the two glyphs, --delete removes the glyph pair. Without --source the
// edits go to GPOS when the font kerns there or has no kern table, else to the kern table.
#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

#include "cvltool.h"
#include "font/rules/gposkerningrules.h"
#include "font/rules/kerning.h"
#include "fontio.h"
#include "jsonwriter.h"

namespace {

constexpr const char* KerningUsage =
    "kerning FILE [--json] | kerning FILE OUT [--source kern|GPOS] --set LEFT,RIGHT,VALUE ... "
    "[--set-class LEFT,RIGHT,VALUE ...] [--delete LEFT,RIGHT ...]";

struct TEdit {
  enum { Set, SetClass, Delete } Kind;
  int Left = 0, Right = 0;
  int16_t Value = 0;
  std::string Text;
};

// A glyph as the listing shows it: its PostScript name, or its index when it has none.
std::string GlyphText(const std::vector<std::string>& names, uint16_t g) {
  return g < names.size() && !names[g].empty() ? names[g] : std::to_string(g);
}

std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i)
    if (i == text.size() || text[i] == ',') {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  return parts;
}

// Reads "LEFT,RIGHT[,VALUE]" against the font; false with a one-line error.
bool ParseEdit(const cvl::TFTfont& font, TEdit& edit, std::string& error) {
  std::vector<std::string> parts = Split(edit.Text);
  const size_t want = edit.Kind == TEdit::Delete ? 2 : 3;
  if (parts.size() != want) {
    error = "'" + edit.Text + "': give " + (want == 2 ? "LEFT,RIGHT" : "LEFT,RIGHT,VALUE");
    return false;
  }
  if (!cvltool::SelectOneGlyph(font, parts[0], edit.Left, error) || !cvltool::SelectOneGlyph(font, parts[1], edit.Right, error))
    return false;
  if (want == 3) {
    int v = 0;
    const std::string& s = parts[2];
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || v < -32768 || v > 32767) {
      error = "'" + edit.Text + "': the value must be a whole number from -32768 to 32767";
      return false;
    }
    edit.Value = int16_t(v);
  }
  return true;
}

struct TListed {
  std::string Source;
  int Lookup = -1;
  bool ClassPair = false, Exception = false;
  std::vector<std::string> Left, Right;
  int Value = 0;
};

std::vector<TListed> ListKerning(const cvl::TFTfont& font, const cvl::TGposKerning& gpos) {
  const std::vector<std::string> names = cvl::GlyphNameList(font);
  std::vector<TListed> out;
  for (const cvl::TKerningRow& row : cvl::KerningRows(font))
    out.push_back({"kern", -1, false, false, {GlyphText(names, row.Pair.Left)}, {GlyphText(names, row.Pair.Right)}, row.Pair.Value});
  for (const cvl::TGposKernRow& row : gpos.Rows()) {
    TListed l{"GPOS", row.Lookup, row.ClassPair, row.Exception, {}, {}, row.Value};
    if (row.ClassPair) {
      const cvl::TGposPairSubtable& st = gpos.Subtable(row.Subtable);
      for (uint16_t g : st.Members(1, row.Left)) l.Left.push_back(GlyphText(names, g));
      for (uint16_t g : st.Members(2, row.Right)) l.Right.push_back(GlyphText(names, g));
    } else {
      l.Left.push_back(GlyphText(names, row.Left));
      l.Right.push_back(GlyphText(names, row.Right));
    }
    out.push_back(std::move(l));
  }
  return out;
}

void PrintJson(const std::string& path, const std::vector<TListed>& rows) {
  cvltool::TJsonWriter w;
  w.BeginObject();
  w.Key("file");
  w.String(path);
  w.Key("pairs");
  w.BeginArray();
  for (const TListed& r : rows) {
    w.BeginObject();
    w.Key("source");
    w.String(r.Source);
    if (r.Lookup >= 0) {
      w.Key("lookup");
      w.Integer(r.Lookup);
    }
    w.Key("kind");
    w.String(r.ClassPair ? "class" : "glyph");
    for (int side = 0; side < 2; ++side) {
      const std::vector<std::string>& glyphs = side ? r.Right : r.Left;
      w.Key(side ? "right" : "left");
      if (!r.ClassPair) {
        w.String(glyphs.front());
        continue;
      }
      w.BeginArray();
      for (const std::string& g : glyphs) w.String(g);
      w.EndArray();
    }
    w.Key("value");
    w.Integer(r.Value);
    if (r.Exception) {
      w.Key("exception");
      w.Bool(true);
    }
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
  std::printf("%s\n", w.Text().c_str());
}

void PrintText(const std::vector<TListed>& rows) {
  auto side = [](const TListed& r, const std::vector<std::string>& glyphs) {
    if (!r.ClassPair) return glyphs.front();
    std::string s = "[";
    for (size_t i = 0; i < glyphs.size(); ++i) s += (i ? " " : "") + glyphs[i];
    return s + "]";
  };
  for (const TListed& r : rows) {
    std::string source = r.Lookup >= 0 ? r.Source + " lookup " + std::to_string(r.Lookup) : r.Source;
    std::printf("%s\t%s\t%s\t%d%s\n", source.c_str(), side(r, r.Left).c_str(), side(r, r.Right).c_str(), r.Value,
                r.Exception ? "\texception" : "");
  }
}

// Applies the edits to the kern table: a pair of the working (last) subtable is set, a
// missing one added there.
bool EditKernTable(cvl::TFTfont& font, const std::vector<TEdit>& edits, std::string& error) {
  for (const TEdit& e : edits) {
    int working = cvl::DefaultWorkingSubtable(font);
    const auto l = uint16_t(e.Left), r = uint16_t(e.Right);
    if (e.Kind == TEdit::SetClass) {
      error = "--set-class: the kern table has no classes";
      return false;
    }
    if (e.Kind == TEdit::Delete) {
      if (!cvl::DeleteKerningPair(font, working, l, r)) {
        error = "--delete " + e.Text + ": the kern table has no such pair";
        return false;
      }
      continue;
    }
    if (cvl::SetKerningValue(font, working, l, r, e.Value)) continue;
    switch (cvl::AddKerningPair(font, working, {l, r, e.Value})) {
      case cvl::TKernAddResult::Added:
      case cvl::TKernAddResult::AlreadyPresent:
      case cvl::TKernAddResult::Declined:  // a dialog's answer; adding a pair asks nothing
        break;
      case cvl::TKernAddResult::LeftTooLarge:
        error = "--set " + e.Text + ": a kern table cannot hold a left glyph above 32767";
        return false;
      case cvl::TKernAddResult::GlyphOutsideFont:
        error = "--set " + e.Text + ": a glyph is not in the font";
        return false;
      case cvl::TKernAddResult::SubtableFull:
        error = "--set " + e.Text + ": the kern subtable is full";
        return false;
    }
  }
  return true;
}

bool EditGpos(cvl::TGposKerning& gpos, const std::vector<TEdit>& edits, std::string& error) {
  for (const TEdit& e : edits) {
    const auto l = uint16_t(e.Left), r = uint16_t(e.Right);
    if (e.Kind == TEdit::Set) {
      gpos.SetGlyphPair(l, r, e.Value);
      continue;
    }
    std::optional<cvl::TGposKernRow> row = gpos.RowOf(l, r);
    if (e.Kind == TEdit::SetClass) {
      if (!row || !row->ClassPair) {
        error = "--set-class " + e.Text + ": no class pair kerns these glyphs" +
                (row ? " (a glyph pair decides them)" : "");
        return false;
      }
      gpos.SetValue(*row, e.Value);
      continue;
    }
    if (!row || row->ClassPair) {
      error = "--delete " + e.Text + ": GPOS has no such glyph pair";
      return false;
    }
    gpos.DeleteRow(*row);
  }
  return true;
}

int RunKerning(const std::vector<std::string>& args) {
  std::string in, out, source;
  bool json = false;
  std::vector<TEdit> edits;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--json") {
      json = true;
    } else if (a == "--set" || a == "--set-class" || a == "--delete" || a == "--source") {
      if (i + 1 >= args.size()) return cvltool::BadUsage("kerning: " + a + " needs a value");
      const std::string& v = args[++i];
      if (a == "--source") {
        if (v != "kern" && v != "GPOS") return cvltool::BadUsage("kerning: --source is kern or GPOS");
        source = v;
      } else {
        edits.push_back({a == "--set" ? TEdit::Set : a == "--set-class" ? TEdit::SetClass : TEdit::Delete, 0, 0, 0, v});
      }
    } else if (!a.empty() && a[0] == '-') {
      return cvltool::BadUsage("kerning: unknown option " + a);
    } else if (in.empty()) {
      in = a;
    } else if (out.empty()) {
      out = a;
    } else {
      return cvltool::BadUsage("kerning: too many arguments");
    }
  }
  const bool listing = out.empty();
  if (in.empty() || (listing && (!edits.empty() || !source.empty())) || (!listing && (edits.empty() || json)))
    return cvltool::BadUsage(std::string("usage: cvltool ") + KerningUsage);

  cvl::TFTfont font;
  cvltool::TToolPrompter prompter;
  std::string error;
  if (!cvltool::LoadFont(font, prompter, in, error)) return cvltool::Fail(error);
  for (TEdit& e : edits)
    if (!ParseEdit(font, e, error)) return cvltool::BadUsage("kerning: " + error);
  cvl::TGposKerning gpos;
  if (!cvl::ReadFontGposKerning(font, gpos, error)) {
    // A GPOS that cannot be read is kept as it is; its pairs cannot be listed or edited.
    if (!listing && source != "kern") return cvltool::Fail("kerning: " + error);
    std::fprintf(stderr, "cvltool: kerning: %s\n", error.c_str());
  }
  if (listing) {
    std::vector<TListed> rows = ListKerning(font, gpos);
    if (json)
      PrintJson(in, rows);
    else
      PrintText(rows);
    return 0;
  }
  const bool kernTableApplied = cvl::FontKerningSource(font, gpos) == cvl::TFontKerningSource::KernTable;
  if (source.empty()) source = kernTableApplied ? "kern" : "GPOS";
  if (source == "kern") {
    if (!EditKernTable(font, edits, error)) return cvltool::Fail("kerning: " + error);
  } else {
    if (!EditGpos(gpos, edits, error)) return cvltool::Fail("kerning: " + error);
    std::string failure = cvl::ApplyGposKerning(font, gpos);
    if (!failure.empty()) return cvltool::Fail("kerning: " + failure);
    // --source GPOS on a font that kerned in its kern table starts a kern feature there.
    if (kernTableApplied && cvl::FontKerningSource(font, gpos) == cvl::TFontKerningSource::GposFeature)
      std::fprintf(stderr,
                   "cvltool: kerning: warning: GPOS now has a kern feature, so programs that shape text ignore "
                   "the %d pairs of the kern table\n",
                   font.Table<cvl::TFTkern>() ? font.Table<cvl::TFTkern>()->TotalPairCount() : 0);
  }
  if (!cvltool::SaveFont(font, prompter, out, error)) return cvltool::Fail(error);
  std::printf("%zu change(s) to the %s; saved %s\n", edits.size(), source == "kern" ? "kern table" : "GPOS kern feature",
              out.c_str());
  return 0;
}

}  // namespace

CVLTOOL_VERB("kerning", KerningUsage, RunKerning);

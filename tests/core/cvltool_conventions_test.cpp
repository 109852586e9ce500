// The command line's conventions: glyphs named alike by every verb (one selector), clear
// errors for files that cannot be opened, questions that stop a script unless --yes, and the
// JSON form of info, each checked against fontTools.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <map>
#include <string>
#include <vector>

#include "font/font.h"
#include "font/glyphselector.h"
#include "testsupport.h"

using namespace cvl;

namespace {

std::string Tool() { return std::string("'") + CVLTOOL_PATH + "'"; }

// fontTools' glyph order of a font and the glyph each of some characters maps to, as
// "name index" lines ("U+XXXX index" for the characters).
std::map<std::string, int> FontToolsIndices(const std::string& path, const std::vector<std::string>& names,
                                            const std::vector<int>& codes) {
  std::string script = "from fontTools.ttLib import TTFont\nf = TTFont('" + path +
                       "')\norder = f.getGlyphOrder(); cmap = f.getBestCmap()\n";
  for (const std::string& n : names) script += "print('" + n + "', order.index('" + n + "'))\n";
  for (int c : codes) script += "print('U+%04X' % " + std::to_string(c) + ", order.index(cmap[" + std::to_string(c) + "]))\n";
  script += "print('count', len(order))\n";
  std::string out;
  EXPECT_EQ(cvltest::RunPython(script, &out), 0) << out;
  std::map<std::string, int> result;
  std::istringstream lines(out);
  std::string key;
  int value = 0;
  while (lines >> key >> value) result[key] = value;
  return result;
}

// The output without Qt's note about a missing XDG_RUNTIME_DIR, which the Qt-side verbs print
// on machines without a session (test runners, containers).
std::string WithoutQtNotes(const std::string& out) {
  std::istringstream lines(out);
  std::string line, kept;
  while (std::getline(lines, line))
    if (line.rfind("QStandardPaths: ", 0) != 0) kept += line + "\n";
  return kept;
}

}  // namespace

// The parser against a real font: every kind of item, their mixtures, and each error with
// its one wording.
TEST(GlyphSelector, NamesIndicesRangesAndCharacters) {
  const std::string dejavu = cvltest::SystemFont("DejaVuSans.ttf");
  if (dejavu.empty()) GTEST_SKIP() << "needs fonts-dejavu-core";
  TFTfont font;
  ASSERT_TRUE(font.LoadFromFile(dejavu));
  auto ft = FontToolsIndices(dejavu, {"A", "B", "eacute", "o"}, {0x41, 0xE9, 0x20AC});
  const int count = ft["count"];
  ASSERT_EQ(count, font.GlyphCount());
  const std::string last = std::to_string(count - 1);

  struct TCase {
    std::string Selector;
    std::vector<int> Indices;  // expected, when Error is empty
    std::string Error;
  };
  const std::vector<TCase> cases = {
      {"0", {0}, ""},
      {"A", {ft["A"]}, ""},
      {"B,A", {ft["A"], ft["B"]}, ""},                   // ascending, whatever the order given
      {"A,A,U+0041,u+41", {ft["A"]}, ""},                // duplicates once
      {"3-5", {3, 4, 5}, ""},
      {"5,3-4,4-5,0-0", {0, 3, 4, 5}, ""},
      {"U+00E9", {ft["eacute"]}, ""},
      {"U+20AC", {ft["U+20AC"]}, ""},
      {last, {count - 1}, ""},
      {"eacute,o," + last, {ft["o"], ft["eacute"], count - 1}, ""},
      {std::to_string(count), {}, "glyph '" + std::to_string(count) + "': the font has " + std::to_string(count) +
                                      " glyphs, indices 0 to " + last},
      {"0-" + std::to_string(count), {}, "glyph '0-" + std::to_string(count) + "': the font has " +
                                             std::to_string(count) + " glyphs, indices 0 to " + last},
      {"5-3", {}, "glyph '5-3': a range A-B needs A <= B"},
      {"A,nosuchglyph", {}, "glyph 'nosuchglyph': no glyph has this name"},
      {"U+10FFFF", {}, "glyph 'U+10FFFF': no character map maps this character to a glyph"},
      {"U+12G4", {}, "glyph 'U+12G4': not a glyph name, an index, a range A-B or U+XXXX"},
      {"U+110000", {}, "glyph 'U+110000': not a glyph name, an index, a range A-B or U+XXXX"},
      {"A,,B", {}, "glyph '': not a glyph name, an index, a range A-B or U+XXXX"},
      {"", {}, "glyph '': not a glyph name, an index, a range A-B or U+XXXX"},
      {"99999999999", {}, "glyph '99999999999': the font has " + std::to_string(count) + " glyphs, indices 0 to " + last},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Selector);
    const TGlyphSelection s = ParseGlyphSelector(font, c.Selector);
    if (c.Error.empty()) {
      ASSERT_TRUE(s) << GlyphSelectorErrorText(*s.Error);
      EXPECT_EQ(s.Indices, c.Indices);
    } else {
      ASSERT_FALSE(s);
      EXPECT_EQ(GlyphSelectorErrorText(*s.Error), c.Error);
      EXPECT_TRUE(s.Indices.empty());
    }
  }
}

// A glyph picker finds a glyph from what is typed so far: an index, U+XXXX, a whole name, a
// character, or the start of a name (as typed, then ignoring case); checked against fontTools'
// glyph order and character map.
TEST(GlyphSelector, FindByTypingFollowsEachKeystroke) {
  const std::string dejavu = cvltest::SystemFont("DejaVuSans.ttf");
  if (dejavu.empty()) GTEST_FAIL() << "needs fonts-dejavu-core";
  TFTfont font;
  ASSERT_TRUE(font.LoadFromFile(dejavu));
  auto ft = FontToolsIndices(dejavu, {"a", "aring", "aringacute", "Aringacute", "one", "Aring"}, {0xE5, 0x3A9});
  const std::vector<std::pair<std::string, std::optional<int>>> cases = {
      {"a", ft["a"]},                  // the name (and the character) a
      {"aring", ft["aring"]},          // a whole name wins over the longer ones it begins
      {"arin", ft["aring"]},           // the first name, in glyph order, that begins so
      {"aringacute", ft["aringacute"]},
      {"aringa", ft["aringacute"]},
      {"  aringacute ", ft["aringacute"]},
      {"ARINGAC", std::min(ft["Aringacute"], ft["aringacute"])},  // none begins so as typed: case is ignored
      {"Aringac", ft["Aringacute"]},
      {"Aring", ft["Aring"]},
      {"\xC3\xA5", ft["U+00E5"]},      // the character å
      {"\xCE\xA9", ft["U+03A9"]},      // Ω
      {"U+00E5", ft["U+00E5"]},
      {"1", 1},                        // a number is an index, not the digit's glyph
      {"12", 12},
      {"one", ft["one"]},
      {"99999", std::nullopt},
      {"zzzznothing", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
  };
  for (const auto& [typed, want] : cases) {
    SCOPED_TRACE(typed);
    EXPECT_EQ(FindGlyphByTyping(font, typed), want);
  }
}

// Every verb that takes glyphs reads them with the selector: one run of each that works,
// checked against fontTools where it writes a font, and the same bad selectors refused by
// each with the same words and exit code 2.
TEST(GlyphSelector, EveryVerbTakesTheSameGlyphs) {
  const std::string vera = cvltest::SystemFont("Vera.ttf");
  if (vera.empty()) GTEST_SKIP() << "needs ttf-bitstream-vera";
  const std::string dir = cvltest::TempDir("selector_verbs");
  const std::string in = "'" + vera + "' ";
  auto ft = FontToolsIndices(vera, {"A", "B", "o", "space"}, {0x41, 0x42});
  ASSERT_EQ(ft["A"], ft["U+0041"]);
  // A 20 x 20 black square on white, as a binary PGM, for trace.
  std::vector<unsigned char> pgm;
  const std::string header = "P5 40 40 255\n";
  pgm.assign(header.begin(), header.end());
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) pgm.push_back(x >= 10 && x < 30 && y >= 10 && y < 30 ? 0 : 255);
  cvltest::WriteFileBytes(dir + "/square.pgm", pgm);

  // verb text with G for the glyph selector and OUT for the output file.
  const std::vector<std::string> verbs = {
      "contours " + in + "OUT --glyph G --reverse",
      "points " + in + "OUT --glyph G --points 1 --off",
      "delete " + in + "OUT --glyphs G",
      "insert " + in + "OUT --at G",
      "print " + in + "OUT --glyphs G",
      "render " + in + "OUT --glyphs G",
      "trace '" + dir + "/square.pgm' " + in + "OUT --glyph G",
  };
  auto command = [&](std::string verb, const std::string& selector, const std::string& out) {
    verb.replace(verb.find("OUT"), 3, "'" + out + "'");
    verb.replace(verb.find(" G"), 2, " '" + selector + "'");
    return Tool() + " " + verb;
  };
  struct TBad {
    std::string Selector;
    std::string Line;
  };
  const std::vector<TBad> bad = {
      {"nosuch", "cvltool: glyph 'nosuch': no glyph has this name\n"},
      {"268", "cvltool: glyph '268': the font has 268 glyphs, indices 0 to 267\n"},
      {"9-8", "cvltool: glyph '9-8': a range A-B needs A <= B\n"},
      {"U+4E00", "cvltool: glyph 'U+4E00': no character map maps this character to a glyph\n"},
      {"A,", "cvltool: glyph '': not a glyph name, an index, a range A-B or U+XXXX\n"},
  };
  for (const std::string& verb : verbs) {
    const std::string name = verb.substr(0, verb.find(' '));
    SCOPED_TRACE(name);
    for (const TBad& b : bad) {
      std::string out;
      EXPECT_EQ(cvltest::RunCommand(command(verb, b.Selector, dir + "/bad-" + name), &out), 2) << out;
      // insert prefixes the option it read the glyph from.
      EXPECT_EQ(WithoutQtNotes(out), name == "insert" ? "cvltool: insert: --at " + b.Line.substr(9) : b.Line);
    }
  }

  // One working run per verb; the glyph named by character, by name and by index.
  const std::string edited = dir + "/contours.ttf";
  std::string out;
  ASSERT_EQ(cvltest::RunCommand(command(verbs[0], "U+006F", edited), &out), 0) << out;
  ASSERT_EQ(cvltest::RunCommand(command(verbs[1], std::to_string(ft["o"]), dir + "/points.ttf"), &out), 0) << out;
  ASSERT_EQ(cvltest::RunCommand(command(verbs[2], "B,3-4,U+0041,A", dir + "/delete.ttf") + " --yes", &out), 0) << out;
  ASSERT_EQ(cvltest::RunCommand(command(verbs[3], "U+0042", dir + "/insert.ttf"), &out), 0) << out;
  ASSERT_EQ(cvltest::RunCommand(command(verbs[4], "A,0-2,U+0041", dir + "/print.pdf"), &out), 0) << out;
  EXPECT_NE(out.find("4 glyphs at"), std::string::npos) << out;
  ASSERT_EQ(cvltest::RunCommand(command(verbs[5], "A,0-2", dir + "/render.png"), &out), 0) << out;
  ASSERT_EQ(cvltest::RunCommand(command(verbs[6], "space", dir + "/trace.ttf"), &out), 0) << out;
  EXPECT_NE(out.find("traced 1 contours"), std::string::npos) << out;

  const std::string script = R"(
from fontTools.ttLib import TTFont
from fontTools.pens.recordingPen import RecordingPen
a = TTFont(')" + vera + R"(')
order = a.getGlyphOrder()
def pts(f, n):
    g = f['glyf'][n]
    return list(g.getCoordinates(f['glyf'])[0]) if g.numberOfContours > 0 else []
c = TTFont(')" + dir + R"(/contours.ttf')
assert sorted(pts(c, 'o')) == sorted(pts(a, 'o')) and pts(c, 'o') != pts(a, 'o'), 'o reversed'
assert pts(c, 'A') == pts(a, 'A')
p = TTFont(')" + dir + R"(/points.ttf')
assert p['glyf']['o'].flags[0] & 1 == 0
d = TTFont(')" + dir + R"(/delete.ttf')
gone = {order[3], order[4], 'A', 'B'}
assert d.getGlyphOrder() == [n for n in order if n not in gone], d.getGlyphOrder()[:8]
i = TTFont(')" + dir + R"(/insert.ttf')
io = i.getGlyphOrder(); b = order.index('B')
assert len(io) == len(order) + 1 and io[b + 1] == 'B' and i['glyf'][io[b]].numberOfContours == 0
t = TTFont(')" + dir + R"(/trace.ttf')
assert t['glyf']['space'].numberOfContours == 1
print('ok')
)";
  ASSERT_EQ(cvltest::RunPython(script, &out), 0) << out;
}

// A file that cannot be opened is named by what is wrong with it, in the editor window's
// words, by every verb that opens a font; the exit code is 1. A wrong command line is 2.
TEST(CvltoolEdge, FilesThatCannotBeOpenedAndExitCodes) {
  const std::string dir = cvltest::TempDir("cvltool_edge");
  const std::string missing = dir + "/missing.ttf", folder = dir + "/folder.ttf", empty = dir + "/empty.ttf",
                    unreadable = dir + "/unreadable.ttf";
  std::filesystem::create_directory(folder);
  cvltest::WriteFileBytes(empty, {});
  const std::string vera = cvltest::SystemFont("Vera.ttf");
  if (vera.empty()) GTEST_SKIP() << "needs ttf-bitstream-vera";
  std::filesystem::copy_file(vera, unreadable);
  ::chmod(unreadable.c_str(), 0);
  // Root reads any file whatever its mode: then the unreadable case cannot be made here.
  const bool canMakeUnreadable = ::access(unreadable.c_str(), R_OK) != 0;

  struct TCase {
    std::string Path;
    std::string Line;
  };
  std::vector<TCase> cases = {
      {missing, "cvltool: File not found: " + missing},
      {folder, "cvltool: Could not read file: " + folder + " It is a folder."},
      {empty, "cvltool: Corrupted TrueType Font File: " + empty + " The file is empty."},
  };
  if (canMakeUnreadable) cases.push_back({unreadable, "cvltool: Could not read file: " + unreadable + " Permission denied"});
  for (const TCase& c : cases) {
    for (const std::string verb : {"info 'P'", "info 'P' --json", "resave 'P' 'D/o.ttf'", "delete 'P' 'D/o.ttf' --glyphs 1",
                                   "contours 'P' 'D/o.ttf' --glyph 0 --reverse", "render 'P' 'D/o.png'"}) {
      std::string args = verb;
      args.replace(args.find('P'), 1, c.Path);
      if (args.find("'D/") != std::string::npos) args.replace(args.find("'D/") + 1, 1, dir);
      SCOPED_TRACE(args);
      std::string out;
      EXPECT_EQ(cvltest::RunCommand(Tool() + " " + args, &out), 1);
      EXPECT_EQ(WithoutQtNotes(out), c.Line + "\n");
    }
  }
  std::string out;
  EXPECT_EQ(cvltest::RunCommand(Tool() + " info", &out), 2) << out;
  EXPECT_EQ(cvltest::RunCommand(Tool() + " nosuchverb", &out), 2) << out;
  EXPECT_EQ(cvltest::RunCommand(Tool() + " info '" + vera + "' --bogus", &out), 2) << out;
  EXPECT_EQ(cvltest::RunCommand(Tool() + " render '" + vera + "' '" + dir + "/x.png' --size 2", &out), 2) << out;
  // --help says how glyphs are named, once, and exits 0.
  ASSERT_EQ(cvltest::RunCommand(Tool() + " --help", &out), 0) << out;
  EXPECT_NE(out.find(GlyphSelectorHelp), std::string::npos) << out;
  if (!canMakeUnreadable)
    GTEST_SKIP() << "running as root, which reads a file of mode 000: the unreadable-file case was not run";
}

// info --json read by Python's json module and compared with fontTools: tables, counts, names,
// character maps, axes and glyph kinds.
TEST(CvltoolInfoJson, MatchesFontTools) {
  const std::vector<std::string> fonts = {"DejaVuSans.ttf", "Vera.ttf", "Inter-roman.var.ttf", "DejaVuSerif-Bold.ttf"};
  int checked = 0;
  for (const std::string& name : fonts) {
    const std::string path = cvltest::SystemFont(name);
    if (path.empty()) continue;
    SCOPED_TRACE(path);
    const std::string json = cvltest::TempDir("info_json") + "/info.json";
    std::string out;
    ASSERT_EQ(cvltest::RunCommand("{ " + Tool() + " info '" + path + "' --json > '" + json + "'; }", &out), 0) << out;
    const std::string script = R"(
import json
from fontTools.ttLib import TTFont
info = json.load(open(')" + json + R"(', encoding='utf-8'))
f = TTFont(')" + path + R"(')
assert info['file'] == ')" + path + R"('
assert info['glyphCount'] == f['maxp'].numGlyphs
assert info['unitsPerEm'] == f['head'].unitsPerEm
assert [t['tag'] for t in info['tables']] == [t for t in f.reader.keys()] or \
       sorted(t['tag'] for t in info['tables']) == sorted(f.reader.keys())
for t in info['tables']:
    assert t['length'] == f.reader.tables[t['tag']].length, t
    assert t['interpreted'] == (t['tag'] in ('cmap', 'gasp', 'glyf', 'head', 'hhea', 'hmtx', 'kern', 'loca',
                                             'maxp', 'name', 'post', 'OS/2')), t
    assert t['damaged'] is False and t['reason'] == ''
names = sorted((n['platformID'], n['encodingID'], n['languageID'], n['nameID'], n['string']) for n in info['names'])
want = sorted((n.platformID, n.platEncID, n.langID, n.nameID, n.toUnicode()) for n in f['name'].names)
assert names == want, [x for x in names if x not in want][:3] + [x for x in want if x not in names][:3]
cm = [(s['platformID'], s['encodingID'], s['format'], s['mappings']) for s in info['cmap']]
want = [(s.platformID, s.platEncID, s.format, len(s.cmap) if s.format in (0, 4, 12) else None) for s in f['cmap'].tables]
assert sorted(cm, key=str) == sorted(want, key=str), (cm, want)
axes = [(a['tag'], a['min'], a['default'], a['max']) for a in info['axes']]
want = [(a.axisTag, a.minValue, a.defaultValue, a.maxValue) for a in f['fvar'].axes] if 'fvar' in f else []
assert axes == want, (axes, want)
glyf = f['glyf']
kinds = {'empty': 0, 'simple': 0, 'composite': 0}
for g in f.getGlyphOrder():
    n = glyf[g].numberOfContours
    kinds['empty' if n == 0 else 'composite' if n < 0 else 'simple'] += 1
assert info['glyphKinds'] == kinds, (info['glyphKinds'], kinds)
assert info['damagedGlyphs'] == []
print(len(info['names']), len(info['axes']))
)";
    ASSERT_EQ(cvltest::RunPython(script, &out), 0) << out;
    if (name == "Inter-roman.var.ttf") {
      EXPECT_EQ(out.substr(out.find(' ')), " 1\n") << "Inter's roman has its weight axis: " << out;
    }
    ++checked;
  }
  if (checked == 0) GTEST_SKIP() << "needs fonts-dejavu-core, ttf-bitstream-vera or fonts-inter-variable";
}

// A table the font could not decode is listed as damaged, with the reason, and the JSON
// stays valid with a tab, quotes, a backslash and a character beyond the BMP in a name.
TEST(CvltoolInfoJson, DamagedTablesAndOddNames) {
  const std::string vera = cvltest::SystemFont("Vera.ttf");
  if (vera.empty()) GTEST_SKIP() << "needs ttf-bitstream-vera";
  const std::string dir = cvltest::TempDir("info_json_damaged");
  // fontTools writes the name; the kern table's directory length is then cut to its 4-byte
  // header, which announces a subtable that is not there.
  std::string out;
  ASSERT_EQ(cvltest::RunPython(R"(
import struct
from fontTools.ttLib import TTFont
f = TTFont(')" + vera + R"(')
f['name'].setName('Odd\t"name"\\ \U0001F600', 1, 3, 1, 0x409)
f.save(')" + dir + R"(/odd.ttf')
data = bytearray(open(')" + dir + R"(/odd.ttf', 'rb').read())
n = struct.unpack('>H', data[4:6])[0]
for i in range(n):
    if data[12 + 16 * i: 16 + 16 * i] == b'kern':
        struct.pack_into('>I', data, 12 + 16 * i + 12, 4)
open(')" + dir + R"(/odd.ttf', 'wb').write(data)
)",
                               &out),
            0)
      << out;
  ASSERT_EQ(cvltest::RunCommand("{ " + Tool() + " info '" + dir + "/odd.ttf' --json > '" + dir + "/odd.json'; }", &out),
            0)
      << out;
  // The warning about kern goes to stderr; stdout holds the document alone.
  EXPECT_NE(out.find("cvltool: warning: "), std::string::npos) << out;
  ASSERT_EQ(cvltest::RunPython(R"(
import json
info = json.load(open(')" + dir + R"(/odd.json', encoding='utf-8'))
fam = [n['string'] for n in info['names'] if n['platformID'] == 3 and n['nameID'] == 1]
assert fam == ['Odd\t"name"\\ \U0001F600'], fam
kern = [t for t in info['tables'] if t['tag'] == 'kern']
assert len(kern) == 1 and kern[0]['length'] == 4, kern
assert kern[0]['damaged'] is True and kern[0]['interpreted'] is False and kern[0]['reason'] != '', kern
assert [t['tag'] for t in info['tables'] if t['damaged']] == ['kern']
)",
                               &out),
            0)
      << out;
}

// Questions stop the command unless --yes: deleting a glyph that composites use (Vera's A,
// placed by Aacute and others) is refused with the question, writes nothing and exits 1;
// with --yes it goes on, says so on stderr and the composites lose that component.
TEST(CvltoolQuestions, RefusedWithoutYes) {
  const std::string vera = cvltest::SystemFont("Vera.ttf");
  if (vera.empty()) GTEST_SKIP() << "needs ttf-bitstream-vera";
  const std::string dir = cvltest::TempDir("cvltool_yes");
  const std::string command = Tool() + " delete '" + vera + "' '" + dir + "/out.ttf' --glyphs A";
  std::string out;
  ASSERT_EQ(cvltest::RunCommand(command, &out), 1) << out;
  EXPECT_EQ(out.rfind("cvltool: Delete ", 0), 0u) << out;
  EXPECT_NE(out.find("? (declined; add --yes to go on)\n"), std::string::npos) << out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
  EXPECT_FALSE(std::filesystem::exists(dir + "/out.ttf"));

  ASSERT_EQ(cvltest::RunCommand(command + " --yes", &out), 0) << out;
  EXPECT_NE(out.find("cvltool: --yes answered OK: Delete "), std::string::npos) << out;
  EXPECT_NE(out.find("deleted 1 glyph(s)"), std::string::npos) << out;
  ASSERT_EQ(cvltest::RunPython(R"(
from fontTools.ttLib import TTFont
f = TTFont(')" + dir + R"(/out.ttf')
assert 'A' not in f.getGlyphOrder()
g = f['glyf']['Aacute']
assert all(c.glyphName != 'A' for c in (g.components if g.isComposite() else []))
)",
                               &out),
            0)
      << out;

  // Damaged glyphs on save are a question too: a glyph whose outline cannot be read.
  ASSERT_EQ(cvltest::RunPython(R"(
from fontTools.ttLib import TTFont
import struct
f = TTFont(')" + vera + R"(')
f.save(')" + dir + R"(/plain.ttf')
data = bytearray(open(')" + dir + R"(/plain.ttf', 'rb').read())
n = struct.unpack('>H', data[4:6])[0]
offs = {}
for i in range(n):
    tag, cs, off, ln = struct.unpack('>4sIII', data[12 + 16 * i: 28 + 16 * i])
    offs[tag] = (off, ln)
glyf, _ = offs[b'glyf']
loca, _ = offs[b'loca']
fmt = struct.unpack('>h', data[offs[b'head'][0] + 50: offs[b'head'][0] + 52])[0]
order = f.getGlyphOrder(); k = order.index('o')
start = (struct.unpack('>I', data[loca + 4 * k: loca + 4 * k + 4])[0] if fmt else 2 * struct.unpack('>H', data[loca + 2 * k: loca + 2 * k + 2])[0])
# A contour end point far beyond the glyph's points.
struct.pack_into('>H', data, glyf + start + 10, 60000)
open(')" + dir + R"(/damaged.ttf', 'wb').write(data)
)",
                               &out),
            0)
      << out;
  const std::string resave = Tool() + " resave '" + dir + "/damaged.ttf' '" + dir + "/resaved.ttf'";
  ASSERT_EQ(cvltest::RunCommand(resave, &out), 1) << out;
  EXPECT_NE(out.find("(declined; add --yes to go on)"), std::string::npos) << out;
  EXPECT_FALSE(std::filesystem::exists(dir + "/resaved.ttf"));
  ASSERT_EQ(cvltest::RunCommand(resave + " --yes", &out), 0) << out;
  EXPECT_NE(out.find("--yes answered OK: "), std::string::npos) << out;
  EXPECT_TRUE(std::filesystem::exists(dir + "/resaved.ttf"));
}

#include <gtest/gtest.h>

#include "base/cvlsettings.h"
#include "base/shellrules.h"

using namespace cvl;

namespace {

TSettingsEnvironment TestEnv() {
  TSettingsEnvironment env;
  env.ProgramFolder = "/opt/corvalin/";
  env.Now = 46372.75;  // an evening: rounds up to the next day
  return env;
}

int32_t StoredInt(TMemorySettingsStore& st, const char* section, const char* name) {
  int32_t v = -12345;
  EXPECT_TRUE(st.ReadInteger(section, name, v)) << name;
  return v;
}

}  // namespace

TEST(SettingsLoad, FreshUserStoresTheDefaults) {
  TMemorySettingsStore st;
  TCVLSettings s;
  LoadSettings(st, TestEnv(), s);
  struct { const char* section; const char* name; int32_t value; } stored[] = {
      {kSectionInterface, "SingleWidth", 52}, {kSectionInterface, "SingleHeight", 52},
      {kSectionInterface, "GlyphSize", 26}, {kSectionInterface, "SamplesSingleWidth", 64},
      {kSectionInterface, "SamplesSingleHeight", 56}, {kSectionInterface, "SamplesGlyphSize", 28},
      {kSectionInterface, "UndoOptionOverviewMaxCount", 0}, {kSectionInterface, "UndoOptionOverviewMaxSize", 0},
      {kSectionInterface, "UndoOptionSimpleEditMaxCount", 0}, {kSectionInterface, "UndoOptionSimpleEditMaxSize", 0},
      {kSectionEditor, "DeleteEmptyGlyphType", 0}, {kSectionEditor, "DeleteEmptyGlyphDepType", 0},
      {kSectionEditor, "DeleteSimpleGlyphType", 0}, {kSectionEditor, "DeleteSimpleGlyphDepType", 1},
      {kSectionEditor, "DeleteCompositeGlyphType", 1}, {kSectionEditor, "DeleteCompositeGlyphDepType", 1},
      {kSectionDefault, "Default Zoom Value", 1000}, {kSectionTest, "CVLPreviewFontSize", 32},
      {kSectionOverview, "GlyphCaptionType", 0}, {kSectionOverview, "GlytphOffsetType", 1},
      {kSectionLiveUpdate, "LatestVersion", 46373 - 1},
  };
  for (auto& v : stored) EXPECT_EQ(StoredInt(st, v.section, v.name), v.value) << v.name;
  std::string text;
  EXPECT_TRUE(st.ReadString(kSectionDefault, "Want Zoom Centered", text));
  EXPECT_EQ(text, "1");
  // Values that are not "written if absent" stay absent.
  for (const char* name : {"Copy to Fonts Folder", "AssociateCVLFiles", "Create Backup", "Backup Original",
                           "Snap to gridlines", "Samples Filename"})
    EXPECT_FALSE(st.ReadString(kSectionDefault, name, text)) << name;
  int32_t n;
  EXPECT_FALSE(st.ReadInteger(kSectionTipOfTheDay, "ShowOnStartup", n));

  EXPECT_EQ(s.DefaultZoomValue, 1000);
  EXPECT_EQ(s.SamplesFilename, "/opt/corvalin/Samples.smp");
  EXPECT_EQ(s.TipsFileName, "/opt/corvalin/cvl.tip");
  EXPECT_TRUE(s.UseColor);
  EXPECT_FALSE(s.AssociateCVLFiles);
  EXPECT_FALSE(s.ShowUtilities);
  EXPECT_EQ(s.ShowOnStartup, 1);
  EXPECT_EQ(s.LatestVersion, 46372);
}

TEST(SettingsLoad, CellSizesAreLimitedInMemoryOnly) {
  struct { int32_t stored, held; } cases[] = {{300, 256}, {31, 32}, {-5, 32}, {32, 32}, {256, 256}, {100, 100}};
  for (auto c : cases) {
    TMemorySettingsStore st;
    for (const char* name : {"SingleWidth", "SingleHeight", "SamplesSingleWidth", "SamplesSingleHeight"})
      st.WriteInteger(kSectionInterface, name, c.stored);
    TCVLSettings s;
    LoadSettings(st, TestEnv(), s);
    EXPECT_EQ(s.SingleWidth, c.held);
    EXPECT_EQ(s.SingleHeight, c.held);
    EXPECT_EQ(s.SamplesSingleWidth, c.held);
    EXPECT_EQ(s.SamplesSingleHeight, c.held);
    EXPECT_EQ(StoredInt(st, kSectionInterface, "SingleWidth"), c.stored);
    // The glyph size default follows the limited cell sizes.
    EXPECT_EQ(StoredInt(st, kSectionInterface, "GlyphSize"), c.held / 2);
  }
  TMemorySettingsStore st;
  st.WriteInteger(kSectionInterface, "SingleWidth", 40);
  st.WriteInteger(kSectionInterface, "SingleHeight", 100);
  TCVLSettings s;
  LoadSettings(st, TestEnv(), s);
  EXPECT_EQ(s.GlyphSize, 20);
}

TEST(SettingsLoad, BooleanRules) {
  struct { const char* text; bool associate; bool useColor; } cases[] = {
      {"1", true, true}, {"0", false, false}, {"yes", true, false}, {"", true, false}, {"true", true, false},
      {" 1", true, false}};
  for (auto c : cases) {
    TMemorySettingsStore st;
    st.WriteString(kSectionDefault, "AssociateCVLFiles", c.text);
    st.WriteString(kSectionInterface, "Use Color", c.text);
    st.WriteString(kSectionInterface, "Show Utilities", c.text);
    TCVLSettings s;
    LoadSettings(st, TestEnv(), s);
    EXPECT_EQ(s.AssociateCVLFiles, c.associate) << '"' << c.text << '"';
    EXPECT_EQ(s.UseColor, c.useColor) << '"' << c.text << '"';
    EXPECT_EQ(s.ShowUtilities, c.useColor) << '"' << c.text << '"';
  }
}

TEST(SettingsLoad, ProxyParsing) {
  struct { const char* text; const char* host; int32_t port; } cases[] = {
      {"proxy.example.org:3128", "proxy.example.org", 3128},
      {"ftp=ftp.example.org:21;http=web.example.org:8080;https=s.example.org:443", "web.example.org", 8080},
      {"HTTP=web.example.org:81", "web.example.org", 81},
      {"plainhost;other", "plainhost", 80},
      {"plainhost", "plainhost", 80},
      {"host:abc", "host", 80},
      {"host:", "host", 80},
      {"", "", 80},
  };
  for (auto c : cases) {
    TProxyAddress a = ParseProxyServerText(c.text);
    EXPECT_EQ(a.Host, c.host) << c.text;
    EXPECT_EQ(a.Port, c.port) << c.text;
  }
  struct { const char* env; const char* text; } envCases[] = {
      {"http://proxy.local:3128/", "proxy.local:3128"},
      {"http://user:secret@proxy.local:8080", "proxy.local:8080"},
      {"proxy.local:3128", "proxy.local:3128"},
      {"  http://10.0.0.1:80/path  ", "10.0.0.1:80"},
  };
  for (auto c : envCases) EXPECT_EQ(SystemProxyFromEnvironment(c.env), c.text) << c.env;
}

TEST(SettingsLoad, ProxyDefaultsComeFromTheSystemAndStoredValuesWin) {
  TSettingsEnvironment env = TestEnv();
  env.SystemProxyServer = SystemProxyFromEnvironment("http://me:pw@cache.lan:3128/");
  env.SystemProxyEnabled = true;
  TMemorySettingsStore st;
  TCVLSettings s;
  LoadSettings(st, env, s);
  EXPECT_EQ(s.ProxyServer, "cache.lan");
  EXPECT_EQ(s.ProxyPort, 3128);
  EXPECT_TRUE(s.ProxyUse);

  SaveSettingsAtExit(st, s);
  std::string server, use;
  int32_t port = 0;
  ASSERT_TRUE(st.ReadString(kSectionLiveUpdate, "ProxyServer", server));
  ASSERT_TRUE(st.ReadInteger(kSectionLiveUpdate, "ProxyPort", port));
  ASSERT_TRUE(st.ReadString(kSectionLiveUpdate, "ProxyUse", use));
  EXPECT_EQ(server, "cache.lan");  // the password never reaches the store
  EXPECT_EQ(port, 3128);
  EXPECT_EQ(use, "Yes");

  st.WriteString(kSectionLiveUpdate, "ProxyServer", "mine");
  st.WriteInteger(kSectionLiveUpdate, "ProxyPort", 9000);
  st.WriteString(kSectionLiveUpdate, "ProxyUse", "No");
  LoadSettings(st, env, s);
  EXPECT_EQ(s.ProxyServer, "mine");
  EXPECT_EQ(s.ProxyPort, 9000);
  EXPECT_FALSE(s.ProxyUse);
}

TEST(SettingsLoad, ProxyUseIsYesInAnyLetterCase) {
  const struct {
    const char* stored;
    bool use;
  } cases[] = {{"Yes", true}, {"YES", true}, {"yes", true}, {"yEs", true},
               {"No", false}, {"NO", false}, {"Yess", false}, {"", false}, {"1", false}};
  for (const auto& c : cases) {
    TMemorySettingsStore st;
    st.WriteString(kSectionLiveUpdate, "ProxyUse", c.stored);
    TCVLSettings s;
    LoadSettings(st, TestEnv(), s);
    EXPECT_EQ(s.ProxyUse, c.use) << '"' << c.stored << '"';
  }
}

TEST(SettingsLoad, RoundTripOfSnapAndStoredValues) {
  TMemorySettingsStore st;
  TCVLSettings s;
  LoadSettings(st, TestEnv(), s);
  s.SnapToGridlines = false;
  SaveSettingsAtExit(st, s);
  TCVLSettings again;
  LoadSettings(st, TestEnv(), again);
  EXPECT_FALSE(again.SnapToGridlines);
  // A stored "LatestVersion" is kept, not replaced by yesterday.
  st.WriteInteger(kSectionLiveUpdate, "LatestVersion", 40000);
  LoadSettings(st, TestEnv(), again);
  EXPECT_EQ(again.LatestVersion, 40000);
}

TEST(SettingsLoad, DayNumberRoundsAtNoon) {
  EXPECT_EQ(DayNumber(45000.49), 45000);
  EXPECT_EQ(DayNumber(45000.5), 45000);  // halves to even
  EXPECT_EQ(DayNumber(45001.5), 45002);
  EXPECT_EQ(DayNumber(45000.75), 45001);
  // 1 January 2000 00:00 UTC is day 36526.
  const char* old = getenv("TZ");
  std::string saved = old ? old : "";
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_DOUBLE_EQ(LocalDayTime(946684800), 36526.0);
  setenv("TZ", "CET-1", 1);  // one hour east: 01:00 local
  tzset();
  EXPECT_DOUBLE_EQ(LocalDayTime(946684800), 36526.0 + 1.0 / 24);
  if (old) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
  tzset();
}

TEST(SettingsLoad, AssociatedProgramName) {
  struct { const char* command; const char* name; } cases[] = {
      {"\"/usr/bin/gnome-font-viewer\" \"%1\"", "gnome-font-viewer"},
      {"C:\\WINDOWS\\fontview.exe %1", "fontview.exe"},
      {"/opt/x/corvalin%1", "corvalin"},
      {"fontforge", "fontforge"},
      {"", ""},
  };
  for (auto c : cases) EXPECT_EQ(AssociatedProgramName(c.command), c.name) << c.command;
}

TEST(ShellRules, WindowPosition) {
  EXPECT_EQ(FormatWindowPosition(true, true, 1, 2, 3, 4), "1,1");
  EXPECT_EQ(FormatWindowPosition(true, false, 325, 190, 684, 392), "1,0,325,190,684,392");
  TWindowPosition p = ParseWindowPosition("1,0,325,190,684,392");
  EXPECT_TRUE(p.Visible);
  EXPECT_FALSE(p.Maximized);
  EXPECT_EQ(*p.Left, 325);
  EXPECT_EQ(*p.Height, 392);
  p = ParseWindowPosition("0,1");
  EXPECT_FALSE(p.Visible);
  EXPECT_TRUE(p.Maximized);
  p = ParseWindowPosition("1,0,10,x,30");
  EXPECT_EQ(*p.Left, 10);
  EXPECT_FALSE(p.Top.has_value());
  EXPECT_EQ(*p.Width, 30);
  EXPECT_FALSE(p.Height.has_value());
}

TEST(ShellRules, RecentFilesKeepTheTenMostRecent) {
  TRecentFiles r;
  for (int i = 1; i <= 11; ++i) r.Add("/f/" + std::to_string(i) + ".ttf");
  ASSERT_EQ(r.Entries().size(), 10u);
  EXPECT_EQ(r.Entries().front(), "/f/11.ttf");
  EXPECT_EQ(r.Entries().back(), "/f/2.ttf");
  r.Add("/f/5.ttf");
  EXPECT_EQ(r.Entries().front(), "/f/5.ttf");
  EXPECT_EQ(std::count(r.Entries().begin(), r.Entries().end(), "/f/5.ttf"), 1);
  r.Remove("/f/5.ttf");
  EXPECT_EQ(r.Entries().size(), 9u);

  TMemorySettingsStore st;
  st.WriteString(kSectionClosedFiles, "Stray", "x");
  st.WriteString(kSectionClosedFiles, "File_0", "old");
  r.Store(st);
  std::string v;
  EXPECT_FALSE(st.ReadString(kSectionClosedFiles, "Stray", v));
  TRecentFiles back;
  back.Load(st);
  EXPECT_EQ(back.Entries(), r.Entries());
}

TEST(ShellRules, UndoCaptionsAreCut) {
  std::string name30 = "abcdefghijklmnopqrstuvwxyz1234";
  TUndoCaption u = UndoCaption(TUndoKind::Undo, true, name30);
  EXPECT_EQ(u.Caption, "&Undo abcdefghijklmnopqrstuvwxy");
  EXPECT_EQ(u.Hint, "Undo abcdefghijklmnopqrstuvwxy");
  TUndoCaption p = UndoCaption(TUndoKind::Repeat, true, name30);
  EXPECT_EQ(p.Caption, "&Repeat abcdefghijklmnopqrstuvwxy");
  EXPECT_EQ(p.Hint, "Repeat abcdefghijklmnopqrstuvwxy");
  EXPECT_EQ(UndoCaption(TUndoKind::Redo, true, "Paste Glyphs").Caption, "&Redo Paste Glyphs");
  EXPECT_EQ(UndoCaption(TUndoKind::Redo, false, "").Hint, "Can't Redo");
  EXPECT_EQ(UndoCaption(TUndoKind::Undo, false, "x").Caption, "&Undo");
  EXPECT_EQ(UndoCaption(TUndoKind::Repeat, false, "").Hint, "Can't Repeat");
  // Never half a character.
  std::string wide(30, 'a');
  wide.replace(24, 1, "\xC3\xA9");
  EXPECT_EQ(UndoCaption(TUndoKind::Undo, true, wide).Caption, "&Undo " + wide.substr(0, 26));
}

TEST(ShellRules, HandOverRecordCarriesTheWholeName) {
  std::string shortName = "/home/u/fonts/a.ttf";
  auto rec = BuildHandOverRecord(shortName);
  ASSERT_EQ(rec.size(), 8u + 256u);
  EXPECT_EQ(rec[0] | rec[1] << 8, 12321);
  EXPECT_EQ(rec[8], shortName.size());
  EXPECT_EQ(HandOverRecordSize(rec.data()), rec.size());
  EXPECT_EQ(ParseHandOverRecord(rec)->Name, shortName);

  for (size_t len : {254u, 255u, 256u, 300u, 4000u}) {
    std::string longName = "/" + std::string(len - 1, 'd');
    auto r = BuildHandOverRecord(longName);
    EXPECT_EQ(HandOverRecordSize(r.data()), r.size());
    auto parsed = ParseHandOverRecord(r);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->Name, longName) << len;
    EXPECT_EQ(parsed->Tag, kHandOverTag);
  }
  auto bad = rec;
  bad.pop_back();
  EXPECT_FALSE(ParseHandOverRecord(bad));
  uint8_t header[8] = {0x21, 0x30, 0, 0, 0xff, 0xff, 0xff, 0x7f};
  EXPECT_EQ(HandOverRecordSize(header), 0u);
}

// cvltool install FONT [--dir DIR] [--replace]: copies a font into the user's fonts folder (or
// DIR) and makes fontconfig read it, the way the editor's install wizard does. An existing
// file of the same name is replaced only with --yes (or its older spelling --replace).
#include <string>
#include <vector>

#include "cvltool.h"

#ifdef CVL_WITH_QT
#include <QCoreApplication>
#include <QFileInfo>

#include "fontio.h"
#include "font/font.h"
#include "font/tables/os_2.h"
#include "install/fontinstall.h"
#include "install/fontinstaller.h"
#include "platform/programpaths.h"
#endif

namespace {

#ifdef CVL_WITH_QT

constexpr const char* InstallUsage = "usage: cvltool install FONT [--dir DIR] [--yes]";

int RunInstall(const std::vector<std::string>& args) {
  std::vector<std::string> files;
  std::string dir;
  bool replace = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--dir") {
      if (i + 1 >= args.size() || args[i + 1].empty()) return cvltool::BadUsage("--dir needs a folder");
      dir = args[++i];
    } else if (args[i] == "--replace") {
      replace = true;
    } else if (args[i].rfind("--", 0) == 0) {
      return cvltool::BadUsage("unknown option " + args[i]);
    } else {
      files.push_back(args[i]);
    }
  }
  if (files.size() != 1) return cvltool::BadUsage(InstallUsage);
  replace = replace || cvltool::AssumeYes();

  // QCoreApplication keeps references to argc and argv for its whole lifetime, so they are static.
  // The application must exist before the Qt-based listing and install calls below run.
  static int argc = 1;
  static char name[] = "cvltool";
  static char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);

  cvl::TFTfont font;
  cvltool::TToolPrompter prompter;
  std::string error;
  if (!cvltool::LoadFont(font, prompter, files[0], error)) return cvltool::Fail(error);
  if (!font.HasTable<cvl::TFTos_2>())
    return cvltool::Fail(files[0] + " has no OS/2 table; this old TrueType font format cannot be installed");

  cvl::TInstallRequest request;
  request.Font = &font;
  // Both paths are made absolute, so a relative FONT or --dir resolves against the current
  // directory.
  request.FontPath = QFileInfo(QString::fromStdString(files[0])).absoluteFilePath();
  request.FontsFolder = dir.empty() ? cvl::UserFontsFolder() : QFileInfo(QString::fromStdString(dir)).absoluteFilePath();
  request.CopyToFontsFolder = true;

  // Name IDs 1 and 2 are the family and subfamily names of the OpenType name table.
  const std::string family = cvl::FontNameText(font, 1), style = cvl::FontNameText(font, 2);
  QString listError;
  // A matching installed font only prints a notice on stderr; the install still goes ahead.
  if (auto installed = cvl::FindInstalled(cvl::ListInstalledFonts(&listError), family, style))
    std::fprintf(stderr, "cvltool: %s %s is already installed as %s\n", family.c_str(), style.c_str(),
                 installed->File.c_str());

  std::string refused;
  // The callback is asked only when the target file already exists, and its return value decides
  // whether it is replaced. When it declines, it records the target so the Declined message below
  // can name the file. An empty refused string means the decline came from somewhere else, which
  // is reported as a cancel.
  cvl::TInstallResult result = cvl::InstallFont(request, [&](const QString& target) {
    if (!replace) refused = target.toStdString();
    else std::fprintf(stderr, "cvltool: --yes answered OK: %s exists. Replace it?\n", target.toStdString().c_str());
    return replace;
  });
  prompter.Flush();
  if (result.Status == cvl::TInstallStatus::Declined)
    return cvltool::Fail(refused.empty() ? "the install was cancelled"
                                         : refused + " exists. Replace it? (declined; add --yes to go on)");
  if (result.Status != cvl::TInstallStatus::Installed) return cvltool::Fail(cvltool::OneLine(result.Error.toStdString()));
  std::printf("installed %s %s as %s\n", family.c_str(), style.c_str(), result.Target.toStdString().c_str());
  return 0;
}

CVLTOOL_VERB("install", "install FONT [--dir DIR]", RunInstall);

#else

// Builds without Qt still register the install verb. They pass the arguments and a build hint to
// cvltool::RunInQtTool.
int RunInstallWithoutQt(const std::vector<std::string>& args) {
  return cvltool::RunInQtTool("install", args, "install needs the editor's libraries: build with -DCVL_BUILD_APP=ON");
}
CVLTOOL_VERB("install", "install FONT [--dir DIR]", RunInstallWithoutQt);

#endif

}  // namespace

// The program entry: one running program per user, the settings, the main window.
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "base/cvlsettings.h"
#include "install/fontinstaller.h"
#include "platform/programpaths.h"
#include "platform/qsettingsstore.h"
#include "platform/qtprompter.h"
#include "platform/settingsenvironment.h"
#include "shell/commandguard.h"
#include "shell/cvlmain.h"
#include "shell/singleinstance.h"

namespace {

// The last line of defence of the general error report: an exception that left an event
// handler ends that handler only.
class TCVLApplication : public QApplication {
public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
      cvl::ReportCommandError(e);
    }
    return false;
  }
};

bool EnvFlag(const char* name) {
  const char* v = std::getenv(name);
  return v && *v && std::string(v) != "0";
}

int EnvNumber(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::atoi(v) : 0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace cvl;
  QStringList args;
  for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);

  // The semaphore: held by the first program of this user.
  TInstanceSemaphore semaphore;
  if (args.size() == 1 && semaphore.AlreadyExisted()) {
    QCoreApplication core(argc, argv);
    // Test and diagnosis aid: CORVALIN_HANDOVER_LOG=1 prints each answer on stderr.
    if (FindRunningInstance(50)) {
      HandOver(QFileInfo(args.first()).absoluteFilePath(), 201, EnvFlag("CORVALIN_HANDOVER_LOG"));
      return 0;
    }
  }

  QApplication::setOrganizationName("Brantel");
  QApplication::setApplicationName("Corvalin");
  TCVLApplication app(argc, argv);
  QApplication::setApplicationDisplayName("Corvalin");
  TQtPrompter prompter;
  SetDefaultPrompter(&prompter);

  // Test copies of fonts left behind by a program that did not end normally.
  RemoveStaleTestCopies(UserFontsFolder());

  TSettingsStore& store = ProgramSettingsStore();
  LoadSettings(store, CurrentSettingsEnvironment(ProgramFolder().toStdString()));

  THandOverServer server;
  if (semaphore.Held()) server.Listen();
  int rc = 0;
  {
    TCVLMainForm form(store);
    form.CommandLine = args;
    form.TipAtStart = true;
    server.Receiver = [&form](uint32_t tag, const QString& name) { return form.ReceiveHandOver(tag, name); };

    // For scripts and tests: CORVALIN_EXIT_AFTER_OPEN=1 prints the name of each font opened
    // ("opened <path>") and ends the program once one is open (exit code 2 when the font given
    // on the command line did not open).
    if (EnvFlag("CORVALIN_EXIT_AFTER_OPEN")) {
      static bool opened = false;
      QObject::connect(&form, &TCVLMainForm::FontOpened, &form, [&form](const QString& path) {
        opened = true;
        std::printf("opened %s\n", path.toLocal8Bit().constData());
        std::fflush(stdout);
        QTimer::singleShot(0, &form, [&form] { form.close(); });
      });
      QObject::connect(&form, &TCVLMainForm::FirstIdleDone, &form, [&form] {
        if (!form.CommandLine.isEmpty() && !opened) QCoreApplication::exit(2);
      });
    }

    // For scripts and tests: CORVALIN_RUN_AFTER_START names menu commands by their object names
    // ("HelpContentsItem,FileExitItem"), triggered one after the other once the first idle
    // moment is over, as if chosen from the menus.
    const QStringList commands =
        QString::fromLocal8Bit(qgetenv("CORVALIN_RUN_AFTER_START")).split(',', Qt::SkipEmptyParts);
    if (!commands.isEmpty()) {
      QObject::connect(&form, &TCVLMainForm::FirstIdleDone, &form, [&form, commands] {
        int delay = 0;
        for (const QString& name : commands) {
          delay += 200;
          QTimer::singleShot(delay, &form, [&form, name] {
            if (QAction* a = form.Action(name.trimmed())) a->trigger();
          });
        }
      });
    }

    form.ShowAsStored();
    // The program answers hand-overs from the moment the main loop runs (a test can hold it
    // busy for a while with CORVALIN_HANDOVER_BUSY_MS).
    int busy = EnvNumber("CORVALIN_HANDOVER_BUSY_MS");
    QTimer::singleShot(std::max(0, busy), &form, [&form] { form.ReadyForHandOver = true; });
    rc = app.exec();
  }
  RemoveAllTestCopies();
  SaveSettingsAtExit(store);
  SetDefaultPrompter(nullptr);
  return rc;
}

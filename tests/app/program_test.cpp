// The real program: a start that opens a font from the command line, and the hand-over of a
// file name from a second start to the running program.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>

#include "base/cvlsettings.h"
#include "platform/qsettingsstore.h"
#include "testsupport.h"

#ifdef CORVALIN_PATH

namespace {

// A private home for one run: settings, data and the runtime folder of the semaphore.
QProcessEnvironment ProgramEnv(const QString& home) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("HOME", home);
  env.insert("XDG_CONFIG_HOME", home + "/config");
  env.insert("XDG_DATA_HOME", home + "/data");
  env.insert("XDG_RUNTIME_DIR", home + "/run");
  QDir().mkpath(home + "/run");
  QFile::setPermissions(home + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return env;
}

QString CopyFont(const std::string& source, const QString& path) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile::remove(path);
  EXPECT_TRUE(QFile::copy(QString::fromStdString(source), path));
  return path;
}

bool WaitForFile(const QString& path, int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    if (QFileInfo::exists(path)) return true;
    QThread::msleep(20);
  }
  return false;
}

}  // namespace

TEST(Program, OpensTheFontGivenOnTheCommandLineAndExitsCleanly) {
  std::string vera = cvltest::SystemFont("Vera.ttf");
  if (vera.empty()) GTEST_FAIL() << "needs ttf-bitstream-vera";
  QString home = QString::fromStdString(cvltest::TempDir("program_smoke"));
  QString font = CopyFont(vera, home + "/fonts/Vera.ttf");
  QProcess p;
  QProcessEnvironment env = ProgramEnv(home);
  env.insert("CORVALIN_EXIT_AFTER_OPEN", "1");
  p.setProcessEnvironment(env);
  p.start(CORVALIN_PATH, {font});
  ASSERT_TRUE(p.waitForFinished(60000)) << "the program did not end";
  QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
  QString err = QString::fromLocal8Bit(p.readAllStandardError());
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << err.toStdString();
  EXPECT_EQ(p.exitCode(), 0) << err.toStdString();
  EXPECT_TRUE(out.contains("opened " + font)) << out.toStdString();
  // The settings went to the private store, with the defaults of a fresh user and the
  // recent-file list of the closed font.
  QString conf = home + "/config/Brantel/Corvalin.conf";
  ASSERT_TRUE(QFile::exists(conf));
  QFile f(conf);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  QByteArray text = f.readAll();
  EXPECT_TRUE(text.contains("SingleWidth=52")) << text.toStdString();
  EXPECT_TRUE(text.contains(font.toUtf8())) << text.toStdString();
  // The backup of the first opening.
  EXPECT_TRUE(QFile::exists(home + "/fonts/Vera.~bk"));

}

TEST(Program, SecondStartHandsTheWholePathToTheRunningProgram) {
  std::string vera = cvltest::SystemFont("Vera.ttf");
  if (vera.empty()) GTEST_FAIL() << "needs ttf-bitstream-vera";
  QString home = QString::fromStdString(cvltest::TempDir("program_handover"));
  // A path longer than 255 characters: the old record would have opened a cut name.
  QString deep = home + "/" + QString(100, 'a') + "/" + QString(100, 'b') + "/" + QString(60, 'c');
  QString font = CopyFont(vera, deep + "/Vera.ttf");
  ASSERT_GT(font.toUtf8().size(), 255);
  QProcessEnvironment env = ProgramEnv(home);

  // The running program: no file; it stays busy for a while after its start.
  QProcess running;
  QProcessEnvironment runningEnv = env;
  runningEnv.insert("CORVALIN_EXIT_AFTER_OPEN", "1");
  runningEnv.insert("CORVALIN_HANDOVER_BUSY_MS", "1500");
  running.setProcessEnvironment(runningEnv);
  running.start(CORVALIN_PATH, QStringList());
  ASSERT_TRUE(running.waitForStarted(10000));
  ASSERT_TRUE(WaitForFile(home + "/run/TheCorvalinSemaphore.socket", 20000))
      << QString::fromLocal8Bit(running.readAllStandardError()).toStdString();

  // The second start hands the name over and ends without a window of its own.
  QProcess second;
  QProcessEnvironment secondEnv = env;
  secondEnv.insert("CORVALIN_HANDOVER_LOG", "1");
  second.setProcessEnvironment(secondEnv);
  second.start(CORVALIN_PATH, {font});
  ASSERT_TRUE(second.waitForFinished(30000));
  QString log = QString::fromLocal8Bit(second.readAllStandardError());
  EXPECT_EQ(second.exitCode(), 0) << log.toStdString();
  EXPECT_TRUE(log.contains("answer 55555")) << log.toStdString();  // busy first
  EXPECT_TRUE(log.trimmed().endsWith("answer 12321")) << log.toStdString();
  EXPECT_TRUE(second.readAllStandardOutput().isEmpty());

  ASSERT_TRUE(running.waitForFinished(30000));
  QString out = QString::fromLocal8Bit(running.readAllStandardOutput());
  EXPECT_EQ(running.exitCode(), 0) << QString::fromLocal8Bit(running.readAllStandardError()).toStdString();
  EXPECT_TRUE(out.contains("opened " + font)) << out.toStdString();
}

TEST(Program, TwoArgumentsStartASecondProgram) {
  std::string vera = cvltest::SystemFont("Vera.ttf");
  if (vera.empty()) GTEST_FAIL() << "needs ttf-bitstream-vera";
  QString home = QString::fromStdString(cvltest::TempDir("program_two_args"));
  QString a = CopyFont(vera, home + "/a.ttf");
  QString b = CopyFont(vera, home + "/b.ttf");
  QProcessEnvironment env = ProgramEnv(home);
  QProcess running;
  running.setProcessEnvironment(env);
  running.start(CORVALIN_PATH, QStringList());
  ASSERT_TRUE(WaitForFile(home + "/run/TheCorvalinSemaphore.socket", 20000));
  QProcess second;
  QProcessEnvironment secondEnv = env;
  secondEnv.insert("CORVALIN_EXIT_AFTER_OPEN", "1");
  second.setProcessEnvironment(secondEnv);
  second.start(CORVALIN_PATH, {a, b});
  ASSERT_TRUE(second.waitForFinished(60000));
  QString out = QString::fromLocal8Bit(second.readAllStandardOutput());
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_TRUE(out.contains("opened " + a)) << out.toStdString();
  EXPECT_FALSE(out.contains("opened " + b));
  running.terminate();
  if (!running.waitForFinished(10000)) running.kill();
  running.waitForFinished(5000);
}

// The program's stored settings in a private home.
QString SettingsFile(const QString& home) { return home + "/config/Brantel/Corvalin.conf"; }

TEST(Program, StartsMaximisedAtScaleTwoOnALargeScreenAgainAndAgain) {
  // A 2560 x 1600 screen at twice the scale, the window stored as maximised: each start must
  // open its font and end normally. Under Xvfb, so the real window system lays the window out.
  std::string font = cvltest::SystemFont("DejaVuSans.ttf");
  if (font.empty()) GTEST_FAIL() << "needs fonts-dejavu-core";
  if (QStandardPaths::findExecutable("xvfb-run").isEmpty()) GTEST_SKIP() << "needs xvfb-run (package xvfb)";
  QString home = QString::fromStdString(cvltest::TempDir("program_maximised_scale2"));
  QProcessEnvironment env = ProgramEnv(home);
  env.remove("QT_QPA_PLATFORM");
  env.insert("QT_SCALE_FACTOR", "2");
  env.insert("CORVALIN_EXIT_AFTER_OPEN", "1");
  for (int start = 1; start <= 4; ++start) {
    {
      cvl::TQSettingsStore store(SettingsFile(home));
      store.WriteString(cvl::kSectionMainWindow, "Position", "1,1");
    }
    QProcess p;
    p.setProcessEnvironment(env);
    p.start("xvfb-run", {"-a", "-s", "-screen 0 2560x1600x24", CORVALIN_PATH, QString::fromStdString(font)});
    ASSERT_TRUE(p.waitForFinished(120000)) << "start " << start << " did not end";
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
    ASSERT_EQ(p.exitStatus(), QProcess::NormalExit) << "start " << start << ": " << err.toStdString();
    ASSERT_EQ(p.exitCode(), 0) << "start " << start << ": " << err.toStdString();
    EXPECT_TRUE(out.contains("opened ")) << out.toStdString();
    // The window was maximised and stored as such again.
    cvl::TQSettingsStore store(SettingsFile(home));
    std::string position;
    ASSERT_TRUE(store.ReadString(cvl::kSectionMainWindow, "Position", position));
    EXPECT_EQ(position, "1,1") << "start " << start;
  }
}

TEST(Program, ExitEndsTheProgramWhileTheHelpWindowIsOpen) {
  QString home = QString::fromStdString(cvltest::TempDir("program_exit_with_help"));
  QProcess p;
  QProcessEnvironment env = ProgramEnv(home);
  env.insert("CORVALIN_RUN_AFTER_START", "HelpContentsItem,FileExitItem");
  p.setProcessEnvironment(env);
  p.start(CORVALIN_PATH, QStringList());
  const bool ended = p.waitForFinished(30000);
  if (!ended) {
    p.kill();
    p.waitForFinished(5000);
  }
  ASSERT_TRUE(ended) << "File > Exit left the program running behind its help window";
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p.exitCode(), 0) << QString::fromLocal8Bit(p.readAllStandardError()).toStdString();
}

TEST(Program, HandOverIsAnsweredAtOnceWhenTheFileBringsAMessage) {
  // The running program reports the handed-over file as missing in a message box; the
  // second start must not wait for someone to close that box.
  QString home = QString::fromStdString(cvltest::TempDir("program_handover_message"));
  QProcessEnvironment env = ProgramEnv(home);
  QProcess running;
  running.setProcessEnvironment(env);
  running.start(CORVALIN_PATH, QStringList());
  ASSERT_TRUE(running.waitForStarted(10000));
  ASSERT_TRUE(WaitForFile(home + "/run/TheCorvalinSemaphore.socket", 20000));
  QThread::msleep(500);  // the running program is past its first idle moment

  QProcess second;
  QProcessEnvironment secondEnv = env;
  secondEnv.insert("CORVALIN_HANDOVER_LOG", "1");
  second.setProcessEnvironment(secondEnv);
  QElapsedTimer timer;
  timer.start();
  second.start(CORVALIN_PATH, {home + "/No Such Font.ttf"});
  const bool ended = second.waitForFinished(15000);
  const qint64 elapsed = timer.elapsed();
  if (!ended) second.kill();
  second.waitForFinished(5000);
  running.kill();
  running.waitForFinished(10000);
  ASSERT_TRUE(ended) << "the second start waited for the running program's message box";
  const QString log = QString::fromLocal8Bit(second.readAllStandardError());
  EXPECT_TRUE(log.trimmed().endsWith("answer 12321")) << log.toStdString();
  EXPECT_LT(elapsed, 10000);
}

#endif  // CORVALIN_PATH

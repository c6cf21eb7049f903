// The program itself, started as a user starts it, in a throw-away home; and its start-up when
// the controllers cannot be created or the file named on the command line does not open.
#include "shell/app/CPelorvaneQuaysetApp.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <new>
#include <thread>

#include "controls/testing/GuiTest.h"
#include "datamodel/GridLogger.h"
#include "datamodel/LogGridTable.h"
#include "foundation/AppFolders.h"
#include "foundation/TraceLogFile.h"
#include "foundation/testing/TempHome.h"
#include "foundation/testing/TraceCapture.h"
#include "shell/document/CDocManagerEx.h"
#include "shell/frame/CMainFrame.h"
#include "shell/testing/MessageBoxRecorder.h"

extern char** environ;

namespace Pelorvane::Quayset {
namespace {

namespace fs = std::filesystem;

pid_t startProgram() {
  pid_t pid = -1;
  char* argv[] = {const_cast<char*>(QUAYSET_EXECUTABLE), nullptr};
  if (posix_spawn(&pid, QUAYSET_EXECUTABLE, nullptr, nullptr, argv, environ) != 0) return -1;
  return pid;
}

// Waits for the condition; a generous limit only guards against a hang.
bool waitFor(const std::function<bool()>& done) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

bool exited(pid_t pid, int& status) { return waitpid(pid, &status, WNOHANG) == pid; }

TEST(QuaysetProgram, ASecondInstanceEndsAtOnceAndLeavesTheFirstRunning) {
  Pelorvane::Testing::TempHome home;
  fs::create_directories(home.root() / "home");
  const pid_t first = startProgram();
  ASSERT_GT(first, 0);
  // The first instance holds its per-user lock once its start-up has begun.
  int status = 0;
  ASSERT_TRUE(waitFor([&] {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(home.root() / "home", ec)) {
      if (entry.path().filename().string().starts_with("PelorvaneQuayset-")) return true;
    }
    return exited(first, status);
  }));
  ASSERT_EQ(kill(first, 0), 0) << "the first instance ended on its own";

  const pid_t second = startProgram();
  ASSERT_GT(second, 0);
  EXPECT_TRUE(waitFor([&] { return exited(second, status); }));
  EXPECT_NE(WEXITSTATUS(status), 0);
  EXPECT_EQ(kill(first, 0), 0) << "the first instance must keep running";

  kill(first, SIGTERM);
  EXPECT_TRUE(waitFor([&] { return exited(first, status); }));
}

class ControllersFail : public CPelorvaneQuaysetApp {
 protected:
  void createControllers() override { throw std::runtime_error("no route handler"); }
};

TEST(QuaysetStartUp, AControllerFailureWritesTheErrorLogShowsTheBoxAndEnds) {
  Pelorvane::Testing::TempHome home;
  Pelorvane::Testing::TraceCapture trace(TraceLogFile::kError);
  Testing::MessageBoxRecorder boxes;
  wxAppConsole* running = wxApp::GetInstance();
  bool started = true;
  {
    ControllersFail app;
    wxApp::SetInstance(running);  // the test's own application stays the one running
    started = app.OnInit();
    EXPECT_EQ(app.getMainFrame(), nullptr) << "start-up ends before the main window";
  }
  wxApp::SetInstance(running);  // an application object forgets the instance when it goes
  EXPECT_FALSE(started);

  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].caption, "CPelorvaneQuaysetApp::InitInstance");
  EXPECT_EQ(boxes.shown[0].text, "no route handler");
  EXPECT_EQ(boxes.shown[0].style, kMbOk | kMbIconError);
  const std::string lines = trace.text();
  const size_t at = lines.find("InitInstance failed: std::exception 'no route handler'");
  ASSERT_NE(at, std::string::npos) << lines;
  const size_t lineStart = lines.rfind('\n', at) == std::string::npos ? 0 : lines.rfind('\n', at);
  EXPECT_NE(lines.substr(lineStart, at - lineStart).find("[App]"), std::string::npos) << lines;
  const fs::path errorLog = fs::path(getLogFolder()) / "Error Log.txt";
  ASSERT_TRUE(fs::exists(errorLog)) << errorLog;
  EXPECT_TRUE(Pelorvane::Testing::readFile(errorLog).starts_with("Line, Time, Result, Error\n"));
}

// A file that does not open is reported with its name and why, in a box and as a failed line of
// the Output, and the program starts without it: also a name that is no file at all.
TEST(QuaysetStartUp, ABrokenFileOnTheCommandLineIsReportedAndTheProgramRunsWithoutIt) {
  Pelorvane::Testing::TempHome home;
  Pelorvane::Testing::writeFile(home.root() / "Truncated.pvnc", R"({"base_model_id":1,"transl)");
  fs::create_directories(home.root() / "Folder.pvnc");
  struct Case {
    const char* name;
    const char* why;  // a part of the box's text after the file's name
  } cases[] = {
      {"Truncated.pvnc", "it is not a configuration file"},
      {"Missing.pvnc", "it cannot be read: No such file or directory."},
      {"Folder.pvnc", "it is a folder, not a file."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Testing::MessageBoxRecorder boxes;
    std::string program = "quayset";
    std::string path = (home.root() / c.name).string();
    char* arguments[] = {program.data(), path.data(), nullptr};
    wxAppConsole* running = wxApp::GetInstance();
    {
      CPelorvaneQuaysetApp app;
      wxApp::SetInstance(running);
      app.argc = 2;
      app.argv.Init(2, arguments);
      EXPECT_TRUE(app.OnInit()) << "start-up ended";
      ASSERT_EQ(boxes.shown.size(), 1u);
      EXPECT_EQ(boxes.shown[0].caption, "Open document");
      const std::string& text = boxes.shown[0].text;
      EXPECT_TRUE(text.starts_with("'" + path + "' cannot be opened: ")) << text;
      EXPECT_NE(text.find(c.why), std::string::npos) << text;
      std::shared_ptr<GridLogger> output = app.getLogger();
      uint64_t line = 0;
      while (line < output->getRowCount() && output->getCellText(line, "Result") != text) ++line;
      ASSERT_LT(line, output->getRowCount()) << "the Output says it too";
      EXPECT_EQ(output->getRowBackground(line), LogGridTable::rowColour(-1)) << "a failed line";
      ASSERT_NE(app.getMainFrame(), nullptr);
      EXPECT_TRUE(app.getMainFrame()->IsShown());
      EXPECT_TRUE(app.getDocManager()->GetDocumentsVector().empty());
      app.getMainFrame()->Destroy();
      Pelorvane::Testing::runPendingEvents();
      app.OnExit();
    }
    wxApp::SetInstance(running);
  }
}

// A programming file that cannot be read is skipped as the program starts, and named in the trace
// log of that start as well as in the Output: the folder is scanned once the log is open.
TEST(QuaysetStartUp, AProgrammingFileSkippedAtStartIsNamedInTheTraceLog) {
  Pelorvane::Testing::TempHome home;
  Testing::MessageBoxRecorder boxes;
  const fs::path firmware(getFirmwareFolder());
  fs::create_directories(firmware);
  const fs::path broken = firmware / "Broken.pvnp";
  Pelorvane::Testing::writeFile(broken, "this is no programming file\n");
  wxAppConsole* running = wxApp::GetInstance();
  {
    CPelorvaneQuaysetApp app;
    wxApp::SetInstance(running);
    ASSERT_TRUE(app.OnInit()) << "start-up ended";
    std::string traced;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(getLogFolder(), ec)) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("Trace_") && name.ends_with(".log")) {
        traced += Pelorvane::Testing::readFile(entry.path());
      }
    }
    EXPECT_NE(traced.find("Skipped programming file " + broken.string()), std::string::npos)
        << traced;
    app.getMainFrame()->Destroy();
    Pelorvane::Testing::runPendingEvents();
    app.OnExit();
  }
  wxApp::SetInstance(running);
}

// An application object that never went through wxEntry (a test's, a host's that embeds the
// program) has no command line, whatever its memory held before: it starts without a file.
TEST(QuaysetStartUp, WithoutACommandLineTheProgramStartsWithNoFile) {
  Pelorvane::Testing::TempHome home;
  Testing::MessageBoxRecorder boxes;
  alignas(CPelorvaneQuaysetApp) unsigned char memory[sizeof(CPelorvaneQuaysetApp)];
  std::memset(memory, 0x55, sizeof memory);
  wxAppConsole* running = wxApp::GetInstance();
  auto* app = new (memory) CPelorvaneQuaysetApp;
  wxApp::SetInstance(running);
  EXPECT_TRUE(app->OnInit()) << "start-up ended";
  EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front().text;
  ASSERT_NE(app->getMainFrame(), nullptr);
  EXPECT_TRUE(app->getDocManager()->GetDocumentsVector().empty());
  app->getMainFrame()->Destroy();
  Pelorvane::Testing::runPendingEvents();
  app->OnExit();
  app->~CPelorvaneQuaysetApp();
  wxApp::SetInstance(running);
}

}  // namespace
}  // namespace Pelorvane::Quayset

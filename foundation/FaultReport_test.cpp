/*
 * Checks the report text, the pruning of the report folder and the whole path from fault to ended
 * process. Text and folder tests run in the test process, but a fault ends its process, so those
 * tests fork a child that installs the handlers and then faults. The parent waits for it and
 * judges the wait status, the report file, the trace log and the captured standard error.
 * FaultChild supplies this, FaultKinds runs it over a table of faults, and WhileWriting adds a
 * blocked standard error to hold the writer in place.
 */
#include "foundation/FaultReport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "foundation/AppFolders.h"
#include "foundation/TraceLogFile.h"
#include "foundation/testing/TempHome.h"

namespace Pelorvane {
namespace {

namespace fs = std::filesystem;

TEST(FaultReportText, MemoryFaultListsAccessAndEveryFrame) {
  // One frame with everything known, one with only an address, and one whose offset has ten hex
  // digits, so that the cut to eight shows as 22334455.
  const FaultFrame frames[] = {
      {"quayset", 0x7F0000401234, 0x1234, "handler", 0x1F},
      {nullptr, 0xDEADBEEF, 0, nullptr, 0},
      {"libwide.so", 0x7F1122334455, 0x1122334455, nullptr, 0},
  };
  FaultRecord record;
  record.applicationName = "Pelorvane Quayset";
  record.version = "1.2.3";
  record.timeText = "2025-01-31 14:25:01";
  record.origin = "Unhandled exception";
  record.code = SIGSEGV;
  record.address = 0x401234;
  record.processId = 4812;
  record.threadId = 4813;
  record.accessKind = kFaultAccessWrite;
  record.accessAddress = 0x10;
  record.currentOperation = "Read configuration";
  record.lastOperation = "Read configuration";
  record.frames = frames;
  record.frameCount = 3;
  char text[4096];
  const size_t size = buildFaultReportText(record, text, sizeof(text));
  const std::string rule(64, '=');
  // Compares the entire text, so a change to any label, column width or line order in the
  // formatter has to be made here too.
  EXPECT_EQ(std::string(text, size),
            rule +
                "\n"
                "Pelorvane Quayset fault report\n" +
                rule +
                "\n"
                "Version       : 1.2.3\n"
                "Time          : 2025-01-31 14:25:01\n"
                "Origin        : Unhandled exception\n"
                "Process       : 4812\n"
                "Thread        : 4813\n"
                "Exception     : 0x0000000B SIGSEGV\n"
                "Fault address : 0x0000000000401234\n"
                "Access        : write of 0x0000000000000010\n"
                "Operation     : Read configuration\n"
                "Last operation: Read configuration\n"
                "Trace log     : <see Trace_*.log in this folder>\n"
                "\n"
                "Backtrace (module + RVA; release symbols are not archived):\n"
                "  #00  quayset+0x00001234  (0x00007F0000401234) handler+0x1F\n"
                "  #01  <unknown module>  (0x00000000DEADBEEF)\n"
                "  #02  libwide.so+0x22334455  (0x00007F1122334455)\n" +
                rule + "\n");
}

TEST(FaultReportText, FaultWithoutSignalUsesPlaceholders) {
  FaultRecord record;
  // The other fields keep their defaults, which drive the placeholders listed below.
  record.origin = "abort()";
  char text[4096];
  buildFaultReportText(record, text, sizeof(text));
  const std::string report(text);
  for (const char* line :
       {"Application fault report\n", "Version       : unknown\n", "Time          : unknown\n",
        "Exception     : 0x00000000 none\n", "Fault address : 0x0000000000000000\n",
        "Operation     : <none - fault was outside a guarded operation>\n",
        "Last operation: <none recorded this session>\n", "  <no frames captured>\n"}) {
    EXPECT_NE(report.find(line), std::string::npos) << line;
  }
  // The default access kind leaves out the whole line, rather than printing it as unknown.
  EXPECT_EQ(report.find("Access"), std::string::npos);
}

TEST(FaultReportText, CutsAtCapacityAndAlwaysEndsWithNul) {
  FaultRecord record;
  char text[11];
  // Filling with 'x' makes a missing NUL visible, because the buffer would then not read back as
  // ten '=' characters.
  std::memset(text, 'x', sizeof(text));
  EXPECT_EQ(buildFaultReportText(record, text, sizeof(text)), 10u);
  EXPECT_EQ(std::string(text), std::string(10, '='));
  // Capacity 1 has room for the NUL alone, so no text is stored but text[0] is still set.
  EXPECT_EQ(buildFaultReportText(record, text, 1), 0u);
  EXPECT_EQ(text[0], '\0');
  EXPECT_EQ(buildFaultReportText(record, text, 0), 0u);
  EXPECT_EQ(buildFaultReportText(record, nullptr, 100), 0u);
}

// Returns the names sorted, because a directory is listed in no fixed order, and an empty list for
// a folder that does not exist.
std::vector<std::string> fileNames(const fs::path& folder) {
  std::vector<std::string> names;
  if (!fs::is_directory(folder)) return names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(FaultReportFolder, CreatesFolderAndPrunesOldestReportsOnly) {
  Testing::TempHome temp;
  const fs::path folder = temp.root() / "a" / "b";
  // A directory named like a report, which must survive since only regular files are pruned.
  // Creating it also creates the folder around it.
  fs::create_directories(folder / "Fault_sub.log");
  // Makes 25 reports, numbered 10 to 34. Pruning keeps the last 19, so 10 to 15 go and 16 to 34
  // stay.
  for (int i = 10; i < 35; ++i) {
    Testing::writeFile(folder / ("Fault_PelorvaneQuayset_202501" + std::to_string(i) + ".log"), "");
  }
  // Near misses: a different prefix, a different extension, a lower-case first letter and an
  // unrelated name.
  for (const char* other : {"Trace_1.log", "Fault_1.txt", "fault_2.log", "Error Log.txt"}) {
    Testing::writeFile(folder / other, "");
  }

  setFaultReportFolder(folder.c_str());
  pruneFaultReports();

  std::vector<std::string> expected = {"Error Log.txt", "Fault_1.txt", "Fault_sub.log",
                                       "Trace_1.log", "fault_2.log"};
  for (int i = 16; i < 35; ++i) {
    expected.push_back("Fault_PelorvaneQuayset_202501" + std::to_string(i) + ".log");
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(fileNames(folder), expected);

  // A fresh nested folder is created, and a folder under 20 reports loses nothing.
  setFaultReportFolder((temp.root() / "x" / "y").c_str());
  EXPECT_TRUE(fs::is_directory(temp.root() / "x" / "y"));
  setFaultReportFolder(folder.c_str());
  // Only 19 reports are left now, below the threshold of 20, so this call must change nothing.
  pruneFaultReports();
  EXPECT_EQ(fileNames(folder), expected);
  // The report folder is process-wide state, so it is cleared before the temporary folder goes
  // away.
  setFaultReportFolder("");
}

// ---- Faulting child processes.

using Testing::readFile;

std::vector<std::string> namesStartingWith(const fs::path& folder, const std::string& prefix) {
  std::vector<std::string> names = fileNames(folder);
  std::erase_if(names, [&](const std::string& name) { return !name.starts_with(prefix); });
  return names;
}

// Waits (bounded) until a whole report stands in the folder, from inside a faulting child: the
// writer has then moved on to the trace log and the user, whatever the threads' speed.
void waitForWholeReport(const fs::path& folder) {
  // The rule line also closes the report's heading, so a half-written file could end with it. That
  // is why the loop looks for "Backtrace" as well.
  const std::string end = std::string(64, '=') + "\n";
  // Gives up after 60000 sleeps of at least 1 ms, so a report that never appears does not keep the
  // thread polling forever.
  for (int i = 0; i < 60000; ++i) {
    const std::vector<std::string> names = namesStartingWith(folder, "Fault_");
    if (!names.empty()) {
      const std::string text = readFile(folder / names[0]);
      if (text.find("Backtrace") != std::string::npos && text.ends_with(end)) return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// The volatile address hides the constant from the optimizer, and the attribute keeps the
// undefined-behaviour sanitizer from stepping in before the real fault. The value 0x10 is what the
// report should later show as the access address.
__attribute__((noinline, no_sanitize("undefined"))) void writeNearNull() {
  volatile uintptr_t address = 0x10;
  *reinterpret_cast<volatile int*>(address) = 1;
}

void throwOut() { throw std::runtime_error("nobody catches this"); }
void (*volatile thrower)() = throwOut;
// An exception that leaves a noexcept function calls std::terminate. The volatile pointer keeps
// the compiler from knowing that the call throws.
void throwWithNoHandler() noexcept { thrower(); }

volatile bool keepRecursing = true;

// Each level takes at least 4096 bytes of stack. The addition after the inner call keeps it from
// being a tail call, which could be turned into a loop that never overflows.
__attribute__((noinline)) int recurseForever(volatile char* previous) {
  volatile char frame[4096];
  frame[0] = previous != nullptr ? previous[0] : 1;
  return keepRecursing ? recurseForever(frame) + frame[1] : 0;
}

void overflowStack() {
  // A limit of 1 MiB makes the overflow come quickly, after at most 256 levels of 4096 bytes.
  const rlimit small{1 << 20, 1 << 20};
  setrlimit(RLIMIT_STACK, &small);
  recurseForever(nullptr);
}

// Each child starts as the application does: handlers installed on the default log folder of a
// throw-away home, and the trace log writing errors into the same folder.
class FaultChild : public ::testing::Test {
 protected:
  fs::path logFolder() const { return home_.dataHome() / "Pelorvane" / "Quayset" / "Logs"; }
  fs::path errorFile() const { return home_.root() / "stderr.txt"; }

  // Runs `body` in such a child; its standard error goes to `errorFd`, or to errorFile() when
  // that is -1. Returns the wait status; a child that outlives the bound is killed and fails the
  // test.
  int runChild(const std::function<void()>& body, int errorFd = -1) {
    const pid_t pid = fork();
    if (pid == 0) {
      // These children die by signals that would normally dump core, so core files are turned off.
      const rlimit noCore{0, 0};
      setrlimit(RLIMIT_CORE, &noCore);
      if (errorFd < 0) errorFd = open(errorFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(errorFd, STDERR_FILENO);
      // Installed after the fork because threads do not carry over into a child: the copier thread
      // has to be started in the process that will fault.
      installFaultHandlers(getDefaultLogFolder().c_str(), "Pelorvane Quayset", "1.2.3");
      TraceLogFile::instance().configure(getLogFolder(), "Pelorvane Quayset");
      TraceLogFile::instance().setLevel(TraceLogFile::kError);
      // Leaves a line in the trace log that the report must follow.
      trace(TraceLogFile::kError, "Test", "before the fault");
      body();
      // Reached only when the body returns without a fault. The status is then a normal exit,
      // which the callers' WIFSIGNALED checks reject.
      _exit(99);
    }
    childPid_ = pid;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Polls without blocking so that the 60 second deadline can be checked. waitpid() gives 0
    // while the child still runs.
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid, SIGKILL);
        // Collects the killed child, so it does not remain as a zombie.
        waitpid(pid, &status, 0);
        ADD_FAILURE() << "the faulting child did not end";
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return status;
  }

  // The one report of the child, checked for its name; empty text when there is not exactly one.
  std::string onlyReport(std::string* path = nullptr,
                         const std::string& nameForm = "PelorvaneQuayset") const {
    const std::vector<std::string> names = namesStartingWith(logFolder(), "Fault_");
    if (names.size() != 1) {
      ADD_FAILURE() << names.size() << " reports in the log folder";
      return {};
    }
    char pid[8];
    // Must match buildReportPath(): the last six digits of the process id with leading zeros, so
    // 4812 becomes "004812". Six digits and the NUL fit the array.
    std::snprintf(pid, sizeof(pid), "%06d", static_cast<int>(childPid_ % 1000000));
    EXPECT_TRUE(std::regex_match(names[0], std::regex("Fault_" + nameForm + "_\\d{8}_\\d{6}_" +
                                                      std::string(pid) + "\\.log")))
        << names[0];
    if (path != nullptr) *path = (logFolder() / names[0]).string();
    return readFile(logFolder() / names[0]);
  }

  std::string traceLog() const {
    const std::vector<std::string> names = namesStartingWith(logFolder(), "Trace_");
    return names.size() == 1 ? readFile(logFolder() / names[0]) : std::string();
  }

  Testing::TempHome home_;
  pid_t childPid_ = 0;
};

struct FaultCase {
  const char* name;
  // A plain function pointer, so the table can hold named functions as well as lambdas that
  // capture nothing.
  void (*fault)();
  int signal;
  const char* origin;
  const char* exception;
};

// GoogleTest picks this up to show a parameter, so failures print the case name instead of raw
// bytes.
void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

class FaultKinds : public FaultChild, public ::testing::WithParamInterface<FaultCase> {};

// Runs once for each row of the table below and checks all four traces of a fault: wait status,
// report file, trace log and standard error.
TEST_P(FaultKinds, LeaveOneReadableReportAndEndByTheirSignal) {
  const FaultCase& c = GetParam();
  const int status = runChild(c.fault);
  // Stops here unless a signal ended the child, because WTERMSIG has meaning only then.
  ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
  EXPECT_EQ(WTERMSIG(status), c.signal);

  std::string path;
  const std::string report = onlyReport(&path);
  EXPECT_NE(report.find(std::string("Origin        : ") + c.origin + "\n"), std::string::npos);
  EXPECT_NE(report.find(std::string("Exception     : ") + c.exception + "\n"), std::string::npos);
  EXPECT_NE(report.find("Version       : 1.2.3\n"), std::string::npos);
  EXPECT_NE(report.find("Process       : " + std::to_string(childPid_) + "\n"), std::string::npos);
  // Frames name their module, and the writer's own frames lie in this program.
  const std::regex frame("  #\\d\\d  ([^ ]+)\\+0x[0-9A-F]{8}  \\(0x[0-9A-F]{16}\\)");
  // Frames of an unknown module do not match the pattern, so this counts just those with a module
  // name and offset.
  int named = 0;
  bool inProgram = false;
  for (std::sregex_iterator it(report.begin(), report.end(), frame), end; it != end; ++it) {
    ++named;
    // Compares with the running program's base name, the same form captureFrames() stores.
    inProgram = inProgram || (*it)[1] == program_invocation_short_name;
  }
  EXPECT_GE(named, 3) << report;
  EXPECT_TRUE(inProgram) << report;

  // The trace log holds the whole report as one error line after what came before.
  const std::string trace = traceLog();
  const size_t before = trace.find("[ERROR] [Test] before the fault\n");
  // The report's last newline is taken off because the copier drops it and the log adds its own.
  const size_t copy = trace.find("[ERROR] [Fault] " + report.substr(0, report.size() - 1) + "\n");
  EXPECT_NE(before, std::string::npos) << trace;
  EXPECT_NE(copy, std::string::npos) << trace;
  EXPECT_LT(before, copy);

  const std::string told = readFile(errorFile());
  EXPECT_NE(told.find("Pelorvane Quayset has encountered an unrecoverable fault and must close.\n"
                      "\nA fault report has been saved to:\n" +
                      path + "\n"),
            std::string::npos)
      << told;
}

// SIGSEGV is 11, hence 0x0000000B. Abort and the uncaught exception reach the writer without
// signal details, so they show code 0 and "none" although SIGABRT ends the child.
INSTANTIATE_TEST_SUITE_P(
    Faults, FaultKinds,
    ::testing::Values(FaultCase{"NullWrite", writeNearNull, SIGSEGV, "Unhandled exception",
                                "0x0000000B SIGSEGV"},
                      FaultCase{"Abort", [] { abort(); }, SIGABRT, "abort()", "0x00000000 none"},
                      FaultCase{"UncaughtException", [] { throwWithNoHandler(); }, SIGABRT,
                                "std::terminate (uncaught C++ exception)", "0x00000000 none"},
                      FaultCase{"StackOverflow", overflowStack, SIGSEGV, "Unhandled exception",
                                "0x0000000B SIGSEGV"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FaultChild, NullWriteShowsWriteAccessOfItsAddress) {
  runChild(writeNearNull);
  const std::string report = onlyReport();
  EXPECT_NE(report.find("Access        : write of 0x0000000000000010\n"), std::string::npos);
  // The instruction address comes from the saved registers, so it must not be zero even though the
  // access was near null.
  EXPECT_EQ(report.find("Fault address : 0x0000000000000000\n"), std::string::npos);
}

TEST_F(FaultChild, SecondInstallRefreshesTheNames) {
  runChild([] {
    // None of the characters in " !?" may appear in a file name here, so the file is called
    // "Application" while the heading keeps the name as given. The empty version becomes
    // "unknown".
    installFaultHandlers(getDefaultLogFolder().c_str(), " !?", "");
    abort();
  });
  const std::string report = onlyReport(nullptr, "Application");
  EXPECT_TRUE(report.find("\n !? fault report\n") != std::string::npos) << report;
  EXPECT_NE(report.find("Version       : unknown\n"), std::string::npos);
}

// A report that cannot be saved still reaches the trace log, and the user is told so.
TEST_F(FaultChild, UnsavedReportStillReachesTraceLogAndUser) {
  runChild([this] {
    // A regular file stands where the folder should be, so opening a report beneath it fails. The
    // trace log was configured before with the real folder and is not affected.
    const fs::path blocker = logFolder() / "not-a-folder";
    Testing::writeFile(blocker, "");
    setFaultReportFolder(blocker.c_str());
    abort();
  });
  EXPECT_TRUE(namesStartingWith(logFolder(), "Fault_").empty());
  EXPECT_NE(traceLog().find("[ERROR] [Fault] ====="), std::string::npos);
  EXPECT_NE(readFile(errorFile())
                .find("Pelorvane Quayset has encountered an unrecoverable fault "
                      "and must close.\n\nThe fault report could not be saved. "
                      "Please contact Pelorvane support.\n"),
            std::string::npos);
}

// The child's standard error is a full pipe that nobody reads, so the first writer sits in its
// bounded wait to tell the user while the second fault arrives.
class WhileWriting : public FaultChild {
 protected:
  int runWithBlockedNotice(const std::function<void()>& body) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const int status = runChild(
        [&] {
          // Non-blocking mode lets the loop fill the pipe until write() fails instead of hanging.
          // Blocking mode is then restored, and poll() in tellUser() finds no room and waits out
          // its 2 seconds.
          fcntl(STDERR_FILENO, F_SETFL, O_NONBLOCK);
          const std::string chunk(4096, 'x');
          while (write(STDERR_FILENO, chunk.data(), chunk.size()) > 0) {
          }
          fcntl(STDERR_FILENO, F_SETFL, 0);
          body();
        },
        fds[1]);
    // Both ends stay open in the parent until the child has ended, so the pipe remains full rather
    // than broken.
    close(fds[0]);
    close(fds[1]);
    return status;
  }
};

TEST_F(WhileWriting, SecondFaultOnTheWritingThreadEndsWithTheFirstCause) {
  const int status = runWithBlockedNotice([&] {
    // Taken on the thread that will call abort(), because tgkill() needs the id of the very thread
    // that is writing.
    const pid_t writer = gettid();
    std::thread([this, writer] {
      waitForWholeReport(logFolder());
      // The signal interrupts the writer during its wait. The second entry finds its own thread id
      // in reportingThread and ends at once, with the SIGABRT stored by the first.
      tgkill(getpid(), writer, SIGSEGV);
    }).detach();
    abort();
  });
  ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
  EXPECT_EQ(WTERMSIG(status), SIGABRT);
  EXPECT_NE(onlyReport().find("Origin        : abort()\n"), std::string::npos);
}

TEST_F(WhileWriting, SecondFaultOnAnotherThreadLeavesTheFirstWriterToEnd) {
  const int status = runWithBlockedNotice([&] {
    std::thread([this] {
      waitForWholeReport(logFolder());
      // This thread finds the report already claimed and sleeps up to 30 seconds, while the writer
      // finishes after its short waits. Ending by SIGSEGV would mean the second fault had replaced
      // the first cause.
      writeNearNull();
    }).detach();
    abort();
  });
  ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
  EXPECT_EQ(WTERMSIG(status), SIGABRT);
  EXPECT_NE(onlyReport().find("Origin        : abort()\n"), std::string::npos);
}

// With mirroring on, the copy into the trace log blocks on the full standard error; the writer
// must not wait for it beyond its bound.
TEST_F(WhileWriting, StuckTraceLogCopyDoesNotHoldUpTheEnd) {
  // The writer gives up on the copier after 2 seconds and on the notice after 2 more, well inside
  // the 60 seconds that runChild() allows.
  const int status = runWithBlockedNotice([] {
    TraceLogFile::instance().setMirrorDebugger(true);
    abort();
  });
  ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
  EXPECT_EQ(WTERMSIG(status), SIGABRT);
  EXPECT_NE(onlyReport().find("Origin        : abort()\n"), std::string::npos);
}

}  // namespace
}  // namespace Pelorvane

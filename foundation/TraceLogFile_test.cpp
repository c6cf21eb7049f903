/*
 * Checks the trace log against real files in a temporary folder: line format, level gating,
 * pruning, session naming and the stderr mirror. The tests share the one process-wide log, so the
 * fixture puts its level, folder and name into a known state before each test and detaches it from
 * the folder afterwards. No test opens a session directly; the first enabled write does it.
 */
#include "foundation/TraceLogFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <vector>

#include "foundation/testing/TempHome.h"

namespace Pelorvane {
namespace {

namespace fs = std::filesystem;
using Testing::readFile;
using Testing::writeFile;

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::vector<std::string> traceFiles(const fs::path& folder) {
  std::vector<std::string> names;
  // Directory iteration has no fixed order, so the names are sorted before tests index into them.
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class TraceLogFileTest : public ::testing::Test {
 protected:
  // The mirror and level are reset first because the log carries them over from earlier tests.
  // Configuring creates neither the folder nor a file.
  void SetUp() override {
    folder_ = home_.root() / "logs";
    log_.setMirrorDebugger(false);
    log_.setLevel(0);
    log_.configure(folder_.string(), "Pelorvane Quayset");
  }
  // The empty folder closes the open file while home_ still exists, and keeps later writes from
  // opening another.
  void TearDown() override {
    log_.setLevel(0);
    log_.configure("", "");
  }

  Testing::TempHome home_;
  fs::path folder_;
  TraceLogFile& log_ = TraceLogFile::instance();
};

TEST_F(TraceLogFileTest, LevelZeroWritesNothingAndCreatesNoFile) {
  log_.write(1, "App", "hidden");
  // The missing folder shows that neither configure nor a skipped write touches the disk.
  EXPECT_FALSE(fs::exists(folder_));
  EXPECT_EQ(log_.currentPath(), "");
}

TEST_F(TraceLogFileTest, HeaderLineFormatAndLevelGating) {
  log_.setLevel(3);
  for (int level : {1, 2, 3, 4, 5}) log_.write(level, "Doc", fmt::format("at {}", level));
  log_.write(2, nullptr, "no channel");
  log_.write(7, "X", "odd level");  // above the level: skipped like any other

  std::vector<std::string> got = lines(readFile(log_.currentPath()));
  // The header, levels 1 to 3 and the line without a channel make five; levels 4, 5 and 7 are
  // above 3 and leave nothing.
  ASSERT_EQ(got.size(), 5u);
  EXPECT_THAT(got[0], ::testing::MatchesRegex("=== Pelorvane Quayset trace session started "
                                              "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:"
                                              "[0-9]{2} \\(level 3\\) ==="));
  EXPECT_THAT(got[1],
              ::testing::MatchesRegex("\\[\\+    0\\.[0-9]{3}s\\] \\[ERROR\\] \\[Doc\\] at 1"));
  EXPECT_THAT(got[2], ::testing::EndsWith("s] [WARN ] [Doc] at 2"));
  EXPECT_THAT(got[3], ::testing::EndsWith("s] [INFO ] [Doc] at 3"));
  EXPECT_THAT(got[4], ::testing::EndsWith("s] [WARN ] [-] no channel"));
  EXPECT_THAT(fs::path(log_.currentPath()).filename().string(),
              ::testing::MatchesRegex("Trace_[0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{6}\\.log"));
}

TEST_F(TraceLogFileTest, SetLevelClampsAndHeaderNamesMakerWithoutApplication) {
  log_.setLevel(9);
  EXPECT_EQ(log_.level(), 5);
  EXPECT_TRUE(log_.isEnabled(5));
  // Level 0 means off and is not a level a line can have, so it stays disabled even at the highest
  // setting.
  EXPECT_FALSE(log_.isEnabled(0));
  log_.setLevel(-2);
  EXPECT_EQ(log_.level(), 0);

  log_.configure(folder_.string(), "");
  log_.setLevel(1);
  log_.write(1, "App", "x");
  EXPECT_THAT(readFile(log_.currentPath()),
              ::testing::StartsWith("=== Pelorvane trace session started "));
}

// An argument whose formatter counts its calls, which makes it visible whether trace formatted
// anything.
struct CountedArg {
  static inline int formatted = 0;
};

}  // namespace
}  // namespace Pelorvane

// The specialisation has to stand outside Pelorvane, in a namespace that encloses fmt, which is
// why the namespaces are closed above and reopened below.
template <>
struct fmt::formatter<Pelorvane::CountedArg> : fmt::formatter<std::string_view> {
  auto format(const Pelorvane::CountedArg&, format_context& ctx) const {
    ++Pelorvane::CountedArg::formatted;
    return fmt::formatter<std::string_view>::format("counted", ctx);
  }
};

namespace Pelorvane {
namespace {

TEST_F(TraceLogFileTest, DisabledLevelDoesNotFormat) {
  log_.setLevel(2);
  // The counter is static and outlives a test, so it starts from zero here.
  CountedArg::formatted = 0;
  trace(TraceLogFile::kInfo, "App", "value {}", CountedArg{});
  EXPECT_EQ(CountedArg::formatted, 0);
  trace(TraceLogFile::kWarn, "App", "value {}", CountedArg{});
  EXPECT_EQ(CountedArg::formatted, 1);
  EXPECT_THAT(readFile(log_.currentPath()), ::testing::HasSubstr("[WARN ] [App] value counted"));
}

// Of 25 dated files the six oldest go, leaving days 07 to 25. The other three entries must
// survive: two have the wrong name, and Trace_dir.log has a matching name but is a directory.
TEST_F(TraceLogFileTest, PruningKeepsNineteenNewestSessionFilesOnly) {
  for (int i = 0; i < 25; ++i) {
    writeFile(folder_ / fmt::format("Trace_2024-01-{:02}_120000.log", i + 1), "old");
  }
  writeFile(folder_ / "Error Log.txt", "e");
  writeFile(folder_ / "Trace_notes.txt", "n");
  fs::create_directories(folder_ / "Trace_dir.log");

  log_.configure(folder_.string(), "Pelorvane Quayset");

  std::vector<std::string> names = traceFiles(folder_);
  // Nineteen session files plus three other entries; configure opens no new session that would add
  // one.
  ASSERT_EQ(names.size(), 22u);
  EXPECT_EQ(names[0], "Error Log.txt");
  EXPECT_EQ(names[1], "Trace_2024-01-07_120000.log");
  // Digits sort before letters, so the session files fill indexes 1 to 19, ahead of the other two
  // Trace_ names.
  EXPECT_EQ(names[19], "Trace_2024-01-25_120000.log");
  EXPECT_EQ(names[20], "Trace_dir.log");
  EXPECT_EQ(names[21], "Trace_notes.txt");

  // Nineteen is not "20 or more": nothing more goes.
  log_.configure(folder_.string(), "Pelorvane Quayset");
  EXPECT_EQ(traceFiles(folder_).size(), 22u);
}

// Ends a session once through configure and once through close; each time the next write must open
// a new file. Three files are expected whether or not the clock moves to another second in
// between, since either the stamp or the number differs.
TEST_F(TraceLogFileTest, SessionsWithinOneSecondKeepSeparateFiles) {
  log_.setLevel(1);
  log_.write(1, "App", "first session");
  std::string first = log_.currentPath();
  log_.configure(folder_.string(), "Pelorvane Quayset");
  log_.write(1, "App", "second session");
  log_.close();
  log_.write(1, "App", "third session");
  std::string third = log_.currentPath();

  EXPECT_NE(first, third);
  EXPECT_EQ(traceFiles(folder_).size(), 3u);
  EXPECT_THAT(readFile(first), ::testing::HasSubstr("first session"));
  EXPECT_THAT(readFile(third), ::testing::HasSubstr("third session"));
}

TEST_F(TraceLogFileTest, UnopenableFolderRetriesOnEveryWriteAndMirrors) {
  // A regular file at the folder's path makes both creating the folder and opening a log inside it
  // fail.
  writeFile(folder_, "a file where the folder should be");
  log_.setLevel(1);
  log_.setMirrorDebugger(true);
  ::testing::internal::CaptureStderr();
  log_.write(1, "App", "only mirrored");
  std::string mirrored = ::testing::internal::GetCapturedStderr();
  // With no session opened the start time is not reset, so the pattern accepts an elapsed time of
  // any size.
  EXPECT_THAT(mirrored, ::testing::MatchesRegex("\\[\\+ *[0-9.]+s\\] \\[ERROR\\] \\[App\\] "
                                                "only mirrored\n"));
  EXPECT_EQ(log_.currentPath(), "");

  // Once the obstacle is gone the next write creates the folder and file by itself, without
  // another configure.
  fs::remove(folder_);
  log_.setMirrorDebugger(false);
  log_.write(1, "App", "now in the file");
  EXPECT_THAT(readFile(log_.currentPath()), ::testing::HasSubstr("now in the file"));
}

TEST_F(TraceLogFileTest, MirrorWorksWithoutFolder) {
  log_.configure("", "");
  log_.setLevel(3);
  log_.setMirrorDebugger(true);
  ::testing::internal::CaptureStderr();
  log_.write(3, "Settings", "hello");
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              ::testing::HasSubstr("[INFO ] [Settings] hello\n"));
  // TearDown does not touch the mirror flag, so the test switches it off on the shared log itself.
  log_.setMirrorDebugger(false);
}

}  // namespace
}  // namespace Pelorvane

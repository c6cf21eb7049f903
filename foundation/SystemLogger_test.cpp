/*
 * Runs the process-wide loggers and single file loggers against real files below a temporary home
 * and compares what lands on disk. The fixture creates the log and backup folders and holds the
 * tick at 1234, so whole lines can be checked byte for byte. Tests that go through instance()
 * share one object, which TearDown shuts down each time.
 */
#include "foundation/SystemLogger.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/Tick.h"
#include "foundation/testing/TempHome.h"

namespace DeviceLib {
namespace {

namespace fs = std::filesystem;
using Pelorvane::Testing::readFile;
using Pelorvane::Testing::writeFile;

class Folders : public IFolderProvider {
 public:
  Folders(fs::path log, fs::path backup) : log_(std::move(log)), backup_(std::move(backup)) {}
  std::string logFolder() override { return log_.string(); }
  std::string backupFolder() override { return backup_.string(); }

 private:
  fs::path log_, backup_;
};

class SystemLoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(home_.root() / "logs");
    fs::create_directories(home_.root() / "backup");
    Pelorvane::setTickMs(1234);
  }
  void TearDown() override { SystemLogger::instance().shutdown(); }

  Pelorvane::Testing::TempHome home_;
  // Declared after home_, whose root it reads: members are initialised in declaration order.
  Folders folders_{home_.root() / "logs", home_.root() / "backup"};
};

TEST_F(SystemLoggerTest, FreshProcessDiscardsAndCountsNoRestarts) {
  SystemLogger& sys = SystemLogger::instance();
  EXPECT_EQ(sys.restartCount(), 0u);
  sys.appLogger().logf(-4299, "dropped %d", 1);
  sys.fastLogger().flush();
  EXPECT_TRUE(fs::is_empty(home_.root() / "logs"));
}

TEST_F(SystemLoggerTest, InitialiseCountsRestartsAndWritesLines) {
  writeFile(home_.root() / "logs/restarts.txt", "41");
  SystemLogger& sys = SystemLogger::instance();
  // Only the app place gets a size; the zeros leave fast and cloud without a file, which the last
  // check relies on.
  sys.initialise(&folders_, true, 100000, 0, 0);
  EXPECT_EQ(sys.restartCount(), 42u);
  EXPECT_EQ(readFile(home_.root() / "logs/restarts.txt"), "42");
  sys.appLogger().logf(-5, "mutex %s", "x");
  sys.appLogger().flush();
  EXPECT_EQ(readFile(home_.root() / "logs/app_logs.txt"),
            "1234,0,\"Logging:Restarts=42\"\r\n1234,-5,\"mutex x\"\r\n");
  EXPECT_FALSE(fs::exists(home_.root() / "logs/fast_logs.txt"));
}

TEST_F(SystemLoggerTest, ShortBufferLosesNoLines) {
  LoggerBasicFileImpl logger(folders_, "fast_logs", 1'000'000);
  std::string expected;
  for (int i = 0; i < 200; ++i) {
    // As i stays below 200, the lengths run from 0 to 199 (i = 27 gives 27 times 'b'): 19900 bytes
    // of text, many times the 1024-byte buffer.
    std::string text = std::string(static_cast<size_t>(i % 250), 'a' + i % 26);
    logger.logf(i, "%s", text.c_str());
    expected += "1234," + std::to_string(i) + ",\"" + text + "\"\r\n";
  }
  logger.flush();
  EXPECT_EQ(readFile(logger.filePath()), expected);
}

TEST_F(SystemLoggerTest, UnwritableFileKeepsTheBufferForTheNextFlush) {
  // This folder is created only after the first explicit flush, so until then the lines have
  // nowhere to go. The 120 lines come to 2170 bytes, far under kMaxBuffered, so none may be
  // dropped.
  Folders missing(home_.root() / "later", home_.root() / "backup");
  LoggerBasicFileImpl logger(missing, "app_logs", 1'000'000);
  // Twice the buffer's size, so several flushes fail and the buffer must grow.
  for (int i = 0; i < 120; ++i) logger.logf(0, "line %d", i);
  logger.flush();
  fs::create_directories(home_.root() / "later");
  logger.logf(0, "line %d", 120);
  logger.flush();
  std::string text = readFile(logger.filePath());
  for (int i = 0; i <= 120; ++i) {
    EXPECT_THAT(text, ::testing::HasSubstr("1234,0,\"line " + std::to_string(i) + "\"\r\n"));
  }
  EXPECT_EQ(text.find("line 0\""), text.rfind("line 0\""));  // written once
}

TEST_F(SystemLoggerTest, OversizedFileMovesToTheBackup) {
  LoggerBasicFileImpl logger(folders_, "app_logs", 100);
  writeFile(logger.backupPath(), "old backup");
  // Each line takes 31 bytes, so the ten make 310: less than the buffer holds, yet over the file's
  // limit of 100.
  for (int i = 0; i < 10; ++i) logger.logf(0, "%s", "twenty characters...");
  logger.flush();
  EXPECT_FALSE(fs::exists(logger.filePath()));
  EXPECT_THAT(readFile(logger.backupPath()), ::testing::StartsWith("1234,0,\"twenty"));
  logger.logf(0, "%s", "next");
  logger.flush();
  EXPECT_EQ(readFile(logger.filePath()), "1234,0,\"next\"\r\n");
}

}  // namespace
}  // namespace DeviceLib

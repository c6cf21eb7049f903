#include "datamodel/LoggerAdvanced.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "datamodel/testing/RecordingGridObserver.h"
#include "datamodel/testing/SteppedClock.h"

namespace Pelorvane {
namespace {

class LoggerAdvancedTest : public ::testing::Test {
 protected:
  // The throttle's clock and its deferred deliveries move only when a test moves them.
  Testing::SteppedClock time{1000};
  std::shared_ptr<LoggerAdvanced> logger =
      std::make_shared<LoggerAdvanced>(true, time.clock(), time.deferredCalls());

  // Rows at three levels with fixed times.
  void logFixture() {
    logger->log(LogLevel::kError, -2990, "Write failed", "10:00:01");
    logger->log(LogLevel::kWarning, 4, "Slow reply", "10:00:02");
    logger->log(LogLevel::kInformation, 0, "Read done", "10:00:03");
  }
};

TEST_F(LoggerAdvancedTest, LevelsComeFromCodesWhereNoneIsGiven) {
  struct Case {
    std::function<void()> log;
    const char* level;
    const char* code;
    int colour;
  };
  const Case cases[] = {
      {[&] { logger->log(-1137, "a", ""); }, "1", "-1137", 0xAAAAFF},
      {[&] { logger->logf(5, "%s", "b"); }, "2", "5", 0xAACCFF},
      {[&] { logger->logf("%s", "c"); }, "3", "0", 0xCCFFCC},
      {[&] { logger->log("d"); }, "3", "0", 0xCCFFCC},
      {[&] { logger->logBlank(); }, "3", "0", 0xCCFFCC},
      {[&] { logger->logf(LogLevel::kWarning, -3, "%s", "e"); }, "2", "-3", 0xAAAAFF},
      {[&] { logger->logf(LogLevel::kError, "%s", "f"); }, "1", "0", 0xCCFFCC},
      {[&] { logger->logBlank(LogLevel::kError); }, "1", "0", 0xCCFFCC}};
  uint64_t row = 0;
  for (const Case& c : cases) {
    c.log();
    EXPECT_EQ(logger->getCellText(row, "Level"), c.level) << row;
    EXPECT_EQ(logger->getRowBackground(row), c.colour) << row;
    std::vector<std::string> messages;
    ++row;
  }
  EXPECT_EQ(logger->getCellText(0, "Time").size(), 8u);  // now, as HH:MM:SS
  EXPECT_EQ(logger->getColumnName(0), "Level");
  EXPECT_EQ(logger->getCellMetaData(0, 4), "cellMetaData_04");
}

TEST_F(LoggerAdvancedTest, LevelMasksSelectRows) {
  logFixture();
  std::vector<std::string> messages;
  logger->getMessages(1, messages);
  EXPECT_EQ(messages, (std::vector<std::string>{"Write failed [-2990]"}));
  messages.clear();
  logger->getMessages(6, messages);
  EXPECT_EQ(messages, (std::vector<std::string>{"Slow reply [4]", "Read done [0]"}));
  EXPECT_TRUE(logLevelMatches(1u << 31, 0));
  EXPECT_TRUE(logLevelMatches(1, 33));
}

TEST_F(LoggerAdvancedTest, ExportsAndReportAreByteExact) {
  logFixture();
  std::ostringstream all, errors, plain, report, shortReport;
  logger->writeTo(all, true);
  logger->writeTo(1, errors, true);
  logger->writeTo(2, plain, false);
  logger->writeReport(3, report, "Transfer", true);
  logger->writeReport(4, shortReport, "Info", false);
  EXPECT_EQ(all.str(),
            "Level, Line, Time, Result, Error\n"
            "1, 0, 10:00:01, Write failed, a command timed out after all its retries (-2990)\n"
            "2, 1, 10:00:02, Slow reply,  (4)\n"
            "3, 2, 10:00:03, Read done,  (0)\n"
            "\n");
  EXPECT_EQ(errors.str(),
            "Level, Line, Time, Result, Error\n"
            "1, 0, 10:00:01, Write failed, a command timed out after all its retries (-2990)\n"
            "\n");
  EXPECT_EQ(plain.str(), "Slow reply\n\n");
  EXPECT_EQ(report.str(),
            "Transfer\n"
            "1, 0, 10:00:01, Write failed, -2990\n"
            "2, 1, 10:00:02, Slow reply, 4\n"
            "\n");
  EXPECT_EQ(shortReport.str(), "Info\nRead done, 0\n\n");
}

TEST_F(LoggerAdvancedTest, SaveToFileNeedsAnExistingFolder) {
  logFixture();
  EXPECT_THROW(logger->saveToFile(63, "/nonexistent-folder/x/log.txt", true),
               std::ios_base::failure);
  const auto path = std::filesystem::temp_directory_path() /
                    ("loggeradvanced_" + std::to_string(::getpid()) + ".txt");
  logger->saveToFile(1, path.string(), false);
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "Write failed\n\n");
  std::filesystem::remove(path);
}

TEST_F(LoggerAdvancedTest, SortingByLevelFallsToTheNextColumn) {
  logFixture();
  logger->log(LogLevel::kError, 0, "Late error", "09:00:00");
  logger->sortByColumn("Level", false);
  EXPECT_EQ(logger->getCellText(0, "Line"), "3");
  EXPECT_EQ(logger->getCellText(3, "Line"), "0");
}

// 100 rows inside one window all show; while the burst goes on, notifications come no closer
// than the burst's size in milliseconds; and the rows held at its end show without a further row.
TEST_F(LoggerAdvancedTest, ThrottleHoldsBurstsButShowsTheLastRows) {
  std::vector<uint64_t> notifiedAt;
  Testing::RecordingGridObserver observer;
  observer.onGrid = [&] { notifiedAt.push_back(time.now()); };
  logger->addObserver(&observer);
  for (int t = 0; t < 500; t += 2) {
    time.advanceTo(1000 + t);
    logger->log("burst");
    if (t == 198) {
      EXPECT_EQ(observer.grids().size(), 100u);
    }
  }
  // From 1200 on the window held 101 rows, from 1400 on 100: the held rows are told once each
  // interval has passed, the last of them at 1500 with no row after 1498.
  EXPECT_EQ(time.nextDue(), std::optional<uint64_t>(1500));
  time.advanceTo(2000);
  logger->removeObserver(&observer);
  ASSERT_EQ(notifiedAt.size(), 103u);
  EXPECT_EQ(std::vector<uint64_t>(notifiedAt.begin() + 100, notifiedAt.end()),
            (std::vector<uint64_t>{1299, 1400, 1500}));
  for (size_t i = 101; i < notifiedAt.size(); ++i) {
    EXPECT_GE(notifiedAt[i] - notifiedAt[i - 1], 100u) << i;
  }
  EXPECT_EQ(time.nextDue(), std::nullopt);
  EXPECT_EQ(logger->getRowCount(), 250u);
}

TEST_F(LoggerAdvancedTest, AHeldRowAloneIsDeliveredOnceItsIntervalHasPassed) {
  for (int i = 0; i < 60; ++i) {
    time.advanceTo(1000 + 3 * i);
    logger->log("fill");
  }
  time.advanceTo(1200);
  Testing::RecordingGridObserver observer;
  logger->addObserver(&observer);
  logger->log("closes the window");  // 61 rows in it: nothing within 61 ms of 1177
  EXPECT_TRUE(observer.grids().empty());
  time.advanceTo(1237);
  EXPECT_TRUE(observer.grids().empty());
  time.advanceTo(1238);
  EXPECT_EQ(observer.grids().size(), 1u);
  logger->removeObserver(&observer);
}

// The real deferred call's thread is stopped and joined when the logger goes, whether or not its
// call is still due.
TEST(LoggerAdvancedRelease, ReleasedWhileANotificationIsPending) {
  std::atomic<uint64_t> now{1000};
  auto logger = std::make_shared<LoggerAdvanced>(true, [&] { return now.load(); });
  for (int i = 0; i < 1000; ++i) logger->log("fill");
  now += 200;
  logger->log("closes the window");  // 1001 rows in it: told now, the next held for 1001 ms
  logger->log("held");
  logger.reset();  // nothing is left running
}

TEST_F(LoggerAdvancedTest, ClearAndResultRows) {
  logFixture();
  EXPECT_TRUE(logger->onContextCommand(12001));
  EXPECT_EQ(logger->getRowCount(), 0u);
  EXPECT_EQ(logger->logResult(false), -2199);
  EXPECT_EQ(logger->getCellText(0, "Line"), "0");
  EXPECT_EQ(logger->getCellText(0, "Level"), "1");
  EXPECT_EQ(logger->getCellText(0, "Result"), "!!!!  Failed  !!!!");
  logger->setTraceLogger(std::make_shared<TraceLogger>("Transfer"));
}

}  // namespace
}  // namespace Pelorvane

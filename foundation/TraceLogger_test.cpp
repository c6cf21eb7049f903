/*
 * Checks how TraceLogger maps codes, empty texts and long texts to trace lines by reading the
 * session file back, and covers NullLogger and the report text of DesktopErr as well. The fixture
 * points the shared log at a temporary folder at level 3 and detaches it afterwards.
 */
#include "foundation/TraceLogger.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "foundation/DesktopErr.h"
#include "foundation/TraceLogFile.h"
#include "foundation/testing/RecordingLogger.h"
#include "foundation/testing/TempHome.h"

namespace Pelorvane {
namespace {

using ::testing::HasSubstr;

class TraceLoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log_.configure((home_.root() / "logs").string(), "Test");
    log_.setLevel(3);
  }
  void TearDown() override {
    log_.setLevel(0);
    log_.configure("", "");
  }
  // Returns the lines without header and elapsed time, which varies: "[+    0.001s] [INFO ] [Doc]
  // plain" becomes "[INFO ] [Doc] plain". Without an open session the result is empty.
  std::vector<std::string> traceLines() {
    std::vector<std::string> out;
    std::string path = log_.currentPath();
    if (path.empty()) return out;
    std::istringstream in(Testing::readFile(path));
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) out.push_back(line.substr(line.find("s] ") + 3));
    return out;
  }

  Testing::TempHome home_;
  TraceLogFile& log_ = TraceLogFile::instance();
};

TEST_F(TraceLoggerTest, CodeChoosesErrorElseDefaultLevel) {
  TraceLogger doc("Doc", 3);
  doc.log(-5, "failed", "detail not traced");
  doc.log(0, "fine", "detail");
  doc.log("plain");
  doc.logf(-1, "code %d", 7);
  doc.logf("no code %s", "x");
  TraceLogger verbose("Verbose", 5);
  // Level 5 is above the log's level 3, so this line must be missing below.
  verbose.log("skipped at level 3");
  EXPECT_THAT(traceLines(), ::testing::ElementsAre("[ERROR] [Doc] failed", "[INFO ] [Doc] fine",
                                                   "[INFO ] [Doc] plain", "[ERROR] [Doc] code 7",
                                                   "[INFO ] [Doc] no code x"));
}

TEST_F(TraceLoggerTest, EmptyTextsAndMissingFormatsWriteNothingLongOnesAreCut) {
  TraceLogger doc("Doc");
  doc.log("");
  // A detail alone does not make a line, even with an error code.
  doc.log(-1, "", "d");
  doc.logf(-1, nullptr);
  // The format is not empty but its result is, so this is dropped only after formatting.
  doc.logf("%s", "");
  EXPECT_TRUE(traceLines().empty());

  std::string longText(2000, 'x');
  doc.logf("%s", longText.c_str());
  ASSERT_EQ(traceLines().size(), 1u);
  // The 1024-byte buffer keeps one byte for the terminator.
  EXPECT_EQ(traceLines()[0], "[INFO ] [Doc] " + std::string(1023, 'x'));
}

TEST(NullLogger, AcceptsEverythingAndPasses) {
  NullLogger null;
  null.logf(-3, "%d", 1);
  null.log("x");
  EXPECT_EQ(null.logResult(false), 0);
}

// Each report must be one entry with the error's code and no detail. The last case shows that a
// third-party error of -1 is printed as unsigned 32-bit, 4294967295.
TEST(DesktopErrReport, TextFromEachMember) {
  struct Case {
    DesktopErr err;
    const char* text;
  } cases[] = {
      {DesktopErr(-4499), " ... ZVRErrorCode -4499 thrown : 'DesktopErr: ' "},
      {DesktopErr(-3, "bad", "Parser::line"),
       " ... ZVRErrorCode -3 thrown by 'Parser::line'  : 'bad' "},
      {DesktopErr(-98, "open", "", -1),
       " ... ZVRErrorCode -98 thrown : 'open' . 3rdPartyError 4294967295"},
  };
  for (const Case& c : cases) {
    Testing::RecordingLogger logger;
    c.err.reportTo(logger);
    ASSERT_EQ(logger.entries().size(), 1u);
    EXPECT_EQ(logger.entries()[0].code, c.err.code());
    EXPECT_EQ(logger.entries()[0].text, c.text);
    EXPECT_EQ(logger.entries()[0].detail, "");
  }
}

}  // namespace
}  // namespace Pelorvane

/*
 * Each fixture test gets its own temporary folder, writes real log files there and reads them back
 * line by line. Stamps depend on timing, so they are checked for form and stripped before the text
 * is compared; their exact rounding is tested on formatLineStamp directly. The last test needs no
 * folder: it links the device error table to the texts shown for transfer results.
 */
#include "programming/filetransfer/RuvFTSessionLog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "foundation/ErrorReasons.h"
#include "foundation/ZVRErrorCode.h"
#include "programming/filetransfer/RuvFTClient.h"

namespace Pelorvane {
namespace {

namespace fs = std::filesystem;

class SessionLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "ruvftlog-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern holds the real folder name
    // afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
  }
  void TearDown() override {
    // With an error_code the clean-up does not throw, so a leftover folder does not fail a test.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  static std::vector<std::string> lines(const fs::path& path) {
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  // The line without its stamp, which must have the stamp's form.
  static std::string unstamped(const std::string& line) {
    std::smatch m;
    // A line without a proper stamp records a failure but does not stop the test; it is then
    // returned whole, so the caller's comparison shows it.
    EXPECT_TRUE(std::regex_search(line, m, std::regex(R"(^\[\+\d+\.\d{3}s\] )"))) << line;
    return m.empty() ? line : m.suffix().str();
  }
  fs::path folder;
};

TEST_F(SessionLogTest, EveryLineKindHasItsFormat) {
  // Two folder levels are missing, so the constructor has to create both.
  const fs::path path = folder / "deep" / "er" / "a-ruvft.log";
  {
    RuvFTSessionLog log(path.string());
    ASSERT_TRUE(log.isOpen()) << "missing folders are made";
    log.writeHeader("/data/fw.bin", 401, true, 35);
    // Fourteen bytes, which is the [14] expected in the RX line; 12 must print as 0C, with its
    // leading zero.
    const std::vector<uint8_t> ack = {0xC1, 12, 0x01, 0, 0, 0, 0, 0, 0, 0, 0xFB, 0xFF, 0xFF, 0xFF};
    log.logRx("FT ACK", ack);
    log.logTx("FT_ABORT", std::vector<uint8_t>{0x02, 0, 0, 0, 0, 0, 0, 0});
    log.logAckSummary("ACK", 1234, 200, 600, 401);
    log.logTimeout(600, 200, 6000);
    log.logComplete(401, 2500, 0x1A2B);
    log.logError("RUV message too short!");
    log.logDeviceError("MDT End", -90);
    // -5 is not in the table and must produce the fallback text.
    log.logDeviceError("FT ACK", -5);
    log.logCancelled();
    log.logAbortedByDevice();
  }
  const std::vector<std::string> l = lines(path);
  // Six header lines, counting the empty first one, and one line for each of the ten calls after
  // it.
  ASSERT_EQ(l.size(), 16u);
  EXPECT_EQ(l[0], "");
  EXPECT_EQ(l[1], std::string(84, '='));
  // The time of day varies from run to run, so only its form is matched.
  EXPECT_TRUE(std::regex_match(
      l[2], std::regex(R"(RUV-FT Transfer Session  \d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")))
      << l[2];
  EXPECT_EQ(l[3], "File: /data/fw.bin  (401 bytes)");
  EXPECT_EQ(l[4], "Mode: Remote (N2K PGN wrapped)  Target address: 35");
  EXPECT_EQ(l[5], std::string(84, '='));
  EXPECT_EQ(unstamped(l[6]), "RX  FT ACK  [14]  C1 0C 01 00 00 00 00 00 00 00 FB FF FF FF");
  EXPECT_EQ(unstamped(l[7]), "TX  FT_ABORT  [8]  02 00 00 00 00 00 00 00");
  EXPECT_EQ(unstamped(l[8]),
            "RX ACK  ack_index=200  data_index=600  total_sent=401  ack_elapsed=1.234s");
  EXPECT_EQ(unstamped(l[9]), "TIMEOUT  data_index=600  total_sent=200  waited=6.000s");
  EXPECT_EQ(unstamped(l[10]), "COMPLETE  bytes=401  elapsed=2.500s  CRC=0x00001A2B");
  EXPECT_EQ(unstamped(l[11]), "ERROR  RUV message too short!");
  EXPECT_EQ(unstamped(l[12]), "DEVICE ERROR  [MDT End]  code=-90  ES0_INVALID_CRC: Invalid CRC");
  EXPECT_EQ(unstamped(l[13]), "DEVICE ERROR  [FT ACK]  code=-5  (unknown error code)");
  EXPECT_EQ(unstamped(l[14]), "CANCELLED by user");
  EXPECT_EQ(unstamped(l[15]), "ABORTED by device");
}

TEST_F(SessionLogTest, LocalHeaderAndStamps) {
  const fs::path path = folder / "b-ruvft.log";
  {
    RuvFTSessionLog log(path.string());
    log.writeHeader("fw.bin", 1, false, 0);
  }
  // Index 4 because the header begins with an empty line, a rule, the title and the file line.
  EXPECT_EQ(lines(path)[4], "Mode: Local (direct RUV)  Target address: 0");
  EXPECT_EQ(formatLineStamp(1234), "[+0.001s] ");
  EXPECT_EQ(formatLineStamp(0), "[+0.000s] ");
  // 61.234567 s rounds up to 61.235, while 0.001234 s above rounds down to 0.001.
  EXPECT_EQ(formatLineStamp(61'234'567), "[+61.235s] ");
}

TEST_F(SessionLogTest, DeviceErrorTextsComeFromTheTable) {
  struct Row {
    int32_t code;
    const char* text;
  };
  // The last two rows are not in the table and must give an empty string, not null. The row for 0
  // would also catch a table declared larger than its entries.
  for (const Row& row :
       {Row{-90, "ES0_INVALID_CRC: Invalid CRC"},
        Row{-183, "ES1_FILENAME_FORMAT_INVALID: Filename format invalid"},
        Row{-1098, "ES10_RUV_TransferAborted: Transfer aborted by device"},
        Row{-2594, "ES25_TransferDataBlockOutOfSequence: Data block out of sequence"},
        Row{-2599, "ES25_TransferIndexMismatch: Transfer data index mismatch"}, Row{-1, ""},
        Row{0, ""}}) {
    EXPECT_STREQ(deviceErrorText(row.code), row.text) << row.code;
  }
}

TEST_F(SessionLogTest, HexBytes) {
  EXPECT_EQ(formatHexBytes({}), "");
  EXPECT_EQ(formatHexBytes(std::vector<uint8_t>{0x0A}), "0A");
  EXPECT_EQ(formatHexBytes(std::vector<uint8_t>{0xC1, 0x0C, 0x01, 0xFF}), "C1 0C 01 FF");
}

// An unwritable folder leaves a log that writes nothing and fails no caller.
TEST_F(SessionLogTest, AFileThatCannotBeOpenedWritesNothing) {
  // A regular file stands where the log's folder should be, so creating the folder fails and so
  // does opening the log. The temporary stream closes at the end of the statement.
  std::ofstream(folder / "plain").put('x');
  RuvFTSessionLog log((folder / "plain" / "c-ruvft.log").string());
  EXPECT_FALSE(log.isOpen());
  // The calls from here on must return normally although there is no file behind them.
  log.writeHeader("fw.bin", 1, false, 0);
  log.logError("nothing");
  EXPECT_FALSE(fs::exists(folder / "plain" / "c-ruvft.log"));
}

// Two transfers in one second keep both logs.
TEST_F(SessionLogTest, NamesAreUniqueWithinASecond) {
  std::tm t{};
  // tm_year counts from 1900 and tm_mon from 0, so 126 and 2 mean March 2026, giving 260307 with
  // the day.
  t.tm_year = 126;
  t.tm_mon = 2;
  t.tm_mday = 7;
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_sec = 3;
  const std::string first = sessionLogPath(folder.string(), t);
  EXPECT_EQ(fs::path(first).filename(), "260307-090503-ruvft.log");
  { RuvFTSessionLog log(first); }
  // The first log has been opened by now. Without its file on disk the same name would be returned
  // again, as the search only looks for existing files.
  const std::string second = sessionLogPath(folder.string(), t);
  EXPECT_EQ(fs::path(second).filename(), "260307-090503-ruvft_2.log");
  { RuvFTSessionLog log(second); }
  // Both earlier names are taken, so the search moves on from 2 to 3.
  EXPECT_EQ(fs::path(sessionLogPath(folder.string(), t)).filename(), "260307-090503-ruvft_3.log");
}

// Every code a transfer can end with reads in words wherever a line shows it: the client's own
// and every device error the session log names.
TEST(FileTransferResultTexts, EveryCodeATransferCanEndWithHasItsWords) {
  std::vector<int32_t> codes = {RuvFTClient::kTimedOut, ZVR_USER_CANCELLED,   ZVR_FILE_MISSING,
                                ZVR_COMMAND_EXCEPTION,  ZVR_PROCEDURE_FAILED, ZVR_MISSING_OBJECT,
                                ZVR_INVALID_SIZE,       ZVR_FILE_TOO_LARGE};
  size_t deviceCodes = 0;
  // The table has no way to list its codes, so they are found by probing each value from -4000 to
  // -1.
  for (int32_t code = -4000; code < 0; ++code) {
    if (*deviceErrorText(code) == '\0') continue;
    codes.push_back(code);
    ++deviceCodes;
  }
  // Fails when a code is added or removed without updating this number, or when one lies outside
  // the probed range and would go unchecked below.
  EXPECT_EQ(deviceCodes, 17u);
  for (int32_t code : codes) EXPECT_FALSE(errorReasonText(code).empty()) << code;
}

}  // namespace
}  // namespace Pelorvane

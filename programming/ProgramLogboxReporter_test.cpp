/*
 * Checks the exact log lines of both reporters against one table. A row holds a notification to
 * send and the line expected from each reporter; the test sends it to a new pair of reporters,
 * whose CallLog loggers record each call as a string. The string starts with the logger overload
 * used, so switching a handler from log to logf fails the test even when the text stays the same.
 */
#include "programming/ProgramLogboxReporter.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <functional>

#include "commands/BootloaderReplies.h"
#include "programming/files/BootInfoBoot_SV.h"
#include "programming/files/MemBlocks.h"

namespace Pelorvane {
namespace {

// Every call as "kind code text": kind "text" for log(text), "log" for log(code, text, detail)
// (with a detail it is added after " | "), "logf" for logf(code, ...).
class CallLog : public NullLogger {
 public:
  using NullLogger::log;
  using NullLogger::logf;
  // The format attribute counts the hidden this pointer as argument 1, which makes format number 3
  // and the variable arguments start at 4.
  void logf(int32_t code, const char* format, ...) override __attribute__((format(printf, 3, 4))) {
    char text[512];
    va_list args;
    va_start(args, format);
    // Writes at most 511 characters and the terminator, so a longer line would be recorded cut
    // short, not overrun the buffer.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    calls.push_back("logf " + std::to_string(code) + " " + text);
  }
  void log(int32_t code, const std::string& text, const std::string& detail) override {
    calls.push_back("log " + std::to_string(code) + " " + text + (detail.empty() ? "" : " | "));
  }
  // This overload has no code, hence the separate "text" prefix: "text X" can never equal "log 0
  // X".
  void log(const std::string& text) override { calls.push_back("text " + text); }
  // Kept in call order and compared whole, so an extra, missing or reordered line is a failure.
  std::vector<std::string> calls;
};

// Only the serial number is set, as it is the only part of the boot info that the reporters read.
BootInfoBoot_SV bootInfoWithSerial(uint32_t serial) {
  BootloaderInfo b;
  b.serialId = serial;
  return BootInfoBoot_SV(&b, nullptr);
}

// The last address is included, hence the + 1: 0x08004000 to 0x080047FF gives 0x800, or 2048, zero
// bytes. last must not be below first, or the unsigned subtraction wraps round.
MemBlocks imageFrom(uint32_t first, uint32_t last) {
  MemBlocks image;
  const std::vector<uint8_t> bytes(last - first + 1, 0);
  image.addBlock(first, static_cast<uint32_t>(bytes.size()), bytes.data());
  return image;
}

// One notification with the line it must produce in each log. To cover a new notification, or
// another branch of an existing one, add a row; the test itself needs no change.
struct Row {
  // Only a label for failure messages, so rows for branches of one handler can have names of their
  // own, such as onCrcResultPassed and onCrcResultFailed.
  const char* notification;
  // Takes the interface, so the same lambda serves both reporters and reaches their overrides by
  // virtual dispatch.
  std::function<void(IProgramObs&)> call;
  const char* developer;  // empty: writes nothing
  // Follows the same rule as developer: an empty string means that nothing may be written.
  const char* customer;
};

// The serial number reappears as text in the onConnected row, so the two must change together.
const BootInfoBoot_SV kBootInfo = bootInfoWithSerial(1000042);
// Shared by the flash and EEPROM read rows, whose expected lines spell out these two addresses.
const MemBlocks kImage = imageFrom(0x08004000, 0x080047FF);
// Its values do not matter, because the row that passes it expects no line from either reporter.
const Progress kProgress{};

// The table is built on the first call and then reused. Its codes are written as plain numbers and
// not as ProgramError names, so renumbering an enumerator makes its row fail: if
// PRGERR_RESTARTS_EXHAUSTED were no longer -1151, that row would get "Programming stopped".
const std::vector<Row>& rows() {
  static const std::vector<Row> table{
      {"onConnecting", [](IProgramObs& o) { o.onConnecting(); },
       "text PLR::onConnecting > Connecting...", "log 0 Connecting..."},
      {"onConnected", [](IProgramObs& o) { o.onConnected(kBootInfo); },
       "logf 0 PLR::onConnected > Connected to Bootloader: Serial 1000042",
       "log 0 Connected to Bootloader"},
      {"onConnectedMaintain", [](IProgramObs& o) { o.onConnectedMaintain(); }, "", ""},
      {"onEraseStart", [](IProgramObs& o) { o.onEraseStart(); },
       "logf 0 PLR::onEraseStart > Flash Erase has started...",
       "logf 0 Flash Erase has started..."},
      {"onEraseProgress", [](IProgramObs& o) { o.onEraseProgress(kProgress); }, "", ""},
      {"onEraseComplete", [](IProgramObs& o) { o.onEraseComplete(); },
       "logf 0 PLR::onEraseComplete > Flash Erase complete", "logf 0 Flash Erase complete"},
      {"onReadStart", [](IProgramObs& o) { o.onReadStart(); },
       "logf 0 PLR::onReadStart > Flash Read has started...",
       "logf 0 Flash/EEPROM Read has started..."},
      {"onReadComplete", [](IProgramObs& o) { o.onReadComplete(kImage); },
       "logf 0 PLR::onReadComplete > Flash Read complete (0x08004000 to 0x080047FF)",
       "logf 0 Flash/EEPROM Read complete"},
      {"onCrcStart", [](IProgramObs& o) { o.onCrcStart(); },
       "logf 0 PLR::onCrcStart > Flash CRC has started...", ""},
      {"onCrcRequesting", [](IProgramObs& o) { o.onCrcRequesting(0x08004000, 4096); },
       "logf 0 PLR::onCrcRequesting > requesting CRC over 0x08004000, 4096 bytes", ""},
      {"onCrcResultPassed",
       [](IProgramObs& o) { o.onCrcResult(true, 0x08004000, 0x08004FFF, 0xAB, 0xAB); },
       "logf 0 PLR::onCrcResult > CRC PASSED (0x08004000 to 0x08004FFF): device=0x000000AB "
       "local=0x000000AB",
       ""},
      {"onCrcResultFailed",
       [](IProgramObs& o) { o.onCrcResult(false, 0x08004000, 0x08004FFF, 0xAB, 0xCD); },
       "logf 1 PLR::onCrcResult > CRC FAILED (0x08004000 to 0x08004FFF): device=0x000000AB "
       "local=0x000000CD",
       ""},
      {"onCrcCompletePassed", [](IProgramObs& o) { o.onCrcComplete(true); },
       "text PLR::onCrcComplete > Flash CRC completed successfully", "log 0 CRC passed"},
      {"onCrcCompleteFailed", [](IProgramObs& o) { o.onCrcComplete(false); },
       "text PLR::onCrcComplete > Flash CRC completed BUT failed", "log -90 CRC failed"},
      {"onWriteStart", [](IProgramObs& o) { o.onWriteStart(); },
       "text PLR::onWriteStart > Flash Write has started...",
       "log 0 Flash/EEPROM Write has started..."},
      {"onWriteComplete", [](IProgramObs& o) { o.onWriteComplete(); },
       "text PLR::onWriteComplete > Flash Write complete", "log 0 Flash/EEPROM Write complete"},
      {"onComplete", [](IProgramObs& o) { o.onComplete(); },
       "text PLR::onComplete > Programming has completed successfully",
       "log 0 Programming has completed successfully"},
      {"onFinalised", [](IProgramObs& o) { o.onFinalised(); },
       "text PLR::onFinalised > Programming has finalised successfully",
       "log 0 Programming has finalised successfully"},
      {"onReadEepromComplete", [](IProgramObs& o) { o.onReadEepromComplete(kImage); },
       "logf 0 PLR::onReadEepromComplete > EEPROM Read complete (0x08004000 to 0x080047FF)", ""},
      {"onTerminateRestarts", [](IProgramObs& o) { o.onTerminate(-1151); },
       "logf -1151 PLR::onTerminate > Retries and restarts exhausted (-1151): aborting",
       "logf -1151 Retries and restarts exhausted (-1151) - aborting"},
      {"onTerminateTimeout", [](IProgramObs& o) { o.onTerminate(-1158); },
       "logf -1158 PLR::onTerminate > Timed out (-1158): aborting",
       "logf -1158 Timed out (-1158) - aborting"},
      {"onTerminateCrc", [](IProgramObs& o) { o.onTerminate(-1685); },
       "logf -1685 PLR::onTerminate > Device and local CRCs do not match (-1685): aborting",
       "logf -1685 Device and local CRCs do not match (-1685) - aborting"},
      {"onRetry", [](IProgramObs& o) { o.onRetry(2, 3); },
       "logf 0 PLR::onRetry > command retry 2 of 3", ""},
      {"onRestart", [](IProgramObs& o) { o.onRestart(); },
       "logf 0 PLR::onRestart > retries exhausted; reconnecting and restarting", ""},
      {"onCommandErrorTimeout", [](IProgramObs& o) { o.onCommandError(-2990); },
       "logf 2900 PLR::onCommandError > Runtime Timeout: will retry command",
       "logf 2900 Retrying command (after timeout)"},
      {"onCommandErrorLink", [](IProgramObs& o) { o.onCommandError(-1140); },
       "logf -1140 PLR::onCommandError -1140 ()", "logf 2900 Retrying command (after link error)"},
      {"onCommandErrorOther", [](IProgramObs& o) { o.onCommandError(-2199); },
       "logf -2199 PLR::onCommandError -2199 ()", "logf -2199 Command Error -2199 ()"},
      {"onOperationalError",
       [](IProgramObs& o) { o.onOperationalError(-2299, "Serial number does not match"); },
       "logf -2299 PLR::onOperationalError -2299 (Serial number does not match)",
       "logf -2299 Operational Error -2299 (Serial number does not match)"},
      {"onMessage", [](IProgramObs& o) { o.onMessage("ProgramFW::resetRestarts()"); }, "", ""},
  };
  return table;
}

TEST(ProgramLogboxReporter, EachNotificationWritesItsLineInBothWordings) {
  for (const Row& row : rows()) {
    // New logs for every row keep the lines of one notification out of the comparison for the
    // next.
    auto developerLog = std::make_shared<CallLog>();
    auto customerLog = std::make_shared<CallLog>();
    ProgramLogboxReporter developer(developerLog);
    ProgramLogboxReporterCustomer customer(customerLog);
    row.call(developer);
    row.call(customer);
    // Turns the expected text into a list of one line, or an empty list for an empty text, so a
    // reporter that should stay silent is checked as strictly as one that should write.
    const auto expected = [](const char* text) {
      return *text ? std::vector<std::string>{text} : std::vector<std::string>{};
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the row's label
    // tells which one failed.
    EXPECT_EQ(developerLog->calls, expected(row.developer)) << row.notification;
    EXPECT_EQ(customerLog->calls, expected(row.customer)) << row.notification;
  }
}

}  // namespace
}  // namespace Pelorvane

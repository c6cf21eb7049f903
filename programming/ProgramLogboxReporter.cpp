/*
 * Turns the programming machine's notifications into log lines in two wordings, a detailed one
 * with a "PLR::" prefix and a shorter one for the user. A handler formats its arguments and makes
 * one call on the logger it was given at construction, so nothing is remembered from one
 * notification to the next. The code passed to the logger is 0 for normal progress and a warning
 * or error number for trouble. Both reporters take the wording of a termination from
 * terminationCause, so the two logs name the same cause.
 */
#include "programming/ProgramLogboxReporter.h"

#include "programming/ProgramSignals.h"
#include "programming/files/BootInfoBoot_SV.h"
#include "programming/files/IMemBlock.h"

namespace Pelorvane {
namespace {

// A device that does not answer is retried: a warning, not an error.
constexpr int32_t kRetriedWarning = 2900;
// Marks a single failed range in the developer's log; the user's log hears only of the overall
// failure, under kCrcFailedCustomer.
constexpr int32_t kCrcFailedWarning = 1;
constexpr int32_t kCrcFailedCustomer = -90;
// ProgramError has no name for this code, so terminationCause matches it through this constant.
constexpr int32_t kWrongPlatform = -476;

}  // namespace

// Returns a string literal in every case, so callers may pass the result straight to %s and need
// not free it. Codes without a case, such as PRGERR_ERASE_REGION (-1154), get the default text;
// both onTerminate handlers print the number beside it, which still tells them apart.
const char* terminationCause(int32_t code) {
  switch (code) {
    case PRGERR_RESTARTS_EXHAUSTED:
      return "Retries and restarts exhausted";
    case PRGERR_TIMEOUT:
      return "Timed out";
    case PRGERR_CRC_MISMATCH:
      return "Device and local CRCs do not match";
    case PRGERR_OVERLAPS_BOOTLOADER:
      return "Main application overlaps the bootloader";
    case PRGERR_CANCELLED:
      return "Cancelled";
    case PRGERR_DEVICE_TIMEOUT:
      return "Device not answering";
    case PRGERR_PORT_GONE:
      return "The COM port went away";
    case PRGERR_OPERATION:
      return "Operation refused";
    case kWrongPlatform:
      return "Firmware is for another platform";
    default:
      return "Programming stopped";
  }
}

void ProgramLogboxReporter::onConnecting() { log_->log("PLR::onConnecting > Connecting..."); }

void ProgramLogboxReporter::onConnected(const IBootInfo& bootInfo) {
  log_->logf(0, "PLR::onConnected > Connected to Bootloader: Serial %u", bootInfo.getSerialId());
}

void ProgramLogboxReporter::onEraseStart() {
  log_->logf(0, "PLR::onEraseStart > Flash Erase has started...");
}

void ProgramLogboxReporter::onEraseComplete() {
  log_->logf(0, "PLR::onEraseComplete > Flash Erase complete");
}

void ProgramLogboxReporter::onReadStart() {
  log_->logf(0, "PLR::onReadStart > Flash Read has started...");
}

// Both ends are inclusive: a 2048-byte image at 0x08004000 is shown as 0x08004000 to 0x080047FF.
void ProgramLogboxReporter::onReadComplete(const IMemBlock& image) {
  log_->logf(0, "PLR::onReadComplete > Flash Read complete (0x%08X to 0x%08X)",
             image.lowestAddress(), image.highestAddress());
}

void ProgramLogboxReporter::onCrcStart() {
  log_->logf(0, "PLR::onCrcStart > Flash CRC has started...");
}

// Takes a start and a length, while onCrcResult takes a first and last address: 4096 bytes from
// 0x08004000 are the range 0x08004000 to 0x08004FFF there.
void ProgramLogboxReporter::onCrcRequesting(uint32_t first, uint32_t length) {
  log_->logf(0, "PLR::onCrcRequesting > requesting CRC over 0x%08X, %u bytes", first, length);
}

void ProgramLogboxReporter::onCrcResult(bool passed, uint32_t first, uint32_t last,
                                        uint32_t deviceCrc, uint32_t localCrc) {
  log_->logf(passed ? 0 : kCrcFailedWarning,
             "PLR::onCrcResult > CRC %s (0x%08X to 0x%08X): device=0x%08X local=0x%08X",
             passed ? "PASSED" : "FAILED", first, last, deviceCrc, localCrc);
}

// Uses the overload without a code, so a failure here differs only in its text; the failing range
// has its code from onCrcResult.
void ProgramLogboxReporter::onCrcComplete(bool passed) {
  log_->log(passed ? "PLR::onCrcComplete > Flash CRC completed successfully"
                   : "PLR::onCrcComplete > Flash CRC completed BUT failed");
}

void ProgramLogboxReporter::onWriteStart() {
  log_->log("PLR::onWriteStart > Flash Write has started...");
}

void ProgramLogboxReporter::onWriteComplete() {
  log_->log("PLR::onWriteComplete > Flash Write complete");
}

void ProgramLogboxReporter::onComplete() {
  log_->log("PLR::onComplete > Programming has completed successfully");
}

void ProgramLogboxReporter::onFinalised() {
  log_->log("PLR::onFinalised > Programming has finalised successfully");
}

void ProgramLogboxReporter::onReadEepromComplete(const IMemBlock& image) {
  log_->logf(0, "PLR::onReadEepromComplete > EEPROM Read complete (0x%08X to 0x%08X)",
             image.lowestAddress(), image.highestAddress());
}

void ProgramLogboxReporter::onTerminate(int32_t code) {
  log_->logf(code, "PLR::onTerminate > %s (%d): aborting", terminationCause(code), code);
}

// The user's reporter does not override this one; its wording about retries comes from
// onCommandError.
void ProgramLogboxReporter::onRetry(uint32_t retryCount, uint32_t retryLimit) {
  log_->logf(0, "PLR::onRetry > command retry %u of %u", retryCount, retryLimit);
}

void ProgramLogboxReporter::onRestart() {
  log_->logf(0, "PLR::onRestart > retries exhausted; reconnecting and restarting");
}

// A device timeout is logged under the positive kRetriedWarning instead of its own -2990. Other
// codes keep their number, so -1140 gives "PLR::onCommandError -1140 ()", with empty parentheses
// because the notification brings no text.
void ProgramLogboxReporter::onCommandError(int32_t code) {
  if (code == PRGERR_DEVICE_TIMEOUT) {
    log_->logf(kRetriedWarning, "PLR::onCommandError > Runtime Timeout: will retry command");
    return;
  }
  log_->logf(code, "PLR::onCommandError %d (%s)", code, "");
}

// The text goes in as an argument and not as the format, so a percent sign in it is printed as it
// stands.
void ProgramLogboxReporter::onOperationalError(int32_t code, const std::string& text) {
  log_->logf(code, "PLR::onOperationalError %d (%s)", code, text.c_str());
}

void ProgramLogboxReporterCustomer::onConnecting() { log_->log(0, "Connecting...", ""); }

// Leaves the boot info unused: the serial number appears only in the developer's line.
void ProgramLogboxReporterCustomer::onConnected(const IBootInfo&) {
  log_->log(0, "Connected to Bootloader", "");
}

void ProgramLogboxReporterCustomer::onEraseStart() { log_->logf(0, "Flash Erase has started..."); }

void ProgramLogboxReporterCustomer::onEraseComplete() { log_->logf(0, "Flash Erase complete"); }

void ProgramLogboxReporterCustomer::onReadStart() {
  log_->logf(0, "Flash/EEPROM Read has started...");
}

void ProgramLogboxReporterCustomer::onReadComplete(const IMemBlock&) {
  log_->logf(0, "Flash/EEPROM Read complete");
}

void ProgramLogboxReporterCustomer::onCrcComplete(bool passed) {
  log_->log(passed ? 0 : kCrcFailedCustomer, passed ? "CRC passed" : "CRC failed", "");
}

void ProgramLogboxReporterCustomer::onWriteStart() {
  log_->log(0, "Flash/EEPROM Write has started...", "");
}

void ProgramLogboxReporterCustomer::onWriteComplete() {
  log_->log(0, "Flash/EEPROM Write complete", "");
}

void ProgramLogboxReporterCustomer::onComplete() {
  log_->log(0, "Programming has completed successfully", "");
}

void ProgramLogboxReporterCustomer::onFinalised() {
  log_->log(0, "Programming has finalised successfully", "");
}

void ProgramLogboxReporterCustomer::onTerminate(int32_t code) {
  log_->logf(code, "%s (%d) - aborting", terminationCause(code), code);
}

// Sorts codes into three wordings. A device timeout (-2990) and a link error (PRGERR_TIMEOUT or
// -1140) are both logged as kRetriedWarning, since the command is tried again; the rest keep their
// own number. The developer's reporter makes no link error case, so -1140 reaches that log as
// -1140 and this one as 2900.
void ProgramLogboxReporterCustomer::onCommandError(int32_t code) {
  if (code == PRGERR_DEVICE_TIMEOUT) {
    log_->logf(kRetriedWarning, "Retrying command (after timeout)");
  } else if (code == PRGERR_TIMEOUT || code == -1140) {
    log_->logf(kRetriedWarning, "Retrying command (after link error)");
  } else {
    log_->logf(code, "Command Error %d (%s)", code, "");
  }
}

void ProgramLogboxReporterCustomer::onOperationalError(int32_t code, const std::string& text) {
  log_->logf(code, "Operational Error %d (%s)", code, text.c_str());
}

}  // namespace Pelorvane

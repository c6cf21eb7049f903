/*
 * Event methods format their text first and hand it to writeLine, which takes the mutex, puts the
 * stamp in front, writes and flushes. The header is written as one block under the same mutex and
 * restarts the clock the stamps count from, so it belongs before the events of a transfer. Whether
 * the file opened is settled once in the constructor, and a failure there is reported only through
 * isOpen. The free functions at the end hold no state and supply the formatting, the error texts
 * and the file name.
 */
#include "programming/filetransfer/RuvFTSessionLog.h"

#include <fmt/format.h>

#include <array>
#include <filesystem>
#include <utility>

namespace Pelorvane {
namespace {

const std::string kRule(84, '=');

// The count must match the entries: with fewer entries than the count, the rest would be code 0
// with a null text, which deviceErrorText(0) would then return. Order does not matter, since the
// lookup scans from the front.
constexpr std::array<std::pair<int32_t, const char*>, 17> kDeviceErrors{{
    {-90, "ES0_INVALID_CRC: Invalid CRC"},
    {-150, "ES1_FILE_BUFFER_UNDERWRITTEN: File buffer underwritten"},
    {-166, "ES1_FILE_SYSTEM_OPERATION_ERROR: File system operation error"},
    {-179, "ES1_BAD_FILE_CRC: Bad file CRC"},
    {-183, "ES1_FILENAME_FORMAT_INVALID: Filename format invalid"},
    {-1998, "ES19_NullPointer: Null pointer (no active transfer)"},
    {-2590, "ES25_NoTransferInProgress: No transfer in progress"},
    {-2592, "ES25_TransferTimedOut: Transfer timed out"},
    {-1098, "ES10_RUV_TransferAborted: Transfer aborted by device"},
    {-2591, "ES25_TransferAlreadyInProgress: Transfer already in progress"},
    {-2593, "ES25_TransferDataBlockError: Data block error"},
    {-2594, "ES25_TransferDataBlockOutOfSequence: Data block out of sequence"},
    {-2595, "ES25_TransferDataBlockTooLarge: Data block too large"},
    {-2596, "ES25_TransferIDDoesNotMatch: Transfer ID mismatch"},
    {-2597, "ES25_ChannelIDDoesNotMatch: Channel ID mismatch"},
    {-2598, "ES25_TooManyTransfers: Too many transfers in progress"},
    {-2599, "ES25_TransferIndexMismatch: Transfer data index mismatch"},
}};

// The 64-bit parameter takes both the signed and the unsigned millisecond counts of the callers
// unchanged; 1234 becomes "1.234".
std::string seconds(int64_t ms) { return fmt::format("{:.3f}", static_cast<double>(ms) / 1000.0); }

std::string localTimeText(const char* format) {
  const std::time_t now = std::time(nullptr);
  // localtime_r fills this local struct, where localtime would use a buffer shared between
  // threads.
  std::tm local{};
  localtime_r(&now, &local);
  char text[64];
  return std::strftime(text, sizeof text, format, &local) > 0 ? text : "";
}

}  // namespace

// The clock starts here as well, so linePrefix has a valid origin before any header is written.
RuvFTSessionLog::RuvFTSessionLog(const std::string& path)
    : lineClock_(std::chrono::steady_clock::now()) {
  std::error_code ignored;
  const std::filesystem::path file(path);
  // A bare file name has no parent and needs no folder. The error_code overload keeps a failure
  // from throwing; it shows up as a file that does not open.
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ignored);
  file_.open(file, std::ios::out | std::ios::trunc);
  // Not assigned again after this, which is why isOpen can read it without the mutex.
  open_ = file_.is_open();
}

// No lock is taken, so other threads must have finished with the log by now.
RuvFTSessionLog::~RuvFTSessionLog() {
  if (open_) file_.flush();
}

void RuvFTSessionLog::writeHeader(const std::string& path, uint32_t size, bool remote,
                                  uint8_t targetAddress) {
  std::lock_guard lock(mutex_);
  // Restarted before the open check, so linePrefix counts from the header even when there is no
  // file.
  lineClock_ = std::chrono::steady_clock::now();
  if (!open_) return;
  // The address is cast for printing because a uint8_t streams as a character: 35 would come out
  // as '#'.
  file_ << '\n'
        << kRule << '\n'
        << "RUV-FT Transfer Session  " << localTimeText("%Y-%m-%d %H:%M:%S") << '\n'
        << "File: " << path << "  (" << size << " bytes)\n"
        << "Mode: " << (remote ? "Remote (N2K PGN wrapped)" : "Local (direct RUV)")
        << "  Target address: " << static_cast<unsigned>(targetAddress) << '\n'
        << kRule << '\n';
  file_.flush();
}

void RuvFTSessionLog::logRx(const std::string& label, std::span<const uint8_t> bytes) {
  writeLine(fmt::format("RX  {}  [{}]  {}", label, bytes.size(), formatHexBytes(bytes)));
}

void RuvFTSessionLog::logTx(const std::string& label, std::span<const uint8_t> bytes) {
  writeLine(fmt::format("TX  {}  [{}]  {}", label, bytes.size(), formatHexBytes(bytes)));
}

// The elapsed time is the first number in the arguments but the last in the line.
void RuvFTSessionLog::logAckSummary(const std::string& label, int32_t elapsedMs, uint32_t ackIndex,
                                    uint32_t dataIndex, uint32_t total) {
  writeLine(fmt::format("RX {}  ack_index={}  data_index={}  total_sent={}  ack_elapsed={}s", label,
                        ackIndex, dataIndex, total, seconds(elapsedMs)));
}

void RuvFTSessionLog::logTimeout(uint32_t dataIndex, uint32_t total, int32_t waitedMs) {
  writeLine(fmt::format("TIMEOUT  data_index={}  total_sent={}  waited={}s", dataIndex, total,
                        seconds(waitedMs)));
}

void RuvFTSessionLog::logComplete(uint32_t bytes, uint32_t elapsedMs, uint32_t crc) {
  writeLine(
      fmt::format("COMPLETE  bytes={}  elapsed={}s  CRC=0x{:08X}", bytes, seconds(elapsedMs), crc));
}

void RuvFTSessionLog::logError(const std::string& text) { writeLine("ERROR  " + text); }

// An unknown code still gets its number into the log, with a fixed phrase in place of the text.
void RuvFTSessionLog::logDeviceError(const std::string& label, int32_t code) {
  const char* text = deviceErrorText(code);
  writeLine(fmt::format("DEVICE ERROR  [{}]  code={}  {}", label, code,
                        *text != '\0' ? text : "(unknown error code)"));
}

void RuvFTSessionLog::logCancelled() { writeLine("CANCELLED by user"); }

void RuvFTSessionLog::logAbortedByDevice() { writeLine("ABORTED by device"); }

// For callers that do not hold the mutex. It is not recursive, so code already under the lock must
// use prefixLocked instead.
std::string RuvFTSessionLog::linePrefix() const {
  std::lock_guard lock(mutex_);
  return prefixLocked();
}

std::string RuvFTSessionLog::prefixLocked() const {
  // A steady clock keeps stamps from jumping when the system time is changed.
  const auto since = std::chrono::steady_clock::now() - lineClock_;
  return formatLineStamp(std::chrono::duration_cast<std::chrono::microseconds>(since).count());
}

void RuvFTSessionLog::writeLine(const std::string& text) {
  std::lock_guard lock(mutex_);
  if (!open_) return;
  // Stamping inside the lock keeps the stamps in the order of the lines when two threads write.
  file_ << prefixLocked() << text << '\n';
  // Flushed per line, so lines already written are not left in the stream's buffer if the process
  // dies.
  file_.flush();
}

std::string formatHexBytes(std::span<const uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size() * 3);
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) out.push_back(' ');
    out.push_back(kDigits[bytes[i] >> 4]);
    out.push_back(kDigits[bytes[i] & 0x0F]);
  }
  return out;
}

std::string formatLineStamp(int64_t micros) {
  return fmt::format("[+{:.3f}s] ", static_cast<double>(micros) / 1e6);
}

const char* deviceErrorText(int32_t code) {
  for (const auto& [known, text] : kDeviceErrors) {
    if (known == code) return text;
  }
  return "";
}

std::string sessionLogPath(const std::string& folder, const std::tm& localTime) {
  char stamp[32];
  // When strftime returns 0 the buffer's content is unspecified, so it is made an empty string.
  if (std::strftime(stamp, sizeof stamp, "%y%m%d-%H%M%S", &localTime) == 0) stamp[0] = '\0';
  const std::filesystem::path base = std::filesystem::path(folder) / stamp;
  std::string path = base.string() + "-ruvft.log";
  std::error_code ignored;
  // An error while checking counts as "not there" and ends the search. The name is only looked up,
  // not reserved: the file appears when a log is opened on it.
  for (int n = 2; std::filesystem::exists(path, ignored) && n < 10000; ++n) {
    path = fmt::format("{}-ruvft_{}.log", base.string(), n);
  }
  return path;
}

}  // namespace Pelorvane

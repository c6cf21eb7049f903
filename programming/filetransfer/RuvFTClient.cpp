/*
 * Sends one file to a device on a worker thread. The caller's thread checks the request, resets
 * the per-transfer state, registers for link events and starts the worker, which reads the file,
 * announces it, streams the blocks in legacy or windowed mode and asks the device to confirm the
 * end. Replies are handed over as flags under mutex_, and a stop is set under the same mutex
 * before waiters are woken. The first error recorded decides the result, and the worker leaves the
 * link before the client counts as free again.
 */
#include "programming/filetransfer/RuvFTClient.h"

#include <fmt/format.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>

#include "foundation/AppFolders.h"
#include "foundation/ThreadName.h"
#include "foundation/ZVRErrorCode.h"
#include "nmea/devices/NMEADeviceInfo.h"
#include "programming/filetransfer/RuvFTMessages.h"

namespace Pelorvane {
namespace {

// The whole file, or false when it cannot be read to its end.
bool readWholeFile(const std::string& path, std::vector<uint8_t>& data) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

int64_t nanosSinceEpoch(WaitClock::TimePoint t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

// localtime_r fills the caller's own struct, so other threads converting times do not disturb it.
std::tm localNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

}  // namespace

// An empty log folder selects the default one and a null clock the process clock. A null link is
// accepted here and refused by transfer.
RuvFTClient::RuvFTClient(IRuv* ruv, std::string logFolder, int64_t pacingMs, RuvFTTimings timings,
                         WaitClock* clock)
    : ruv_(ruv),
      logFolder_(logFolder.empty() ? getLogFolder() : std::move(logFolder)),
      pacingConfigured_(pacingMs),
      timings_(timings),
      clock_(clock != nullptr ? *clock : WaitClock::process()) {}

// The worker uses the members, so it must have ended before they go. Observer callbacks run on
// that worker, so the client must not be destroyed from inside one: a thread cannot join itself.
RuvFTClient::~RuvFTClient() {
  setStop();
  if (worker_.joinable()) worker_.join();
}

// The checks come before any member of the previous transfer is touched, so a refused request
// leaves a running one undisturbed. Without a logger the refusal is silent.
bool RuvFTClient::transfer(std::shared_ptr<ILoggerAdvanced> logger, IFSMEventObserver* observer,
                           const std::string& path, std::shared_ptr<const NMEADeviceInfo> target) {
  if (!logger) return false;
  std::lock_guard one(transferMutex_);
  std::error_code ec;
  // A path that is no regular file yields size 0, and a failed size query sets ec; both end in the
  // same refusal.
  const uint64_t size =
      std::filesystem::is_regular_file(path, ec) ? std::filesystem::file_size(path, ec) : 0;
  if (ec || size == 0) {
    logger->log(LogLevel::kError, ZVR_FILE_MISSING, "RUV-FT: File not found or empty: " + path, "");
    return false;
  }
  // A transfer can run for many minutes; the caller is told at once instead of waiting for it.
  if (busy_.load()) {
    logger->log(LogLevel::kError, ZVR_PROCEDURE_FAILED,
                "RUV-FT: A transfer is still running, not started: " + path, "");
    return false;
  }
  if (ruv_ == nullptr || !target) {
    logger->log(LogLevel::kError, ZVR_MISSING_OBJECT, "RUV-FT: No device to send to: " + path, "");
    return false;
  }
  const bool remote = !target->isLocal();
  const std::string name = std::filesystem::path(path).filename().string();
  if (name.size() > maxStartFileNameLength(remote)) {
    logger->log(
        LogLevel::kError, ZVR_INVALID_SIZE,
        fmt::format("RUV-FT: File name too long for the transfer ({} bytes, at most {}): {}",
                    name.size(), maxStartFileNameLength(remote), name),
        "");
    return false;
  }
  // The size is passed on as 32 bits when the transfer is announced, so 4294967295 bytes is the
  // most it can express.
  if (size > std::numeric_limits<uint32_t>::max()) {
    logger->log(LogLevel::kError, ZVR_FILE_TOO_LARGE, "RUV-FT: File too large to transfer: " + path,
                "");
    return false;
  }
  // The last worker has already cleared busy_, so this wait is short. It is needed because
  // assigning to a std::thread that is still joinable terminates the process, and it lets the
  // members below be reset without a worker using them.
  if (worker_.joinable()) worker_.join();

  logger_ = std::move(logger);
  observer_ = observer;
  path_ = path;
  expectedSize_ = size;
  remote_ = remote;
  target_ = target->getSourceAddress();
  // A cancel made before this line is forgotten; one made after it stops the new transfer.
  stop_ = false;
  firstError_ = 0;
  abortedByDevice_ = false;
  portGone_ = false;
  ackTimeout_ = remote_ ? timings_.ackTimeoutRemote : timings_.ackTimeoutLocal;
  firmwareVersion_ = target->getProductInfo().getFirmwareVersion();
  // Version 0 does not count as legacy, so a device reporting it is sent the file in windowed
  // mode.
  legacy_ = firmwareVersion_ >= 1 && firmwareVersion_ < kFirstWindowedFirmware;
  // The built-in delay applies when a legacy device meets a configured 0; a configured value other
  // than 0 is used in both modes.
  pacing_ = legacy_ && pacingConfigured_ == 0 ? kLegacyPacingMs : pacingConfigured_;
  session_.reset();  // closes the previous transfer's log first
  session_ = std::make_unique<RuvFTSessionLog>(sessionLogPath(logFolder_, localNow()));
  {
    std::lock_guard lock(mutex_);
    responseSeen_ = paused_ = awaitedAckSeen_ = outOfSequence_ = false;
    startReplySeen_ = endReplySeen_ = false;
    startError_ = endError_ = 0;
  }
  highestAck_ = 0;
  ackSeen_ = false;
  awaitedIndex_ = 0;
  awaiting_ = false;
  fileSize_ = 0;
  next_.moveTo(0);
  byteTotal_ = 0;
  finalUnacknowledged_ = false;
  completed_ = false;
  // Log prefixes and the overall deadline both count from here, so the time the worker spends
  // reading the file is included.
  transferStart_ = clock_.now();
  lastBlockSent_ = nanosSinceEpoch(transferStart_);
  deadline_ = transferStart_ + std::chrono::milliseconds(timings_.transferDeadline);

  const int rc = ruv_->addObserver(this);
  // A duplicate means this client is already registered, so the transfer can go on. Any other code
  // ends it before a worker exists.
  if (rc != ZVR_OK && rc != ZVR_OBSERVER_DUPLICATE) {
    logger_->log(LogLevel::kError, rc, "RUV-FT: No link to the device: " + path, "");
    return false;
  }
  // Set before the thread starts, because the worker clears it at its end; the other order could
  // leave it set after a very short transfer.
  busy_ = true;
  try {
    worker_ = std::thread([this] { run(); });
  } catch (...) {
    // Starting a thread can throw. Undoing the registration and the busy flag lets a later call
    // try again.
    ruv_->removeObserver(this);
    busy_ = false;
    throw;
  }
  return true;
}

void RuvFTClient::cancel() { setStop(); }

// Of the stream's events a closure during a transfer is the one that matters. The error and
// portGone_ are set before the stop, so a worker that wakes up finds the reason already there. The
// exchange succeeds while firstError_ is still 0, so an earlier error is kept.
void RuvFTClient::onStreamEvent(int code) {
  if (code != ZVR_STREAM_CLOSED || !busy_.load()) return;
  int32_t none = 0;
  firstError_.compare_exchange_strong(none, ZVR_STREAM_CLOSED);
  portGone_ = true;
  setStop();
}

// The flag changes under the mutex so that a waiter cannot test it, miss the notification and then
// go to sleep.
void RuvFTClient::setStop() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
}

// An exception leaving a thread function would end the process, so failures are turned into an
// error completion here. completed_ prevents a second completion when the exception came after the
// first, and the inner try covers a send or an observer that throws in turn.
void RuvFTClient::run() {
  setCurrentThreadDescription("RuvFT");
  try {
    runTransfer();
  } catch (const std::exception& e) {
    if (!completed_) {
      error(ZVR_COMMAND_EXCEPTION, std::string("RUV-FT: Transfer failed: ") + e.what());
      try {
        sendAbort();
        complete(ZVR_COMMAND_EXCEPTION);
      } catch (...) {
      }
    }
  }
  finish();
}

void RuvFTClient::runTransfer() {
  runStart_ = clock_.now();
  std::vector<uint8_t> data;
  const bool read = readWholeFile(path_, data);
  // A file that shrank since transfer() measured it is refused; one that grew is sent at its new
  // size.
  if (!read || data.empty() || data.size() < expectedSize_ ||
      data.size() > std::numeric_limits<uint32_t>::max()) {
    return endFileUnreadable();
  }
  const auto size = static_cast<uint32_t>(data.size());
  fileSize_ = size;
  session_->writeHeader(path_, size, remote_, target_);
  if (legacy_) {
    const std::string text = fmt::format(
        "Legacy streaming mode active (firmware v{} < v{}) - streaming with XON/XOFF flow "
        "control only",
        firmwareVersion_, kFirstWindowedFirmware);
    info(text);
    session_->logAckSummary(text, 0, 0, 0, 0);
  }
  if (pacing_ > 0) {
    const std::string text = fmt::format("Inter-block pacing delay: {}ms", pacing_);
    info(text);
    session_->logAckSummary(text, 0, 0, 0, 0);
  }
  // Blocks rounded up, plus one step each for the announcement and the finalising message. A file
  // of three and a half blocks gives 4 + 2 = 6.
  progressMax_ = (size + kFtBlockSize - 1) / kFtBlockSize + 2;
  crc_ = fileCrc(data);
  // Tested before stop_, because a closed port sets both.
  if (portGone_) return endPortGone();
  // A cancel that came before anything was sent ends without a word to the device.
  if (stop_) return;
  if (!announce(size)) return;
  pause(timings_.settleDelay);
  if (stop_) return endWithCancel();
  next_.moveTo(0);
  if (legacy_) {
    streamLegacy(data);
  } else {
    streamWindowed(data);
  }
  // Must come before the test of stop_: failTransfer sets the stop as well, and a failure would
  // otherwise be reported as a cancel.
  if (firstError_ != 0) return endWithFailure();
  if (stop_) return endWithCancel();
  closeTransfer();
}

// Start-Of-Transfer and its reply; false when the transfer ended there.
bool RuvFTClient::announce(uint32_t size) {
  {
    // Cleared before the send, since clearing afterwards could wipe out a quick reply.
    std::lock_guard lock(mutex_);
    startReplySeen_ = false;
    startError_ = 0;
  }
  sendMdtStart(size);
  bool seen;
  int32_t code;
  {
    Lock lock(mutex_);
    waitFor(lock, ackTimeout_, [this] { return startReplySeen_; });
    seen = startReplySeen_;
    code = startError_;
  }
  // Tested before the reply, so that a stopped wait is not reported as a timeout.
  if (stop_) {
    endWithCancel();
    return false;
  }
  // Silence is accepted from a legacy device, but a reply that carries an error still fails below.
  if (!seen && legacy_) {
    warn("RUV-FT: No MDT Start response (expected for legacy firmware) - proceeding");
    session_->logAckSummary("MDT Start timeout (legacy mode, continuing)", 0, 0, 0, 0);
    return true;
  }
  if (!seen) {
    error(kTimedOut, "RUV-FT: TIMEOUT waiting for MDT Start response");
    error(kTimedOut, "RUV-FT: Transfer failed - please retry", false);
    session_->logTimeout(0, 0, static_cast<int32_t>(ackTimeout_));
    sendAbort();
    complete(kTimedOut);
    return false;
  }
  if (code != 0) {
    error(code, fmt::format("RUV-FT: MDT Start rejected by device, error={}", code));
    session_->logError(fmt::format("MDT Start rejected, error={}", code));
    sendAbort();
    complete(code);
    return false;
  }
  info("RUV-FT: MDT Start confirmed, sending data...");
  return true;
}

// End-Of-Transfer: the transfer counts only once the device confirmed the file (a legacy device
// that never answers is taken at its word unless its final block went unacknowledged).
void RuvFTClient::closeTransfer() {
  {
    std::lock_guard lock(mutex_);
    endReplySeen_ = false;
    endError_ = 0;
  }
  sendMdtEnd();
  bool seen;
  int32_t code;
  {
    Lock lock(mutex_);
    waitFor(lock, ackTimeout_, [this] { return endReplySeen_; });
    seen = endReplySeen_;
    code = endError_;
  }
  if (stop_) return endWithCancel();
  // A rejection fails the transfer in both modes; the leniency towards legacy devices covers
  // silence alone.
  if (seen && code != 0) {
    failTransfer(code, fmt::format("MDT End rejected by device, error={}", code));
    return endWithFailure();
  }
  if (!seen && (!legacy_ || finalUnacknowledged_)) {
    failTransfer(kTimedOut, "TIMEOUT waiting for MDT End response");
    return endWithFailure();
  }
  if (!seen) warn("RUV-FT: No MDT End response (expected for legacy firmware) - completing");
  const int64_t elapsed = msSince(runStart_);
  const uint32_t total = byteTotal_;
  info(fmt::format("RUV-FT: Transfer complete - {} bytes in {:.1f}s", total,
                   static_cast<double>(elapsed) / 1000.0));
  session_->logComplete(total, static_cast<uint32_t>(elapsed), crc_);
  // Completion is reported before the linger, so the client still counts as busy while the
  // observer is told and until the pause is over.
  complete(ZVR_OK);
  pause(timings_.endLinger);
}

// Sends the abort and reports the first recorded error. A closed port takes its own path, where
// nothing more is sent.
void RuvFTClient::endWithFailure() {
  const int32_t code = firstError_;
  if (code == ZVR_STREAM_CLOSED) return endPortGone();
  const uint32_t at = next_.load();
  sendAbort();
  error(code, fmt::format("RUV-FT: Transfer FAILED at {} of {} bytes - please retry", at,
                          fileSize_.load()));
  session_->logError(fmt::format("Transfer failed at index {}, error={}", at, code));
  complete(code);
}

// The port is tested first because its closure also sets the stop. A device's abort and a user's
// cancel complete with the same code and differ in the log text.
void RuvFTClient::endWithCancel() {
  if (portGone_) return endPortGone();
  sendAbort();
  if (abortedByDevice_) {
    error(ZVR_USER_CANCELLED, "RUV-FT: Transfer aborted by the device");
    session_->logAbortedByDevice();
  } else {
    error(ZVR_USER_CANCELLED, "RUV-FT: Transfer cancelled");
    session_->logCancelled();
  }
  complete(ZVR_USER_CANCELLED);
}

// The file was there when the transfer was asked for but cannot be read whole now: nothing was
// sent, so there is nothing to abort.
void RuvFTClient::endFileUnreadable() {
  session_->writeHeader(path_, 0, remote_, target_);
  session_->logError("File not found or empty: " + path_);
  error(ZVR_FILE_MISSING, "RUV-FT: File not found or empty: " + path_);
  complete(ZVR_FILE_MISSING);
}

// Nothing reaches the device any more, so no abort is sent and nothing is tried again.
void RuvFTClient::endPortGone() {
  const uint32_t at = next_.load();
  const std::string text = fmt::format(
      "The COM port went away: transfer ended at {} of {} bytes, not completed", at,
      fileSize_.load());
  error(ZVR_STREAM_CLOSED, "RUV-FT: " + text);
  session_->logError(text);
  complete(ZVR_STREAM_CLOSED);
}

void RuvFTClient::complete(int32_t code) {
  // Set before the observer is called, so an observer that throws does not make run() complete the
  // transfer a second time.
  completed_ = true;
  if (observer_ != nullptr) observer_->onEvent(std::make_shared<const OnCompleteEvent>(code));
}

// Leaves the stream before the busy flag falls, so a new transfer never shares it with this one.
void RuvFTClient::finish() {
  ruv_->removeObserver(this);
  busy_ = false;
}

// Records and logs the failure and stops the transfer, but does not complete it; that is left to
// endWithFailure. With several failures each is logged, and the first code becomes the result.
void RuvFTClient::failTransfer(int32_t code, const std::string& text) {
  int32_t none = 0;
  firstError_.compare_exchange_strong(none, code);
  error(code, "RUV-FT: " + text);
  session_->logError(text);
  setStop();
}

// A local device gets the message directly. For a remote one it is wrapped, together with its
// identifier and the target address, into a kRuvN2kSend message.
void RuvFTClient::sendWrapped(uint8_t identifier, const std::vector<uint8_t>& payload) {
  if (!remote_) {
    ruv_->send(identifier, static_cast<uint32_t>(payload.size()), payload.data());
    return;
  }
  const std::vector<uint8_t> wrapped = wrapForNode(identifier, payload, target_);
  ruv_->send(kRuvN2kSend, static_cast<uint32_t>(wrapped.size()), wrapped.data());
}

void RuvFTClient::sendMdtStart(uint32_t size) {
  byteTotal_ = 0;
  const std::string name = std::filesystem::path(path_).filename().string();
  const std::vector<uint8_t> payload = buildMdtStart(size, name);
  // The line goes first, so that the reply's line can only follow it.
  session_->logTx("MDT_START", payload);
  sendWrapped(kRuvMdt, payload);
  info(fmt::format("RUV-FT: Starting transfer - {} bytes, file={}", size, name));
  // The count restarts at 0 and emitProgress raises it before reporting, so the announcement is
  // step 1.
  progress_ = 0;
  emitProgress();
}

void RuvFTClient::sendDataBlock(uint32_t index, Data block) {
  sendWrapped(kRuvFt, buildFtDataBlock(index, block));
  lastBlockSent_ = nanosSinceEpoch(clock_.now());
}

void RuvFTClient::sendAbort() {
  const std::vector<uint8_t> payload = buildFtAbort();
  session_->logTx("FT_ABORT", payload);
  sendWrapped(kRuvFt, payload);
}

void RuvFTClient::sendMdtEnd() {
  const std::vector<uint8_t> payload = buildMdtEnd(byteTotal_, crc_);
  session_->logTx("MDT_END", payload);
  sendWrapped(kRuvMdt, payload);
  info(fmt::format("RUV-FT: Finalising transfer - {} bytes, crc=0x{:X}", byteTotal_.load(), crc_));
  emitProgress();
}

void RuvFTClient::sendXoffAck(uint32_t index) { sendWrapped(kRuvFt, buildFtXoffAck(index)); }

void RuvFTClient::emitProgress() {
  ++progress_;
  if (observer_ != nullptr) {
    observer_->onEvent(std::make_shared<const OnProgressEvent>(progress_, progressMax_));
  }
}

// Logs when a block crosses a tenth of the file. With 1000 bytes, going from 190 to 210 moves from
// tenth 1 to 2 and logs, while 210 to 290 stays in 2 and does not. fromZeroToo adds a line for the
// first block. The 64-bit arithmetic keeps the multiplication by 100 from overflowing on large
// files.
void RuvFTClient::progressLine(uint32_t from, uint32_t to, bool fromZeroToo) {
  const uint64_t size = fileSize_;
  if (size == 0) return;
  const auto tenth = [size](uint64_t at) { return at * 100 / size / 10; };
  if (tenth(to) > tenth(from) || (fromZeroToo && from == 0)) {
    info(fmt::format("RUV-FT: {} of {} bytes transferred", to, size));
  }
}

// The condition is never met, so a reply arriving meanwhile does not count as the end of the
// pause. Callers that go on to send check stop_ afterwards.
void RuvFTClient::pause(int64_t ms) {
  if (ms <= 0) return;
  Lock lock(mutex_);
  waitFor(lock, ms, [] { return false; });
}

int64_t RuvFTClient::msSince(WaitClock::TimePoint from) const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(clock_.now() - from).count();
}

// Zero-padded to six digits so that lines align: 1234 ms gives "[+001234ms] ".
std::string RuvFTClient::elapsedPrefix() const {
  return fmt::format("[+{:06}ms] ", msSince(transferStart_));
}

void RuvFTClient::info(const std::string& text) {
  logger_->log(LogLevel::kInformation, elapsedPrefix() + text);
}

void RuvFTClient::warn(const std::string& text) {
  logger_->log(LogLevel::kWarning, 0, elapsedPrefix() + text, "");
}

// With stamped false the text goes out without the elapsed time, as for the retry hint that
// follows a start timeout.
void RuvFTClient::error(int32_t code, const std::string& text, bool stamped) {
  logger_->log(LogLevel::kError, code, stamped ? elapsedPrefix() + text : text, "");
}

}  // namespace Pelorvane

/*
 * Connects the state machine to the device link on one side and to callers and observers on the
 * other. Requests and link callbacks do no work themselves: they post events that the stepping
 * thread later dispatches. The notify methods set or clear the atomic completion flags and then
 * tell the programming observers. Requests are refused until a connected notification has set the
 * connected flag, and reset() must have registered with the end point before unsolicited reports
 * arrive. Retry and restart counting is shared through incRestarts().
 */
#include "programming/ProgramFW.h"

#include "commands/IEndPoint.h"
#include "foundation/DesktopErr.h"
#include "programming/files/IMemBlock.h"

namespace Pelorvane {

ProgramFW::ProgramFW(std::shared_ptr<IEndPoint> endPoint, std::shared_ptr<const IMsClock> clock)
    : PeloSM(std::move(clock)), endPoint_(std::move(endPoint)) {}

// Unregisters first, as the end point holds a pointer to this object.
ProgramFW::~ProgramFW() { leaveEndPoint(); }

// May be called repeatedly: observing_ is true only after a successful registration, so the
// removal is not repeated.
void ProgramFW::leaveEndPoint() {
  if (observing_) endPoint_->removeUnsolicitedObserver(this);
  observing_ = false;
}

template <typename F>
void ProgramFW::forEachObserver(F&& call) {
  for (IPeloSmObs* o : observers()) {
    // Observers that implement only the base interface are skipped here; they still get trace and
    // state-change text from PeloSM.
    if (auto* p = dynamic_cast<IProgramObs*>(o)) call(*p);
  }
}

void ProgramFW::reset() {
  // The base calls the virtual clearQueues(), which leaves the end point, so registration has to
  // come after it. Were it done first, it would be undone at once.
  PeloSM::reset();
  // Zero means registered. On any other answer observing_ stays false and the next reset() tries
  // again.
  if (!observing_) observing_ = endPoint_->addUnsolicitedObserver(this) == 0;
}

// Leaves the end point before emptying the queues, so that later reports do not refill them.
// Called on its own, it leaves the object unregistered until reset().
void ProgramFW::clearQueues() {
  leaveEndPoint();
  PeloSM::clearQueues();
  clearCompletionFlags();
}

// Clears connected_ as well, so requests are refused until the next connected notification.
void ProgramFW::clearCompletionFlags() {
  for (std::atomic<bool>* flag :
       {&connected_, &eraseComplete_, &writeComplete_, &readComplete_, &crcComplete_, &finalised_,
        &complete_, &eepromReadComplete_, &eepromWriteComplete_}) {
    *flag = false;
  }
}

// Only the restart count goes back to zero; retries already counted stay.
void ProgramFW::resetRestarts() {
  notifyMessage("ProgramFW::resetRestarts()");
  restartCount_ = 0;
}

// Counts one failed attempt and posts what happens next. With retryLimit_ 3 and restartLimit_ 2,
// calls 1 to 3 post a retry and call 4 posts PRGSIG_RETRIES_EXCEEDED and counts a restart. Calls 8
// and 12 do the same, and call 12 makes the third restart, which throws.
void ProgramFW::incRestarts() {
  // The port's loss closed the stream: every retry would fail the same way, and a device cut off
  // is left as it is for a later run to take up.
  if (endPoint_->isStreamClosed()) {
    throw DesktopErr(PRGERR_PORT_GONE, "ProgramFW::incRestarts > the COM port went away",
                     "ProgramFW::incRestarts");
  }
  const uint32_t retries = ++retryCount_;
  if (retries > retryLimit_) {
    // Posted before the restart limit is checked, so this signal is in the queue even when the
    // call goes on to throw.
    post(PRGSIG_RETRIES_EXCEEDED);
    const uint32_t restarts = ++restartCount_;
    // Each restart begins with a full set of retries.
    retryCount_ = 0;
    notifyRestart();
    if (restarts > restartLimit_) {
      throw DesktopErr(PRGERR_RESTARTS_EXHAUSTED,
                       "ProgramFW::incRestarts > exhausted restart attempts",
                       "ProgramFW::incRestarts");
    }
    return;
  }
  notifyRetry(retries, retryLimit_);
  post(PRGSIG_COMMAND_RETRY);
}

// Device-link threads from here on: post only.

void ProgramFW::onUnsolicitedError(int code) {
  post(std::make_shared<ProgramFailureEvent>(code, true));
}

void ProgramFW::onBootConfirmSoftwareReset(const DecodeAck_s* record) {
  if (record == nullptr || record->header.error != 0) {
    // -1998 stands in for the error code when there is no record to take one from.
    post(std::make_shared<ProgramFailureEvent>(record ? record->header.error : -1998, false));
    return;
  }
  post(PRGSIG_MAINAPP_CONFIRM_RESET);
}

void ProgramFW::onBootEraseFlashV2Report(const DecodeBootEraseFlashV2Report_s* record) {
  if (record == nullptr || record->ack.header.error != 0) {
    post(std::make_shared<ProgramFailureEvent>(record ? record->ack.header.error : -1998, false));
    return;
  }
  {
    // The report is stored before the signal is posted, so the handler finds it. The lock is
    // needed because the stepping side takes the report on another thread.
    std::lock_guard lock(eraseReportMutex_);
    // Only the latest report is kept: two arriving before a take leave two signals but one report.
    eraseReport_ = *record;
  }
  post(PRGSIG_ERASE_POLL);
}

// Hands each report out once. The result is empty when an earlier signal's handler already took it
// or it was forgotten, so callers must accept nullopt.
std::optional<DecodeBootEraseFlashV2Report_s> ProgramFW::takeEraseReport() {
  std::lock_guard lock(eraseReportMutex_);
  std::optional<DecodeBootEraseFlashV2Report_s> report = eraseReport_;
  eraseReport_.reset();
  return report;
}

// Discards a leftover report, but a PRGSIG_ERASE_POLL already queued for it stays and will find
// nothing.
void ProgramFW::forgetEraseReport() {
  std::lock_guard lock(eraseReportMutex_);
  eraseReport_.reset();
}

// True means only that the request was queued; its end shows in the flag and in the observers'
// notifications.
bool ProgramFW::postRequest(std::atomic<bool>& flag, std::shared_ptr<ProgramRequestEvent> request) {
  // Cleared before the post, since the stepping thread could otherwise finish first and have its
  // completion wiped out. A refused request clears it too, so an old completion is not mistaken
  // for a new one.
  flag = false;
  if (!connected_) return false;
  post(std::move(request));
  return true;
}

// The event carries the image's address, so the image must stay alive until the operation is over.
// This holds for the other requests that take an image.
bool ProgramFW::requestErase(IMemBlock& image) {
  return postRequest(eraseComplete_,
                     std::make_shared<ProgramRequestEvent>(PRGSIG_USER_ERASE, &image));
}

bool ProgramFW::requestWrite(IMemBlock& image) {
  return postRequest(writeComplete_,
                     std::make_shared<ProgramRequestEvent>(PRGSIG_USER_WRITE, &image));
}

bool ProgramFW::requestRead(const std::vector<AddressRange>& ranges, IMemBlock& image) {
  return requestReadFor(ranges, image, 0);
}

// Whatever the kind, completion is tracked in readComplete_; requestReadEeprom() has a flag of its
// own.
bool ProgramFW::requestReadFor(const std::vector<AddressRange>& ranges, IMemBlock& image,
                               int32_t readKind) {
  auto request = std::make_shared<ProgramRequestEvent>(PRGSIG_USER_READ, &image);
  request->ranges = ranges;
  request->readKind = readKind;
  return postRequest(readComplete_, std::move(request));
}

bool ProgramFW::requestCrc(IMemBlock& image) {
  return postRequest(crcComplete_, std::make_shared<ProgramRequestEvent>(PRGSIG_USER_CRC, &image));
}

bool ProgramFW::requestFinalise() {
  // No image belongs to this request, so its handler must not expect one.
  return postRequest(finalised_,
                     std::make_shared<ProgramRequestEvent>(PRGSIG_USER_FINALISE, nullptr));
}

bool ProgramFW::requestReadEeprom(IMemBlock& image) {
  return postRequest(eepromReadComplete_,
                     std::make_shared<ProgramRequestEvent>(PRGSIG_USER_READ_EE, &image));
}

bool ProgramFW::requestWriteEeprom(IMemBlock& image) {
  return postRequest(eepromWriteComplete_,
                     std::make_shared<ProgramRequestEvent>(PRGSIG_USER_WRITE_EE, &image));
}

void ProgramFW::notifyConnecting() {
  clearCompletionFlags();
  forEachObserver([](IProgramObs& o) { o.onConnecting(); });
}

void ProgramFW::notifyConnected(const IBootInfo& bootInfo) {
  // Set before the observers are told, so that one of them can make a request from inside the
  // callback.
  connected_ = true;
  forEachObserver([&](IProgramObs& o) { o.onConnected(bootInfo); });
}

void ProgramFW::notifyConnectedMaintain() {
  // This kind of connection opens the way for requests just as the ordinary one does, but passes
  // no boot information.
  connected_ = true;
  forEachObserver([](IProgramObs& o) { o.onConnectedMaintain(); });
}

void ProgramFW::notifyEraseStart() {
  // Cleared again at the start, which also covers an erase that did not come through
  // requestErase().
  eraseComplete_ = false;
  forEachObserver([](IProgramObs& o) { o.onEraseStart(); });
}

void ProgramFW::notifyEraseProgress(const Progress& progress) {
  forEachObserver([&](IProgramObs& o) { o.onEraseProgress(progress); });
}

void ProgramFW::notifyEraseComplete() {
  eraseComplete_ = true;
  forEachObserver([](IProgramObs& o) { o.onEraseComplete(); });
}

void ProgramFW::notifyReadStart() {
  readComplete_ = false;
  forEachObserver([](IProgramObs& o) { o.onReadStart(); });
}

void ProgramFW::notifyReadProgress(const Progress& progress) {
  forEachObserver([&](IProgramObs& o) { o.onReadProgress(progress); });
}

void ProgramFW::notifyReadComplete(const IMemBlock& image) {
  readComplete_ = true;
  forEachObserver([&](IProgramObs& o) { o.onReadComplete(image); });
}

void ProgramFW::notifyCrcStart() {
  crcComplete_ = false;
  forEachObserver([](IProgramObs& o) { o.onCrcStart(); });
}

void ProgramFW::notifyCrcRequesting(uint32_t first, uint32_t length) {
  forEachObserver([&](IProgramObs& o) { o.onCrcRequesting(first, length); });
}

void ProgramFW::notifyCrcProgress(const Progress& progress) {
  forEachObserver([&](IProgramObs& o) { o.onCrcProgress(progress); });
}

void ProgramFW::notifyCrcResult(bool passed, uint32_t first, uint32_t last, uint32_t deviceCrc,
                                uint32_t localCrc) {
  forEachObserver([&](IProgramObs& o) { o.onCrcResult(passed, first, last, deviceCrc, localCrc); });
}

void ProgramFW::notifyCrcComplete(bool passed) {
  // Set for a failed check as well: the flag means finished, not passed.
  crcComplete_ = true;
  forEachObserver([&](IProgramObs& o) { o.onCrcComplete(passed); });
}

void ProgramFW::notifyWriteStart() {
  // Both kinds of write share this start notification, so both flags are cleared.
  writeComplete_ = false;
  eepromWriteComplete_ = false;
  forEachObserver([](IProgramObs& o) { o.onWriteStart(); });
}

void ProgramFW::notifyWriteProgress(const Progress& progress) {
  forEachObserver([&](IProgramObs& o) { o.onWriteProgress(progress); });
}

void ProgramFW::notifyWriteComplete() {
  writeComplete_ = true;
  forEachObserver([](IProgramObs& o) { o.onWriteComplete(); });
}

// Observers get the same onWriteComplete as for an ordinary write; only the flag differs.
void ProgramFW::notifyEepromWriteComplete() {
  eepromWriteComplete_ = true;
  forEachObserver([](IProgramObs& o) { o.onWriteComplete(); });
}

void ProgramFW::notifyComplete() {
  complete_ = true;
  forEachObserver([](IProgramObs& o) { o.onComplete(); });
}

void ProgramFW::notifyFinalised() {
  finalised_ = true;
  forEachObserver([](IProgramObs& o) { o.onFinalised(); });
}

void ProgramFW::notifyReadEepromComplete(const IMemBlock& image) {
  eepromReadComplete_ = true;
  forEachObserver([&](IProgramObs& o) { o.onReadEepromComplete(image); });
}

// Leaves the flags as they are, connected_ included, so code that waits on a completion flag must
// also watch for termination.
void ProgramFW::notifyTerminate(int32_t code) {
  forEachObserver([&](IProgramObs& o) { o.onTerminate(code); });
}

void ProgramFW::notifyRetry(uint32_t retryCount, uint32_t retryLimit) {
  forEachObserver([&](IProgramObs& o) { o.onRetry(retryCount, retryLimit); });
}

void ProgramFW::notifyRestart() {
  forEachObserver([](IProgramObs& o) { o.onRestart(); });
}

void ProgramFW::notifyCommandError(int32_t code) {
  forEachObserver([&](IProgramObs& o) { o.onCommandError(code); });
}

void ProgramFW::notifyReserved28(uint32_t first, uint32_t second) {
  forEachObserver([&](IProgramObs& o) { o.onSpareReport(first, second); });
}

void ProgramFW::notifyOperationalError(int32_t code, const std::string& text) {
  forEachObserver([&](IProgramObs& o) { o.onOperationalError(code, text); });
}

void ProgramFW::notifyMessage(const std::string& text) {
  forEachObserver([&](IProgramObs& o) { o.onMessage(text); });
}

}  // namespace Pelorvane

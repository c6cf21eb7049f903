// Connection, keep-alive, requests and finalising of the bootloader machine.
#include "programming/ProgramFW_BootV4.h"

#include <algorithm>
#include <cstdio>

#include "commands/IEndPoint.h"
#include "foundation/DesktopErr.h"

namespace Pelorvane {
namespace {

// Drives a bootloader session as a state machine, from connecting through keep-alive and user
// requests to finalising. dispatch hands each event to the handler of the current state, and the
// handlers answer with a new state or post further signals to themselves. loaderConnect turns each
// device reply into such a signal; a Full reply also loads bootInfo_, from which the ciphers, the
// block size and the choice of erase state follow. User requests are taken only in the Connected
// state, where applyRequest copies what they name into the shared members before the working state
// is entered. Failed commands go through incRestarts, which decides between a retry and a restart.
constexpr int32_t kConnectRetryMs = 100;
constexpr int32_t kConnectAfterResetMs = 900;
constexpr int32_t kKeepAliveAfterFullMs = 501;
constexpr int32_t kKeepAliveAfterBasicMs = 502;
// The retry limit is 4 from start() until a Full reply sets it to kConnectedLimit. The restart
// limit is 10 on each entry to Connect and drops to 3 with the Full reply, so reaching a device
// gets more patience than working with a connected one.
constexpr uint32_t kStartRetryLimit = 4;
constexpr uint32_t kConnectRestartLimit = 10;
constexpr uint32_t kConnectedLimit = 3;

}  // namespace

ProgramFW_BootV4::ProgramFW_BootV4(std::shared_ptr<IEndPoint> endPoint,
                                   std::shared_ptr<const IMsClock> clock)
    : ProgramFW(std::move(endPoint), std::move(clock)) {
  rawBootBlock_.fill(0xFF);
  rawOptionBytes_.fill(0xFF);
}

ProgramFW_BootV4::~ProgramFW_BootV4() {
  // No report may reach the machine while it is taken down.
  leaveEndPoint();
  dropCiphers();
}

// With the ciphers gone, the next Full reply has to create both anew before encrypted traffic can
// go on.
void ProgramFW_BootV4::clearQueues() {
  dropCiphers();
  ProgramFW::clearQueues();
}

// The end point was given raw pointers to the two ciphers, so it must let go of them before they
// are destroyed. Repeated calls are harmless: the flag skips the end point and resetting an empty
// pointer does nothing.
void ProgramFW_BootV4::dropCiphers() {
  if (ciphersInstalled_) endPoint().setEncryption(nullptr, nullptr);
  ciphersInstalled_ = false;
  streamCipher_.reset();
  commandCipher_.reset();
}

uint32_t ProgramFW_BootV4::maxBlockSize() {
  const uint32_t capacity = bootInfo_.maxBlockSize();
  if (capacity == 0) {
    throw DesktopErr(PRGERR_OPERATION, "Bootloader reports a block capacity of 0",
                     "ProgramFW_BootV4::maxBlockSize");
  }
  // Larger blocks could never be sent: the command carries at most 128 data bytes.
  return std::min(capacity, kCommandDataLimit);
}

// The range check comes first because the default branch of the switch stands for
// PRGSTATE_WRITE_EE. A new state number inside the range needs its own case, or its events would
// land in sttWriteEE.
PsmDispatchResult ProgramFW_BootV4::dispatch(int32_t state,
                                             const std::shared_ptr<PsmEvent>& event) {
  if (state < PRGSTATE_CONNECT || state > PRGSTATE_WRITE_EE) return PsmDispatchResult::notHandled();
  // Link failures are taken before the state handlers, so they count against the limits alike in
  // each state. The cast relies on this signal being posted only as a ProgramFailureEvent, whose
  // constructor sets it.
  if (event->signal() == PRGSIG_LINK_FAILURE) {
    const auto& failure = static_cast<const ProgramFailureEvent&>(*event);
    if (failure.report) notifyCommandError(failure.code);
    incRestarts();
    return PsmDispatchResult::handled();
  }
  switch (state) {
    case PRGSTATE_CONNECT:
      return sttConnect(*event);
    case PRGSTATE_CONNECTED:
      return sttConnected(*event);
    case PRGSTATE_ERASE:
      return sttErase(*event);
    case PRGSTATE_ERASE_V2:
      return sttEraseV2(*event);
    case PRGSTATE_WRITE:
      return sttWrite(*event);
    case PRGSTATE_READ:
      return sttRead(*event);
    case PRGSTATE_CRC:
      return sttCrc(*event);
    case PRGSTATE_FINALISE:
      return sttFinalise(*event);
    case PRGSTATE_READ_EE:
      return sttReadEE(*event);
    default:
      return sttWriteEE(*event);
  }
}

void ProgramFW_BootV4::failAttempt(int32_t code) {
  notifyCommandError(code);
  incRestarts();
}

// Clears what an earlier session left in the flags and counts before entering Connect. The restart
// limit is not set here because the entry of sttConnect does it.
void ProgramFW_BootV4::start() {
  ProgramFW::clearCompletionFlags();
  retryCount_ = 0;
  resetRestarts();
  retryLimit_ = kStartRetryLimit;
  transitionTo(PRGSTATE_CONNECT);
}

// Sends one connect command and posts the outcome as a signal, so the same method serves
// sttConnect (mode 1) and the keep-alive of sttConnected (mode 0). A negative result counts as a
// failed attempt; a reply with bootloaderPart 0 is Basic, any other value is Full.
void ProgramFW_BootV4::loaderConnect(uint8_t mode) {
  notifyMessage("ProgramFW_BootV4::loaderConnect send Connect command...");
  DecodeBootConnect_s reply{};
  const int rc = endPoint().bootloaderConnect(mode, &reply);
  if (rc < 0) {
    failAttempt(rc);
    return;
  }
  if (reply.bootloaderPart == 0) {
    notifyMessage("ProgramFW_BootV4::loaderConnect received 'Basic' Connect response");
    // A Basic reply from a model other than 40 means two things: without valid boot information
    // the main application is still running, whereas with it the reply is taken as a sign that the
    // connection holds.
    if (reply.ack.header.modelId == kBootloaderModelId) {
      post(PRGSIG_BOOT_ACK_BASIC);
    } else if (!bootInfo_.isBootInfoValid()) {
      // The main application answered: it restarts into its bootloader.
      onBootConfirmSoftwareReset(&reply.ack);
    } else {
      notifyConnectedMaintain();
      post(PRGSIG_BOOT_ACK_BASIC);
    }
    return;
  }
  notifyMessage("ProgramFW_BootV4::loaderConnect received 'Full' Connect response");
  // Checked before bootInfo_ is loaded, so a refused reply leaves the earlier boot information and
  // ciphers as they were.
  if (reply.blockCapacity == 0) {
    // Nothing could be read or written in blocks of no bytes.
    throw DesktopErr(PRGERR_OPERATION, "Bootloader reports a block capacity of 0",
                     "ProgramFW_BootV4::loaderConnect");
  }
  // The order matters: installCiphers reads the codec IDs that this call stores.
  bootInfo_.loadFromConnectReply(reply);
  installCiphers();
  post(PRGSIG_BOOT_ACK_FULL);
  retryLimit_ = kConnectedLimit;
  restartLimit_ = kConnectedLimit;
}

// Runs for each accepted Full reply, including those to the keep-alive. A cipher whose codec is
// unchanged is kept and only reset; otherwise it is replaced.
void ProgramFW_BootV4::installCiphers() {
  const auto renew = [this](std::unique_ptr<BaseEncrypt>& cipher, uint8_t codec) {
    if (cipher && cipher->type() == codec) return;
    // Assigning the new cipher destroys the old one, so the end point is detached first. Both are
    // installed again together at the end.
    endPoint().setEncryption(nullptr, nullptr);
    ciphersInstalled_ = false;
    cipher = createEncrypt(codec, 0);
  };
  renew(streamCipher_, bootInfo_.streamCodecId());
  renew(commandCipher_, bootInfo_.commandCodecId());
  streamCipher_->reset();
  commandCipher_->reset();
  endPoint().setEncryption(streamCipher_.get(), commandCipher_.get());
  ciphersInstalled_ = true;
}

int32_t ProgramFW_BootV4::encryptorResync() {
  DecodeAck_s ack{};
  const int32_t rc = endPoint().bootReSync(&ack);
  // The resets follow the command, so the ciphers keep their old state while it runs. Either
  // pointer may be empty before the first Full reply.
  if (streamCipher_) streamCipher_->reset();
  if (commandCipher_) commandCipher_->reset();
  if (rc < 0) {
    char text[128];
    std::snprintf(text, sizeof text, "ProgramFW_BootV4::encryptorResync failed: %d (%s)", rc, "");
    notifyMessage(text);
  }
  return rc;
}

PsmDispatchResult ProgramFW_BootV4::sttConnect(const PsmEvent& event) {
  const int32_t signal = event.signal();
  const auto say = [&] {
    notifyMessage(std::string("ProgramFW_BootV4::sttConnect (") + programSignalName(signal) + ")");
  };
  switch (signal) {
    case PSIG_ENTRY:
      say();
      retryCount_ = 0;
      // Set again on each entry because an earlier Full reply lowered it to 3.
      restartLimit_ = kConnectRestartLimit;
      post(PRGSIG_CONNECT);
      return PsmDispatchResult::handled();
    case PRGSIG_CONNECT:
      say();
      loaderConnect(1);
      notifyConnecting();
      return PsmDispatchResult::handled();
    // A Basic reply is not counted as a failure; the connect command is simply sent again after
    // 100 ms until a Full reply comes. A retry was already counted by incRestarts.
    case PRGSIG_BOOT_ACK_BASIC:
    case PRGSIG_COMMAND_RETRY:
      say();
      postInTime(PRGSIG_CONNECT, kConnectRetryMs);
      return PsmDispatchResult::handled();
    case PRGSIG_MAINAPP_CONFIRM_RESET:
      say();
      postInTime(PRGSIG_CONNECT, kConnectAfterResetMs);
      return PsmDispatchResult::handled();
    case PRGSIG_RETRIES_EXCEEDED:
      say();
      return PsmDispatchResult::to(PRGSTATE_CONNECT);
    case PRGSIG_BOOT_ACK_FULL:
      say();
      // Must run before the move to Connected, while bootInfo_ holds the reply just received. If
      // it throws, the transition does not happen.
      if (finaliseToConfirm_) confirmRefusedFinalise();
      return PsmDispatchResult::to(PRGSTATE_CONNECTED);
    case PSIG_EXIT:
      say();
      return PsmDispatchResult::handled();
    default:
      return PsmDispatchResult::notHandled();
  }
}

PsmDispatchResult ProgramFW_BootV4::sttConnected(const PsmEvent& event) {
  const int32_t signal = event.signal();
  const auto say = [&] {
    notifyMessage(std::string("ProgramFW_BootV4::sttConnected (") + programSignalName(signal) +
                  ")");
  };
  switch (signal) {
    case PSIG_ENTRY:
      say();
      retryCount_ = 0;
      notifyConnected(bootInfo_);
      // Starts the keep-alive cycle: this signal sends a connect command, and its reply schedules
      // the same signal again about half a second later.
      post(PRGSIG_CONNECTED_MAINTAIN);
      return PsmDispatchResult::handled();
    case PRGSIG_CONNECTED_MAINTAIN:
      say();
      loaderConnect(0);
      notifyConnectedMaintain();
      return PsmDispatchResult::handled();
    case PRGSIG_BOOT_ACK_FULL:
      say();
      postInTime(PRGSIG_CONNECTED_MAINTAIN, kKeepAliveAfterFullMs);
      return PsmDispatchResult::handled();
    case PRGSIG_BOOT_ACK_BASIC:
      say();
      // Drops a keep-alive that is already scheduled, so that only one stays pending.
      clearTimedQueue();
      postInTime(PRGSIG_CONNECTED_MAINTAIN, kKeepAliveAfterBasicMs);
      return PsmDispatchResult::handled();
    // Unlike the other states, Connected does not repeat the failed command: one failure of the
    // keep-alive leads back to Connect.
    case PRGSIG_COMMAND_RETRY:
      return PsmDispatchResult::to(PRGSTATE_CONNECT);
    case PRGSIG_USER_ERASE:
      if (!applyRequest(event)) return PsmDispatchResult::notHandled();
      if (bootInfo_.formatVersion() == 1) return PsmDispatchResult::to(PRGSTATE_ERASE);
      if (bootInfo_.formatVersion() == 4) {
        // Subscribed before the erase state is entered, so that progress reports are already
        // wanted when the erase begins.
        endPoint().subscribeBootCodecReports();
        return PsmDispatchResult::to(PRGSTATE_ERASE_V2);
      }
      // Boot information of any format other than 1 or 4 has no erase state; the signal sends the
      // machine back to Connect and the erase is not carried out.
      post(PRGSIG_COMMAND_RETRY);
      return PsmDispatchResult::handled();
    case PRGSIG_USER_WRITE:
    case PRGSIG_USER_READ:
    case PRGSIG_USER_CRC:
    case PRGSIG_USER_FINALISE:
    case PRGSIG_USER_READ_EE:
    case PRGSIG_USER_WRITE_EE: {
      static constexpr std::pair<int32_t, int32_t> kTargets[] = {
          {PRGSIG_USER_WRITE, PRGSTATE_WRITE},     {PRGSIG_USER_READ, PRGSTATE_READ},
          {PRGSIG_USER_CRC, PRGSTATE_CRC},         {PRGSIG_USER_FINALISE, PRGSTATE_FINALISE},
          {PRGSIG_USER_READ_EE, PRGSTATE_READ_EE}, {PRGSIG_USER_WRITE_EE, PRGSTATE_WRITE_EE}};
      if (!applyRequest(event)) return PsmDispatchResult::notHandled();
      for (const auto& [user, state] : kTargets) {
        if (user == signal) return PsmDispatchResult::to(state);
      }
      return PsmDispatchResult::notHandled();
    }
    case PSIG_EXIT:
      say();
      return PsmDispatchResult::handled();
    default:
      return PsmDispatchResult::notHandled();
  }
}

// Copies the request into the members that the working states use. Only a flash read gets its
// block list here.
bool ProgramFW_BootV4::applyRequest(const PsmEvent& event) {
  const auto* made = dynamic_cast<const ProgramRequestEvent*>(&event);
  if (made == nullptr) return false;
  const ProgramRequestEvent& request = *made;
  target_ = request.image;
  readKind_ = request.readKind;
  if (request.signal() == PRGSIG_USER_READ || request.signal() == PRGSIG_USER_READ_EE) {
    target_->clear();
  }
  if (request.signal() != PRGSIG_USER_READ) return true;
  // maxBlockSize throws for 0, which also guarantees that the loop below advances.
  chunkLimit_ = maxBlockSize();
  blocks_.clear();
  for (const AddressRange& range : request.ranges) {
    // Range ends are exclusive, and an empty range adds nothing. With a limit of 128, the range 0
    // to 300 becomes 0-128, 128-256 and 256-300, so blockTotal_ is 3. The 64-bit counter keeps a
    // range near the top of the address space from wrapping round to 0 and looping on.
    for (uint64_t at = range.start; at < range.end; at += chunkLimit_) {
      const uint64_t end = std::min<uint64_t>(range.end, at + chunkLimit_);
      blocks_.emplace_back(static_cast<uint32_t>(at), static_cast<uint32_t>(end));
    }
  }
  blockTotal_ = blocks_.size();
  return true;
}

PsmDispatchResult ProgramFW_BootV4::sttFinalise(const PsmEvent& event) {
  switch (event.signal()) {
    case PSIG_ENTRY:
      retryCount_ = 0;
      blockQueued_ = false;
      postBlock(PRGSIG_FINALISE);
      return PsmDispatchResult::handled();
    case PRGSIG_COMMAND_RETRY:
      postBlock(PRGSIG_FINALISE);
      return PsmDispatchResult::handled();
    case PRGSIG_FINALISE: {
      // Cleared before the command is sent, so that a retry after a failure can queue the signal
      // again.
      blockQueued_ = false;
      DecodeAck_s ack{};
      const int32_t rc = endPoint().bootFinaliseFlash(&ack);
      if (rc == 0) {
        notifyFinalised();
        return PsmDispatchResult::handled();
      }
      // The exception holds only when the upper 16 bits of the hardware ID are 0: 0x00001234
      // qualifies, 0x00010000 does not and takes the ordinary retry path.
      if ((bootInfo_.getHardwareId() >> 16) == 0 &&
          bootInfo_.getBootloaderVersion() == kRefusingFinaliseVersion) {
        // This bootloader refuses a finalise it has carried out: the next connection tells.
        notifyMessage("ProgramFW_BootV4::sttFinalise finalise refused; reconnecting to confirm");
        // Keeps the refusal code across the reconnect, for confirmRefusedFinalise to report if the
        // device does not bear out the finalise.
        finaliseToConfirm_ = rc;
        return PsmDispatchResult::to(PRGSTATE_CONNECT);
      }
      finaliseError_ = rc;
      incRestarts();
      return PsmDispatchResult::handled();
    }
    case PRGSIG_RETRIES_EXCEEDED:
      notifyCommandError(finaliseError_);
      return PsmDispatchResult::to(PRGSTATE_CONNECT);
    case PSIG_EXIT:
      notifyMessage("ProgramFW_BootV4::sttFinalise (PSIG_EXIT)");
      return PsmDispatchResult::handled();
    default:
      return PsmDispatchResult::notHandled();
  }
}

void ProgramFW_BootV4::confirmRefusedFinalise() {
  const int32_t code = *finaliseToConfirm_;
  // Cleared before the verdict, so one refusal is judged once even when this method throws.
  finaliseToConfirm_.reset();
  const bool present = bootInfo_.isMainAppInfoValid();
  // When no CRC is known for the written image, a valid main application is proof enough. When one
  // is known, it must equal the device's value.
  const bool sameCrc = !writtenMainAppCrc_ || bootInfo_.getMainAppCrc() == *writtenMainAppCrc_;
  if (present && sameCrc) {
    notifyFinalised();
    return;
  }
  notifyCommandError(code);
  throw DesktopErr(code, "Finalise refused and the device shows no main application just written",
                   "ProgramFW_BootV4::sttFinalise");
}

PsmDispatchResult ProgramFW_BootV4::sttComplete(const PsmEvent& event) {
  // No transition leads here; kept for the state table's completeness.
  switch (event.signal()) {
    case PSIG_ENTRY:
      postInTime(PRGSIG_STATE_COMPLETE, 2000);
      return PsmDispatchResult::handled();
    case PRGSIG_STATE_COMPLETE:
      notifyComplete();
      return PsmDispatchResult::to(PRGSTATE_CONNECTED);
    default:
      return PsmDispatchResult::notHandled();
  }
}

}  // namespace Pelorvane

// The receive path: every message the device link delivers while a transfer runs, on the link's
// receive thread. Each message is recorded first and acted on last, so the worker, once woken,
// never writes a line that belongs after the message's own.
#include <fmt/format.h>

#include "foundation/ZVRErrorCode.h"
#include "programming/filetransfer/RuvFTClient.h"
#include "programming/filetransfer/RuvFTMessages.h"

namespace Pelorvane {
namespace {

// First byte of the gateway's BEM replies. These are only logged, never acted on.
constexpr uint8_t kBemReply = 0xA0;
constexpr uint8_t kOperatingModeCommand = 0x11;
// Replies to this BEM command are dropped before logging.
constexpr uint8_t kSilentBemCommand = 0xF2;

const char* mdtName(uint8_t command) {
  switch (command) {
    case ddMDTStartOfTransfer:
      return "MDT Start";
    case ddMDTEndOfTransfer:
      return "MDT End";
    default:
      return "MDT";
  }
}

}  // namespace

// Checks and unwraps a message, then routes it by its first byte. Only MDT and FT replies can
// change the transfer's state; everything else ends in the session log.
void RuvFTClient::onRuvFrame(PeloBuf_s& message) {
  if (message.data == nullptr || message.length == 0) {
    session_->logError("RUV message too short!");
    return;
  }
  std::span<const uint8_t> bytes(message.data, message.length);
  bool wrapped = false;
  if (bytes[0] == kRuvN2kReceived) {
    // From here on bytes is the inner message, so a node's reply takes the same path as the
    // gateway's own. An empty result is dropped without a log entry.
    bytes = unwrapFromNode(bytes, target_);
    if (bytes.empty()) return;
    wrapped = true;
  }
  const uint8_t identifier = bytes[0];
  const bool transferMessage =
      identifier == kBemReply || identifier == kRuvMdt || identifier == kRuvFt;
  // The third byte is read below as the BEM command, so shorter messages stop here. Other
  // identifiers are logged at any length.
  if (transferMessage && bytes.size() < 3) return;
  // The target speaks only one way: a node through PGN 126720, the gateway directly. What comes
  // the other way is another device's, even with the same identifiers.
  if ((identifier == kRuvMdt || identifier == kRuvFt) && wrapped != remote_) return;
  if (identifier == kBemReply) {
    if (bytes[2] == kSilentBemCommand) return;
    session_->logRx(bytes[2] == kOperatingModeCommand ? std::string("RUV BEM Operating Mode")
                                                      : fmt::format("RUV BEM 0x{:x}", bytes[2]),
                    bytes);
  } else if (identifier == kRuvMdt) {
    onMdtReply(bytes);
  } else if (identifier == kRuvFt) {
    onFtResponse(bytes);
  } else {
    session_->logRx(fmt::format("RUV 0x{:x}", identifier), bytes);
  }
}

// Turns a Start or End reply into the flag and error code the worker waits on. With error 90 on a
// Start reply, the label reads "RUV MDT Start error=90".
void RuvFTClient::onMdtReply(std::span<const uint8_t> message) {
  MdtReply reply;
  readMdtReply(message, reply);
  std::string label = "RUV " + std::string(mdtName(reply.command));
  if (reply.command > ddMDTEndOfTransfer) label += fmt::format(" 0x{:x}", reply.command);
  if (reply.error != 0) {
    label += fmt::format(" error={}", reply.error);
    session_->logDeviceError(mdtName(reply.command), reply.error);
  }
  session_->logRx(label, message);
  if (reply.error != 0) {
    error(reply.error, "RUV-FT: RX " + label);
  } else {
    info("RUV-FT: RX " + label);
  }
  // Without the whole reply header there is no error code to accept by.
  if (!reply.hasHeader) return;
  {
    // Flag and error change under one lock, so a waiter that sees the reply also sees its code.
    std::lock_guard lock(mutex_);
    if (reply.command == ddMDTStartOfTransfer) {
      startReplySeen_ = true;
      startError_ = reply.error;
    } else if (reply.command == ddMDTEndOfTransfer) {
      endReplySeen_ = true;
      endError_ = reply.error;
    } else {
      // Any other command has been logged but answers no wait, so nobody is woken.
      return;
    }
  }
  wake_.notify_all();
}

std::string RuvFTClient::ftLabel(const FtReply& reply, uint32_t clientIndex) const {
  switch (reply.subCommand) {
    case ddRuvFT_DataBlockAck:
      return "ACK";
    case ddRuvFT_Abort:
      return "ABORT";
    case ddRuvFT_AbortAck:
      return "ABORT ACK";
    case ddRuvFT_Xon:
      return "XON";
    case ddRuvFT_Xoff:
      return fmt::format("XOFF device_index={} client_index={}", reply.dataIndex, clientIndex);
    case ddRuvFT_XoffAck:
      return "XOFF ACK";
    default:
      return std::to_string(reply.subCommand);
  }
}

void RuvFTClient::onFtResponse(std::span<const uint8_t> message) {
  FtReply reply;
  readFtReply(message, reply);
  // An XOFF moves the send position to the index it carries, so one too short is ignored before it
  // can pause anything.
  if (reply.subCommand == ddRuvFT_Xoff && message.size() < 9) return;
  const uint32_t size = fileSize_;
  // The label is built before the reply is applied, so client_index shows where the client stood
  // before an XOFF moved it.
  const std::string label = ftLabel(reply, next_.load());
  session_->logRx("FT " + label, message);
  uint32_t index = reply.dataIndex;
  if (reply.subCommand == ddRuvFT_Xoff && index > size) {
    session_->logError("XOFF: device index out of range, clamping");
    // Keeps the send position within the file: with 1000 bytes, a device index of 1200 becomes
    // 1000. The log lines keep the index as received.
    index = size;
  }
  if (reply.error != 0 && reply.subCommand != ddRuvFT_Xoff) {
    session_->logDeviceError("FT " + label, reply.error);
  }
  logFtResponse(reply, label);
  const auto now =
      std::chrono::duration_cast<std::chrono::nanoseconds>(clock_.now().time_since_epoch());
  // Nanoseconds to whole milliseconds: 37,900,000 becomes 37.
  const int64_t sinceBlock = (now.count() - lastBlockSent_.load()) / 1000000;
  session_->logAckSummary(label, static_cast<int32_t>(sinceBlock), reply.dataIndex, next_.load(),
                          byteTotal_);
  applyFtResponse(reply, index);
}

void RuvFTClient::logFtResponse(const FtReply& reply, const std::string& label) {
  const uint32_t size = fileSize_;
  if (reply.subCommand == ddRuvFT_DataBlockAck) {
    std::string text = fmt::format("RUV-FT: ACK {} / {} bytes", reply.dataIndex, size);
    // The product needs 64 bits: index 50,000,000 times 100 no longer fits in 32. The fraction is
    // cut, and an empty file gets no percentage because the division would be by zero.
    if (size != 0) text += fmt::format(" ({}%)", uint64_t{reply.dataIndex} * 100 / size);
    return info(text);
  }
  if (reply.subCommand == ddRuvFT_XoffAck) return;
  std::string text = "RUV-FT: RX " + label;
  if (reply.error != 0) text += fmt::format(" error={}", reply.error);
  if (reply.error == 0 && reply.subCommand != ddRuvFT_Abort) return info(text);
  // An abort without an error code is reported as cancelled, so it still appears as an error.
  error(reply.error != 0 ? reply.error : ZVR_USER_CANCELLED, text);
}

void RuvFTClient::applyFtResponse(const FtReply& reply, uint32_t index) {
  // Each case takes the lock itself, after any atomics that must be set first.
  std::unique_lock lock(mutex_, std::defer_lock);
  switch (reply.subCommand) {
    case ddRuvFT_DataBlockAck: {
      uint32_t highest = highestAck_;
      // Raises the maximum without a lock; a failed exchange reloads highest and the test runs
      // again. With 800 stored, a late ACK for 600 changes nothing.
      while (index > highest && !highestAck_.compare_exchange_weak(highest, index)) {
      }
      // An index of 0 may mean no ACK yet or an ACK of the first block. For a one-block file only
      // this flag tells the windowed loop which.
      ackSeen_ = true;
      lock.lock();
      responseSeen_ = true;
      // A late ACK for another block must not release stop-and-wait, so only the awaited index
      // counts.
      if (awaiting_ && index == awaitedIndex_) awaitedAckSeen_ = true;
      break;
    }
    case ddRuvFT_Abort:
      // Set before stop_, so a worker that finds the stop also finds its cause.
      abortedByDevice_ = true;
      lock.lock();
      // Changed under the mutex so it cannot slip between the worker's test and its sleep, which
      // would lose the wake-up.
      stop_ = true;
      responseSeen_ = true;
      break;
    case ddRuvFT_AbortAck:
      lock.lock();
      responseSeen_ = true;
      break;
    case ddRuvFT_Xon:
      lock.lock();
      responseSeen_ = true;
      paused_ = false;
      break;
    case ddRuvFT_Xoff:
      // The position moves under the mutex, together with the flags the worker reads it by.
      lock.lock();
      responseSeen_ = true;
      if (legacy_ && reply.error != 0) {
        // Legacy firmware refusing a block out of sequence: send again from the one it names.
        next_.moveBackTo(index);
        // paused_ is left alone: this refusal calls for a resend, not a wait for XON.
        outOfSequence_ = true;
        break;
      }
      next_.moveTo(index);
      paused_ = true;
      // Legacy targets get their XOFF ACK from the worker, in waitForXon. Here it goes out at
      // once, with the mutex released so that the worker is not held up by the send.
      if (!legacy_) {
        lock.unlock();
        sendXoffAck(index);
        // The shared unlock below throws if the lock is not held.
        lock.lock();
      }
      break;
    default:
      return;
  }
  // Released before notifying, so the woken worker does not run straight into a held mutex.
  lock.unlock();
  wake_.notify_all();
}

}  // namespace Pelorvane

/*
 * Turns messages into framed bytes for the port and the port's bytes back into messages. Outgoing
 * messages pass through bdtpFrame() to the base class's send(). Incoming blocks reach onReceived()
 * on the device thread, and take() runs them through a small state machine that survives from
 * block to block, so a frame may be split anywhere. Good messages are recorded under the lock,
 * waiters are woken, and then onMessage() is called.
 */
#include "simulator/RuvDevice.h"

namespace Pelorvane::Simulator {

namespace {
constexpr uint8_t DLE = 0x10, STX = 0x02, ETX = 0x03;
}

std::vector<uint8_t> bdtpFrame(std::span<const uint8_t> message) {
  std::vector<uint8_t> out{DLE, STX};
  unsigned sum = 0;
  for (uint8_t b : message) {
    out.push_back(b);
    if (b == DLE) out.push_back(DLE);
    sum += b;
  }
  // A sum of 0xB8 gives 0x48; a low byte of zero gives 0x100, which the cast turns into 0.
  const uint8_t checksum = static_cast<uint8_t>(0x100 - (sum & 0xFF));
  out.push_back(checksum);
  if (checksum == DLE) out.push_back(DLE);
  out.push_back(DLE);
  out.push_back(ETX);
  return out;
}

Message n2kReport(const N2kFrame& f) {
  // The 11 covers the fixed part after the length byte: priority, three PGN bytes, destination,
  // source, four timestamp bytes and the data count.
  Message m{0x93,
            static_cast<uint8_t>(11 + f.data.size()),
            static_cast<uint8_t>(f.priority & 7),
            static_cast<uint8_t>(f.pgn & 0xFF),
            static_cast<uint8_t>((f.pgn >> 8) & 0xFF),
            static_cast<uint8_t>((f.pgn >> 16) & 3),
            f.destination,
            f.source};
  for (int shift = 0; shift < 32; shift += 8)
    m.push_back(static_cast<uint8_t>(f.timestampMs >> shift));
  m.push_back(static_cast<uint8_t>(f.data.size()));
  m.insert(m.end(), f.data.begin(), f.data.end());
  return m;
}

RuvDevice::RuvDevice() {
  // The device thread already runs; passing its lock once orders this object's set-up before
  // the thread's first look at it.
  clearReceived();
}

RuvDevice::~RuvDevice() { shutdown(); }

bool RuvDevice::sendMessage(std::span<const uint8_t> message) { return send(bdtpFrame(message)); }

bool RuvDevice::sendMessages(const std::vector<Message>& messages) {
  std::vector<uint8_t> bytes;
  for (const Message& m : messages) {
    const std::vector<uint8_t> f = bdtpFrame(m);
    bytes.insert(bytes.end(), f.begin(), f.end());
  }
  return send(bytes);
}

bool RuvDevice::sendN2k(const std::vector<N2kFrame>& frames) {
  std::vector<Message> messages;
  for (const N2kFrame& f : frames) messages.push_back(n2kReport(f));
  return sendMessages(messages);
}

std::vector<Message> RuvDevice::messages() const {
  std::lock_guard lock(mutex_);
  return messages_;
}

size_t RuvDevice::badFrames() const {
  std::lock_guard lock(mutex_);
  return badFrames_;
}

bool RuvDevice::waitForMessages(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return arrived_.wait_for(lock, timeout, [&] { return messages_.size() >= count; });
}

void RuvDevice::onReceived(std::span<const uint8_t> bytes) {
  for (uint8_t b : bytes) take(b);
}

// Plain envelope reading: a frame runs from DLE STX to DLE ETX; anything else after a DLE spoils
// it. The checksum is the last unstuffed byte and makes the sum zero.
void RuvDevice::take(uint8_t b) {
  if (!escaped_ && b == DLE) {
    escaped_ = true;
    return;
  }
  if (escaped_) {
    escaped_ = false;
    // A new start inside a frame drops the unfinished one without counting it as bad.
    if (b == STX) {
      inFrame_ = true;
      frame_.clear();
      return;
    }
    if (b == ETX && inFrame_) {
      inFrame_ = false;
      unsigned sum = 0;
      for (uint8_t x : frame_) sum += x;
      Message message;
      {
        std::lock_guard lock(mutex_);
        // A frame needs at least one message byte besides its checksum.
        if (frame_.size() < 2 || (sum & 0xFF) != 0) {
          ++badFrames_;
          return;
        }
        message.assign(frame_.begin(), frame_.end() - 1);
        messages_.push_back(message);
      }
      arrived_.notify_all();
      // Called with the lock released, so that a handler can use messages() or badFrames() without
      // blocking itself.
      onMessage(message);
      return;
    }
    if (b != DLE) {
      if (inFrame_) {
        std::lock_guard lock(mutex_);
        ++badFrames_;
      }
      inFrame_ = false;
      return;
    }
  }
  // A doubled DLE also ends up here and is stored once; bytes outside a frame are skipped.
  if (inFrame_) frame_.push_back(b);
}

}  // namespace Pelorvane::Simulator

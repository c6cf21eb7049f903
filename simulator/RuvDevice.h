// A device that speaks RUV messages in the BDTP envelope on the far side of a pseudo-terminal:
// it unframes what the port sends into messages (kept in order, and passed to onMessage for
// devices that answer), and frames what the test asks it to send, including NMEA 2000 frames as
// a gateway reports them (RUV 0x93). Its framing is its own, written apart from the link layer,
// so a fault there shows up instead of being mirrored.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "simulator/SimulatedDevice.h"

namespace Pelorvane::Simulator {

using Message = std::vector<uint8_t>;

// DLE STX, the message with each 0x10 doubled, the zero-sum checksum (doubled when 0x10), DLE ETX.
std::vector<uint8_t> bdtpFrame(std::span<const uint8_t> message);

// One NMEA 2000 message as the gateway reports it (RUV 0x93, with its own timestamp).
struct N2kFrame {
  uint8_t priority = 6;
  uint32_t pgn = 0;
  uint8_t destination = 255;
  uint8_t source = 0;
  uint32_t timestampMs = 0;
  std::vector<uint8_t> data;
};
Message n2kReport(const N2kFrame& frame);

class RuvDevice : public SimulatedDevice {
 public:
  RuvDevice();
  ~RuvDevice() override;

  // Frames and writes one message, or many in one write (as a busy gateway streams them).
  bool sendMessage(std::span<const uint8_t> message);
  bool sendMessages(const std::vector<Message>& messages);
  bool sendN2k(const std::vector<N2kFrame>& frames);

  // Good frames received so far, unframed, in order; frames with a bad checksum or envelope are
  // counted apart.
  std::vector<Message> messages() const;
  size_t badFrames() const;
  bool waitForMessages(size_t count, std::chrono::milliseconds timeout) const;

 protected:
  void onReceived(std::span<const uint8_t> bytes) override;
  // Called on the device thread for each good message, after it was recorded.
  virtual void onMessage(const Message&) {}

 private:
  void take(uint8_t b);

  // Unframing state, device thread only.
  bool inFrame_ = false;
  bool escaped_ = false;
  std::vector<uint8_t> frame_;

  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  std::vector<Message> messages_;
  size_t badFrames_ = 0;
};

}  // namespace Pelorvane::Simulator

// Reads RUV messages out of a BDTP byte stream (DLE STX, stuffed message, zero-sum checksum,
// DLE ETX). The line carries noise, cut frames and corrupted bytes, so the reader is a byte-driven
// state machine: anything it cannot place (a bad checksum, a DLE followed by anything but DLE, STX
// or ETX, a frame that overruns its length) drops the frame in progress and sends it back to
// hunting for the next DLE STX; a DLE STX inside a frame starts over at once. Nothing is
// delivered from a dropped frame. A frame shorter than its length is dropped and counted only
// for identifier 0xD0 (CAN frames); any other is delivered with the bytes that arrived, and the
// decoders refuse it by their own size tests.
//
// deserialise() runs on one thread at a time; the counters may be read from any thread.
// Steady state allocates nothing per frame: the message object is reused whenever the callback
// did not keep it.
#pragma once

#include <atomic>

#include "link/IStreamDeserialiser.h"
#include "link/RuvMessage.h"

namespace Pelorvane {

class StreamDeserialiser_BDTP : public IStreamDeserialiser {
 public:
  // Identifiers from here up carry a two-byte length that counts the whole message.
  static constexpr uint8_t kFirstLongIdentifier = 0xD0;
  static constexpr uint32_t kMaxLongLength = 1784;

  StreamDeserialiser_BDTP() = default;
  StreamDeserialiser_BDTP(const StreamDeserialiser_BDTP&) = delete;
  StreamDeserialiser_BDTP& operator=(const StreamDeserialiser_BDTP&) = delete;

  void deserialise(const uint8_t* bytes, size_t count, IEndpoint* context,
                   IStreamDeserialiserCallback* callback) override;
  uint32_t deliveredByteCount() const override {
    return publishedDelivered_.load(std::memory_order_acquire);
  }
  uint32_t pendingByteCount() const override {
    return publishedPending_.load(std::memory_order_acquire);
  }
  uint32_t lengthErrorCount() const override {
    return lengthErrors_.load(std::memory_order_relaxed);
  }

 private:
  enum State : uint32_t { kIdle = 0, kIdentifier = 1, kLength = 2, kBody = 3 };

  void step(uint8_t b, IEndpoint* context, IStreamDeserialiserCallback* callback);
  void plainByte(uint8_t b);
  void takeLengthByte(uint8_t b);
  bool beginBody(uint32_t expected);
  void appendRun(const uint8_t* run, size_t n);
  void startFrame();
  void abortFrame();
  void endFrame(IEndpoint* context, IStreamDeserialiserCallback* callback);

  uint32_t state_ = kIdle;
  uint8_t identifier_ = 0;
  uint8_t lengthBytesSeen_ = 0;
  uint8_t lengthLow_ = 0;
  uint32_t frameStartTick_ = 0;
  bool dlePending_ = false;
  uint32_t rawCount_ = 0;
  uint32_t deliveredTotal_ = 0;
  uint8_t overflowCount_ = 0;
  uint8_t checksum_ = 0;
  // Size the length field declares for the message in progress; the buffer may be larger.
  uint32_t expected_ = 0;
  std::atomic<uint32_t> lengthErrors_{0};
  std::atomic<uint32_t> publishedDelivered_{0};
  std::atomic<uint32_t> publishedPending_{0};
  // The message being assembled, or a spare left from the last delivery.
  std::shared_ptr<Ruv::RuvMessage> message_;
};

// A reader in its initial state, owned by the caller; nullptr when memory runs out.
std::unique_ptr<IStreamDeserialiser> makeBdtpDeserialiser();

}  // namespace Pelorvane

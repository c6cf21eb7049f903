// Joins the CAN frames of NMEA 2000 fast-packet messages found in a log into RUV 0xD0 messages.
// Owned and called by one parser on one thread. Time is the log's own time in milliseconds, so a
// log read at any speed expires the same incomplete messages.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Pelorvane {

// One CAN frame as a 16-byte RUV 0x95 image: 0x95, 6 + data count, 16-bit time, 29-bit identifier
// (bit 7 of byte 7 set for a transmitted frame), up to 8 data bytes.
struct CanFrameRecord {
  std::array<uint8_t, 16> image{};
  uint32_t time = 0;
  uint8_t error = 0;  // kNotCanFrame when the bytes were not a usable CAN frame
  uint8_t channel = 0;
  uint8_t reserved = 0;

  static constexpr uint8_t kNotCanFrame = 64;
  size_t dataCount() const;
};

// The record of a RUV 0x95 frame (8 to 16 bytes) stamped with time (bytes 2-3 take its low 16
// bits); anything else gives a record with error kNotCanFrame.
CanFrameRecord ruvFrameToCanFrame(const uint8_t* frame, size_t size, uint32_t time,
                                  uint8_t channel = 0);

// Key of a fast-packet message: PGN (bits 0-17), source (18-25), sequence counter (26-28).
int32_t fastPacketKey(const CanFrameRecord& record);

class FastPacketAssembler {
 public:
  static constexpr uint32_t kMaxIdleMs = 750;

  FastPacketAssembler(size_t storageLimit, size_t slotCount);

  // Takes one frame; frames that do not fit a message being built are dropped. The frame's time
  // is "now" for expiry. Writes the frame index to *frameIndex when given. Returns 0.
  int feed(const CanFrameRecord& record, uint8_t* frameIndex = nullptr);
  // The oldest completed message (RUV 0xD0 bytes), or an empty vector.
  std::vector<uint8_t> takeCompleted();

  size_t storageUsed() const { return storageUsed_; }

 private:
  struct Slot {
    int32_t key = -1;
    uint32_t startTime = 0;
    uint32_t lastTime = 0;
    std::vector<uint8_t> message;
    uint32_t receivedMask = 0;
    uint8_t framesMissing = 0;
    uint8_t framesExpected = 0;
  };

  Slot* findSlot(int32_t key);
  void freeSlot(Slot& slot);
  Slot* startMessage(int32_t key, size_t size, uint8_t frames, uint32_t now);
  int addFrame(Slot& slot, uint8_t frame, uint32_t now);

  std::vector<Slot> slots_;
  size_t storageLimit_;
  size_t storageUsed_ = 0;
};

}  // namespace Pelorvane

/*
 * Rebuilds fast-packet messages from single CAN frames. ruvFrameToCanFrame makes the record, feed
 * expires idle slots and then files the record under its key, and takeCompleted hands out finished
 * messages. Frame 0 opens a slot and sizes the message, so it must come first; later frames may
 * come in any order. storageUsed_ is the sum of the message sizes held in the slots, so each path
 * that fills or empties a slot adjusts it.
 */
#include "logs/FastPacketAssembler.h"

#include <algorithm>
#include <cstring>

#include "link/RuvN2kDecoder.h"

namespace Pelorvane {

namespace {

constexpr uint8_t kRuvCanFrame = 0x95;
constexpr uint8_t kRuvN2kMessage = 0xD0;
constexpr size_t kRuvN2kHeader = 13;

}  // namespace

size_t CanFrameRecord::dataCount() const {
  if (error != 0 || image[1] < 6) return 0;
  // The cap keeps the data inside the 16-byte image, whatever byte 1 claims.
  return std::min<size_t>(image[1] - 6, 8);
}

CanFrameRecord ruvFrameToCanFrame(const uint8_t* frame, size_t size, uint32_t time,
                                  uint8_t channel) {
  CanFrameRecord record;
  record.channel = channel;
  record.time = time;
  // Eight bytes are the part before the data; more than 16 would overrun the image.
  if (frame == nullptr || size < 8 || size > record.image.size() || frame[0] != kRuvCanFrame) {
    record.error = CanFrameRecord::kNotCanFrame;
    return record;
  }
  std::memcpy(record.image.data(), frame, size);
  record.image[2] = static_cast<uint8_t>(time);
  record.image[3] = static_cast<uint8_t>(time >> 8);
  return record;
}

int32_t fastPacketKey(const CanFrameRecord& r) {
  const uint32_t pgn = canIdentifierPgn(r.image.data() + 4);
  const uint32_t sequence = r.image[8] >> 5;
  // The top bit used is 28, so a key is never negative and -1 can mark a free slot.
  return static_cast<int32_t>(pgn | static_cast<uint32_t>(r.image[4]) << 18 | sequence << 26);
}

FastPacketAssembler::FastPacketAssembler(size_t storageLimit, size_t slotCount)
    : slots_(slotCount), storageLimit_(storageLimit) {}

FastPacketAssembler::Slot* FastPacketAssembler::findSlot(int32_t key) {
  for (auto& slot : slots_) {
    if (slot.key == key) return &slot;
  }
  return nullptr;
}

void FastPacketAssembler::freeSlot(Slot& slot) {
  // The size must be deducted before the reset empties the vector.
  storageUsed_ -= slot.message.size();
  slot = Slot{};
}

FastPacketAssembler::Slot* FastPacketAssembler::startMessage(int32_t key, size_t size,
                                                             uint8_t frames, uint32_t now) {
  if (findSlot(key) != nullptr || storageUsed_ + size > storageLimit_) return nullptr;
  Slot* slot = findSlot(-1);
  if (slot == nullptr) return nullptr;
  slot->key = key;
  slot->message.assign(size, 0);
  slot->framesMissing = slot->framesExpected = frames;
  slot->startTime = slot->lastTime = now;
  slot->receivedMask = 0;
  storageUsed_ += size;
  return slot;
}

int FastPacketAssembler::addFrame(Slot& slot, uint8_t frame, uint32_t now) {
  // The limit of 32 keeps the shift below within the mask's width.
  if (frame >= slot.framesExpected || frame >= 32) return 0;
  const uint32_t bit = 1u << frame;
  if (slot.receivedMask & bit) return 0;  // a repeated frame
  slot.receivedMask |= bit;
  slot.lastTime = now;
  if (slot.framesMissing > 0) --slot.framesMissing;
  return slot.framesMissing == 0 ? 2 : 1;
}

int FastPacketAssembler::feed(const CanFrameRecord& record, uint8_t* frameIndex) {
  const uint32_t now = record.time;
  for (auto& slot : slots_) {
    // A signed difference: a frame stamped before a slot's last frame does not expire it.
    if (slot.key != -1 && static_cast<int32_t>(now - slot.lastTime) >= int32_t{kMaxIdleMs}) {
      freeSlot(slot);
    }
  }
  const size_t count = record.dataCount();
  if (count == 0) return 0;
  const uint8_t* data = record.image.data() + 8;
  const int32_t key = fastPacketKey(record);
  const uint8_t f = data[0] & 0x1F;
  if (frameIndex != nullptr) *frameIndex = f;

  if (f == 0) {
    if (count < 2) return 0;
    const size_t n = data[1];
    const size_t size = n + kRuvN2kHeader;
    // Frame 0 carries 6 bytes and the others 7, so 20 bytes need 20 / 7 + 1 = 3 frames and 6 bytes
    // need one.
    Slot* slot = startMessage(key, size, static_cast<uint8_t>(n / 7 + 1), now);
    if (slot == nullptr) return 0;
    uint8_t* m = slot->message.data();
    m[0] = kRuvN2kMessage;
    m[1] = static_cast<uint8_t>(size);
    m[2] = static_cast<uint8_t>(size >> 8);
    const uint8_t pf = record.image[6];
    // Below 240 the next identifier byte is a destination address; otherwise the message is a
    // broadcast, 255.
    m[3] = pf < 240 ? record.image[5] : 255;
    std::memcpy(m + 4, record.image.data() + 4, 4);
    m[8] = (data[0] & 0xE0) | 0x01;
    for (int i = 0; i < 4; ++i) m[9 + i] = static_cast<uint8_t>(record.time >> (8 * i));
    std::memcpy(m + kRuvN2kHeader, data + 2, std::min<size_t>(n, 6));
    addFrame(*slot, 0, now);
    return 0;
  }
  Slot* slot = findSlot(key);
  if (slot == nullptr || addFrame(*slot, f, now) == 0) return 0;
  // Frame 1 lands at 19, after the 13 header bytes and frame 0's 6. As f is at most n / 7, the
  // offset stays below the message size and the subtraction cannot wrap.
  const size_t offset = 7 * static_cast<size_t>(f) + 12;
  std::memcpy(slot->message.data() + offset, data + 1,
              std::min<size_t>(7, slot->message.size() - offset));
  return 0;
}

std::vector<uint8_t> FastPacketAssembler::takeCompleted() {
  Slot* oldest = nullptr;
  for (auto& slot : slots_) {
    if (slot.key == -1 || slot.framesMissing != 0) continue;
    if (oldest == nullptr || slot.startTime < oldest->startTime) oldest = &slot;
  }
  if (oldest == nullptr) return {};
  std::vector<uint8_t> message = std::move(oldest->message);
  // The moved-from vector no longer has the size, so it is read from message.
  storageUsed_ -= message.size();
  *oldest = Slot{};
  return message;
}

}  // namespace Pelorvane

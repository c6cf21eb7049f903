// One element of a parsed VOR log, as the document stores it, and the resolved view of one that
// readers get. Stored elements are kept small (16 bytes) because a busy log holds millions: the
// bytes are an offset into the document's buffer or its store of owned bytes, and the PGN and
// source are read from the bytes when a view is made.
#pragma once

#include <cstdint>
#include <memory>

#include "logs/MsgVariant.h"

namespace Pelorvane {

class N2KMsg;

enum VorDirection : uint8_t { kDirectionNone = 0, kDirectionReceived = 1, kDirectionSent = 2 };

enum VorFastPacketFlags : uint8_t {
  kFastPacketAssembled = 1,  // an NMEA 2000 message assembled from CAN frames
  kFastPacketPart = 2,       // a CAN frame that went into such a message
};

struct VORElement {
  uint32_t time = 0;  // milliseconds since the file's first TimeUTC tag
  MsgVariant variant;
  uint32_t offset = 0;  // into the buffer, or into the owned store when owned()
  uint16_t length = 0;
  uint8_t flags = 0;

  static constexpr uint8_t kOwned = 0x01;
  bool owned() const { return flags & kOwned; }
  uint8_t fastPacketFlags() const { return (flags >> 1) & 0x03; }
  uint8_t direction() const { return (flags >> 3) & 0x03; }
  void setFastPacketFlags(uint8_t f) {
    flags = static_cast<uint8_t>((flags & ~0x06) | (f & 3) << 1);
  }
  void setDirection(uint8_t d) { flags = static_cast<uint8_t>((flags & ~0x18) | (d & 3) << 3); }
};
static_assert(sizeof(VORElement) == 16);

// What readers see of an element. The data stay valid while the iterator that gave the view (or
// the document's current contents) lives.
struct VORElementView {
  uint32_t time = 0;
  MsgVariant variant;
  const uint8_t* data = nullptr;
  uint16_t length = 0;
  bool ownsData = false;
  uint8_t fastPacketFlags = 0;
  uint8_t direction = kDirectionNone;
  uint8_t source = 255;                          // NMEA 2000 source address, 255 when none
  uint32_t pgn = 0;                              // 0 when none
  std::shared_ptr<const N2KMsg> wrappedMessage;  // on the sentence that completed a wrapped message
};

// PGN and source of a stored RUV frame's bytes (ids 0x93, 0x94, 0x95, 0xD0); 0 and 255 otherwise.
uint32_t ruvFramePgn(const uint8_t* bytes, size_t length);
uint8_t ruvFrameSource(const uint8_t* bytes, size_t length);

// True when the element's bytes are a RUV frame (not a tag, sentence or raw chunk).
bool holdsRuvFrame(const MsgVariant& variant);

}  // namespace Pelorvane

// NMEA 2000 traffic carried in NMEA 0183 sentences: a whole message per $PCDIN sentence, or one
// CAN frame per $MXPGN sentence. Decodes a parsed sentence into a message record and reassembles
// fast-packet messages that arrive one frame per sentence. Malformed sentences yield nothing; no
// operation throws. The slot table belongs to its caller and is used from one thread.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "nmea/nmea0183/N183MsgData.h"

namespace Pelorvane {

class N2KMsg;

// The header of an NMEA 2000 message record with a fragment flag, and its data.
struct WrappedN2k {
  uint32_t pgn = 0;  // for PDU1 PGNs with the destination byte cleared
  uint8_t priority = 6;
  uint8_t source = 0;
  uint8_t destination = 255;
  uint8_t fragment = 0;  // 1: the data is one frame of a fast-packet message
  uint32_t length = 0;
  uint8_t data[224] = {};
};

// One fast-packet message being collected; a caller keeps a zero-initialised table of them.
struct WrappedFastPacketSlot {
  uint8_t active;
  uint8_t source;
  uint32_t pgn;
  uint8_t sequence;   // top 3 bits of a frame's first byte
  uint8_t nextFrame;  // frame index expected next
  uint32_t total;     // data length announced by the first frame
  uint32_t received;
  uint32_t lastTime;  // ms of the last accepted frame
  uint8_t priority;
  uint8_t destination;
  uint8_t data[226];
};

inline constexpr size_t kWrappedFastPacketSlots = 16;
using WrappedFastPacketTable = std::array<WrappedFastPacketSlot, kWrappedFastPacketSlots>;

// Pairs of hexadecimal digits to bytes, high digit first; the count, or 0 on any fault (odd or
// no digits, a non-digit, more than `capacity` bytes).
size_t hexTextToBytes(const char* text, size_t length, uint8_t* out, size_t capacity);

// The message of a complete record, or empty for a fragment or a length of 0 or above 224.
std::shared_ptr<N2KMsg> makeWrappedN2kMsg(const WrappedN2k& record, uint32_t timeStamp);

// The complete message when the sentence completes one (or is one by itself), else empty.
std::shared_ptr<N2KMsg> reassembleWrappedFastPacket(WrappedFastPacketTable& slots,
                                                    const N183MsgData& parse, uint32_t timeMs);

}  // namespace Pelorvane

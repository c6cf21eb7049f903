/*
 * Recovers NMEA 2000 messages from the NMEA 0183 sentences that carry them, PCDIN and MXPGN.
 * Decoding turns one sentence into a record that holds either a whole message or a single
 * fast-packet frame, marked as a fragment. Whole records become an N2KMsg at once; fragments
 * collect in the caller's slot table until the announced length is reached. That table is the only
 * state kept between calls, and the frames of a message must arrive in order.
 */
#include "nmea/nmea0183/WrappedN2k.h"

#include <algorithm>
#include <cstring>

#include "nmea/nmea0183/N183Hex.h"
#include "nmea/nmea2000/N2KMsg.h"
#include "nmea/nmea2000/N2kDictionary.h"

namespace Pelorvane {
namespace {

// Longest gap between two accepted frames of a message, not the limit for the whole message.
constexpr uint32_t kSlotTimeoutMs = 750;

bool isFastPacketPgn(uint32_t pgn) { return !isEntrySingleFrame(findPgnEntry(pgn)); }

bool decodePgnField(std::string_view field, WrappedN2k& out) {
  uint32_t value = 0;
  if (!parseN183HexNumber(field, value) || value > 0x1FFFF) return false;
  // From 240 up the PGN is a broadcast and its low byte belongs to the number: 0x1F801 stays
  // whole. Below that the low byte is the destination: 0xEA23 gives PGN 0xEA00 for address 0x23.
  if (((value >> 8) & 0xFF) >= 240) {
    out.pgn = value;
  } else {
    out.destination = static_cast<uint8_t>(value & 0xFF);
    out.pgn = value & 0x1FF00;
  }
  return true;
}

bool decodeSeaSmart(const N183MsgData& parse, WrappedN2k& out) {
  if (parse.dataFieldCount() < 3 || !decodePgnField(parse.dataField(0), out)) return false;
  uint32_t source = 0;
  if (!parseN183HexNumber(parse.dataField(2), source) || source > 255) return false;
  out.source = static_cast<uint8_t>(source);
  const std::string_view data = parse.dataField(3);
  out.length =
      static_cast<uint32_t>(hexTextToBytes(data.data(), data.size(), out.data, sizeof(out.data)));
  if (out.length == 0) return false;
  // More than 8 bytes cannot come from one CAN frame, so such data is taken as already assembled.
  out.fragment = out.length <= 8 && isFastPacketPgn(out.pgn);
  return true;
}

bool decodeShipModul(const N183MsgData& parse, WrappedN2k& out) {
  if (parse.dataFieldCount() < 2 || !decodePgnField(parse.dataField(0), out)) return false;
  uint32_t attributes = 0;
  if (!parseN183HexNumber(parse.dataField(1), attributes) || attributes > 0xFFFF) return false;
  // Bits 12-14 hold the priority, 8-11 the byte count and 0-7 the source: 0x2801 means priority 2,
  // 8 bytes, source 1.
  out.priority = static_cast<uint8_t>((attributes >> 12) & 7);
  out.source = static_cast<uint8_t>(attributes & 0xFF);
  const uint32_t announced = (attributes >> 8) & 0xF;
  uint8_t bytes[8];
  const std::string_view data = parse.dataField(2);
  const size_t count = hexTextToBytes(data.data(), data.size(), bytes, sizeof(bytes));
  if (count == 0 || count != announced) return false;
  // The frame's bytes are written most significant first.
  for (size_t i = 0; i < count; ++i) out.data[i] = bytes[count - 1 - i];
  out.length = static_cast<uint32_t>(count);
  // Each sentence carries at most one frame, so here the PGN alone decides, whatever the length.
  out.fragment = isFastPacketPgn(out.pgn);
  return true;
}

WrappedFastPacketSlot* findSlot(WrappedFastPacketTable& slots, uint8_t source, uint32_t pgn) {
  for (WrappedFastPacketSlot& slot : slots) {
    // The sequence is not part of the key, so a source has at most one message in progress per
    // PGN. Released slots keep their old key, hence the test of active.
    if (slot.active && slot.source == source && slot.pgn == pgn) return &slot;
  }
  return nullptr;
}

WrappedFastPacketSlot& freeOrOldestSlot(WrappedFastPacketTable& slots, uint32_t timeMs) {
  for (WrappedFastPacketSlot& slot : slots) {
    if (!slot.active) return slot;
  }
  WrappedFastPacketSlot* oldest = &slots[0];
  for (WrappedFastPacketSlot& slot : slots) {
    // Comparing ages by unsigned subtraction keeps the order right when the millisecond counter
    // wraps. The chosen slot's partial message is lost.
    if (timeMs - slot.lastTime > timeMs - oldest->lastTime) oldest = &slot;
  }
  return *oldest;
}

}  // namespace

size_t hexTextToBytes(const char* text, size_t length, uint8_t* out, size_t capacity) {
  if (text == nullptr || out == nullptr || length < 2 || length % 2 != 0 || length / 2 > capacity) {
    return 0;
  }
  for (size_t i = 0; i < length; i += 2) {
    const int hi = n183HexDigit(text[i]);
    const int lo = n183HexDigit(text[i + 1]);
    // Bytes before the bad digit are already written, so callers must go by the returned 0 and not
    // by the buffer.
    if (hi < 0 || lo < 0) return 0;
    out[i / 2] = static_cast<uint8_t>((hi << 4) | lo);
  }
  return length / 2;
}

bool N183MsgData::decodeWrappedN2k(WrappedN2k& out) const {
  // Clears what an earlier call left. After a false return the record may still be partly filled.
  out = WrappedN2k{};
  if (!valid) return false;
  if (proprietary && fields[0] == "PCDIN") return decodeSeaSmart(*this, out);
  if (!proprietary && std::string_view(talker, 2) == "MX" && getFormatterView() == "PGN") {
    return decodeShipModul(*this, out);
  }
  return false;
}

std::shared_ptr<N2KMsg> makeWrappedN2kMsg(const WrappedN2k& record, uint32_t timeStamp) {
  // A lone frame is not a message; the upper limit protects the copy below.
  if (record.fragment || record.length == 0 || record.length > kN2kMaxData) return nullptr;
  N2KMsg_s msg{};
  msg.timestamp = timeStamp;
  msg.pgn = record.pgn;
  msg.priority = record.priority;
  msg.source = record.source;
  msg.destination = record.destination;
  msg.length = record.length;
  std::memcpy(msg.data, record.data, record.length);
  return std::make_shared<N2KMsg>(msg);
}

std::shared_ptr<N2KMsg> reassembleWrappedFastPacket(WrappedFastPacketTable& slots,
                                                    const N183MsgData& parse, uint32_t timeMs) {
  WrappedN2k frame;
  if (!parse.decodeWrappedN2k(frame)) return nullptr;
  if (!frame.fragment) return makeWrappedN2kMsg(frame, timeMs);

  // The first byte holds the frame index in its low five bits and the sequence in the top three:
  // 0x43 is frame 3 of sequence 2.
  const uint8_t index = frame.data[0] & 0x1F;
  const uint8_t sequence = frame.data[0] >> 5;
  WrappedFastPacketSlot* slot = findSlot(slots, frame.source, frame.pgn);
  if (slot != nullptr && timeMs - slot->lastTime > kSlotTimeoutMs) {
    slot->active = 0;
    slot = nullptr;
  }

  if (index != 0) {
    if (slot == nullptr) return nullptr;
    // A skipped, repeated or foreign frame discards the whole partial message; collecting resumes
    // only with a new frame 0.
    if (sequence != slot->sequence || index != slot->nextFrame) {
      slot->active = 0;
      return nullptr;
    }
    slot->nextFrame = index + 1;
    slot->lastTime = timeMs;
    // The remaining count cuts off padding: with a total of 16, the frames give 6, 7 and 3 bytes.
    // It cannot underflow, because a slot that has reached its total is released below.
    const uint32_t take =
        std::min(slot->total - slot->received, std::min<uint32_t>(frame.length - 1, 7));
    std::memcpy(slot->data + slot->received, frame.data + 1, take);
    slot->received += take;
  } else {
    const uint32_t total = frame.length >= 2 ? frame.data[1] : 0;
    // 223 is the most that 32 frames can hold: 6 bytes in the first and 7 in each of the other 31.
    if (total < 1 || total > 223) return nullptr;
    // A frame 0 for a message still in progress reuses its slot and starts over.
    if (slot == nullptr) slot = &freeOrOldestSlot(slots, timeMs);
    slot->priority = frame.priority;
    slot->destination = frame.destination;
    slot->total = total;
    slot->source = frame.source;
    slot->sequence = sequence;
    slot->pgn = frame.pgn;
    slot->nextFrame = 1;
    slot->lastTime = timeMs;
    slot->active = 1;
    slot->received = frame.length == 8 ? 6 : frame.length - 2;
    std::memcpy(slot->data, frame.data + 2, slot->received);
  }

  // Short messages finish with frame 0, where received may exceed total through padding; the copy
  // below therefore uses total.
  if (slot->received < slot->total) return nullptr;
  WrappedN2k whole;
  whole.pgn = slot->pgn;
  whole.priority = slot->priority;
  whole.source = slot->source;
  whole.destination = slot->destination;
  whole.length = slot->total;
  std::memcpy(whole.data, slot->data, slot->total);
  slot->active = 0;
  return makeWrappedN2kMsg(whole, timeMs);
}

}  // namespace Pelorvane

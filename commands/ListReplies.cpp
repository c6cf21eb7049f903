/*
 * Turns reply frames into the caller's records, field by field in wire order through a
 * ReplyReader. Each decoder first lets beginDecode settle null arguments, the frame check and the
 * device's own error. The list decoders then go through readListIds and readEntries, which keep
 * the transfer ID, total and received count in the record between messages, so one record has to
 * be passed for the whole list. readListMessagePlace stands apart: it looks at a frame without a
 * record, so that a caller can decide whether to start over before decoding.
 */
#include "commands/ListReplies.h"

#include <algorithm>
#include <bit>

namespace Pelorvane {
namespace {

// Bytes of one entry on the wire, not the size of the record's struct. Each must equal what the
// matching entry reader consumes, since readEntries derives the expected frame length from it: a
// port takes six single bytes, two 4-byte rates and an 8-byte name, 22 in all.
constexpr uint32_t kPortEntrySize = 22;
// Four bytes, two 4-byte range values, two more bytes and a 16-byte name.
constexpr uint32_t kChannelEntrySize = 30;
constexpr uint32_t kSupportedPgnEntrySize = 4;
constexpr uint32_t kRxEntrySize = 2;
constexpr uint32_t kTxEntrySize = 4;
// Lists are counted in one byte: first index + count stays below 256.
constexpr uint32_t kListIndexLimit = 255;

// Every message of one list carries the transfer ID of the first; the structure ID is kept
// whatever it is, and must be `expected` unless that is 0 (the caller checks it).
template <typename Record>
int32_t readListIds(ReplyReader& in, Record& record, uint32_t expected) {
  // A transfer ID of 0 in the record stands for no message yet, which is why the record starts
  // zeroed: the first message sets the ID and later ones must repeat it. A mismatch returns before
  // the record's IDs are changed.
  const uint8_t transfer = in.u8();
  if (record.transferId != 0 && transfer != record.transferId) return ZVR_REPLY_LAYOUT;
  record.transferId = transfer;
  record.structureId = in.u32();
  return expected == 0 || record.structureId == expected ? ZVR_OK : ZVR_REPLY_LAYOUT;
}

// The list header (total, first index, count), checked whole before any entry is stored: the
// entries must lie inside the record's arrays from the first index and end the frame exactly.
// Then each entry is read by `readEntry` (given its absolute index) and counted.
template <typename Record, typename ReadEntry>
int32_t readEntries(ReplyReader& in, const PeloBuf_s& frame, Record& record, uint32_t bound,
                    uint32_t entrySize, ReadEntry readEntry) {
  record.total = in.u8();
  const uint8_t first = in.u8();
  const uint8_t count = in.u8();
  // A sum equal to the bound still fits: for 32 ports, first 29 with 3 entries passes, first 30
  // with 3 gives 33 and is refused. The total is not compared with the bound.
  if (!in.valid() || uint32_t{first} + count > bound) return ZVR_REPLY_LAYOUT;
  // The position is now just behind the list header, so for two ports the frame must be 22 + 2 x
  // 22 = 66 bytes long. With count 0 the frame ends here and the message is still good.
  if (frame.length != in.position() + uint64_t{count} * entrySize) return ZVR_REPLY_LAYOUT;
  for (uint32_t k = 0; k < count; ++k) {
    readEntry(first + k);
    ++record.received;
  }
  return in.finish();
}

// N includes the terminator, so an 8-byte wire name fills a char[9]. Filler bytes sent behind a
// short name stay in the record.
template <size_t N>
void readName(ReplyReader& in, char (&name)[N]) {
  in.bytes(name, N - 1);
  name[N - 1] = 0;
}

// A device that refuses answers with the header alone: its error is the result, never a layout
// fault of the missing content. A device code that is one of the decoders' own would pass for
// "no reply" or "bad layout": it becomes -1077, the device's code staying in the header.
template <typename Record>
int32_t beginDecode(const PeloBuf_s* frame, Record* record) {
  if (frame == nullptr || record == nullptr) return ZVR_MISSING_OBJECT;
  // The frame check also fills the record's ack, so the header read below, and the one the caller
  // sees afterwards, belong to the latest message.
  if (const int32_t rc = checkReplyFrame(*frame, record->ack); rc != ZVR_OK) return rc;
  const int32_t error = record->ack.header.error;
  return error == ZVR_NOT_BEM_REPLY || error == ZVR_REPLY_LAYOUT ? ZVR_BEM_REPLY_ERROR : error;
}

}  // namespace

// Uses a local ack so that the caller's record stays as it was. A refusal without content gives
// false here; its error code comes out when the frame is decoded. `place` has a meaning only when
// the result is true.
bool readListMessagePlace(const PeloBuf_s& frame, ListMessagePlace& place) {
  DecodeAck_s ack{};
  if (checkReplyFrame(frame, ack) != ZVR_OK) return false;
  ReplyReader in(frame);
  place.transferId = in.u8();
  const uint32_t structure = in.u32();
  switch (structure) {
    case kStructTxPgnEnableBitmaps:
      // Set for bitmaps behind their list as well, so a caller has to compare the transfer ID too
      // before it drops what it has gathered.
      place.beginsTransfer = true;
      return in.valid();
    case kStructSupportedPgnList:
      in.u16();  // database version
      [[fallthrough]];
    case kStructRxPgnEnableList:
    case kStructTxPgnEnableList:
    case kStructPortInventory:
    case kStructAnlgChannelInventory:
      in.u8();  // total
      // The first index decides, whatever the count: an empty message at index 0 begins a
      // transfer. A frame cut before this byte is caught by valid().
      place.beginsTransfer = in.u8() == 0;
      return in.valid();
    default:
      return false;
  }
}

int32_t decodePortInventory(const PeloBuf_s* frame, DecodePortInventory_s* record) {
  int32_t rc = beginDecode(frame, record);
  if (rc != ZVR_OK) return rc;
  ReplyReader in(*frame);
  rc = readListIds(in, *record, kStructPortInventory);
  if (rc != ZVR_OK) return rc;
  // The reads must stay in this order, as the reader only moves forward and the order of the
  // statements is the wire layout.
  return readEntries(in, *frame, *record, kPortInventoryMax, kPortEntrySize, [&](uint32_t i) {
    PortInventoryEntry_s& e = record->ports[i];
    e.portIndex = in.u8();
    e.statusIndex = in.u8();
    e.baudPort = in.u8();
    e.mediaType = in.u8();
    e.protocol = in.u8();
    e.capabilities = in.u8();
    e.sessionBaud = in.u32();
    e.storeBaud = in.u32();
    readName(in, e.name);
  });
}

int32_t decodeAnlgChannelInventory(const PeloBuf_s* frame, DecodeAnlgChannelInventory_s* record) {
  int32_t rc = beginDecode(frame, record);
  if (rc != ZVR_OK) return rc;
  ReplyReader in(*frame);
  rc = readListIds(in, *record, kStructAnlgChannelInventory);
  if (rc != ZVR_OK) return rc;
  return readEntries(in, *frame, *record, kAnlgChannelInventoryMax, kChannelEntrySize,
                     [&](uint32_t i) {
                       AnlgChannelEntry_s& e = record->channels[i];
                       e.channelId = in.u8();
                       e.unitType = in.u8();
                       e.flags = in.u8();
                       // Signed values travel as two's complement: the byte 0xFA becomes -6, and
                       // 0xFFFFEC78 in a range field becomes -5000.
                       e.unitExponent = static_cast<int8_t>(in.u8());
                       e.rangeMin = static_cast<int32_t>(in.u32());
                       e.rangeMax = static_cast<int32_t>(in.u32());
                       e.pairedChannelId = in.u8();
                       e.adcId = in.u8();
                       readName(in, e.name);
                     });
}

int32_t decodeSupportedPGNList(const PeloBuf_s* frame, DecodeSupportedPGNList_s* record) {
  int32_t rc = beginDecode(frame, record);
  if (rc != ZVR_OK) return rc;
  ReplyReader in(*frame);
  rc = readListIds(in, *record, kStructSupportedPgnList);
  if (rc != ZVR_OK) return rc;
  // The version lies between the IDs and the list header, so it has to be read before readEntries,
  // which would otherwise take its bytes for the total and first index.
  record->databaseVersion = in.u16();
  return readEntries(in, *frame, *record, kListIndexLimit, kSupportedPgnEntrySize, [&](uint32_t i) {
    record->pgnIndex[i] = in.u8();
    // The PGN takes three bytes, low byte first: 00 EE 01 gives 0xEE00 and then 0x1EE00. Separate
    // statements fix the order of the two reads, which a single expression would leave open.
    const uint32_t low = in.u16();
    record->pgn[i] = low | (uint32_t{in.u8()} << 16);
  });
}

int32_t decodeRxPGNEnableList(const PeloBuf_s* frame, DecodeRxPGNEnableList_s* record) {
  int32_t rc = beginDecode(frame, record);
  if (rc != ZVR_OK) return rc;
  ReplyReader in(*frame);
  rc = readListIds(in, *record, kStructRxPgnEnableList);
  if (rc != ZVR_OK) return rc;
  return readEntries(in, *frame, *record, kListIndexLimit, kRxEntrySize, [&](uint32_t i) {
    record->rxPgnIndex[i] = in.u8();
    record->rxMaskCode[i] = in.u8();
  });
}

namespace {

// Reads both bitmaps into local buffers and copies them only after the whole message has proved
// well formed, so a bad one leaves the record's bitmaps and bit count alone. Each size is checked
// before its bytes are read, because the buffers hold 32 bytes.
int32_t decodeTxBitmaps(ReplyReader& in, DecodeTxPGNEnableList_s* record) {
  uint8_t page0[kTxBitmapBytes];
  uint8_t page1[kTxBitmapBytes];
  const uint8_t size0 = in.u8();
  if (size0 > kTxBitmapBytes) return ZVR_REPLY_LAYOUT;
  in.bytes(page0, size0);
  const uint8_t size1 = in.u8();
  if (size1 > kTxBitmapBytes) return ZVR_REPLY_LAYOUT;
  in.bytes(page1, size1);
  const int32_t rc = in.finish();
  if (rc != ZVR_OK) return rc;
  std::copy(page0, page0 + size0, record->page0Enables);
  std::copy(page1, page1 + size1, record->page1Enables);
  // Bytes this message did not carry count as they stand.
  int bits = 0;
  // Counts over both whole arrays: after 64 bytes of 0xFF the result is 512, and a later message
  // with a single zero byte for page 0 brings it to 504. The count is never negative, so it also
  // ends the pending state of -1.
  for (uint32_t i = 0; i < kTxBitmapBytes; ++i) {
    bits += std::popcount(record->page0Enables[i]) + std::popcount(record->page1Enables[i]);
  }
  record->enabledBits = static_cast<int16_t>(bits);
  return ZVR_OK;
}

}  // namespace

int32_t decodeTxPGNEnableList(const PeloBuf_s* frame, DecodeTxPGNEnableList_s* record) {
  int32_t rc = beginDecode(frame, record);
  if (rc != ZVR_OK) return rc;
  ReplyReader in(*frame);
  // Two structures arrive under this command, so no single one can be expected here; the stored
  // structure ID picks the branch below. Bitmaps leave total and received as they are.
  rc = readListIds(in, *record, 0);
  if (rc != ZVR_OK) return rc;
  if (record->structureId == kStructTxPgnEnableBitmaps) return decodeTxBitmaps(in, record);
  if (record->structureId != kStructTxPgnEnableList) return ZVR_REPLY_LAYOUT;
  return readEntries(in, *frame, *record, kListIndexLimit, kTxEntrySize, [&](uint32_t i) {
    record->txPgnIndex[i] = in.u8();
    record->txPriority[i] = in.u8();
    record->txRateMs[i] = in.u16();
  });
}

int32_t decodeRxPGNEnable(const PeloBuf_s* frame, DecodeRxPGNEnable_s* record) {
  const int32_t rc = beginDecode(frame, record);
  if (rc != ZVR_OK) return rc;
  ReplyReader in(*frame);
  record->pgn = in.u32();
  // Any non-zero byte counts as enabled and is stored as 1. The fields are written before finish()
  // judges the frame, so they hold good only when the result is 0.
  record->enabled = in.u8() != 0 ? 1 : 0;
  record->mask = in.u32();
  return in.finish();
}

int32_t decodeTxPGNEnable(const PeloBuf_s* frame, DecodeTxPGNEnable_s* record) {
  const int32_t rc = beginDecode(frame, record);
  if (rc != ZVR_OK) return rc;
  ReplyReader in(*frame);
  record->pgn = in.u32();
  record->enabled = in.u8() != 0 ? 1 : 0;
  record->periodMs = in.u32();
  record->priority = in.u8();
  return in.finish();
}

int32_t decodePGNEnableListResult(const PeloBuf_s* frame, DecodePGNEnableListResult_s* record) {
  const int32_t rc = beginDecode(frame, record);
  if (rc != ZVR_OK) return rc;
  ReplyReader in(*frame);
  record->listId = in.u8();
  return in.finish();
}

int32_t decodeParamsPGNEnableLists(const PeloBuf_s* frame, DecodeParamsPGNEnableLists_s* record) {
  const int32_t rc = beginDecode(frame, record);
  if (rc != ZVR_OK) return rc;
  ReplyReader in(*frame);
  // Six 16-bit counts and two single-byte flags, 14 bytes behind the 14-byte reply header.
  record->activeRealRx = in.u16();
  record->maxRealRx = in.u16();
  record->activeVirtualRx = in.u16();
  record->maxVirtualRx = in.u16();
  record->activeVirtualTx = in.u16();
  record->maxVirtualTx = in.u16();
  record->listsSynchronised = in.u8();
  record->storeSynchronised = in.u8();
  return in.finish();
}

}  // namespace Pelorvane

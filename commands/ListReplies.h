// Reply records and decoders of what a device has and what it sends and accepts: the port and
// analogue channel inventories, the supported PGN list, the receive and transmit PGN enable
// lists (each of these may come in several messages tied by a transfer ID), the single-PGN
// enable settings, the list results and the list parameters. Each decoder takes (frame, caller's
// record) and returns 0, -1137 (not a reply frame; record untouched), the device's error from the
// reply header (content not read; -1077 when that error is -1137 or -1140, which the header
// keeps) or -1140 (content does not match the layout, a bound is exceeded, or a structure or
// transfer ID does not match). Any thread.
//
// Lists: zero the record before the first message and pass the same record for every message of
// one list; entries land at their absolute index and `received` counts them, so the list is
// whole when `received` equals `total`.
#pragma once

#include <cstdint>

#include "commands/DecodeAck.h"

namespace Pelorvane {

inline constexpr uint32_t kStructSupportedPgnList = 0x1100;
inline constexpr uint32_t kStructRxPgnEnableList = 0x1101;
inline constexpr uint32_t kStructTxPgnEnableList = 0x1102;
inline constexpr uint32_t kStructTxPgnEnableBitmaps = 0x1103;
inline constexpr uint32_t kStructPortInventory = 0x1104;
inline constexpr uint32_t kStructAnlgChannelInventory = 0x1105;

inline constexpr uint32_t kPortInventoryMax = 32;
inline constexpr uint32_t kAnlgChannelInventoryMax = 48;
inline constexpr uint32_t kSupportedPgnMax = 256;
inline constexpr uint32_t kPgnEnableListMax = 255;
inline constexpr uint32_t kTxBitmapBytes = 32;
inline constexpr uint32_t kPortNameSize = 8;
inline constexpr uint32_t kChannelNameSize = 16;
// The enabled-bit count of a transmit list before its bitmaps have arrived.
inline constexpr int16_t kTxBitmapsPending = -1;

enum PortMediaType : uint8_t {
  kMediaCan = 0,
  kMediaUart = 1,
  kMediaUsb = 2,
  kMediaBle = 3,
  kMediaWifi = 4,
  kMediaEthernet = 5,
  kMediaIpStream = 6,
  kMediaUnknown = 255,
};

struct PortInventoryEntry_s {
  uint8_t portIndex;
  uint8_t statusIndex;  // slot in the system status report; 255 not reported
  uint8_t baudPort;     // port number of the baud-rate command; 255 not addressable
  uint8_t mediaType;    // PortMediaType
  uint8_t protocol;
  uint8_t capabilities;  // bit 0 receive, bit 1 transmit
  uint32_t sessionBaud;  // 0 for ports without a baud rate
  uint32_t storeBaud;
  char name[kPortNameSize + 1];  // always terminated
};

struct DecodePortInventory_s {
  DecodeAck_s ack;
  uint8_t transferId;
  uint32_t structureId;
  uint8_t total;
  uint8_t received;
  PortInventoryEntry_s ports[kPortInventoryMax];
};

struct AnlgChannelEntry_s {
  uint8_t channelId;  // what the channel-range, current-feed and sample commands take
  uint8_t unitType;   // 0 volts, 1 current, 2 resistance, 3 frequency
  uint8_t flags;  // bit 0 configured, 1 calibration held, 2 calibration applied, 3 half of a pair
  int8_t unitExponent;  // power of ten of the range values
  int32_t rangeMin;
  int32_t rangeMax;
  uint8_t pairedChannelId;          // 0xFF unpaired
  uint8_t adcId;                    // 0xFF unknown
  char name[kChannelNameSize + 1];  // always terminated
};

struct DecodeAnlgChannelInventory_s {
  DecodeAck_s ack;
  uint8_t transferId;
  uint32_t structureId;
  uint8_t total;
  uint8_t received;
  AnlgChannelEntry_s channels[kAnlgChannelInventoryMax];
};

struct DecodeSupportedPGNList_s {
  DecodeAck_s ack;
  uint8_t transferId;
  uint32_t structureId;
  uint16_t databaseVersion;  // three decimal places
  uint8_t total;
  uint8_t received;
  uint8_t pgnIndex[kSupportedPgnMax];
  uint32_t pgn[kSupportedPgnMax];
};

struct DecodeRxPGNEnableList_s {
  DecodeAck_s ack;
  uint8_t transferId;
  uint32_t structureId;
  uint8_t total;
  uint8_t received;
  uint8_t rxPgnIndex[kPgnEnableListMax];
  uint8_t rxMaskCode[kPgnEnableListMax];  // 0 to 3
};

struct DecodeTxPGNEnableList_s {
  DecodeAck_s ack;
  uint8_t transferId;
  uint32_t structureId;  // of the last message: the list or the bitmaps
  uint8_t total;
  uint8_t received;
  uint8_t txPgnIndex[kPgnEnableListMax];
  uint8_t txPriority[kPgnEnableListMax];  // 0 to 7
  uint16_t txRateMs[kPgnEnableListMax];   // 0 = transmission disabled
  int16_t enabledBits;  // set bits over both bitmaps; kTxBitmapsPending until they came
  uint8_t page0Enables[kTxBitmapBytes];  // one bit per PGN of the proprietary block, page 0
  uint8_t page1Enables[kTxBitmapBytes];
};

struct DecodeRxPGNEnable_s {
  DecodeAck_s ack;
  uint32_t pgn;
  uint32_t enabled;  // 1 or 0
  uint32_t mask;
};

struct DecodeTxPGNEnable_s {
  DecodeAck_s ack;
  uint32_t pgn;
  uint32_t enabled;  // 1 or 0
  uint32_t periodMs;
  uint32_t priority;
};

// Which list a clear or restore acted on: 0 receive, 1 transmit, 2 both.
struct DecodePGNEnableListResult_s {
  DecodeAck_s ack;
  uint32_t listId;
};

struct DecodeParamsPGNEnableLists_s {
  DecodeAck_s ack;
  uint16_t activeRealRx;
  uint16_t maxRealRx;
  uint16_t activeVirtualRx;
  uint16_t maxVirtualRx;
  uint16_t activeVirtualTx;
  uint16_t maxVirtualTx;
  uint8_t listsSynchronised;  // lists match the hardware
  uint8_t storeSynchronised;  // non-volatile memory matches the lists
};

// Where a list message stands in its transfer, read from the frame alone: its transfer ID and
// whether it begins a transfer (a list message whose first index is 0, or the transmit list's
// enable bitmaps, which may come before the list). False when the frame is no list message.
struct ListMessagePlace {
  uint8_t transferId;
  bool beginsTransfer;
};
bool readListMessagePlace(const PeloBuf_s& frame, ListMessagePlace& place);

// First index + count at most 32; 22 + 22 x count bytes.
int32_t decodePortInventory(const PeloBuf_s* frame, DecodePortInventory_s* record);
// First index + count at most 48; 22 + 30 x count bytes.
int32_t decodeAnlgChannelInventory(const PeloBuf_s* frame, DecodeAnlgChannelInventory_s* record);
// First index + count at most 255; 24 + 4 x count bytes.
int32_t decodeSupportedPGNList(const PeloBuf_s* frame, DecodeSupportedPGNList_s* record);
// First index + count at most 255; 22 + 2 x count bytes.
int32_t decodeRxPGNEnableList(const PeloBuf_s* frame, DecodeRxPGNEnableList_s* record);
// The list (22 + 4 x count bytes) or the two enable bitmaps (each at most 32 bytes); the bitmaps
// recount `enabledBits` over both whole arrays.
int32_t decodeTxPGNEnableList(const PeloBuf_s* frame, DecodeTxPGNEnableList_s* record);
// 23 bytes.
int32_t decodeRxPGNEnable(const PeloBuf_s* frame, DecodeRxPGNEnable_s* record);
// 24 bytes.
int32_t decodeTxPGNEnable(const PeloBuf_s* frame, DecodeTxPGNEnable_s* record);
// 15 bytes.
int32_t decodePGNEnableListResult(const PeloBuf_s* frame, DecodePGNEnableListResult_s* record);
// 28 bytes.
int32_t decodeParamsPGNEnableLists(const PeloBuf_s* frame, DecodeParamsPGNEnableLists_s* record);

}  // namespace Pelorvane

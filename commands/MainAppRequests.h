// Request encoders of the main application's command catalogue (request identifier 0xA1, replies
// under 0xA0 and the same command identifier). Each writes one whole request into the caller's
// buffer and returns 0 or a negative code; a refused request writes nothing a command would
// send: -1076 payload of 224 bytes or more (counted byte strings above 222), -1386 echo or JSON
// data above 222 bytes or a key or value longer than a key-value pair can carry, -1139 a list or
// CAN information selector out of range, -1398 or -1389 a buffer without room. Any thread.
#pragma once

#include <cstdint>

#include "foundation/PeloBuf.h"

namespace Pelorvane {

// Command identifiers of the main application.
enum MainAppCommandId : uint8_t {
  kBemReInitMainApp = 0x00,
  kBemCommitToEEPROM = 0x01,
  kBemCommitToFlash = 0x02,
  kBemPortPCode = 0x13,
  kBemPortDupDelete = 0x14,
  kBemTotalTime = 0x15,
  kBemPortBaudrate = 0x17,
  kBemEcho = 0x18,
  kBemJSONRpc = 0x19,
  kBemNonVolKeyValuePair = 0x1A,
  kBemPortInventory = 0x1B,
  kBemSupportedPGNList = 0x40,
  kBemCANConfig = 0x42,
  kBemCANInfoField1 = 0x43,
  kBemCANInfoField2 = 0x44,
  kBemCANInfoField3 = 0x45,
  kBemRxPGNEnable = 0x46,
  kBemTxPGNEnable = 0x47,
  kBemClearPGNEnableList = 0x4A,
  kBemActivatePGNEnableLists = 0x4B,
  kBemDefaultPGNEnableList = 0x4C,
  kBemParamsPGNEnableLists = 0x4D,
  kBemRxPGNEnableList = 0x4E,
  kBemTxPGNEnableList = 0x4F,
  kBemChannelRange = 0x60,
  kBemChannelIFeed = 0x61,
  kBemAnlgSampleRqst = 0x62,
  kBemAnlgChannelInventory = 0x63,
  kBemJigLidMicroswitch = 0x70,
  kBemEutUsbILimitSelect = 0x71,
  kBemEutUsbVBUS = 0x72,
  kBemEutUsbDPDM = 0x73,
  kBemEutUsbOCS = 0x74,
  kBemEutUsbBusFault = 0x75,
  kBemEutUsbPortPwr = 0x76,
  kBemI2CStart = 0x77,
  kBemI2CStop = 0x78,
  kBemI2CWriteBytes = 0x79,
  kBemI2CReadBytes = 0x7A,
};

constexpr uint32_t mainAppRequestKey(uint8_t id) { return 0xA100u | id; }
constexpr uint32_t mainAppReplyKey(uint8_t id) { return 0xA000u | id; }

inline constexpr uint32_t kMaxCountedBytes = 222;
inline constexpr uint32_t kCanInfoRequestMax = 70;
inline constexpr uint32_t kMaxPgnEnableListId = 2;
// The receive mask value that leaves the mask out of the request.
inline constexpr uint32_t kRxMaskNone = 0xFFFFFFFE;

// A1 01 id: every request without payload.
int32_t encodeMainAppRequest(PeloBuf_s* buffer, uint8_t id);
// A1 02 id value: one-byte requests (port, channel, test-jig switches, I2C read count).
int32_t encodeMainAppU8(PeloBuf_s* buffer, uint8_t id, uint8_t value);

// Count, then the states, one byte per port. More than 222 gives -1076.
int32_t encodeSetPortPCode(PeloBuf_s* buffer, uint32_t count, const uint8_t* states);
int32_t encodeSetPortDupDelete(PeloBuf_s* buffer, uint32_t count, const uint8_t* states);
int32_t encodeSetTotalTime(PeloBuf_s* buffer, uint32_t value1, uint32_t value2);
int32_t encodeSetPortBaudrate(PeloBuf_s* buffer, uint8_t port, uint32_t sessionBaud,
                              uint32_t storeBaud);
// Count, then the data. More than 222 bytes gives -1386.
int32_t encodeEcho(PeloBuf_s* buffer, uint32_t count, const uint8_t* data);
int32_t encodeJSONRpc(PeloBuf_s* buffer, uint32_t count, const uint8_t* json);
// Structure variant, key length, key. A key over 25 bytes gives -1386.
int32_t encodeGetNonVolKeyValuePair(PeloBuf_s* buffer, uint32_t variant, const uint8_t* key,
                                    uint32_t keyLength);
// As the get, then value length and value (the value part only when there is a value). A value
// over 175 bytes gives -1386.
int32_t encodeSetNonVolKeyValuePair(PeloBuf_s* buffer, uint32_t variant, const uint8_t* key,
                                    uint32_t keyLength, const uint8_t* value, uint32_t valueLength);
int32_t encodeSetCANConfig(PeloBuf_s* buffer, uint8_t preferredAddress, uint8_t systemInstance,
                           uint8_t deviceInstance);
// The text in NMEA 2000 form (length counting itself and the encoding byte, 1 = ASCII, text),
// cut to its first 70 characters. `requestKey` must be 0xA143 or 0xA144, else -1139.
int32_t encodeSetCANInfoField(PeloBuf_s* buffer, uint32_t requestKey, const char* text,
                              uint32_t length);
int32_t encodeSetCANInfoField1(PeloBuf_s* buffer, const char* text, uint32_t length);
int32_t encodeSetCANInfoField2(PeloBuf_s* buffer, const char* text, uint32_t length);
int32_t encodeGetPGNEnable(PeloBuf_s* buffer, uint8_t id, uint32_t pgn);
// The mask is left out for exactly kRxMaskNone.
int32_t encodeSetRxPGNEnable(PeloBuf_s* buffer, uint32_t pgn, uint32_t enable, uint32_t mask);
int32_t encodeSetTxPGNEnable(PeloBuf_s* buffer, uint32_t pgn, uint32_t enable, uint32_t periodMs);
// List 0 receive, 1 transmit, 2 both; above 2 gives -1139.
int32_t encodeClearPGNEnableList(PeloBuf_s* buffer, uint32_t list);
int32_t encodeDefaultPGNEnableList(PeloBuf_s* buffer, uint32_t list);
// Channel range or current-feed level.
int32_t encodeSetChannelSetting(PeloBuf_s* buffer, uint8_t id, uint8_t channel, uint8_t value);
int32_t encodeAnlgSampleRqst(PeloBuf_s* buffer, uint8_t channelType, uint8_t channel,
                             uint8_t samples);
// Count, then the bytes. More than 222 gives -1076.
int32_t encodeSetI2CWriteBytes(PeloBuf_s* buffer, uint32_t count, const uint8_t* data);

}  // namespace Pelorvane

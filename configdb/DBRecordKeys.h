// The record keys and fixed record sizes of a device's configuration image, and the error codes
// the image and its readers raise. Values are the device's; they never change.
#pragma once

#include <cstdint>

namespace Pelorvane {

// Top records: the database kind.
inline constexpr uint32_t kDbKindTranslate = 0x10001;  // NMEA 0183 and NMEA 2000 lists
inline constexpr uint32_t kDbKindN2k = 0x10002;        // NMEA 2000 lists only
inline constexpr uint32_t kDbKindAnalogue = 0x10003;   // NMEA 2000 lists and analogue inputs

// Children of the top record.
inline constexpr uint32_t kDbKeyName = 0x10200;
inline constexpr uint32_t kDbKeyVersion = 0x10100;
inline constexpr uint32_t kDbKeySentences = 0x10502;
inline constexpr uint32_t kDbKeySentenceFields = 0x10503;
inline constexpr uint32_t kDbKeyPgns = 0x10702;
inline constexpr uint32_t kDbKeyPgnFields = 0x10703;
inline constexpr uint32_t kDbKeyAnalogueChannels = 0x11000;
inline constexpr uint32_t kDbKeyAnalogueParameters = 0x11100;
inline constexpr uint32_t kDbKeyAnalogueExtras = 0x12000;

inline constexpr uint32_t kDbHeaderBytes = 16;
inline constexpr uint32_t kDbFlagOffsetTable = 2;  // header flags: an offset table follows
inline constexpr uint32_t kDbVersionBytes = 24;

inline constexpr uint32_t kPgnRecordBytes = 16;
inline constexpr uint32_t kPgnFieldRecordBytes = 8;
inline constexpr uint32_t kSentenceRecordBytes = 20;
inline constexpr uint32_t kSentenceFieldRecordBytes = 8;
inline constexpr uint32_t kChannelRecordBytes = 8;
inline constexpr uint32_t kParameterHeaderBytes = 8;

// Analogue parameter record types.
inline constexpr uint32_t kParamPlain = 0x20000;
inline constexpr uint32_t kParamPulseRatio = 0x20001;
inline constexpr uint32_t kParamTriggerLevel = 0x20002;
inline constexpr uint32_t kParamSenderGauge = 0x20003;

// Error codes (negative ZVRErrorCode_e values) raised as DesktopErr.
inline constexpr int32_t kDbErrCapacityTooBig = -2;
inline constexpr int32_t kDbErrBadAlignment = -696;
inline constexpr int32_t kDbErrOutOfRange = -1396;
inline constexpr int32_t kDbErrNotFound = -3196;
inline constexpr int32_t kDbErrNoV2Equivalent = -3199;

// Bytes of the offset table of a block of `count` elements: one u16 per element, padded to an
// even number of entries. Writer and readers use this one rule, for any count.
inline constexpr uint64_t offsetTableBytes(uint64_t count) {
  return 2 * ((count + 1) & ~uint64_t{1});
}

}  // namespace Pelorvane

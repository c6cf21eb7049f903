// The result codes of the translation engine. Every operation returns 0 or one of these and
// leaves the engine usable; a failed field travels as its value's status instead.
#pragma once

#include <cstdint>

namespace Pelorvane {

// NMEA 2000 input.
inline constexpr int32_t kErrPgnNotTranslated = -995;  // no receive record, not the proprietary PGN
// NMEA 0183 input.
inline constexpr int32_t kErrSentenceText = -894;   // null, 128 characters or more, DSC too long
inline constexpr int32_t kErrChecksum = -886;       // a "*" without the text's own checksum
inline constexpr int32_t kErrGroupSequence = -885;  // not number 1 and continues no open group
inline constexpr int32_t kErrGroupId = -884;        // sequential message id of another group
inline constexpr int32_t kErrNotNumeric = -890;     // a non-digit, or a type not decoded
inline constexpr int32_t kErrUnitsLetter = -887;    // a letter no chain entry takes
// Both NMEA 0183 directions.
inline constexpr int32_t kErrGroupTotal = -891;      // total negative or missing; null record
inline constexpr int32_t kErrFieldEmpty = -893;      // empty or missing field text
inline constexpr int32_t kErrSentenceFormat = -882;  // no field counted; wrong calculation type
inline constexpr int32_t kErrNotTransmitted = -879;  // no transmit bit; instance field failed
// NMEA 0183 output.
inline constexpr int32_t kErrFieldPosition = -889;  // outside the 23 positions
inline constexpr int32_t kErrFieldWritten = -888;   // a position written twice
inline constexpr int32_t kErrSentenceFull = -1398;  // text beyond 100 characters
inline constexpr int32_t kErrMandatory = -883;      // a mandatory field failed; sentence count 0
inline constexpr int32_t kErrChainEnds = -877;      // a key chain ends before the key in use
inline constexpr int32_t kErrNoBlock = -1995;       // a multi-sentence record without a block
// NMEA 2000 output.
inline constexpr int32_t kErrNoFieldFilled = -958;   // or a mandatory field failed
inline constexpr int32_t kErrNoSuchRecord = -1998;   // null record, field or data type
inline constexpr int32_t kErrDoesNotFit = -1397;     // a string or bytes past the buffer
inline constexpr int32_t kFieldNotAvailable = 1701;  // the field was written as not available
// AIS.
inline constexpr int32_t kErrArmourState = -2;  // the six-bit decoder in an impossible state

}  // namespace Pelorvane

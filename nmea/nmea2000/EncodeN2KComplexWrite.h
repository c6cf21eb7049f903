// The data of one NMEA 2000 group function (PGN 126208) that commands or writes one field of a PGN
// on a remote node: a Command with one parameter pair, the Command that sets the node's device
// instance through its address-claim fields, or a Write Fields request with one selection pair and
// one parameter pair. Each construct operation replaces what was encoded before and returns 0, or a
// negative code with nothing encoded:
//   -1139  a field number that is 0 or past the PGN's fields, a field without a fixed size, or a
//          PGN the dictionary does not know (Write Fields);
//   -1396  a value shorter than its field (Write Fields);
//   -959   data that would not fit one NMEA 2000 message.
// Multi-byte numbers are little-endian. A plain value; one thread at a time.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "nmea/nmea2000/N2kTables.h"

namespace Pelorvane {

class EncodeN2KComplexWrite {
 public:
  static constexpr uint32_t kGroupFunctionPgn = 126208;
  static constexpr uint8_t kGroupFunctionPriority = 3;
  // The most a fast-packet message carries.
  static constexpr uint32_t kMaxData = 223;
  // The priority setting that leaves the commanded PGN's priority as it is.
  static constexpr uint8_t kKeepPriority = 0xF8;

  // Command (function code 1): the value bytes are sent as given for field `field`.
  int constructCommand(uint8_t destination, uint32_t pgn, uint8_t field, uint32_t valueLength,
                       const uint8_t* value, uint8_t prioritySetting);
  // Command on PGN 60928: device instance lower (field 3) and upper (field 4).
  int constructInstanceCommand(uint8_t destination, uint8_t instance, uint8_t prioritySetting);
  // Write Fields (function code 5): each value takes as many bytes as its field has whole bytes,
  // from the start of the given value.
  int constructWriteFields(uint8_t destination, uint32_t pgn, uint8_t uniqueId,
                           uint8_t selectionField, std::span<const uint8_t> selectionValue,
                           uint8_t parameterField, std::span<const uint8_t> parameterValue);

  const uint8_t* data() const { return data_.data(); }
  uint32_t length() const { return static_cast<uint32_t>(data_.size()); }
  uint8_t destination() const { return destination_; }
  uint32_t pgn() const { return kGroupFunctionPgn; }
  uint8_t priority() const { return kGroupFunctionPriority; }
  // The commanded PGN's dictionary entry and fields; set by the Write Fields form only.
  const PgnEntry* commandedPgn() const { return entry_; }
  const std::vector<const PgnFieldEntry*>& fields() const { return fields_; }

 private:
  void start(uint8_t destination, uint8_t function, uint32_t pgn);

  uint8_t destination_ = 0;
  std::vector<uint8_t> data_;
  const PgnEntry* entry_ = nullptr;
  std::vector<const PgnFieldEntry*> fields_;
};

}  // namespace Pelorvane

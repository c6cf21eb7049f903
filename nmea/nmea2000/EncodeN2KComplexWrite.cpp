/*
 * Lays out the bytes of a group function front to back in one buffer. Each successful construct
 * call passes through start, which drops the earlier state and writes the four bytes that all
 * forms share, the function code and the PGN; the caller then appends its own part. Sizes are
 * checked before start runs, and only the Write Fields form looks up the dictionary to learn how
 * long its values are.
 */
#include "nmea/nmea2000/EncodeN2KComplexWrite.h"

#include "foundation/ZVRErrorCode.h"
#include "nmea/nmea2000/N2kDictionary.h"

namespace Pelorvane {
namespace {

constexpr uint8_t kCommand = 1;
constexpr uint8_t kWriteFields = 5;
constexpr uint32_t kAddressClaimPgn = 60928;
constexpr uint8_t kInstanceLowerField = 3;
constexpr uint8_t kInstanceUpperField = 4;
constexpr uint16_t kVariableBits = 65535;

// Three bytes, lowest first: 127488 is 0x01F200 and goes out as 00 F2 01.
void putPgn(std::vector<uint8_t>& out, uint32_t pgn) {
  out.push_back(static_cast<uint8_t>(pgn));
  out.push_back(static_cast<uint8_t>(pgn >> 8));
  out.push_back(static_cast<uint8_t>(pgn >> 16));
}

// The bytes a value of the field takes; 0 for a field without a fixed size.
uint32_t valueBytes(const PgnFieldEntry& field) {
  // Rounds up to whole bytes, so 3 bits take one byte and 16 bits take two.
  return field.bits == kVariableBits ? 0u : (field.bits + 7u) / 8u;
}


}  // namespace

// Empties the buffer before the caller appends its values, so those values must not point into
// data().
void EncodeN2KComplexWrite::start(uint8_t destination, uint8_t function, uint32_t pgn) {
  destination_ = destination;
  data_.clear();
  entry_ = nullptr;
  fields_.clear();
  data_.push_back(function);
  putPgn(data_, pgn);
}

int EncodeN2KComplexWrite::constructCommand(uint8_t destination, uint32_t pgn, uint8_t field,
                                            uint32_t valueLength, const uint8_t* value,
                                            uint8_t prioritySetting) {
  // The 7 bytes are the function code, three of PGN, the priority setting, the pair count and the
  // field number, which leaves 216 for the value. A null value is accepted only with length 0.
  if (valueLength > kMaxData - 7 || (valueLength > 0 && value == nullptr)) {
    data_.clear();
    return ZVR_N2K_DATA_TOO_LONG;
  }
  start(destination, kCommand, pgn);
  data_.reserve(valueLength + 7);
  data_.push_back(prioritySetting);
  data_.push_back(1);  // one pair
  data_.push_back(field);
  data_.insert(data_.end(), value, value + valueLength);
  return ZVR_OK;
}

int EncodeN2KComplexWrite::constructInstanceCommand(uint8_t destination, uint8_t instance,
                                                    uint8_t prioritySetting) {
  start(destination, kCommand, kAddressClaimPgn);
  data_.push_back(prioritySetting);
  data_.push_back(2);  // two pairs
  data_.push_back(kInstanceLowerField);
  // The lower field holds three bits and the upper field the other five: instance 0x2B goes out as
  // 3 and 5, since 5 * 8 + 3 = 43.
  data_.push_back(instance & 0x07);
  data_.push_back(kInstanceUpperField);
  data_.push_back(instance >> 3);
  return ZVR_OK;
}

int EncodeN2KComplexWrite::constructWriteFields(uint8_t destination, uint32_t pgn,
                                                uint8_t uniqueId, uint8_t selectionField,
                                                std::span<const uint8_t> selectionValue,
                                                uint8_t parameterField,
                                                std::span<const uint8_t> parameterValue) {
  // Cleared before the checks, so that each early return below leaves nothing encoded.
  data_.clear();
  fields_.clear();
  entry_ = nullptr;
  const PgnEntry* entry = findPgnEntry(pgn);
  // An unknown PGN shows as an entry whose own PGN is 0.
  if (entry->pgn == 0) return ZVR_UNSUPPORTED_SELECTOR;
  // Field numbers count from 1.
  auto field = [entry](uint8_t number) -> const PgnFieldEntry* {
    if (number == 0 || number > entry->fieldCount) return nullptr;
    const PgnFieldEntry* f = &entry->fields[number - 1];
    // A field of variable length is refused like a missing one, because the dictionary cannot tell
    // how many bytes of the value to send.
    return valueBytes(*f) == 0 ? nullptr : f;
  };
  const PgnFieldEntry* selection = field(selectionField);
  const PgnFieldEntry* parameter = field(parameterField);
  if (selection == nullptr || parameter == nullptr) return ZVR_UNSUPPORTED_SELECTOR;
  const uint32_t selectionBytes = valueBytes(*selection);
  const uint32_t parameterBytes = valueBytes(*parameter);
  // Only values that are too short are refused; bytes beyond the field's size are left out below.
  if (selectionValue.size() < selectionBytes || parameterValue.size() < parameterBytes) {
    return ZVR_SHORT_DATA;
  }
  // The 9 bytes are the four from start, the unique ID, two pair counts and two field numbers.
  // Fields of 8 and 16 bits make 9 + 1 + 2 = 12.
  const uint32_t size = 9 + selectionBytes + parameterBytes;
  if (size > kMaxData) return ZVR_N2K_DATA_TOO_LONG;

  start(destination, kWriteFields, pgn);
  // Set after start, which would clear both again. The pointers refer to the dictionary's own
  // entries.
  entry_ = entry;
  for (uint32_t i = 0; i < entry->fieldCount; ++i) fields_.push_back(&entry->fields[i]);
  data_.reserve(size);
  data_.push_back(uniqueId);
  data_.push_back(1);  // one selection pair
  data_.push_back(1);  // one parameter pair
  data_.push_back(selectionField);
  data_.insert(data_.end(), selectionValue.begin(), selectionValue.begin() + selectionBytes);
  data_.push_back(parameterField);
  data_.insert(data_.end(), parameterValue.begin(), parameterValue.begin() + parameterBytes);
  return ZVR_OK;
}

}  // namespace Pelorvane

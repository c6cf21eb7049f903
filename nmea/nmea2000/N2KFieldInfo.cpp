/*
 * Turns one field of an NMEA 2000 message into a value or into text. The object holds the message,
 * the field's bit position and its dictionary reference, and decodes the message data anew at each
 * call. The dictionary entry's data type and index choose the path: decodeValue yields bit and
 * integer fields as numbers with a status, while appendValueText first deals with text, reserved,
 * binary and other special fields and leaves the ordinary numbers to decodeValue. Byte positions
 * are available only for fields that start on a byte boundary; others throw.
 */
#include "nmea/nmea2000/N2KFieldInfo.h"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>

#include "nmea/nmea2000/N2KMsg.h"
#include "nmea/nmea2000/ScaledValue.h"

namespace Pelorvane {
namespace {

constexpr uint32_t kVariable = 65535;

bool isBitType(uint32_t type) { return type == 7 || type == 8; }
bool isIntegerType(uint32_t type) { return type >= 9 && type <= 19; }

[[noreturn]] void throwUnaligned() {
  throw std::runtime_error("N2KFieldInfo::Unaligned Byte Access");
}

// The NMEA 2000 reserved codes of a bit field: all ones is "no data" from two bits on, all ones
// minus one "out of range" from three bits on. A code that the field's enumeration names is
// data (a two-bit "Good" or "Reverse"), and so is every code of an instance field and of the ISO
// messages below 126208, whose NAME fields use the whole range.
void applyReservedCodes(ReposValue_s* v, const DataDictionaryEntry* entry, uint32_t pgn,
                        bool instanceField) {
  const uint32_t bits = entry->bits;
  // A single bit has no code to spare, and the upper limit keeps the shift below well inside 64
  // bits. A value that is already marked as unusable keeps its status.
  if (v->status != kStatusValid || bits < 2 || bits > 56 || pgn < 126208 || instanceField) return;
  const uint64_t allOnes = (1ULL << bits) - 1;
  const uint64_t raw = static_cast<uint64_t>(v->mantissa);
  uint32_t status = kStatusValid;
  // In a 4-bit field 15 means no data and 14 out of range. In a 2-bit field only 3 is reserved and
  // 2 remains data.
  if (raw == allOnes) {
    status = kStatusNotAvailable;
  } else if (raw == allOnes - 1 && bits >= 3) {
    status = kStatusOutOfRange;
  }
  // The enumeration is searched only for a reserved code, so ordinary values cost no lookup.
  if (status != kStatusValid && findEnumValue(entry->dictionaryNumber, raw) == nullptr) {
    v->status = status;
  }
}

}  // namespace

// Nothing is decoded here; the message is read when a value is asked for, so it has to exist for
// as long as the field is used.
[[gnu::hot]] N2KFieldInfo::N2KFieldInfo(const N2KMsg* msg, uint32_t ordinal, uint32_t bitPosition,
                                        PgnFieldRef ref)
    : msg_(msg), ordinal_(ordinal), bitPosition_(bitPosition), ref_(ref) {}

std::string N2KFieldInfo::getOrdinalText() const { return fmt::format("{}", ordinal_); }

const char* N2KFieldInfo::getName() const { return getFieldName(&ref_); }

bool N2KFieldInfo::isInstanceField() const { return Pelorvane::isInstanceField(&ref_); }

bool N2KFieldInfo::isReferenceField() const { return Pelorvane::isReferenceField(&ref_); }

uint32_t N2KFieldInfo::getBitLength() const {
  const FieldDescriptor d = getDescriptor();
  // For the listed entries the size is taken from the PGN's own field. Other entries supply their
  // size themselves, except that a size of 0 also falls back on the field's.
  switch (d.dictionaryIndex) {
    case 1:
    case 4:
    case 15:
    case 192:
    case 308:
      return ref_.field->bits;
    default:
      return d.entry->bits == 0 ? ref_.field->bits : d.entry->bits;
  }
}

uint32_t N2KFieldInfo::getByteOffset() const {
  // Bit position 16 is byte 2, whereas position 20 lies inside a byte and throws.
  if (bitPosition_ % 8 != 0) throwUnaligned();
  return bitPosition_ / 8;
}

uint32_t N2KFieldInfo::getByteLength() const {
  const uint32_t offset = getByteOffset();
  const uint32_t bits = ref_.field->bits;
  // A variable field runs to the end of the message: at offset 3 of 8 bytes it has 5, and at or
  // past the end it has none. This must come before the alignment test, because 65535 is not a
  // multiple of 8 and would throw.
  if (bits == kVariable) return msg_->getLength() > offset ? msg_->getLength() - offset : 0;
  if (bits % 8 != 0) throwUnaligned();
  return bits / 8;
}

[[gnu::hot]] ReposValue_s N2KFieldInfo::decodeValue() const {
  const FieldDescriptor d = getDescriptor();
  // Starts as not available, which is what a type that is neither bits nor integer returns.
  ReposValue_s v{0, 0, 1, kStatusNotAvailable};
  const uint32_t type = d.entry->dataType;
  if (isBitType(type)) {
    // A repository link decides whether the reserved codes apply; without one the NMEA 2000
    // convention does.
    const FieldRepositoryLinkEntry* link =
        findFieldRepositoryLink(msg_->getPgn(), ref_.field->number);
    decodeRawField(&v, d.entry->bits, msg_->getData(), bitPosition_,
                   link != nullptr && link->reservedCheck != 0, msg_->getLength());
    if (link == nullptr && type == 7) {  // bit(n); bit0(n) would mark no data with 0
      applyReservedCodes(&v, d.entry, msg_->getPgn(), isInstanceField());
    }
  } else if (isIntegerType(type)) {
    decodeIntegerField(&v, d.dictionaryIndex, d.entry, msg_->getData(), d.entry->bits, bitPosition_,
                       msg_->getLength());
  }
  return v;
}

// The order of the branches matters. Text and binary fields come before the general truncation
// test because they show the part that arrived, and fields without a dictionary size come before
// the decoders that rely on that size.
[[gnu::hot]] void N2KFieldInfo::appendValueText(std::string& out, bool convert,
                                                const FieldFormatSettings& settings) const {
  const FieldDescriptor d = getDescriptor();
  const uint32_t type = d.entry->dataType;
  const uint8_t* data = msg_->getData();
  const uint32_t size = msg_->getLength();
  const uint32_t fieldBits = ref_.field->bits;
  // Computed in 64 bits so that neither side can overflow. A 16-bit field at bit 56 of an 8-byte
  // message needs 72 bits of 64 and is truncated; a variable field never is.
  const bool truncated = fieldBits != kVariable &&
                         static_cast<uint64_t>(bitPosition_) + fieldBits > uint64_t{size} * 8;

  if (type == 3 || type == 1) {
    const uint32_t offset = getByteOffset();
    // With 20 bytes expected at offset 6 of an 8-byte message, the count is cut to 2 below.
    uint32_t count = getByteLength();
    // A string cut short by the end of the data shows what arrived.
    count = offset >= size ? 0 : std::min(count, size - offset);
    if (type == 1) {
      appendVariableStringText(out, data + offset, count);
    } else if (d.dictionaryIndex == kDdDscAddress) {
      appendDscAddressText(out, data + offset, count);
    } else {
      appendFixedStringText(out, data + offset, count);
    }
    return;
  }
  // These entries have no size of their own or none that matters, so the bits are taken with the
  // size of the PGN's field.
  if (d.dictionaryIndex == kDdReservedField || d.dictionaryIndex == kDdAisSpare ||
      d.entry->bits == 0) {
    if (d.dictionaryIndex == kDdAisSpare) return;
    if (truncated) {
      out += fieldStatusName(kStatusNotAvailable);
      return;
    }
    ReposValue_s v{0, 0, 1, kStatusValid};
    if (isBitType(type)) {
      // The reserved check is off because the bits are shown as they stand, all ones included.
      decodeRawField(&v, fieldBits, data, bitPosition_, false, size);
    } else if (isIntegerType(type)) {
      decodeIntegerField(&v, d.dictionaryIndex, d.entry, data, fieldBits, bitPosition_, size);
    }
    appendBitsText(out, static_cast<uint64_t>(v.mantissa), fieldBits, true);
    return;
  }
  if (d.dictionaryIndex == kDdBinaryBitField) {
    if (msg_->getPgn() == 129812) {
      out += "PGN 129812: AIS Message #26 multiple bit-fields for 5 slots - must complete";
      return;
    }
    const uint32_t offset = getByteOffset();
    uint32_t end = size;
    // A group-function value ends where the field it sets ends.
    if (ref_.field->fromData) {
      const uint32_t bits = groupFunctionValueBits(data, size, bitPosition_);
      // A result of 0 leaves the end at the end of the data. Otherwise 16 bits at offset 7 end at
      // byte 9, or earlier if the message does.
      if (bits != 0) end = std::min<uint64_t>(size, offset + bits / 8);
    }
    // Starting exactly at the end means an array with no bytes, which is a valid message; only a
    // start beyond it is reported as an error.
    if (offset == size) {
      out += "Empty data array";
    } else if (offset < size) {
      appendHexBytes(out, data + offset, end - offset, " ");
    } else {
      out += "Error: byte index out of range";
    }
    return;
  }
  // The branches below decode the whole field, so one that is cut short counts as not available
  // instead of showing part of a number.
  if (truncated) {
    out += fieldStatusName(kStatusNotAvailable);
    return;
  }
  if (d.dictionaryIndex == kDdManufacturerCode) {
    ReposValue_s code;
    // Read without the reserved check, so the code appears in parentheses as it was sent.
    decodeRawField(&code, d.entry->bits, data, bitPosition_, false, size);
    out += findManufacturerName(static_cast<uint32_t>(code.mantissa));
    out += " (";
    Pelorvane::appendValueText(out, &code, 255);
    out += ")";
    return;
  }
  if (!isBitType(type) && !isIntegerType(type)) {
    // Floating-point and undefined fields show their raw bits.
    ReposValue_s raw;
    // The bits are read as a plain number and never interpreted as floating point; if they cannot
    // be used, the name of the status is shown instead.
    decodeRawField(&raw, d.entry->bits, data, bitPosition_, false, size);
    if (valueIsUsable(&raw)) {
      appendBitsText(out, static_cast<uint64_t>(raw.mantissa), d.entry->bits, true);
    } else {
      out += statusName(&raw);
    }
    return;
  }
  // Taking the value from decodeValue makes the text follow the same reserved codes as the number
  // that callers get.
  const ReposValue_s v = decodeValue();
  appendFormattedValueText(out, &v, d.entry, unitsInValue_ != 0, convert, settings);
}

std::string N2KFieldInfo::getValueText(bool convert) const {
  std::string s;
  appendValueText(s, convert);
  return s;
}

std::string N2KFieldInfo::getUnitsText(bool convert) const {
  return getUnitsText(convert, getFieldFormatSettings());
}

std::string N2KFieldInfo::getUnitsText(bool convert, const FieldFormatSettings& settings) const {
  return unitsText(getDescriptor().entry, convert, settings);
}

// A plainer form than appendValueText: no units, format settings or enumeration names, and bit
// fields are decoded with the reserved check on whatever the repository link says.
std::string N2KFieldInfo::renderValue() const {
  const FieldDescriptor d = getDescriptor();
  const uint32_t type = d.entry->dataType;
  if (type == 1) return "ch8or16 - add renderer";
  if (type == 2) return "ch16n - add renderer";
  if (type == 3) return "ch8n - add renderer";
  ReposValue_s v{0, 0, 1, kStatusNotAvailable};
  if (isBitType(type)) {
    decodeRawField(&v, d.entry->bits, msg_->getData(), bitPosition_, true, msg_->getLength());
  } else if (isIntegerType(type)) {
    decodeIntegerField(&v, d.dictionaryIndex, d.entry, msg_->getData(), d.entry->bits, bitPosition_,
                       msg_->getLength());
  } else {
    return "";
  }
  if (!valueIsUsable(&v)) return "Invalid value";
  // The mantissa is signed, so bit fields are cast to print as unsigned, while integer fields keep
  // their sign.
  return isBitType(type) ? fmt::format("{}", static_cast<uint64_t>(v.mantissa))
                         : fmt::format("{}", v.mantissa);
}

}  // namespace Pelorvane

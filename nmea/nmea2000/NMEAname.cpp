/*
 * Turns a 64-bit NAME into plain member fields and renders them as text. The value arrives as a
 * number, from a message's data bytes or from another object, and each of these paths ends in
 * unpack(). That method walks the dictionary's field list for PGN 60928 and sets decoded when it
 * stores the field at index 9. The text methods pass the unpacked fields to name lookups, and
 * fieldCellText() leaves the Name and Value columns empty while decoded is false.
 */
#include "nmea/nmea2000/NMEAname.h"

#include <fmt/format.h>

#include "foundation/ReposValue.h"
#include "nmea/nmea2000/N2KMsg.h"
#include "nmea/nmea2000/N2kDictionary.h"

namespace Pelorvane {
namespace {

constexpr uint32_t kAddressClaimPgn = 60928;
constexpr uint16_t kMakerCode = 273;

// The layout comes from the dictionary so that it follows the dictionary's NAME definition. The
// bit fields are typed bit(n); the function byte is typed uint8 there, so unsigned integers of a
// fixed position are taken too (every NAME value is data, no not-available codes).
bool isNameBitField(const PgnFieldEntry& field) {
  // The 32-bit limit matches unpack(), which narrows each decoded value to uint32_t. An offset of
  // 65535 is refused here, so it never reaches decodeRawField().
  if (field.bitOffset == 65535 || field.bits == 0 || field.bits > 32) return false;
  const DataDictionaryEntry* entry = getDictionaryEntry(field.dictionaryIndex);
  if (entry == nullptr) return false;
  return entry->dataType == 7 || (entry->dataType >= 14 && entry->dataType <= 17);
}

uint64_t readNameBytes(const N2KMsg_s& msg) {
  uint64_t v = 0;
  for (uint32_t i = 0; i < 8 && i < msg.length && i < kN2kMaxData; ++i) {
    // The cast to 64 bits must come before the shift: a promoted int cannot be shifted by 32 or
    // more. Byte 0 lands in the lowest bits, so data 45 23 01 (hex) gives 0x12345.
    v |= static_cast<uint64_t>(msg.data[i]) << (8 * i);
  }
  return v;
}

}  // namespace

NMEAname::NMEAname() { unpack(); }

NMEAname::NMEAname(uint64_t value) : name(value) { unpack(); }

NMEAname::NMEAname(const N2KMsg_s& addressClaim) : name(readNameBytes(addressClaim)) { unpack(); }

NMEAname::NMEAname(const NMEAname& other) { assign(other); }

NMEAname& NMEAname::operator=(const NMEAname& other) {
  assign(other);
  return *this;
}

void NMEAname::assign(const NMEAname& other) {
  name = other.name;
  databaseVersion = other.databaseVersion;
  // Only the NAME and the version are copied; the fields and decoded are worked out again from the
  // dictionary.
  unpack();
}

void NMEAname::setName(uint64_t value) {
  name = value;
  unpack();
}

void NMEAname::unpack() {
  // Cleared first so that the early return below reports an undecoded NAME. The member fields then
  // keep their earlier values.
  decoded = false;
  const PgnEntry* entry = findPgnEntry(kAddressClaimPgn);
  if (entry == nullptr || entry->pgn != kAddressClaimPgn) return;
  uint8_t bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(name >> (8 * i));
  for (uint32_t i = 0; i < entry->fieldCount; ++i) {
    const PgnFieldEntry& field = entry->fields[i];
    if (!isNameBitField(field)) continue;
    ReposValue_s value;
    decodeRawField(&value, field.bits, bytes, field.bitOffset, false, 8);
    const auto v = static_cast<uint32_t>(value.mantissa);
    // The case is the field's position in the dictionary list, not its bit offset, and skipped
    // fields still count. Reordering that list would send values to the wrong members. Index 5 has
    // no case and is dropped.
    switch (i) {
      case 0:
        identityNumber = (identityNumber & ~0x1FFFFFu) | (v & 0x1FFFFF);
        break;
      case 1:
        manufacturerCode = static_cast<uint16_t>((manufacturerCode & ~0x7FFu) | (v & 0x7FF));
        break;
      case 2:
        deviceInstance = static_cast<uint8_t>(v);
        break;
      case 3:
        // Adds the upper five bits to the lower three that case 2 has just assigned, so case 2
        // must run first. Instance 0x21 arrives as 1 and then 4: 1 | (4 << 3) = 33.
        deviceInstance = static_cast<uint8_t>(deviceInstance | (v << 3));
        break;
      case 4:
        deviceFunction = static_cast<uint8_t>(v);
        break;
      case 6:
        deviceClass = static_cast<uint8_t>((deviceClass & 0x80) | (v & 0x7F));
        break;
      case 7:
        systemInstance = static_cast<uint8_t>((systemInstance & 0xF0) | (v & 0x0F));
        break;
      case 8:
        groupAndFlags = static_cast<uint8_t>((groupAndFlags & ~0x07) | (v & 0x07));
        break;
      case 9:
        groupAndFlags = static_cast<uint8_t>((groupAndFlags & ~0x08) | ((v & 1) << 3));
        decoded = true;
        break;
      default:
        break;
    }
  }
}

std::string NMEAname::getManufacturerName() const {
  return findManufacturerName(getManufacturerCode());
}

std::string NMEAname::getDeviceClassName() const {
  // The namespace qualifier is needed because the member of the same name hides the free function.
  // The default version -1 is passed as 65535.
  return Pelorvane::getDeviceClassName(getDeviceClass(), static_cast<uint16_t>(databaseVersion));
}

std::string NMEAname::getFunctionName() const {
  return getDeviceFunctionName(getDeviceClass(), deviceFunction,
                               static_cast<uint16_t>(databaseVersion));
}

std::string NMEAname::getIndustryGroupName() const {
  return Pelorvane::getIndustryGroupName(getIndustryGroup());
}

bool NMEAname::isPelorvaneDevice() const {
  const uint16_t code = getManufacturerCode();
  if (code == kMakerCode || code == 1628) return true;
  // Code 135 counts only together with class 25 and function 130; the two codes above are enough
  // alone.
  return code == 135 && getDeviceClass() == 25 && deviceFunction == 130;
}

std::string NMEAname::fieldColumnName(uint32_t index) {
  static const char* const kNames[] = {"Field", "Name", "Value"};
  return index < fieldColumnCount ? kNames[index] : "Unknown Column";
}

std::string NMEAname::fieldRowName(uint32_t index) {
  static const char* const kNames[] = {"Name (64-bit)",   "Industry Group",  "System Instance",
                                       "Device Class",    "Device Function", "Device Instance",
                                       "Manufacturer ID", "Unique ID"};
  return index < fieldRowCount ? kNames[index] : "Unknown Row";
}

std::string NMEAname::fieldCellText(uint32_t row, const std::string& columnName) const {
  // Tested before the column, so a bad row wins over an unknown column. It also means that default
  // in the switches below is row 7.
  if (row >= fieldRowCount) return "Row out of Range";
  if (columnName == "Field") return fieldRowName(row);
  if (columnName == "Name") {
    if (!decoded) return "";
    switch (row) {
      case 0:
        // Two zero-padded halves make 16 digits: 0x1234 gives 0000000000001234.
        return fmt::format("{:08X}{:08X}", name >> 32, name & 0xFFFFFFFF);
      case 1:
        return getIndustryGroupName();
      case 2:
        return fmt::format("{}", getSystemInstance());
      case 3:
        return getDeviceClassName();
      case 4:
        return getFunctionName();
      case 5:
        return fmt::format("{}", deviceInstance);
      case 6:
        return getManufacturerName();
      default:
        return fmt::format("{}", getIdentityNumber());
    }
  }
  if (columnName == "Value") {
    if (!decoded) return "";
    switch (row) {
      case 0:
        return "";
      case 1:
        return fmt::format("({})", getIndustryGroup());
      case 2:
        return fmt::format("(0x{:02X})", getSystemInstance());
      case 3:
        return fmt::format("({})", getDeviceClass());
      case 4:
        return fmt::format("({})", deviceFunction);
      case 5:
        return fmt::format("(0x{:02X})", deviceInstance);
      case 6:
        return fmt::format("({})", getManufacturerCode());
      default:
        // Five digits is a minimum width: 74565 gives (0x12345), while the largest identity,
        // 0x1FFFFF, takes six.
        return fmt::format("(0x{:05X})", getIdentityNumber());
    }
  }
  return "Unknown Column";
}

}  // namespace Pelorvane

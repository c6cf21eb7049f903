/*
 * Models the memories of a simulated device as byte arrays: flash with a bootloader region at its
 * start, a boot block, option bytes and an EEPROM. Callers pass absolute flash addresses, which
 * are checked against the geometry before an array is indexed, and get 0 or an error code back.
 * The main application is found through a chain: the last word of flash points to a table of id
 * and address pairs, and an entry points to the record. That chain counts only while finalised_ is
 * set, and changing flash by erase, write or payload installation clears it.
 */
#include "simulator/BootloaderMemory.h"

#include <algorithm>

namespace Pelorvane::Simulator {
namespace {

constexpr uint32_t kMainAppEntry = 2;
constexpr uint32_t kMainAppRecordVariant = 2;
// Lookups stop after this many entries, and installMainApplication places its record just behind
// them.
constexpr uint32_t kTableEntriesRead = 7;
// The two payload ids differ in where the header keeps the code address: offset 16 for the first,
// 20 for the second.
constexpr uint32_t kPayloadEntryV1 = 3;
constexpr uint32_t kPayloadEntryV2 = 5;

}  // namespace

// Takes a whole word, highest bit first, without reflection, so the order in which the caller
// packs bytes into the word affects the result.
uint32_t stm32CrcStep(uint32_t crc, uint32_t word) {
  crc ^= word;
  for (int bit = 0; bit < 32; ++bit)
    crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  return crc;
}

BootloaderMemory::BootloaderMemory(const FlashGeometry& geometry)
    : geometry_(geometry), flash_(geometry.size, 0xFF), eeprom_(kEepromSize, 0xFF) {
  bootBlock_.fill(0xFF);
}

// The 64-bit arguments keep the sum from wrapping: 0xFFFFFFF0 plus 0x20 stays above the end of
// flash instead of becoming 0x10.
bool BootloaderMemory::inFlash(uint64_t address, uint64_t count) const {
  return address >= geometry_.base && address + count <= uint64_t{flashEnd()};
}

// True on any overlap. With a 0x4000-byte bootloader, four bytes at offset 0x3FFC touch it and
// four at 0x4000 do not.
bool BootloaderMemory::touchesBootloader(uint64_t address, uint64_t count) const {
  return address < uint64_t{geometry_.base} + geometry_.bootloaderSize &&
         address + count > geometry_.base;
}

// Writes straight into the array, with no check for erased flash. With a 16 KiB bootloader the
// table lies at offset 0x4000 and the record at 0x4038, after seven entries of 8 bytes.
void BootloaderMemory::installMainApplication(const MainAppRecord& app) {
  auto put = [&](uint32_t address, uint32_t value, int bytes) {
    for (int k = 0; k < bytes; ++k) {
      flash_[address - geometry_.base + k] = static_cast<uint8_t>(value >> (8 * k));
    }
  };
  const uint32_t table = geometry_.base + geometry_.bootloaderSize;
  const uint32_t record = table + 8 * kTableEntriesRead;  // past every entry read
  put(table, kMainAppEntry, 4);
  put(table + 4, record, 4);
  put(record, kMainAppRecordVariant, 4);
  put(record + 4, app.crc, 4);
  put(record + 8, app.version, 2);
  put(record + 10, app.date, 2);
  put(record + 12, app.time, 2);
  put(record + 14, app.modelId, 2);
  put(record + 16, app.subModelId, 2);
  put(flashEnd() - 4, table, 4);
  finalised_ = true;
}

// Rounds down to the unit: with 2048-byte pages, offset 0x4A10 gives a start of 0x4800. Start and
// size are already filled in when the bootloader region is refused, but not on an address error.
int32_t BootloaderMemory::eraseUnitAt(uint32_t address, uint32_t& start, uint32_t& size) {
  if (!inFlash(address, 1)) return kErrorAddress;
  const uint32_t unit = geometry_.eraseUnit;
  start = geometry_.base + (address - geometry_.base) / unit * unit;
  size = unit;
  if (touchesBootloader(start, unit)) return kErrorRefused;
  std::fill_n(flash_.begin() + (start - geometry_.base), unit, 0xFF);
  finalised_ = false;
  return 0;
}

// The last address is inclusive and end is exclusive. With 0x4000-byte units, offsets 0x9000 to
// 0xC000 give 0x8000 to 0x10000, because the byte at 0xC000 pulls in its whole unit.
int32_t BootloaderMemory::sectionOf(uint32_t first, uint32_t last, uint32_t& start,
                                    uint32_t& end) const {
  if (last < first || !inFlash(first, uint64_t{last} - first + 1)) return kErrorAddress;
  const uint32_t unit = geometry_.eraseUnit;
  start = geometry_.base + (first - geometry_.base) / unit * unit;
  end = geometry_.base + ((last - geometry_.base) / unit + 1) * unit;
  if (touchesBootloader(start, uint64_t{end} - start)) return kErrorRefused;
  return 0;
}

int32_t BootloaderMemory::eraseSection(uint32_t first, uint32_t last,
                                       std::vector<std::pair<uint32_t, uint32_t>>& units) {
  uint32_t start = 0, end = 0;
  // The whole range is checked first, so a refused section leaves flash and the unit list
  // unchanged.
  if (const int32_t rc = sectionOf(first, last, start, end); rc != 0) return rc;
  for (uint32_t at = start; at < end; at += geometry_.eraseUnit) {
    std::fill_n(flash_.begin() + (at - geometry_.base), geometry_.eraseUnit, 0xFF);
    units.emplace_back(at, geometry_.eraseUnit);
  }
  finalised_ = false;
  return 0;
}

int32_t BootloaderMemory::write(uint32_t address, const uint8_t* data, uint32_t count) {
  // The boot block answers to addresses from 0 and takes data only where it is still 0xFF; nothing
  // here erases it.
  if (uint64_t{address} + count <= kBootBlockSize) {
    const auto at = bootBlock_.begin() + address;
    if (!std::all_of(at, at + count, [](uint8_t b) { return b == 0xFF; })) return kErrorRefused;
    std::copy_n(data, count, at);
    return 0;
  }
  if (address >= kOptionBytesAddress &&
      uint64_t{address} + count <= uint64_t{kOptionBytesAddress} + kOptionBytesSize) {
    // Option bytes are overwritten without an erase, and finalised_ stays as it is.
    std::copy_n(data, count, optionBytes_.begin() + (address - kOptionBytesAddress));
    return 0;
  }
  if (!inFlash(address, count)) return kErrorAddress;
  if (touchesBootloader(address, count)) return kErrorRefused;
  const auto at = flash_.begin() + (address - geometry_.base);
  // Flash takes a write only where it is erased.
  if (!std::all_of(at, at + count, [](uint8_t b) { return b == 0xFF; })) return kErrorRefused;
  std::copy_n(data, count, at);
  finalised_ = false;
  return 0;
}

int32_t BootloaderMemory::read(uint32_t address, uint32_t count, std::vector<uint8_t>& out) const {
  if (uint64_t{address} + count <= kBootBlockSize) {
    out.assign(bootBlock_.begin() + address, bootBlock_.begin() + address + count);
    return 0;
  }
  if (address >= kOptionBytesAddress &&
      uint64_t{address} + count <= uint64_t{kOptionBytesAddress} + kOptionBytesSize) {
    const auto at = optionBytes_.begin() + (address - kOptionBytesAddress);
    out.assign(at, at + count);
    return 0;
  }
  if (!inFlash(address, count)) return kErrorAddress;
  out = flashBytes(address, count);
  return 0;
}

// Does no range check; the caller must have made sure that the range lies in flash.
std::vector<uint8_t> BootloaderMemory::flashBytes(uint32_t address, uint32_t count) const {
  const auto at = flash_.begin() + (address - geometry_.base);
  return {at, at + count};
}

int32_t BootloaderMemory::crc(uint32_t address, uint32_t size, uint32_t& value) const {
  if (!inFlash(address, size)) return kErrorAddress;
  uint32_t crc = 0xFFFFFFFFu;
  for (uint32_t i = 0; i < size; i += 4) {
    uint32_t word = 0;
    for (uint32_t k = 0; k < 4; ++k) {
      // A last word that is cut short is filled with 0xFF: for 6 bytes, the second word holds
      // bytes 4 and 5 in its low half and 0xFFFF above.
      const uint8_t b = i + k < size ? flash_[address - geometry_.base + i + k] : 0xFF;
      word |= uint32_t{b} << (8 * k);
    }
    crc = stm32CrcStep(crc, word);
  }
  value = crc;
  return 0;
}

int32_t BootloaderMemory::eepromWrite(uint32_t address, const uint8_t* data, uint32_t count) {
  if (uint64_t{address} + count > kEepromSize) return kErrorAddress;
  std::copy_n(data, count, eeprom_.begin() + address);
  return 0;
}

int32_t BootloaderMemory::eepromRead(uint32_t address, uint32_t count,
                                     std::vector<uint8_t>& out) const {
  if (uint64_t{address} + count > kEepromSize) return kErrorAddress;
  out.assign(eeprom_.begin() + address, eeprom_.begin() + address + count);
  return 0;
}

uint32_t BootloaderMemory::flashU32(uint32_t address) const {
  // Outside flash the result looks like erased flash, so table walks can follow a bad pointer and
  // simply find no match.
  if (!inFlash(address, 4)) return 0xFFFFFFFF;
  const uint8_t* p = flash_.data() + (address - geometry_.base);
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

bool BootloaderMemory::mainAppValid() const {
  const uint32_t table = flashU32(flashEnd() - 4);
  // Only the pointer and room for one table entry are checked, so mainApp() can still come back
  // empty when this is true.
  return finalised_ && table != 0xFFFFFFFF && inFlash(table, 8);
}

std::optional<MainAppRecord> BootloaderMemory::mainApp() const {
  if (!mainAppValid()) return std::nullopt;
  const uint32_t table = flashU32(flashEnd() - 4);
  for (uint32_t i = 0; i < kTableEntriesRead; ++i) {
    if (flashU32(table + 8 * i) != kMainAppEntry) continue;
    const uint32_t at = flashU32(table + 8 * i + 4);
    // The record's last field ends at byte 18, and u16 below reads without a check of its own. The
    // first matching entry decides; a bad address ends the search.
    if (!inFlash(at, 18)) return std::nullopt;
    const auto u16 = [&](uint32_t offset) {
      const uint8_t* p = flash_.data() + (at + offset - geometry_.base);
      return static_cast<uint16_t>(p[0] | p[1] << 8);
    };
    return MainAppRecord{flashU32(at + 4), u16(8), u16(10), u16(12), u16(14), u16(16)};
  }
  return std::nullopt;
}

// Reads four bytes, so an address in the last three bytes of flash gives 0xFFFF.
uint16_t BootloaderMemory::flashU16(uint32_t address) const {
  return static_cast<uint16_t>(flashU32(address) & 0xFFFF);
}

std::optional<uint16_t> BootloaderMemory::installShellPayload() {
  if (!mainAppValid()) return std::nullopt;
  const uint32_t table = flashU32(flashEnd() - 4);
  for (uint32_t i = 0; i < kTableEntriesRead; ++i) {
    const uint32_t id = flashU32(table + 8 * i);
    if (id != kPayloadEntryV1 && id != kPayloadEntryV2) continue;
    const uint32_t header = flashU32(table + 8 * i + 4);
    const uint32_t size = flashU32(header + 4);
    const uint32_t code = flashU32(header + (id == kPayloadEntryV2 ? 20 : 16));
    // A header outside flash reads as size 0xFFFFFFFF and is turned away here, before anything is
    // copied.
    if (size == 0 || size > geometry_.bootloaderSize || !inFlash(code, size)) return std::nullopt;
    const auto from = flash_.begin() + (code - geometry_.base);
    std::copy(from, from + size, flash_.begin());
    // The bootloader region has changed, so the main application no longer counts as valid.
    finalised_ = false;
    if (const std::optional<uint16_t> version = installedBootloaderVersion()) {
      // Stored low byte first, past the blank check in write(): 1950 is 0x079E, kept as 0x9E,
      // 0x07. If no version is found, the earlier bytes stay and are returned.
      bootBlock_[16] = static_cast<uint8_t>(*version & 0xFF);
      bootBlock_[17] = static_cast<uint8_t>(*version >> 8);
    }
    return static_cast<uint16_t>(bootBlock_[16] | bootBlock_[17] << 8);
  }
  return std::nullopt;
}

// The boot-information record of the bootloader now in its region, found through a table entry
// (format 1 or 4) that points into the region at a record of that format.
std::optional<uint16_t> BootloaderMemory::installedBootloaderVersion() const {
  const uint32_t base = geometry_.base;
  const uint32_t end = base + geometry_.bootloaderSize;
  for (uint32_t at = base; at + 8 <= end; at += 4) {
    const uint32_t id = flashU32(at);
    if (id != 1 && id != 4) continue;
    const uint32_t record = flashU32(at + 4);
    // The record must repeat the entry's id in its first word, which weeds out ordinary words that
    // happen to be 1 or 4.
    if (record < base || record + 18 > end || flashU32(record) != id) continue;
    return flashU16(record + 16);
  }
  return std::nullopt;
}

}  // namespace Pelorvane::Simulator

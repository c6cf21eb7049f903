/*
 * Decodes and patches two kinds of firmware image held in a MemBlocks: bootloaders, and shells
 * that carry a bootloader as payload. Each constructor selects a table and then runs the read
 * methods, which look up a record's address, with 0 standing for a missing entry, and decode the
 * record into members. The writing methods patch fixed offsets from those stored addresses and
 * then read the records again, so the getters keep agreeing with the image.
 */
#include "programming/files/ProgramModifyBoot.h"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "foundation/DesktopErr.h"
#include "programming/files/MemBlocks.h"
#include "programming/files/MetaPvnp.h"

namespace Pelorvane {
namespace {

constexpr const char* kMissingBootInfo = "Bootloader image missing CVT entry SV_BootInfoBootV4/5";
constexpr const char* kMissingPayload = "Boot-Boot image missing CVT entry SV_BootBootPayloadV1/2";
// The record keeps the size in 16 bits as a count of these units: a stored 24 means 24 * 256 =
// 6144 bytes.
constexpr uint32_t kBootSizeUnit = 256;

// Ranges a bootloader image may hold besides its code: the reserved and table-pointer words at
// the end of flash, and the option bytes. False for an architecture without such rules.
bool extraRangeStarts(uint8_t architecture, std::vector<uint32_t>& starts) {
  switch (architecture) {
    case 9:
      starts = {0x0803FFF4, 0x0803FFF8};
      return true;
    case 11:
      starts = {0x0807FFF4, 0x1FFF7800, 0x1FFFC000};
      return true;
    case 12:
    case 15:
      starts = {0x080FFFF4, 0x1FFF7800, 0x1FFFC000};
      return true;
    default:
      return false;
  }
}

}  // namespace

ProgramModifyBoot::ProgramModifyBoot(MemBlocks& image, const MetaPvnp& meta)
    : ProgramModifyBase(image, meta) {
  // The table has to be selected first, because the reads look their entries up through it. Boot
  // information is mandatory and its absence throws; the other two records may be missing.
  useBootloaderCvt();
  readBootInfo();
  readAddressClaimCfg();
  readProductInfo();
}

void ProgramModifyBoot::readBootInfo() {
  // V4 wins when both entries exist, and V5 is tried only if V4 gives 0. The entry found is
  // remembered because the MAC address at offset 28 is read for V5 alone.
  uint32_t entry = kCvtBootInfoV4;
  bootInfoAddress_ = findCvtEntry(kCvtBootInfoV4);
  if (bootInfoAddress_ == 0) {
    entry = kCvtBootInfoV5;
    bootInfoAddress_ = findCvtEntry(kCvtBootInfoV5);
  }
  if (bootInfoAddress_ == 0) {
    throw DesktopErr(-193, kMissingBootInfo, "ProgrammerModifyBoot::readBootInfo");
  }
  const MemBlocks& m = image();
  const uint32_t a = bootInfoAddress_;
  BootloaderInfo b;
  b.structureVariant = m.readU32(a);
  b.serialId = m.readU32(a + 4);
  b.hardwareId = m.readU32(a + 8);
  b.crc = m.readU32(a + 12);
  b.version = m.readU16(a + 16);
  dayCountToDate(m.readU16(a + 18), b.date);
  packedTimeToTime(m.readU16(a + 20), b.time);
  b.sizeBytes = m.readU16(a + 22) * kBootSizeUnit;
  b.streamCodecId = m.readU8(a + 24);
  b.commandCodecId = m.readU8(a + 25);
  b.microArchitectureId = m.readU8(a + 26);
  b.blockCapacity = m.readU8(a + 27);
  if (entry == kCvtBootInfoV5) b.macAddress = m.readU64(a + 28);
  bootInfo_ = BootInfoBoot_SV(&b, nullptr);
}

void ProgramModifyBoot::readAddressClaimCfg() {
  nameConfigAddress_ = findCvtEntry(kCvtNameConfig);
  nameConfig_.fill(0xFF);
  if (nameConfigAddress_ != 0) nameConfig_ = decodeNameConfig(nameConfigAddress_);
  addressClaim_.assign(nameConfig_.data());
}

void ProgramModifyBoot::readProductInfo() {
  productInfoAddress_ = findCvtEntry(kCvtProductInfo);
  productInfo_ = FlashProductInfo();
  if (productInfoAddress_ != 0) productInfo_ = decodeProductInfo(productInfoAddress_);
}

void ProgramModifyBoot::characteriseBootInfo(uint32_t crc) {
  // The constructor throws without this record, but readBootInfo is public and leaves the address
  // at 0 if a later call fails.
  if (bootInfoAddress_ == 0) {
    throw DesktopErr(-193, kMissingBootInfo, "ProgrammerModifyBoot::characteriseBootInfo");
  }
  image().write_u32(bootInfoAddress_ + 12, crc);
  readBootInfo();
  readAddressClaimCfg();
  readProductInfo();
}

ProgramModifyBootBoot::ProgramModifyBootBoot(MemBlocks& image, const MetaPvnp& meta)
    : ProgramModifyBase(image, meta) {
  useMainAppCvt();
  readStartVector();
  readMainInfo();
  readPayloadHeader();
}

void ProgramModifyBootBoot::readStartVector() {
  startVector_ = findCvtEntry(kCvtStartVector);
  if (startVector_ == 0) {
    throw DesktopErr(-193, "Boot-Boot image missing CVT entry SV_MainAppStartVector",
                     "ProgrammerModifyBootBoot::readStartVector");
  }
}

void ProgramModifyBootBoot::readMainInfo() {
  mainInfoAddress_ = findCvtEntry(kCvtMainAppInfo);
  if (mainInfoAddress_ == 0) {
    throw DesktopErr(-193, "Boot-Boot image missing CVT entry SV_MainInfoBootV4",
                     "ProgrammerModifyBootBoot::readMainInfo");
  }
  mainApp_ = decodeMainAppInfo(mainInfoAddress_);
}

void ProgramModifyBootBoot::readPayloadHeader() {
  payloadAddress_ = findCvtEntry(kCvtPayloadV1);
  if (payloadAddress_ == 0) payloadAddress_ = findCvtEntry(kCvtPayloadV2);
  if (payloadAddress_ == 0) {
    throw DesktopErr(-193, kMissingPayload, "ProgrammerModifyBootBoot::readPayloadHeader");
  }
  const MemBlocks& m = image();
  const uint32_t a = payloadAddress_;
  payload_.structureVariant = m.readU32(a);
  payload_.size = m.readU32(a + 4);
  payload_.capacity = m.readU32(a + 8);
  payload_.crc = m.readU32(a + 12);
  // The layout follows the variant word stored in the record, not the entry that led to it. V2
  // holds the table address at offset 16, which pushes the code address to 20; otherwise the code
  // address itself is at 16.
  const bool v2 = payload_.structureVariant == kCvtPayloadV2;
  payload_.bootloaderCvt = v2 ? m.readU32(a + 16) : 0xFFFFFFFF;
  payload_.codeAddress = m.readU32(v2 ? a + 20 : a + 16);
}

void ProgramModifyBootBoot::characteriseBootBoot(const MemBlocks& bootloader, const MetaPvnp& meta,
                                                 uint32_t bootloaderCvt, const CalendarDate& date,
                                                 const TimeOfDay& time) {
  constexpr const char* kOrigin = "ProgrammerModifyBootBoot::characteriseBootBoot";
  // All the refusals below come before the first write, so a rejected bootloader leaves the shell
  // as it was.
  if (payloadAddress_ == 0) throw DesktopErr(-193, kMissingPayload, kOrigin);
  const uint8_t architecture = meta.microArchitectureId();
  std::vector<uint32_t> extras;
  if (!extraRangeStarts(architecture, extras)) {
    throw DesktopErr(-495, "Bootloader image unrecognised architecture", kOrigin);
  }
  std::vector<AddressRange> ranges;
  bootloader.ranges(ranges);
  // One range is allowed for the code, plus one for each range starting at a listed address. For
  // architecture 9, starts 0x08000000, 0x0803FFF4 and 0x0803FFF8 allow 1 + 2 = 3 and pass; a
  // fourth at 0x08030000 matches nothing, and 4 > 3 is refused.
  const size_t allowed =
      1 + std::count_if(ranges.begin(), ranges.end(), [&](const AddressRange& r) {
        return std::find(extras.begin(), extras.end(), r.start) != extras.end();
      });
  if (ranges.size() > allowed) {
    throw DesktopErr(-193,
                     fmt::format("Bootloader image contains more than allowed contiguous code "
                                 "sectors (Allowed for this configuration = {})",
                                 allowed),
                     kOrigin);
  }
  // The first range is taken as the code while the copy reads from lowestAddress(), so the ranges
  // must come in ascending order for both to mean the same place.
  const uint32_t size = ranges.empty() ? 0 : ranges.front().rangeLength();
  if (size > payload_.capacity) {
    throw DesktopErr(-180, "Bootloader image exceeds capacity of Boot-Bootloader shell storage",
                     kOrigin);
  }
  const uint32_t code = payload_.codeAddress;
  const uint32_t lowest = bootloader.lowestAddress();
  // Covers the whole capacity, not just the size, so the tail of a longer earlier payload cannot
  // survive. The CRC is computed from the storage and therefore needs this copy done first.
  for (uint32_t i = 0; i < payload_.capacity; ++i) {
    image().write_u8(code + i, i < size ? bootloader.readU8(lowest + i) : 0xFF);
  }
  // A size that is no multiple of 4 ends inside a word; the CRC completes it with 0xFF, as the
  // storage holds after the payload.
  const uint32_t crc = image().crc32Stm32(code, code + size);
  image().write_u32(payloadAddress_ + 4, size);
  image().write_u32(payloadAddress_ + 12, crc);
  if (payload_.structureVariant == kCvtPayloadV2) {
    // The mask keeps the low 20 bits, an offset that is then added to the storage address. For
    // architecture 9 a table at 0x08001510 becomes 0x08000510, then 0x510, and with storage at
    // 0x08020000 the header gets 0x08020510. Without the subtraction the same table would give
    // 0x08021510.
    const uint32_t offset =
        architecture == 9 ? (bootloaderCvt - 4096) & 0xFFFFF : bootloaderCvt & 0xFFFFF;
    image().write_u32(payloadAddress_ + 16, offset + code);
  }
  image().write_u16(mainInfoAddress_ + 10, static_cast<uint16_t>(dateToDayCount(date)));
  image().write_u16(mainInfoAddress_ + 12, timeToPackedTime(time));
  readMainInfo();
  readPayloadHeader();
}

}  // namespace Pelorvane

/*
 * Locates the vector tables of a firmware image and classifies the image while the object is
 * constructed. The micro-architecture selects a flash layout, the layout says where the table
 * pointers lie, and the pointers together with the image's base address decide the kind. No table
 * is in use after construction: useMainAppCvt or useBootloaderCvt must be called before
 * findCvtEntry can find anything. The decoders then read records at the addresses it returns.
 */
#include "programming/files/ProgramModifyBase.h"

#include <cstring>
#include <vector>

#include "commands/IdentityReplies.h"
#include "foundation/DesktopErr.h"
#include "programming/files/MemBlocks.h"
#include "programming/files/MetaPvnp.h"

namespace Pelorvane {
namespace {

constexpr const char* kOrigin = "ProgrammerModifier::ProgrammerModifier";
constexpr uint32_t kProductTextSize = 32;

}  // namespace

// Architecture 8 has neither pointer, so its images stay unclassified. For 9 the flash start
// depends on the image: 0x08000000 if its lowest address is exactly that, otherwise 0x08001000.
// `layout` is untouched when the result is false.
bool flashLayoutFor(uint8_t architecture, uint32_t lowestAddress, FlashLayout& layout) {
  switch (architecture) {
    case 8:
      layout = {0x40000000, 0x40020000, 0, 0, 0x40000000};
      return true;
    case 9:
      layout = {lowestAddress == 0x08000000 ? 0x08000000u : 0x08001000u, 0x08040000, 0x0803FFF8,
                0x0803FFFC, 0x08000000};
      return true;
    case 11:
      layout = {0x08000000, 0x08080000, 0x0807FFF8, 0x0807FFFC, 0x08000000};
      return true;
    case 12:
    case 15:
      layout = {0x08000000, 0x08100000, 0x080FFFF8, 0x080FFFFC, 0x08000000};
      return true;
    case 14:
      layout = {0x3F400000, 0x3F800000, 0, 0x3F400020, 0x3F000000};
      return true;
    default:
      return false;
  }
}

ProgramModifyBase::ProgramModifyBase(MemBlocks& image, const MetaPvnp& meta)
    : image_(image), meta_(meta) {
  if (!flashLayoutFor(meta.microArchitectureId(), image.lowestAddress(), layout_)) {
    throw DesktopErr(-186, "ProgrammerModifier unknown Architecture ID", kOrigin);
  }
  std::vector<AddressRange> ranges;
  image.ranges(ranges);
  for (const AddressRange& r : ranges) {
    if (r.start >= layout_.baseSearchedFrom) {
      imageBase_ = r.start;
      break;
    }
  }
  // Both bounds are excluded, so a pointer to the flash start itself does not count, nor does
  // 0xFFFFFFFF.
  const auto inFlash = [&](uint32_t address) {
    return layout_.flashStart < address && address < layout_.flashEnd;
  };
  bool zeroPointer = false;
  if (layout_.bootloaderPointer != 0) {
    bootloaderCvt_ = image.readU32(layout_.bootloaderPointer);
    // No pointer stored: the table may still be at the fixed address, which is accepted only if
    // its first entry is one of the two boot information IDs.
    if (bootloaderCvt_ == 0xFFFFFFFF) {
      const uint32_t firstEntry = image.readU32(kFixedBootloaderCvt);
      if (firstEntry == kCvtBootInfoV4 || firstEntry == kCvtBootInfoV5) {
        bootloaderCvt_ = kFixedBootloaderCvt;
      }
    }
    if (inFlash(bootloaderCvt_) && imageBase_ == layout_.flashStart) {
      kind_ = meta.hasModelId(kBootloaderModelId) ? kImageBootloader : kImageUnusable;
    }
    zeroPointer = bootloaderCvt_ == 0;
  }
  if (layout_.mainPointer != 0) {
    mainCvt_ = image.readU32(layout_.mainPointer);
    // A main application starts above the flash start, a bootloader exactly at it, so this cannot
    // overwrite a kind set above.
    if (inFlash(mainCvt_) && imageBase_ > layout_.flashStart) {
      kind_ =
          meta.deviceName() == kBootBootloaderName ? kImageBootBootloader : kImageProductFirmware;
    }
    zeroPointer = zeroPointer || mainCvt_ == 0;
  }
  if (zeroPointer)
    throw DesktopErr(-186, "ProgrammerModifier cannot locate the CVT table", kOrigin);
}

// Each entry takes 8 bytes, the ID and then the address: for i = 2 they are at cvt_ + 16 and cvt_
// + 20. The first match wins.
uint32_t ProgramModifyBase::findCvtEntry(uint32_t id) const {
  if (cvt_ == 0) return 0;
  for (uint32_t i = 0; i < kCvtEntriesRead; ++i) {
    if (image_.readU32(cvt_ + 8 * i) == id) return image_.readU32(cvt_ + 8 * i + 4);
  }
  return 0;
}

MainAppInfo ProgramModifyBase::decodeMainAppInfo(uint32_t address) const {
  MainAppInfo m;
  m.structureVariant = image_.readU32(address);
  m.crc = image_.readU32(address + 4);
  m.version = image_.readU16(address + 8);
  dayCountToDate(image_.readU16(address + 10), m.date);
  packedTimeToTime(image_.readU16(address + 12), m.time);
  m.modelId = image_.readU16(address + 14);
  m.subModelId = image_.readU16(address + 16);
  return m;
}

// Four texts of 32 bytes start at offset 8, which puts the two closing bytes at 8 + 4 * 32 = 136
// and 137. Each text gets a terminating zero after its 32 bytes, so the destination arrays need
// room for 33.
FlashProductInfo ProgramModifyBase::decodeProductInfo(uint32_t address) const {
  FlashProductInfo p;
  p.firstWord = image_.readU32(address);
  DecodeNMEAProductInfo_s reply{};
  reply.structureVariant = p.firstWord;
  reply.n2kVersion = image_.readU16(address + 4);
  reply.productCode = image_.readU16(address + 6);
  char* texts[] = {reply.modelId, reply.softwareVersion, reply.modelVersion, reply.modelSerialCode};
  for (uint32_t i = 0; i < 4; ++i) {
    for (uint32_t k = 0; k < kProductTextSize; ++k) {
      texts[i][k] = static_cast<char>(image_.readU8(address + 8 + i * kProductTextSize + k));
    }
    texts[i][kProductTextSize] = 0;
  }
  reply.certificationLevel = image_.readU8(address + 136);
  reply.loadEquivalency = image_.readU8(address + 137);
  p.info = NMEAProductInfo_Deprecated(reply);
  return p;
}

std::array<uint8_t, 10> ProgramModifyBase::decodeNameConfig(uint32_t address) const {
  std::array<uint8_t, 10> record;
  for (uint32_t i = 0; i < record.size(); ++i) record[i] = image_.readU8(address + i);
  return record;
}

}  // namespace Pelorvane

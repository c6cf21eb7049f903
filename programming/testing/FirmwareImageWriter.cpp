/*
 * Turns an ImageSpec into flash segments. The role functions fill a spec with the usual records,
 * placesOf() settles each address, and buildImage() lays down pattern bytes, then writes the
 * table, the records and the table pointer over them. Both the table entries and the record writes
 * take their addresses from the same ImagePlaces, which keeps them in step. The byte builders fix
 * each record's layout field by field, little-endian, and putBytes() refuses a write that does not
 * fit one segment.
 */
#include "programming/testing/FirmwareImageWriter.h"

#include <stdexcept>

#include "foundation/CRC32.h"

namespace Pelorvane::Testing {
namespace {

// Equals the STM32 bootloader start 0x08000000 plus the default table offset 0x510.
constexpr uint32_t kFixedTable = 0x08000510;

// Flash end (exclusive) of the STM32 parts, 0 for the others.
uint32_t flashEnd(uint8_t architecture) {
  switch (architecture) {
    case 9:
      return 0x08040000;
    case 11:
      return 0x08080000;
    case 12:
    case 15:
      return 0x08100000;
    default:
      return 0;
  }
}

// Only the Bootloader role gets the bootloader's place; a boot-bootloader starts where a product
// does. Numbers not named here fall through to the STM32 addresses.
uint32_t defaultCodeStart(uint8_t architecture, ImageRole role) {
  if (architecture == 14) return 0x3F400020;  // the table pointer is the first word
  if (architecture == 8) return role == ImageRole::Bootloader ? 0x40000000 : 0x40008000;
  if (role == ImageRole::Bootloader) return 0x08000000;
  return architecture == 9 ? 0x08004000 : 0x08020000;
}

// A linear congruential generator, relying on 32-bit wrap-around: the same seed and size give the
// same bytes on each run. The top byte is used because the low bits of such a generator repeat
// after short cycles.
Bytes pattern(uint32_t seed, uint32_t size) {
  Bytes bytes(size);
  uint32_t x = seed * 2654435761u + 1;
  for (auto& b : bytes) {
    x = x * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(x >> 24);
  }
  return bytes;
}

// Fixed-width field without a guaranteed terminator: longer text is cut, shorter text is filled
// up. "KDF-1" in 32 bytes leaves 27 fill bytes.
void putText(Bytes& record, size_t offset, const std::string& text, size_t size, uint8_t fill) {
  for (size_t i = 0; i < size; ++i) {
    record[offset + i] = i < text.size() ? static_cast<uint8_t>(text[i]) : fill;
  }
}

// The type of the value sets how many bytes are written, so a field's width in the record follows
// its C++ type; a literal needs an explicit type. The 32-bit value 0x08004510 is stored as 10 45
// 00 08.
template <typename T>
void putLe(Bytes& bytes, size_t offset, T value) {
  for (size_t i = 0; i < sizeof(T); ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

Bytes bootInfoBytes(const BootInfoRecord& r) {
  // Only variant 4 has the 8 bytes of MAC address after offset 28.
  Bytes b(r.variant == 4 ? 36 : 28, 0xFF);
  putLe(b, 0, r.variant);
  putLe(b, 4, r.serialId);
  putLe(b, 8, r.hardwareId);
  putLe(b, 12, r.crc);
  putLe(b, 16, r.version);
  putLe(b, 18, r.dayCount);
  putLe(b, 20, r.packedTime);
  putLe(b, 22, r.sizeUnits);
  b[24] = r.streamCodec;
  b[25] = r.commandCodec;
  b[26] = r.architecture;
  b[27] = r.blockCapacity;
  if (r.variant == 4) putLe(b, 28, r.macAddress);
  return b;
}

Bytes mainInfoBytes(const MainInfoRecord& r) {
  Bytes b(18);
  // The leading word is the same number as the record's id in the table.
  putLe(b, 0, uint32_t{2});
  putLe(b, 4, r.crc);
  putLe(b, 8, r.version);
  putLe(b, 10, r.dayCount);
  putLe(b, 12, r.packedTime);
  putLe(b, 14, r.modelId);
  putLe(b, 16, r.subModelId);
  return b;
}

// Four 32-byte texts start at offset 8 and end at 136, where the two single bytes follow. The
// serial code is filled with 0xFF, so an empty one looks like erased flash; the other texts are
// filled with zeros.
Bytes productInfoBytes(const ProductInfoRecord& r) {
  Bytes b(138);
  putLe(b, 0, r.firstWord);
  putLe(b, 4, r.databaseVersion);
  putLe(b, 6, r.productCode);
  putText(b, 8, r.modelId, 32, 0);
  putText(b, 40, r.softwareVersion, 32, 0);
  putText(b, 72, r.modelVersion, 32, 0);
  putText(b, 104, r.serialCode, 32, 0xFF);
  b[136] = r.certificationLevel;
  b[137] = r.loadEquivalency;
  return b;
}

// The texts follow each other without padding, so a reader finds the next one only through
// totalLength. A wrong length shifts everything after it.
Bytes configBytes(const ConfigTextsRecord& r) {
  Bytes b(4);
  putLe(b, 0, r.firstWord);
  for (const ConfigText& t : r.texts) {
    b.push_back(t.totalLength);
    b.push_back(t.kind);
    b.insert(b.end(), t.characters.begin(), t.characters.end());
  }
  return b;
}

Bytes nameConfigBytes(const NameConfigRecord& r) {
  Bytes b(10);
  putLe(b, 0, r.name);
  b[8] = r.preferred;
  b[9] = r.previous;
  return b;
}

// Variant 5 has the bootloader's table address at offset 16, which pushes the code address to 20.
// Any other variant gets the 20-byte layout.
Bytes payloadHeaderBytes(const PayloadHeaderRecord& r, uint32_t codeAddress) {
  const bool v2 = r.variant == 5;
  Bytes b(v2 ? 24 : 20);
  putLe(b, 0, r.variant);
  putLe(b, 4, r.size);
  putLe(b, 8, r.capacity);
  putLe(b, 12, r.crc);
  if (v2) putLe(b, 16, r.bootloaderCvt);
  putLe(b, v2 ? 20 : 16, codeAddress);
  return b;
}

// Zero means "not given", so a record can't be placed at address 0 through a spec.
uint32_t placeOr(uint32_t given, uint32_t otherwise) { return given != 0 ? given : otherwise; }

}  // namespace

std::string architectureName(uint8_t architecture) {
  switch (architecture) {
    case 8:
      return "ARM STR712";
    case 9:
      return "STM32F107";
    case 11:
      return "STM32F207";
    case 12:
      return "STM32F207_IGH";
    case 14:
      return "ESP32_WROVER";
    case 15:
      return "STM32F417_IGH";
    default:
      return "Unknown";
  }
}

ImageSpec productImage(uint8_t architecture, uint16_t version) {
  ImageSpec spec;
  spec.architecture = architecture;
  spec.role = ImageRole::Product;
  spec.mainInfo = Placed<MainInfoRecord>{};
  spec.mainInfo->record.version = version;
  spec.productInfo = Placed<ProductInfoRecord>{};
  spec.configTexts = Placed<ConfigTextsRecord>{};
  // The lengths count the two head bytes: "Bridge" is 6 + 2 = 8, the empty text 2, "Pelorvane" 9 +
  // 2 = 11.
  spec.configTexts->record.texts = {{8, 1, "Bridge"}, {2, 1, ""}, {11, 1, "Pelorvane"}};
  spec.nameConfig = Placed<NameConfigRecord>{};
  return spec;
}

ImageSpec bootloaderImage(uint8_t architecture, uint16_t version) {
  ImageSpec spec;
  spec.architecture = architecture;
  spec.role = ImageRole::Bootloader;
  spec.codeSize = 0x4000;
  spec.bootInfo = Placed<BootInfoRecord>{};
  spec.bootInfo->record.version = version;
  // The record holds its own architecture, 11 by default, so it must be set along with the spec's.
  spec.bootInfo->record.architecture = architecture;
  spec.productInfo = Placed<ProductInfoRecord>{};
  spec.productInfo->record.modelId = "BLD-1";
  spec.nameConfig = Placed<NameConfigRecord>{};
  return spec;
}

ImageSpec bootBootloaderImage(uint8_t architecture, uint16_t version) {
  ImageSpec spec;
  spec.architecture = architecture;
  spec.role = ImageRole::BootBootloader;
  // Leaves room for the default payload storage, which runs from 0x1000 to 0x3000 in the code
  // region.
  spec.codeSize = 0x4000;
  spec.mainInfo = Placed<MainInfoRecord>{};
  spec.mainInfo->record.version = version;
  spec.payloadHeader = PayloadHeaderRecord{};
  return spec;
}

// Gives addresses for absent records too; buildImage() decides what is written. For a product on
// architecture 9 the code starts at 0x08004000 and the table at 0x08004510. Its seven entries take
// 56 bytes, within the 0x40 before the first record place. The product record at 0x080045D0 is 138
// bytes long and ends at 0x0800465A, before the texts at 0x08004670. Changing a record's size
// means checking these gaps.
ImagePlaces placesOf(const ImageSpec& spec) {
  ImagePlaces p{};
  p.codeStart = placeOr(spec.codeStart, defaultCodeStart(spec.architecture, spec.role));
  p.cvt = spec.fixedPlaceTable ? kFixedTable : p.codeStart + spec.cvtOffset;
  p.startVector = p.codeStart + 0x100;
  p.bootInfo = placeOr(spec.bootInfo ? spec.bootInfo->address : 0, p.cvt + 0x40);
  p.mainInfo = placeOr(spec.mainInfo ? spec.mainInfo->address : 0, p.cvt + 0x80);
  p.productInfo = placeOr(spec.productInfo ? spec.productInfo->address : 0, p.cvt + 0xC0);
  p.configTexts = placeOr(spec.configTexts ? spec.configTexts->address : 0, p.cvt + 0x160);
  p.nameConfig = placeOr(spec.nameConfig ? spec.nameConfig->address : 0, p.cvt + 0x260);
  p.payloadHeader = p.cvt + 0x280;
  p.entry19 = p.cvt + 0x2A0;
  p.entry20 = p.cvt + 0x2B0;
  const uint32_t end = flashEnd(spec.architecture);
  // The last 12 bytes of flash; for architecture 9 they start at 0x0803FFF4.
  p.flashEndWords = end != 0 ? end - 12 : 0;
  return p;
}

void putBytes(Segments& image, uint32_t address, const Bytes& bytes) {
  // upper_bound finds the first segment that starts after the address, so the one before it is the
  // only candidate.
  auto it = image.upper_bound(address);
  if (it == image.begin()) throw std::logic_error("no segment holds the record");
  --it;
  // Summed in 64 bits so that an address near the top of the range can't wrap and pass the test. A
  // value spanning two adjoining segments is refused as well.
  if (uint64_t{address} + bytes.size() > it->first + uint64_t{it->second.size()}) {
    throw std::logic_error("record runs past its segment");
  }
  std::copy(bytes.begin(), bytes.end(), it->second.begin() + (address - it->first));
}

void put16(Segments& image, uint32_t address, uint16_t value) {
  putBytes(image, address, {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)});
}

void put32(Segments& image, uint32_t address, uint32_t value) {
  Bytes b(4);
  putLe(b, 0, value);
  putBytes(image, address, b);
}

uint32_t get32(const Segments& image, uint32_t address) {
  auto it = image.upper_bound(address);
  if (it == image.begin()) throw std::logic_error("no segment holds the word");
  --it;
  const uint8_t* p = it->second.data() + (address - it->first);
  // The top byte is made unsigned before the shift, since as an int it could run into the sign
  // bit.
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// The map yields segments by rising address. Gaps add nothing, so the result depends on the bytes
// and their order, not on the addresses.
uint32_t imageCrc32(const Segments& image) {
  CRC32 crc;
  for (const auto& [start, bytes] : image) {
    const PeloBuf_s view{bytes.size(), bytes.size(), 0, const_cast<uint8_t*>(bytes.data())};
    crc.update(view);
  }
  return crc.value();
}

Segments buildImage(const ImageSpec& spec) {
  const ImagePlaces p = placesOf(spec);
  Segments image;
  image[p.codeStart] = pattern(spec.patternSeed, spec.codeSize);
  // An extra segment at the code start replaces the pattern. The table and records are written
  // later and land on top of it.
  for (const auto& [start, bytes] : spec.extraSegments) image[start] = bytes;

  // Gives no address for an unknown id or an absent record, and the table then leaves that entry
  // out. Ids 1 and 4 share the boot information, 3 and 5 the payload header. Ids 16, 19 and 20
  // always have an address, and it points into bytes that no record fills.
  const auto entryAddress = [&](uint32_t id) -> std::optional<uint32_t> {
    switch (id) {
      case 1:
      case 4:
        if (spec.bootInfo) return p.bootInfo;
        break;
      case 2:
        if (spec.mainInfo) return p.mainInfo;
        break;
      case 3:
      case 5:
        if (spec.payloadHeader) return p.payloadHeader;
        break;
      case 16:
        return p.startVector;
      case 17:
        if (spec.productInfo) return p.productInfo;
        break;
      case 18:
        if (spec.configTexts) return p.configTexts;
        break;
      case 19:
        return p.entry19;
      case 20:
        return p.entry20;
      case 21:
        if (spec.nameConfig) return p.nameConfig;
        break;
      default:
        break;
    }
    return std::nullopt;
  };
  // A given list is used as it stands, in its order and with its duplicates.
  std::vector<uint32_t> ids = spec.cvtEntries;
  if (ids.empty()) {
    // The table id follows the record's variant: boot information of variant 1 is listed as 1,
    // otherwise as 4, and a payload header of variant 3 as 3, otherwise as 5.
    const uint32_t bootId = spec.bootInfo && spec.bootInfo->record.variant == 1 ? 1 : 4;
    const uint32_t payloadId = spec.payloadHeader && spec.payloadHeader->variant == 3 ? 3 : 5;
    switch (spec.role) {
      case ImageRole::Bootloader:
        ids = {bootId, 17, 21};
        break;
      case ImageRole::BootBootloader:
        ids = {2, 16, payloadId};
        break;
      case ImageRole::Product:
        ids = {2, 16, 17, 18, 19, 20, 21};
        break;
    }
  }
  Bytes cvt;
  for (uint32_t id : ids) {
    const std::optional<uint32_t> at = entryAddress(id);
    if (!at) continue;
    Bytes entry(8);
    putLe(entry, 0, id);
    putLe(entry, 4, *at);
    cvt.insert(cvt.end(), entry.begin(), entry.end());
  }
  // The table goes in before the records, so a record placed over it on purpose wins.
  putBytes(image, p.cvt, cvt);

  if (spec.bootInfo) putBytes(image, p.bootInfo, bootInfoBytes(spec.bootInfo->record));
  if (spec.mainInfo) putBytes(image, p.mainInfo, mainInfoBytes(spec.mainInfo->record));
  if (spec.productInfo) putBytes(image, p.productInfo, productInfoBytes(spec.productInfo->record));
  if (spec.configTexts) putBytes(image, p.configTexts, configBytes(spec.configTexts->record));
  if (spec.nameConfig) putBytes(image, p.nameConfig, nameConfigBytes(spec.nameConfig->record));
  if (spec.payloadHeader) {
    const uint32_t code = p.codeStart + spec.payloadHeader->codeOffset;
    putBytes(image, p.payloadHeader, payloadHeaderBytes(*spec.payloadHeader, code));
    // Blanks the whole storage with 0xFF. It comes after the records, so one placed inside the
    // storage is wiped, and a capacity beyond the code region throws.
    putBytes(image, code, Bytes(spec.payloadHeader->capacity, 0xFF));
  }

  const uint32_t table = spec.fixedPlaceTable ? 0xFFFFFFFF : p.cvt;
  // An explicit value wins even for a fixed-place table, which lets a test point the image
  // anywhere.
  const uint32_t pointer = spec.pointerValue.value_or(table);
  if (spec.architecture == 14) {
    // Overwrites the first four pattern bytes of the code region.
    put32(image, p.codeStart, pointer);
  } else if (p.flashEndWords != 0) {
    const bool boot = spec.role == ImageRole::Bootloader;
    Bytes words(12, 0xFF);
    // A bootloader's pointer goes into the second word, any other role's into the third; the rest
    // stays 0xFF. On architecture 9 that is 0x0803FFF8 and 0x0803FFFC.
    putLe(words, boot ? 4 : 8, pointer);
    // An extra segment that already starts at these words is kept, so a test can supply its own.
    if (image.count(p.flashEndWords) == 0) image[p.flashEndWords] = words;
  }
  return image;
}

}  // namespace Pelorvane::Testing

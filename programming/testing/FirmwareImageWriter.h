// Firmware images built from a description, written from the flash layout rules alone (it shares
// no code with the readers it checks): a code region of pattern bytes holding a constant vector
// table and the records it points to, and the table pointer words where the architecture keeps
// them. Tests, benchmarks and the fixture tool describe images here; every default can be
// changed to build the faulty image a test needs.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Pelorvane::Testing {

using Bytes = std::vector<uint8_t>;

enum class ImageRole { Product, Bootloader, BootBootloader };

struct BootInfoRecord {
  uint32_t variant = 4;  // 1 (V4, no MAC address) or 4 (V5)
  uint32_t serialId = 123456;
  uint32_t hardwareId = 0x00050203;  // platform 5, PCB 2, BOM 3
  uint32_t crc = 0xFFFFFFFF;
  uint16_t version = 1950;
  uint16_t dayCount = 0xB0A7;
  uint16_t packedTime = 0x8000;
  uint16_t sizeUnits = 0x40;  // 256-byte units
  uint8_t streamCodec = 5;
  uint8_t commandCodec = 4;
  uint8_t architecture = 11;
  uint8_t blockCapacity = 128;
  uint64_t macAddress = 0x0000ABCDEF012345;
};

struct MainInfoRecord {
  uint32_t crc = 0xFFFFFFFF;
  uint16_t version = 2100;
  uint16_t dayCount = 0xFFFF;
  uint16_t packedTime = 0xFFFF;
  uint16_t modelId = 0xFFFF;
  uint16_t subModelId = 0xFFFF;
};

struct ProductInfoRecord {
  uint32_t firstWord = 17;
  uint16_t databaseVersion = 2100;
  uint16_t productCode = 1234;
  std::string modelId = "KDF-1";
  std::string softwareVersion = "2.100,2.100";
  std::string modelVersion = "Rev B";
  std::string serialCode;  // empty: 32 bytes of 0xFF
  uint8_t certificationLevel = 1;
  uint8_t loadEquivalency = 2;
};

// One configuration text as stored: a total length (the two head bytes included), a kind and
// characters. The length is written as given, so a record can lie about its size.
struct ConfigText {
  uint8_t totalLength;
  uint8_t kind;
  std::string characters;
};

struct ConfigTextsRecord {
  uint32_t firstWord = 0;
  std::vector<ConfigText> texts;
};

struct NameConfigRecord {
  uint64_t name = 0xC0788C00E0200001;  // identity 1
  uint8_t preferred = 35;
  uint8_t previous = 36;
};

struct PayloadHeaderRecord {
  uint32_t variant = 5;  // 3 (V1) or 5 (V2)
  uint32_t size = 0;
  uint32_t capacity = 0x2000;
  uint32_t crc = 0xFFFFFFFF;
  uint32_t bootloaderCvt = 0xFFFFFFFF;  // V2 only
  uint32_t codeOffset = 0x1000;         // storage at code start + this
};

template <typename Record>
struct Placed {
  Record record;
  uint32_t address = 0;  // 0: the default place in the code region
};

struct ImageSpec {
  uint8_t architecture = 11;
  ImageRole role = ImageRole::Product;
  uint32_t codeStart = 0;  // 0: the role's place on the architecture
  uint32_t codeSize = 0x2000;
  uint32_t cvtOffset = 0x510;
  // The table pointer's value; none: the table's address (blank for a fixed-place table).
  std::optional<uint32_t> pointerValue;
  // A bootloader table at 0x08000510 found by its first entry, its pointer left blank.
  bool fixedPlaceTable = false;
  // Table entries in order; empty: the role's entries for the records present.
  std::vector<uint32_t> cvtEntries;
  std::optional<Placed<BootInfoRecord>> bootInfo;
  std::optional<Placed<MainInfoRecord>> mainInfo;
  std::optional<Placed<ProductInfoRecord>> productInfo;
  std::optional<Placed<ConfigTextsRecord>> configTexts;
  std::optional<Placed<NameConfigRecord>> nameConfig;
  std::optional<PayloadHeaderRecord> payloadHeader;
  std::map<uint32_t, Bytes> extraSegments;
  uint32_t patternSeed = 1;
};

// The usual image of each role: records at their default places, version `version`.
ImageSpec productImage(uint8_t architecture, uint16_t version = 2100);
ImageSpec bootloaderImage(uint8_t architecture, uint16_t version = 1950);
ImageSpec bootBootloaderImage(uint8_t architecture, uint16_t version = 1000);

// Where the records and the flash-end words of an image go.
struct ImagePlaces {
  uint32_t codeStart;
  uint32_t cvt;
  uint32_t startVector;
  uint32_t bootInfo;
  uint32_t mainInfo;
  uint32_t productInfo;
  uint32_t configTexts;
  uint32_t nameConfig;
  uint32_t payloadHeader;
  uint32_t entry19;
  uint32_t entry20;
  uint32_t flashEndWords;  // 0: none
};
ImagePlaces placesOf(const ImageSpec& spec);

// The image as segments by start address (none overlap).
using Segments = std::map<uint32_t, Bytes>;
Segments buildImage(const ImageSpec& spec);

// Little-endian writes into the segment that holds the whole value (a writer mistake otherwise
// throws std::logic_error).
void putBytes(Segments& image, uint32_t address, const Bytes& bytes);
void put16(Segments& image, uint32_t address, uint16_t value);
void put32(Segments& image, uint32_t address, uint32_t value);
uint32_t get32(const Segments& image, uint32_t address);

// CRC-32 of every segment's bytes in address order.
uint32_t imageCrc32(const Segments& image);

// The meta-data name of a micro-architecture.
std::string architectureName(uint8_t architecture);

}  // namespace Pelorvane::Testing

// Programming files written from a description, from the file format rules alone (it shares no
// code with the readers it checks): the meta block, the payload as Intel HEX, binary segments or
// ELF2, and the enciphered container. Used by tests, benchmarks, the fuzz seeds and the fixture
// tool. Options can build the faulty files that tests need.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "programming/files/MemBlocks.h"
#include "programming/testing/FirmwareImageWriter.h"

namespace Pelorvane::Testing {

using Tags = std::vector<std::pair<std::string, std::string>>;

// "<pvnpmeta>", each tag as <name>value</name> in order, "</pvnpmeta>".
std::string metaBlock(const Tags& tags);

struct IntelHexOptions {
  uint32_t recordSize = 16;  // data bytes per record
  std::string lineEnd = "\r\n";
};
// Data records that never cross a 64 KiB boundary, an extended linear address record before the
// first record of every 64 KiB page, and the end-of-file record.
std::string intelHex(const Segments& image, const IntelHexOptions& options = {});
// ":" + the record's bytes as upper-case hex + its checksum, without a line end.
std::string intelHexRecord(uint8_t type, uint16_t address, const Bytes& data);

struct BinaryOptions {
  uint32_t variant = 0x110000;
  uint32_t spareWord = 0;
};
// The 16-byte header, then one segment record per segment: alignment bytes for an address that
// is no multiple of 4, the data, and filler to a multiple of 4.
Bytes binaryPayload(const Segments& image, const BinaryOptions& options = {});

struct Elf2Options {
  uint32_t variant = 0x110000;
  bool digest = true;
  Bytes footer;                         // after the digest
  bool badChecksum = false;             // the padding's last byte off by one
  bool badDigest = false;               // one digest bit flipped
  std::optional<uint8_t> segmentCount;  // declared in the image header instead of the real one
};
// The binary header, then at offset 16 the image header, the segments, the padding to the next
// 16-byte boundary with the XOR checksum last, the SHA-256 digest when asked, the footer.
Bytes elf2Payload(const Segments& image, const Elf2Options& options = {});

// The cipher byte, the content's CRC (CRC-32 for types up to 4, the STM32 CRC of every byte as a
// word above) and the content, both enciphered by one cipher of that type. A tampered CRC is off
// by one before enciphering.
Bytes containerBytes(uint8_t cipherType, const Bytes& content, bool tamperCrc = false);

enum class PayloadForm { Intel, Binary, Elf2 };

struct FileSpec {
  ImageSpec image = productImage(11);
  PayloadForm form = PayloadForm::Intel;
  IntelHexOptions intel;
  BinaryOptions binary;
  Elf2Options elf2;
  std::optional<uint8_t> container;  // the cipher type; none: a plain file
  std::vector<uint16_t> modelIds = {14};
  std::vector<uint16_t> subModelIds = {3};
  std::string deviceName;  // empty: the role's usual name
  uint32_t firmwareCrc = 0x0BADF00D;
  uint32_t creationDate = 0xB0A7;  // day count
  uint32_t creationTime = 0xC5C1;  // seconds
  // ELF2 product images only: the file carries the image without its main-application stamps
  // and a crc32_id of the stamped image, as the loader stamps it.
  bool stampOnLoad = false;
  Tags extraTags;                     // after the usual tags
  std::vector<std::string> dropTags;  // usual tags left out
  std::optional<std::string> crc32IdText;
};

struct WrittenFile {
  Bytes bytes;            // the file
  Bytes content;          // meta block and payload, not enciphered
  Segments image;         // what a reader must end with
  uint32_t crc32Id;       // as in the meta block
  std::string extension;  // ".pvnp" for a container, ".txt" for a plain file
};

WrittenFile writeProgrammingFile(const FileSpec& spec);

// The version the image's records carry.
uint16_t imageVersion(const ImageSpec& spec);

// A copy of the segments as a memory image.
MemBlocks toMemBlocks(const Segments& image);

// Writes bytes to a file, creating nothing but the file.
void writeBytes(const std::string& path, const Bytes& bytes);

}  // namespace Pelorvane::Testing

/*
 * Builds a programming file in memory from a FileSpec. writeProgrammingFile makes the image, works
 * out its CRC and the meta tags, puts the meta block in front of a payload from intelHex,
 * binaryPayload or elf2Payload, and wraps both with containerBytes when a cipher type is given.
 * These builders share no state and can be called on their own, which is how single parts are
 * tested. Number fields in the binary payloads and the container are little-endian, whatever the
 * host's byte order.
 */
#include "programming/testing/PvnpWriter.h"

#include <fmt/format.h>
#include <mbedtls/sha256.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "foundation/CRC32.h"
#include "foundation/CRC32STM32.h"
#include "link/IEncrypt.h"

namespace Pelorvane::Testing {
namespace {

// The width of T decides how many bytes are written, so callers cast or brace their values to
// uint32_t. For example, uint32_t 0x110000 becomes 00 00 11 00.
template <typename T>
void appendLe(Bytes& bytes, T value) {
  for (size_t i = 0; i < sizeof(T); ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Works on the vector's own memory, then takes the length from the buffer, so the vector follows
// any size the cipher leaves there.
void encipher(BaseEncrypt& cipher, Bytes& bytes) {
  PeloBuf buffer(bytes.data(), bytes.size(), bytes.size());
  if (cipher.encrypt(buffer.body()) != 0) throw std::runtime_error("cipher failed");
  bytes.assign(buffer.data(), buffer.data() + buffer.size());
}

const char* formatName(PayloadForm form) {
  switch (form) {
    case PayloadForm::Intel:
      return "intel";
    case PayloadForm::Binary:
      return "binary";
    case PayloadForm::Elf2:
      return "elf2_binary";
  }
  return "";
}

std::string deviceNameOf(ImageRole role) {
  switch (role) {
    case ImageRole::Bootloader:
      return "Bootloader";
    case ImageRole::BootBootloader:
      return "BootBootloader-2";
    case ImageRole::Product:
      return "Firmware";
  }
  return "";
}

}  // namespace

// Names and values go in unescaped, and a repeated name gives repeated elements.
std::string metaBlock(const Tags& tags) {
  std::string text = "<pvnpmeta>";
  for (const auto& [name, value] : tags) text += "<" + name + ">" + value + "</" + name + ">";
  return text + "</pvnpmeta>";
}

// The count field is one byte, so data may hold at most 255 bytes.
std::string intelHexRecord(uint8_t type, uint16_t address, const Bytes& data) {
  Bytes record = {static_cast<uint8_t>(data.size()), static_cast<uint8_t>(address >> 8),
                  static_cast<uint8_t>(address), type};
  record.insert(record.end(), data.begin(), data.end());
  uint8_t sum = 0;
  for (uint8_t b : record) sum = static_cast<uint8_t>(sum + b);
  // The two's complement makes all record bytes add up to 0 modulo 256. Type 4 with data 08 01
  // sums to 02+00+00+04+08+01 = 0F, so the checksum is F1 and the text is ":020000040801F1".
  record.push_back(static_cast<uint8_t>(-sum));
  std::string text = ":";
  for (uint8_t b : record) text += fmt::format("{:02X}", b);
  return text;
}

// recordSize has to lie between 1 and 255: zero would never advance the offset, and more does not
// fit the count byte.
std::string intelHex(const Segments& image, const IntelHexOptions& options) {
  std::string text;
  // No real page is -1, so the first data record is sure to get an address record before it.
  int64_t page = -1;
  for (const auto& [start, bytes] : image) {
    uint64_t offset = 0;
    while (offset < bytes.size()) {
      const uint64_t address = start + offset;
      // 64-bit arithmetic keeps this right for the top page, where the end is 0x100000000. For
      // 0x0800FFF8 it is 0x08010000, so 12 bytes there are split into 8 and 4.
      const uint64_t pageEnd = (address | 0xFFFF) + 1;
      const uint64_t n =
          std::min<uint64_t>({options.recordSize, bytes.size() - offset, pageEnd - address});
      // The page is remembered across segments, so a segment that starts on the page just written
      // gets no second address record.
      if (static_cast<int64_t>(address >> 16) != page) {
        page = static_cast<int64_t>(address >> 16);
        text +=
            intelHexRecord(4, 0, {static_cast<uint8_t>(page >> 8), static_cast<uint8_t>(page)}) +
            options.lineEnd;
      }
      text += intelHexRecord(0, static_cast<uint16_t>(address),
                             Bytes(bytes.begin() + offset, bytes.begin() + offset + n)) +
              options.lineEnd;
      offset += n;
    }
  }
  return text + ":00000001FF" + options.lineEnd;
}

Bytes binaryPayload(const Segments& image, const BinaryOptions& options) {
  Bytes records;
  for (const auto& [start, bytes] : image) {
    // Five bytes at 0x08000002 give align 2, used 7 and filler 1, so the record length is 12 + 7 +
    // 1 = 20. The outer % 4 turns a filler of 4 into 0 when the data already ends on a boundary.
    const uint32_t align = start & 3;
    const uint32_t used = align + static_cast<uint32_t>(bytes.size());
    const uint32_t filler = (4 - used % 4) % 4;
    appendLe(records, 12 + used + filler);
    // The start and end fields hold the true data addresses, without the alignment and filler
    // bytes.
    appendLe(records, start);
    appendLe(records, start + static_cast<uint32_t>(bytes.size()));
    records.insert(records.end(), align, 0);
    records.insert(records.end(), bytes.begin(), bytes.end());
    records.insert(records.end(), filler, 0xFF);
  }
  Bytes payload;
  appendLe(payload, options.variant);
  appendLe(payload, uint32_t{16});
  // The records are built first because this word is the total payload length: 36 for one 20-byte
  // record.
  appendLe(payload, static_cast<uint32_t>(16 + records.size()));
  appendLe(payload, options.spareWord);
  payload.insert(payload.end(), records.begin(), records.end());
  return payload;
}

Bytes elf2Payload(const Segments& image, const Elf2Options& options) {
  Bytes payload;
  appendLe(payload, options.variant);
  appendLe(payload, uint32_t{16});
  appendLe(payload, uint32_t{0});  // data end, patched below
  appendLe(payload, uint32_t{0});
  Bytes header(24, 0);
  header[0] = 0xE9;
  header[1] = options.segmentCount.value_or(static_cast<uint8_t>(image.size()));
  header[23] = options.digest ? 1 : 0;
  payload.insert(payload.end(), header.begin(), header.end());
  // The checksum starts from this seed and covers segment data only, not the segments' address and
  // length words.
  uint8_t checksum = 0xEF;
  for (const auto& [start, bytes] : image) {
    appendLe(payload, start);
    appendLe(payload, static_cast<uint32_t>(bytes.size()));
    payload.insert(payload.end(), bytes.begin(), bytes.end());
    for (uint8_t b : bytes) checksum ^= b;
  }
  // Ranges from 1 to 16, never 0, so there is always room for the checksum byte. With one 4-byte
  // segment the payload is 52 bytes long, padding is 12, and the checksum lands at offset 63.
  const size_t padding = 16 - payload.size() % 16;
  payload.insert(payload.end(), padding - 1, 0);
  payload.push_back(options.badChecksum ? static_cast<uint8_t>(checksum + 1) : checksum);
  // Taken before the digest and footer are added, so the header's end offset leaves them out.
  const uint32_t dataEnd = static_cast<uint32_t>(payload.size());
  for (int i = 0; i < 4; ++i) payload[8 + i] = static_cast<uint8_t>(dataEnd >> (8 * i));
  if (options.digest) {
    uint8_t hash[32];
    // The hash runs from the image header through the checksum byte, so a bad checksum still gets
    // a matching digest and each fault can be tested alone. The final 0 selects SHA-256 rather
    // than SHA-224.
    mbedtls_sha256_ret(payload.data() + 16, payload.size() - 16, hash, 0);
    if (options.badDigest) hash[5] ^= 0x10;
    payload.insert(payload.end(), hash, hash + 32);
  }
  payload.insert(payload.end(), options.footer.begin(), options.footer.end());
  return payload;
}

Bytes containerBytes(uint8_t cipherType, const Bytes& content, bool tamperCrc) {
  uint32_t crc;
  // The view's data pointer is not const, hence the cast.
  const PeloBuf_s view{content.size(), content.size(), 0, const_cast<uint8_t*>(content.data())};
  if (cipherType > 4) {
    CRC32STM32 stm32;
    stm32.updateBuffer(view);
    crc = stm32.value();
  } else {
    CRC32 crc32;
    crc = crc32.update(view);
  }
  if (tamperCrc) ++crc;
  const auto cipher = createEncrypt(cipherType, 1);
  Bytes crcBytes;
  appendLe(crcBytes, crc);
  // The CRC must be enciphered before the body, with the same cipher object, because a reader
  // deciphers them in file order.
  encipher(*cipher, crcBytes);
  Bytes body = content;
  encipher(*cipher, body);
  Bytes file = {cipherType};
  file.insert(file.end(), crcBytes.begin(), crcBytes.end());
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

// The boot record counts only for the Bootloader role. A bootloader without one falls back to the
// main record, and an image with neither gives 0.
uint16_t imageVersion(const ImageSpec& spec) {
  if (spec.bootInfo && spec.role == ImageRole::Bootloader) return spec.bootInfo->record.version;
  if (spec.mainInfo) return spec.mainInfo->record.version;
  return 0;
}

MemBlocks toMemBlocks(const Segments& image) {
  MemBlocks blocks;
  for (const auto& [start, bytes] : image) {
    blocks.addBlock(start, static_cast<uint32_t>(bytes.size()), bytes.data());
  }
  return blocks;
}

WrittenFile writeProgrammingFile(const FileSpec& spec) {
  WrittenFile out;
  const Segments built = buildImage(spec.image);
  out.image = built;
  if (spec.stampOnLoad) {
    // The loader stamps the creation date and time, then the CRC of the image stamped so far.
    const uint32_t mainInfo = placesOf(spec.image).mainInfo;
    put16(out.image, mainInfo + 10, static_cast<uint16_t>(spec.creationDate));
    // Scales seconds so that a day of 86400 fills 65536 steps and its last second still fits 16
    // bits. The default 0xC5C1 is 50625 seconds and gives 38400.
    put16(out.image, mainInfo + 12, static_cast<uint16_t>(uint64_t{spec.creationTime} * 512 / 675));
    put32(out.image, mainInfo + 4, imageCrc32(out.image));
  }
  // The payload is made from the unstamped built image, while this CRC describes the stamped one.
  out.crc32Id = imageCrc32(out.image);

  const uint16_t version = imageVersion(spec.image);
  Tags tags = {
      {"encrypt_id", std::to_string(spec.container.value_or(0))},
      {"firmware_version", fmt::format("{}.{:03}", version / 1000, version % 1000)},
      {"device_name", spec.deviceName.empty() ? deviceNameOf(spec.image.role) : spec.deviceName}};
  for (uint16_t id : spec.modelIds) tags.emplace_back("model_id", std::to_string(id));
  for (uint16_t id : spec.subModelIds) tags.emplace_back("sub_model_id", std::to_string(id));
  tags.emplace_back("architecture_name", architectureName(spec.image.architecture));
  tags.emplace_back("firmware_format", formatName(spec.form));
  tags.emplace_back("crc32_id", spec.crc32IdText.value_or(fmt::format("0x{:08X}", out.crc32Id)));
  tags.emplace_back("firmware_crc", fmt::format("0x{:08X}", spec.firmwareCrc));
  tags.emplace_back("creation_date", fmt::format("{:X}", spec.creationDate));
  tags.emplace_back("creation_time", fmt::format("{:X}", spec.creationTime));
  // Dropping comes before the extra tags are added, so a test can replace a usual tag by dropping
  // it and supplying its own. All tags of a dropped name go.
  std::erase_if(tags, [&](const auto& tag) {
    return std::find(spec.dropTags.begin(), spec.dropTags.end(), tag.first) != spec.dropTags.end();
  });
  tags.insert(tags.end(), spec.extraTags.begin(), spec.extraTags.end());

  const std::string meta = metaBlock(tags);
  out.content.assign(meta.begin(), meta.end());
  switch (spec.form) {
    case PayloadForm::Intel: {
      const std::string hex = intelHex(built, spec.intel);
      out.content.insert(out.content.end(), hex.begin(), hex.end());
      break;
    }
    case PayloadForm::Binary: {
      const Bytes payload = binaryPayload(built, spec.binary);
      out.content.insert(out.content.end(), payload.begin(), payload.end());
      break;
    }
    case PayloadForm::Elf2: {
      const Bytes payload = elf2Payload(built, spec.elf2);
      out.content.insert(out.content.end(), payload.begin(), payload.end());
      break;
    }
  }
  // Tests for presence, not value, so cipher type 0 still makes a container.
  if (spec.container) {
    out.bytes = containerBytes(*spec.container, out.content);
    out.extension = ".pvnp";
  } else {
    out.bytes = out.content;
    out.extension = ".txt";
  }
  return out;
}

void writeBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  // A failed open leaves the stream in a failed state too, so this one check covers opening and
  // writing.
  if (!file) throw std::runtime_error("cannot write " + path);
}

}  // namespace Pelorvane::Testing

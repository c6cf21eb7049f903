/*
 * Messages are laid down byte by byte, multi-byte values low byte first: a header helper puts the
 * fixed fields, the builder adds its own, and the finished vector is moved out. For a node behind
 * the gateway that result then goes through wrapForNode; a reply from one passes unwrapFromNode
 * before a reader takes its fields at fixed offsets. No state is kept between calls.
 */
#include "programming/filetransfer/RuvFTMessages.h"

#include "foundation/CRC32STM32.h"

namespace Pelorvane {
namespace {

// The 14 bytes of mdtHeader plus the 11 buildMdtStart adds before the name (1 + 4 + 1 + 1 + 4).
// Change this together with either of them, or the name limits go wrong.
constexpr size_t kStartFixedBytes = 25;
constexpr size_t kMaxRuvPayload = 255;
constexpr size_t kMaxN2kData = 223;
constexpr size_t kWrapBytes = 4;  // proprietary header, inner identifier and length
constexpr uint16_t kDesktopModelId = 68;
constexpr uint32_t kFileVariant = 0x00110200;
constexpr uint8_t kWrapPriority = 2;
constexpr size_t kMinFromNode = 16;
constexpr size_t kFromNodeInner = 15;

class Writer {
 public:
  explicit Writer(size_t reserve) { bytes.reserve(reserve); }
  Writer& u8(uint8_t v) {
    bytes.push_back(v);
    return *this;
  }
  Writer& u16(uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
  Writer& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
  Writer& raw(std::span<const uint8_t> v) {
    bytes.insert(bytes.end(), v.begin(), v.end());
    return *this;
  }
  FtBytes bytes;
};

// Sub-command, transfer ID 0, channel 0, data index, flags.
Writer ftHeader(uint8_t subCommand, uint32_t dataIndex, uint8_t flags, size_t extra) {
  Writer w(8 + extra);
  w.u8(subCommand).u8(0).u8(0).u32(dataIndex).u8(flags);
  return w;
}

// BEM command, part 0, model, serial 0, error 0, transfer ID 0, channel 0.
Writer mdtHeader(uint8_t command, uint16_t modelId, size_t extra) {
  Writer w(14 + extra);
  w.u8(command).u8(0).u16(modelId).u32(0).u32(0).u8(0).u8(0);
  return w;
}

// The caller must have checked that at + 4 bytes exist. The top byte is cast before its shift
// because as an int it would reach the sign bit.
uint32_t u32At(std::span<const uint8_t> b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

}  // namespace

size_t maxStartFileNameLength(bool remote) {
  return remote ? kMaxN2kData - kWrapBytes - kStartFixedBytes : kMaxRuvPayload - kStartFixedBytes;
}

// The name's length is not checked here; callers keep it within maxStartFileNameLength.
FtBytes buildMdtStart(uint32_t totalBytes, std::string_view fileName) {
  Writer w = mdtHeader(ddMDTStartOfTransfer, kDesktopModelId, 11 + fileName.size());
  w.u8(kFtBlockSize).u32(totalBytes).u8(0).u8(32).u32(kFileVariant);
  w.raw({reinterpret_cast<const uint8_t*>(fileName.data()), fileName.size()});
  // A member of a local is not moved implicitly on return, so without std::move the vector would
  // be copied.
  return std::move(w.bytes);
}

FtBytes buildMdtEnd(uint32_t totalBytes, uint32_t crc) {
  Writer w = mdtHeader(ddMDTEndOfTransfer, 0, 8);
  w.u32(totalBytes).u32(crc);
  return std::move(w.bytes);
}

FtBytes buildFtDataBlock(uint32_t dataIndex, std::span<const uint8_t> data) {
  Writer w = ftHeader(ddRuvFT_DataBlock, dataIndex, 0, data.size());
  w.raw(data);
  return std::move(w.bytes);
}

FtBytes buildFtAbort() { return std::move(ftHeader(ddRuvFT_Abort, 0, 0, 0).bytes); }

FtBytes buildFtXoffAck(uint32_t dataIndex) {
  Writer w = ftHeader(ddRuvFT_XoffAck, dataIndex, 1, 4);
  w.u32(0);
  return std::move(w.bytes);
}

// The first length byte counts the four wrapping bytes too: a 208-byte payload gives 212, and 218
// bytes in all.
FtBytes wrapForNode(uint8_t identifier, std::span<const uint8_t> payload, uint8_t destination) {
  Writer w(10 + payload.size());
  w.u8(kWrapPriority).u8(0x00).u8(0xEF).u8(0x01).u8(destination);
  w.u8(static_cast<uint8_t>(payload.size() + kWrapBytes));
  w.u8(0x11).u8(0x99);  // the maker's code 273, marine industry group
  w.u8(identifier).u8(static_cast<uint8_t>(payload.size())).raw(payload);
  return std::move(w.bytes);
}

// Offsets are two higher than in ftHeader, since a received message still has its identifier and
// length in front. On false, out is left untouched.
bool readFtReply(std::span<const uint8_t> message, FtReply& out) {
  if (message.size() < 3) return false;
  out.subCommand = message[2];
  out.dataIndex = message.size() >= 9 ? u32At(message, 5) : 0;
  out.error = message.size() >= 14 ? static_cast<int32_t>(u32At(message, 10)) : 0;
  return true;
}

bool readMdtReply(std::span<const uint8_t> message, MdtReply& out) {
  if (message.size() < 3) return false;
  out.command = message[2];
  out.hasHeader = message.size() >= 14;
  out.error = out.hasHeader ? static_cast<int32_t>(u32At(message, 10)) : 0;
  return true;
}

// The size test must stay first, as it guards the indexing after it. The result is a view into
// message, running to its end, and must not outlive it.
std::span<const uint8_t> unwrapFromNode(std::span<const uint8_t> message, uint8_t source) {
  if (message.size() < kMinFromNode || message[0] != kRuvN2kReceived || message[3] != 0x00 ||
      message[4] != 0xEF || message[5] != 0x01 || message[7] != source) {
    return {};
  }
  return message.subspan(kFromNodeInner);
}

uint32_t fileCrc(std::span<const uint8_t> file) {
  CRC32STM32 crc;
  for (uint8_t b : file) crc.updateWord(b);
  return crc.value();
}

}  // namespace Pelorvane

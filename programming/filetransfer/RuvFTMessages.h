// The bytes of a file transfer to a device: MDT Start-Of-Transfer and End-Of-Transfer (RUV 0xA9),
// the FT messages (RUV 0xC1) both ways, the PGN 126720 wrapping that carries either to and from
// a node behind the gateway, and the file's CRC. Builders return the RUV payload (the bytes after
// identifier and length); readers take a whole received message. Pure functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace Pelorvane {

inline constexpr uint8_t kRuvMdt = 0xA9;
inline constexpr uint8_t kRuvFt = 0xC1;
inline constexpr uint8_t kRuvN2kSend = 0x94;
inline constexpr uint8_t kRuvN2kReceived = 0x93;
inline constexpr uint32_t kFtBlockSize = 200;

// BEM commands of the MDT messages.
enum MdtCommand : uint8_t {
  ddMDTStartOfTransfer = 0x00,
  ddMDTEndOfTransfer = 0x01,
};

// Sub-commands of the FT messages.
enum FtSubCommand : uint8_t {
  ddRuvFT_DataBlock = 0x00,
  ddRuvFT_DataBlockAck = 0x01,
  ddRuvFT_Abort = 0x02,
  ddRuvFT_AbortAck = 0x03,
  ddRuvFT_Xon = 0x10,
  ddRuvFT_Xoff = 0x11,
  ddRuvFT_XoffAck = 0x12,
};

using FtBytes = std::vector<uint8_t>;

// The longest file name Start-Of-Transfer carries: its payload must fit the one-byte RUV length,
// and in remote mode the 223-byte NMEA 2000 message with the 4 wrapping bytes.
size_t maxStartFileNameLength(bool remote);

// Start-Of-Transfer for `totalBytes` named `fileName` (sent as it stands, no terminator).
FtBytes buildMdtStart(uint32_t totalBytes, std::string_view fileName);
FtBytes buildMdtEnd(uint32_t totalBytes, uint32_t crc);
FtBytes buildFtDataBlock(uint32_t dataIndex, std::span<const uint8_t> data);
FtBytes buildFtAbort();
FtBytes buildFtXoffAck(uint32_t dataIndex);
// The RUV 0x94 payload that asks the gateway to send the inner message (identifier and payload)
// to `destination` inside PGN 126720.
FtBytes wrapForNode(uint8_t identifier, std::span<const uint8_t> payload, uint8_t destination);

// What the PC reads of a device's FT message: the data index only from a message of at least 9
// bytes, the error code only from one of at least 14; both 0 otherwise.
struct FtReply {
  uint8_t subCommand = 0;
  uint32_t dataIndex = 0;
  int32_t error = 0;
};
// False for a message of fewer than 3 bytes (no sub-command).
bool readFtReply(std::span<const uint8_t> message, FtReply& out);

// An MDT reply: the BEM command, and the device's error from the 14-byte reply header.
struct MdtReply {
  uint8_t command = 0;
  int32_t error = 0;
  bool hasHeader = false;  // at least 14 bytes: the error is the device's
};
// False below 3 bytes.
bool readMdtReply(std::span<const uint8_t> message, MdtReply& out);

// The inner RUV message of a gateway report (0x93) carrying PGN 126720 from `source`: at least
// 16 bytes, PGN bytes 00 EF 01, source at byte 7; empty for any other message.
std::span<const uint8_t> unwrapFromNode(std::span<const uint8_t> message, uint8_t source);

// The STM32 word CRC with every byte of the file fed as a word of its own.
uint32_t fileCrc(std::span<const uint8_t> file);

}  // namespace Pelorvane

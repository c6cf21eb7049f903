// Command classes of the configuration flash (ProgramDB, request 0xA4), the bootloader base
// (0xA6), the bootloader codec (0xA8) and the transfer request (0xA9). Each copies its request
// fields when they are set, so the caller's data need not outlive the call that sets them.
// Built and run by the end point on the caller's thread (see Command).
#pragma once

#include <cstdint>
#include <vector>

#include "commands/BootloaderReplies.h"
#include "commands/Command.h"
#include "commands/CommandTemplates.h"
#include "commands/MdtReplies.h"
#include "commands/ProgramDBReplies.h"

namespace Pelorvane {

using AckCommand = ReplyCommand<DecodeAck_s, decodeCommandAck>;

// ProgramDB commands make one attempt unless their caller says otherwise; callers retry whole
// steps themselves.
class ProgramDBSetSector : public ReplyCommand<DecodeProgramDBSector_s, decodeProgramDBSetSector> {
 public:
  static constexpr uint32_t kBaseTimeoutMs = 300;
  // The record's sector reads kProgramDBNoSector until a reply is decoded.
  ProgramDBSetSector(uint32_t sectorId, DecodeProgramDBSector_s* reply, Encrypt* cipher,
                     uint32_t timeoutMs, uint32_t maxRetries);
  int encode() override;

 private:
  uint32_t sectorId_;
};

class ProgramDBErase : public AckCommand {
 public:
  static constexpr uint32_t kBaseTimeoutMs = 500;
  ProgramDBErase(DecodeAck_s* reply, Encrypt* cipher, uint32_t timeoutMs, uint32_t maxRetries);
  int encode() override;
};

class ProgramDBWriteVerify : public AckCommand {
 public:
  static constexpr uint32_t kBaseTimeoutMs = 300;
  ProgramDBWriteVerify(DecodeAck_s* reply, Encrypt* cipher, uint32_t timeoutMs,
                       uint32_t maxRetries);
  void setAddress(uint32_t addressOffset) { address_ = addressOffset; }
  // Keeps a copy of the block; a block too long for one request fails encode() with -1076.
  void setData(const uint8_t* block, uint32_t length);
  int encode() override;

 private:
  uint32_t address_ = 0;
  std::vector<uint8_t> block_;
};

class ProgramDBFinalise : public ReplyCommand<DecodeProgramDBFinalise_s, decodeProgramDBFinalise> {
 public:
  static constexpr uint32_t kBaseTimeoutMs = 500;
  ProgramDBFinalise(uint32_t expectedCrc, DecodeProgramDBFinalise_s* reply, Encrypt* cipher,
                    uint32_t timeoutMs, uint32_t maxRetries);
  int encode() override;

 private:
  uint32_t expectedCrc_;
};

class ProgramDBRead : public ReplyCommand<DecodeProgramDBRead_s, decodeProgramDBRead> {
 public:
  static constexpr uint32_t kBaseTimeoutMs = 300;
  ProgramDBRead(uint32_t addressOffset, uint8_t length, DecodeProgramDBRead_s* reply,
                Encrypt* cipher, uint32_t timeoutMs, uint32_t maxRetries);
  int encode() override;

 private:
  uint32_t address_;
  uint8_t length_;
};

// The request fields every bootloader command keeps; each command uses the ones it sends.
class Bootloader {
 public:
  static constexpr uint32_t kRetries = 1;

  void setMode(uint8_t mode) { mode_ = mode; }
  void setAddress(uint32_t address) { address_ = address; }
  // The byte count of a read or CRC range; for the V2 erase, the section's last address.
  void setLength(uint32_t length) { length_ = length; }
  // Copies the data and sets the byte count. More than 128 bytes are refused with -2240 and
  // nothing is kept, so a firmware block is never written cut short.
  int setData(const uint8_t* data, uint32_t length);

 protected:
  uint8_t mode_ = 0;
  uint32_t byteCount_ = 0;
  uint32_t address_ = 0;
  uint32_t length_ = 0;
  uint8_t data_[kBootMaxData] = {};
};

template <typename Record, int32_t (*Decoder)(const PeloBuf_s*, Record*)>
class BootCommand : public ReplyCommand<Record, Decoder>, public Bootloader {
 protected:
  BootCommand(Record* reply, Encrypt* cipher, uint32_t replyKey, uint32_t timeoutMs)
      : ReplyCommand<Record, Decoder>(reply, cipher, replyKey, timeoutMs, kRetries) {}
};

class BootloaderConnect : public BootCommand<DecodeBootConnect_s, decodeBootloaderConnect> {
 public:
  static constexpr uint32_t kBaseTimeoutMs = 300;
  BootloaderConnect(DecodeBootConnect_s* reply, Encrypt* cipher, uint32_t timeoutMs);
  int encode() override;
};

class BootFinaliseFlash : public BootCommand<DecodeAck_s, decodeCommandAck> {
 public:
  static constexpr uint32_t kBaseTimeoutMs = 300;
  BootFinaliseFlash(DecodeAck_s* reply, Encrypt* cipher, uint32_t timeoutMs);
  int encode() override;
};

class BootReSync : public BootCommand<DecodeAck_s, decodeCommandAck> {
 public:
  static constexpr uint32_t kBaseTimeoutMs = 300;
  BootReSync(DecodeAck_s* reply, Encrypt* cipher, uint32_t timeoutMs);
  int encode() override;
};

class BootEraseFlash : public BootCommand<DecodeBootResult_s, decodeBootEraseFlash> {
 public:
  static constexpr uint32_t kBaseTimeoutMs = 300;
  BootEraseFlash(DecodeBootResult_s* reply, Encrypt* cipher, uint32_t timeoutMs);
  int encode() override;
};

class BootEraseFlashV2 : public BootCommand<DecodeBootCrc_s, decodeBootCrcFlash> {
 public:
  static constexpr uint32_t kBaseTimeoutMs = 300;
  BootEraseFlashV2(DecodeBootCrc_s* reply, Encrypt* cipher, uint32_t timeoutMs);
  int encode() override;
};

class BootWriteFlash : public BootCommand<DecodeBootResult_s, decodeBootWriteResult> {
 public:
  static constexpr uint32_t kBaseTimeoutMs = 500;
  BootWriteFlash(DecodeBootResult_s* reply, Encrypt* cipher, uint32_t timeoutMs);
  int encode() override;
};

class BootReadFlash : public BootCommand<DecodeBootRead_s, decodeBootRead> {
 public:
  static constexpr uint32_t kBaseTimeoutMs = 300;
  BootReadFlash(DecodeBootRead_s* reply, Encrypt* cipher, uint32_t timeoutMs);
  int encode() override;
};

class BootCrcFlash : public BootCommand<DecodeBootCrc_s, decodeBootCrcFlash> {
 public:
  static constexpr uint32_t kBaseTimeoutMs = 300;
  BootCrcFlash(DecodeBootCrc_s* reply, Encrypt* cipher, uint32_t timeoutMs);
  int encode() override;
};

class BootWriteEEPROM : public BootCommand<DecodeBootResult_s, decodeBootWriteResult> {
 public:
  static constexpr uint32_t kBaseTimeoutMs = 300;
  BootWriteEEPROM(DecodeBootResult_s* reply, Encrypt* cipher, uint32_t timeoutMs);
  int encode() override;
};

class BootReadEEPROM : public BootCommand<DecodeBootRead_s, decodeBootRead> {
 public:
  static constexpr uint32_t kBaseTimeoutMs = 300;
  BootReadEEPROM(DecodeBootRead_s* reply, Encrypt* cipher, uint32_t timeoutMs);
  int encode() override;
};

class MDTRequestTransfer : public ReplyCommand<DecodeMdtTransfer_s, decodeMdtRequestTransfer> {
 public:
  static constexpr uint32_t kBaseTimeoutMs = 300;
  static constexpr uint32_t kRetries = 1;
  MDTRequestTransfer(DecodeMdtTransfer_s* reply, Encrypt* cipher, uint32_t timeoutMs);
  // Copies `pairCount` pairs of channel ID and number of sample runs.
  void setChannels(uint32_t pairCount, const uint8_t* channelIds);
  int encode() override;

 private:
  uint32_t pairCount_ = 0;
  std::vector<MdtChannelRuns_s> pairs_;
};

}  // namespace Pelorvane

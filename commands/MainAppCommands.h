// Command classes of the main application that identify a device and switch its mode: each
// adds its request fields, encode() with its request encoder, and onResponse() with its reply
// decoder. Built and run by the end point on the caller's thread (see Command).
#pragma once

#include <cstdint>

#include "commands/Command.h"
#include "commands/IdentityReplies.h"

namespace Pelorvane {

class GetHardwareInfo : public Command {
 public:
  static constexpr uint32_t kBaseTimeoutMs = 400;
  static constexpr uint32_t kRetries = 2;
  GetHardwareInfo(DecodeHardwareInfo_s* reply, Encrypt* cipher, uint32_t timeoutMs);
  int encode() override;
  void onResponse(const PeloBuf_s& frame) override;

 private:
  DecodeHardwareInfo_s* reply_;
};

class GetOperatingMode : public Command {
 public:
  static constexpr uint32_t kBaseTimeoutMs = 300;
  GetOperatingMode(DecodeOperatingMode_s* reply, Encrypt* cipher, uint32_t timeoutMs,
                   uint32_t maxRetries);
  int encode() override;
  void onResponse(const PeloBuf_s& frame) override;

 private:
  DecodeOperatingMode_s* reply_;
};

class SetOperatingMode : public Command {
 public:
  static constexpr uint32_t kBaseTimeoutMs = 300;
  static constexpr uint32_t kRetries = 1;
  SetOperatingMode(uint16_t mode, DecodeOperatingMode_s* reply, Encrypt* cipher,
                   uint32_t timeoutMs);
  int encode() override;
  void onResponse(const PeloBuf_s& frame) override;

 private:
  uint16_t mode_;
  DecodeOperatingMode_s* reply_;
};

// The reply comes whole or in five parts told apart by the header's part number; the command
// completes when the whole reply or all five parts have arrived, or at once on a failing part.
class GetNMEAProductInfo : public Command {
 public:
  static constexpr uint32_t kBaseTimeoutMs = 500;
  static constexpr uint32_t kRetries = 3;
  GetNMEAProductInfo(DecodeNMEAProductInfo_s* reply, Encrypt* cipher, uint32_t timeoutMs);
  int encode() override;
  void onResponse(const PeloBuf_s& frame) override;

 private:
  static constexpr int kParts = 5;
  DecodeNMEAProductInfo_s* reply_;
  bool received_[kParts] = {};
};

}  // namespace Pelorvane

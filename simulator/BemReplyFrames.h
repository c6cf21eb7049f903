// Reply frames of the maker's main-application commands, built from the wire layout: a 14-byte
// header (identifier 0xA0, length, command, part, model, serial, error) and the content. The
// simulated gateways answer with them over a pseudo-terminal; simulated IP devices carry them in
// their TXT strings. Written apart from the command code, so a fault there shows up instead of
// being mirrored. Pure functions: any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Pelorvane::Simulator {

struct GatewayHardwareInfo {
  uint16_t bootloaderVersion = 105;
  uint16_t bootloaderDate = 45000;  // days since 1900
  uint16_t bootloaderTime = 32768;  // 65536ths of a day
  uint16_t applicationVersion = 2031;
  uint16_t applicationDate = 45100;
  uint16_t applicationTime = 16384;
  uint16_t hardwareVersion = 110;
  uint32_t totalSeconds = 90061;
  uint16_t modelSubId = 3;
};

struct GatewayProductInfo {
  uint16_t n2kVersion = 2100;
  uint16_t productCode = 4321;
  std::string modelId = "KDF-1";
  std::string softwareVersion = "2.031";
  std::string modelVersion = "HW 1.10";
  std::string serialCode = "0012345";
  uint8_t certificationLevel = 1;
  uint8_t loadEquivalency = 2;
  // Five parts (numbered 1 to 5) instead of one whole reply.
  bool inParts = false;
};

// What a CAN configuration reply holds; the NAME least significant byte first.
struct CanConfig {
  uint8_t preferredAddress = 35;
  std::array<uint8_t, 8> name{};
  uint8_t previousAddress = 35;
  uint8_t currentAddress = 36;
  uint8_t addressClaimed = 1;
};

std::array<uint8_t, 8> nameBytes(uint64_t name);

std::vector<uint8_t> bemReplyFrame(uint16_t model, uint32_t serial, uint8_t command,
                                   const std::vector<uint8_t>& content, int32_t error = 0,
                                   uint8_t part = 0);

// Contents, without the header.
std::vector<uint8_t> hardwareInfoContent(const GatewayHardwareInfo& info, uint16_t operatingMode);
// The whole reply (structure variant 17); the parted form is the gateway's own.
std::vector<uint8_t> productInfoContent(const GatewayProductInfo& info);
// A product text field: the characters, then 0xFF up to 32 bytes.
void putProductText(std::vector<uint8_t>& out, const std::string& text);
std::vector<uint8_t> portStatesContent(const std::vector<uint8_t>& states);
std::vector<uint8_t> portBaudContent(uint8_t totalPorts, uint8_t port, uint8_t protocol,
                                     uint32_t sessionBaud, uint32_t storeBaud);
std::vector<uint8_t> canConfigContent(const CanConfig& config);
// One CAN information field: length (text + 2), encoding 1 (ASCII), the text.
std::vector<uint8_t> canInfoContent(const std::string& text);

}  // namespace Pelorvane::Simulator

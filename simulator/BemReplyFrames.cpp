/*
 * Builds the contents of simulated replies field by field, mostly by appending to an LeBytes
 * buffer. The order of the appends is the wire layout, so moving a line moves a field for whoever
 * reads the reply. Contents carry no header; bemReplyFrame puts one in front through bemReply. No
 * state is kept between calls.
 */
#include "simulator/BemReplyFrames.h"

#include "simulator/BemReply.h"
#include "simulator/LeBytes.h"

namespace Pelorvane::Simulator {
namespace {

constexpr uint8_t kReplyId = 0xA0;
constexpr size_t kProductText = 32;
constexpr uint32_t kProductWhole = 17;
constexpr uint8_t kAsciiEncoding = 1;

}  // namespace

std::array<uint8_t, 8> nameBytes(uint64_t name) {
  std::array<uint8_t, 8> out{};
  // Lowest byte first: 0x0102 gives 0x02, 0x01 and six zeros.
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>(name >> (8 * i));
  return out;
}

std::vector<uint8_t> bemReplyFrame(uint16_t model, uint32_t serial, uint8_t command,
                                   const std::vector<uint8_t>& content, int32_t error,
                                   uint8_t part) {
  return bemReply(kReplyId, command, model, serial, content, error, part);
}

std::vector<uint8_t> hardwareInfoContent(const GatewayHardwareInfo& h, uint16_t operatingMode) {
  LeBytes c;
  // The order of this list is the wire order, 14 bytes ahead of the counter.
  for (uint16_t v : {h.bootloaderVersion, h.bootloaderDate, h.bootloaderTime,
                     h.applicationVersion, h.applicationDate, h.applicationTime,
                     h.hardwareVersion}) {
    c.u16(v);
  }
  c.u32(h.totalSeconds).u16(h.modelSubId).u16(operatingMode);
  return c.bytes;
}

void putProductText(std::vector<uint8_t>& out, const std::string& text) {
  LeBytes t;
  t.text(text, kProductText, 0xFF);
  // Appends, so fields already in `out` stay in front.
  out.insert(out.end(), t.bytes.begin(), t.bytes.end());
}

std::vector<uint8_t> productInfoContent(const GatewayProductInfo& p) {
  LeBytes c;
  c.u32(kProductWhole).u16(p.n2kVersion).u16(p.productCode);
  for (const std::string* t : {&p.modelId, &p.softwareVersion, &p.modelVersion, &p.serialCode}) {
    putProductText(c.bytes, *t);
  }
  c.u8(p.certificationLevel).u8(p.loadEquivalency);
  return c.bytes;
}

std::vector<uint8_t> portStatesContent(const std::vector<uint8_t>& states) {
  return LeBytes().u8(static_cast<uint8_t>(states.size())).raw(states).bytes;
}

std::vector<uint8_t> portBaudContent(uint8_t totalPorts, uint8_t port, uint8_t protocol,
                                     uint32_t sessionBaud, uint32_t storeBaud) {
  return LeBytes().u8(totalPorts).u8(port).u8(protocol).u32(sessionBaud).u32(storeBaud).bytes;
}

std::vector<uint8_t> canConfigContent(const CanConfig& config) {
  LeBytes c;
  c.u8(config.preferredAddress);
  for (uint8_t b : config.name) c.u8(b);
  c.u8(config.previousAddress).u8(config.currentAddress).u8(config.addressClaimed);
  return c.bytes;
}

std::vector<uint8_t> canInfoContent(const std::string& text) {
  LeBytes c;
  // The length counts itself and the encoding byte: "ABC" gives 5, 1, then the three characters.
  c.u8(static_cast<uint8_t>(text.size() + 2)).u8(kAsciiEncoding);
  for (char ch : text) c.u8(static_cast<uint8_t>(ch));
  return c.bytes;
}

}  // namespace Pelorvane::Simulator

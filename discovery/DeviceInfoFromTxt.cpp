/*
 * Turns reply frames carried as TXT strings into one device record. For each string the response
 * header is decoded first, and its key selects the decoder and the part of the record to fill. A
 * frame that fails to decode returns before touching the record, so the strings are independent
 * and one bad string costs only its own information.
 */
#include "discovery/DeviceInfoFromTxt.h"

#include "commands/IdentityReplies.h"
#include "commands/PortReplies.h"
#include "foundation/PeloBuf.h"
#include "link/BemResponseHeader.h"

namespace Pelorvane::Discovery {
namespace {

constexpr uint64_t kFrameCapacity = 256;
constexpr uint8_t kNoSourceAddress = 255;
// A baud-rate reply is taken only for the host serial port speaking protocol 1.
constexpr uint8_t kHostPort = 1;
constexpr uint8_t kHostProtocol = 1;

// Matched against the key in the response header. The three information field keys must stay
// consecutive, because the field number is computed from them.
enum : uint32_t {
  kHardwareInfo = 0xA010,
  kPortPCodes = 0xA013,
  kPortBaudrate = 0xA017,
  kProductInfo = 0xA041,
  kCanConfig = 0xA042,
  kCanInfoField1 = 0xA043,
  kCanInfoField2 = 0xA044,
  kCanInfoField3 = 0xA045,
};

// The bytes are least significant first: name[0] = 0x01 and name[7] = 0x80 with zeros between give
// 0x8000000000000001.
uint64_t nameOf(const DecodeCANConfig_s& reply) {
  uint64_t name = 0;
  for (int i = 7; i >= 0; --i) name = name << 8 | reply.name[i];
  return name;
}

void applyFrame(NMEADeviceInfo& record, const std::string& address, uint32_t key,
                const PeloBuf_s* frame) {
  switch (key) {
    case kHardwareInfo: {
      DecodeHardwareInfo_s reply{};
      if (decodeHardwareInfo(frame, &reply) != ZVR_OK) return;
      record.applyHardwareInfo(reply);
      record.setHardwareInfoState(kItemValid);
      return;
    }
    case kPortPCodes: {
      DecodeArrayU8_s reply{};
      // An empty list counts as no answer; otherwise it would replace an earlier list and be
      // marked valid.
      if (decodePortPCodes(frame, &reply) != ZVR_OK || reply.count == 0) return;
      record.setPortPCodes(std::vector<uint8_t>(reply.data, reply.data + reply.count));
      record.setPortPCodesState(kItemValid);
      return;
    }
    case kPortBaudrate: {
      DecodePortBaudrate_s reply{};
      if (decodePortBaudrate(frame, &reply) != ZVR_OK) return;
      // Replies for other ports or protocols are ignored, so they cannot overwrite the host port's
      // rate.
      if (reply.port != kHostPort || reply.protocol != kHostProtocol) return;
      record.setLocalBaudRate(reply.storeBaud);
      record.setBaudRateState(kItemValid);
      return;
    }
    case kProductInfo: {
      DecodeNMEAProductInfo_s reply{};
      if (decodeNMEAProductInfo(frame, &reply) != ZVR_OK) return;
      record.applyProductInfo(reply);
      return;
    }
    case kCanConfig: {
      DecodeCANConfig_s reply{};
      if (decodeCANConfig(frame, &reply) != ZVR_OK) return;
      // The claim first: it builds the NAME text and device key, and would leave the NMEA 2000
      // state at "requested".
      record.updateAddressClaim(kNoSourceAddress, NMEAname(nameOf(reply)));
      record.setIpAddress(address);
      record.setN2kState(kItemValid);
      record.setNameState(kItemValid);
      return;
    }
    case kCanInfoField1:
    case kCanInfoField2:
    case kCanInfoField3: {
      DecodeCANInfoField_s reply{};
      if (decodeCANInfoField(frame, &reply) != ZVR_OK) return;
      // Gives field numbers 1 to 3: key 0xA044 yields 0xA044 - 0xA043 + 1 = 2.
      record.setConfigTextFromField(key - kCanInfoField1 + 1, reply);
      return;
    }
    default:
      return;
  }
}

}  // namespace

// The result is never null; when no string decodes it is the record as constructed.
std::shared_ptr<NMEADeviceInfo> buildDeviceInfoFromTxt(const std::string& address,
                                                       const std::vector<std::string>& strings) {
  auto record = std::make_shared<NMEADeviceInfo>(false, true, false);
  for (const std::string& s : strings) {
    // The size is passed explicitly because a frame is binary and may contain zero bytes.
    PeloBuf frame(s.data(), s.size(), kFrameCapacity);
    BemResponseHeader_s header{};
    if (decodeBemResponseHeader(&frame.body(), &header) != ZVR_OK) continue;
    applyFrame(*record, address, header.key, &frame.body());
  }
  return record;
}

}  // namespace Pelorvane::Discovery

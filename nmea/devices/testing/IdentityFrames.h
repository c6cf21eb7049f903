// NMEA 2000 messages and reply records that identify a device, built for the identity tests.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "commands/IdentityReplies.h"
#include "nmea/nmea2000/testing/N2kFrames.h"

namespace Pelorvane::testing {

inline N2KMsg_s addressClaimFrame(uint64_t name, uint8_t source) {
  return FrameBuilder(60928, source).le(name, 8).record();
}

inline N2KMsg_s productInfoFrame(const std::string& modelId, const std::string& software,
                                 const std::string& modelVersion, const std::string& serial,
                                 uint16_t version, uint8_t load, uint8_t source = 0x23) {
  // Two 16-bit words, four 32-byte texts and two single bytes make 134 bytes. The 1234 and the 1
  // are the same in every frame built here; the rest comes from the parameters.
  return FrameBuilder(126996, source)
      .u16(version)
      .u16(1234)
      .text(modelId, 32, 0xFF)
      .text(software, 32, 0xFF)
      .text(modelVersion, 32, 0xFF)
      .text(serial, 32, 0xFF)
      .u8(1)
      .u8(load)
      .record();
}

// Each text as length (text + 2), encoding 1 and the characters.
inline N2KMsg_s configInfoFrame(const std::vector<std::string>& texts, uint8_t source = 0x23) {
  FrameBuilder b(126998, source);
  for (const std::string& t : texts) {
    // The length byte counts itself and the encoding byte: "abc" is written as 5, 1 and three
    // characters, an empty text as 2, 1. A text may have at most 253 characters, or the length no
    // longer fits its byte.
    b.u8(static_cast<uint8_t>(t.size() + 2)).u8(1);
    for (char c : t) b.u8(static_cast<uint8_t>(c));
  }
  return b.record();
}

inline N2KMsg_s pgnListFrame(uint8_t functionCode, const std::vector<uint32_t>& pgns,
                             uint8_t source = 0x23) {
  FrameBuilder b(126464, source);
  b.u8(functionCode);
  // Each PGN takes three bytes, so a list of two gives a payload of 1 + 2 * 3 = 7 bytes. An empty
  // list leaves just the function code.
  for (uint32_t p : pgns) b.le(p, 3);
  return b.record();
}

inline N2KMsg_s engineDynamicFrame(uint8_t instance, uint32_t seconds, uint8_t source = 0x23) {
  FrameBuilder b(127489, source);
  b.u8(instance);
  for (int i = 0; i < 5; ++i) b.u16(0xFFFF);
  // The seconds start at byte 11, after the instance and five 16-bit fields, and the whole payload
  // is 26 bytes. Fields of all one bits mean "not available" in NMEA 2000, so the instance and the
  // seconds are the values that matter.
  b.u32(seconds).u16(0xFFFF).u16(0xFFFF).u8(0xFF).u16(0).u16(0).u8(0xFF).u8(0xFF);
  return b.record();
}

// A negative acknowledgement (control 1) of a request for `pgn`.
inline N2KMsg_s isoNakFrame(uint32_t pgn, uint8_t source = 0x23) {
  // The PGN fills the last three of the eight bytes, which is as much as one CAN frame holds.
  return FrameBuilder(59392, source).u8(1).u8(0xFF).u8(0xFF).u8(0xFF).u8(0xFF).le(pgn, 3).record();
}

}  // namespace Pelorvane::testing

namespace Pelorvane::testing {

inline DecodeHardwareInfo_s hardwareReply(uint16_t model, uint16_t sub, uint16_t mode,
                                          int32_t error = 0, uint32_t serial = 4242) {
  // Value initialisation sets the members not assigned below to zero, so replies built from equal
  // arguments are equal.
  DecodeHardwareInfo_s r{};
  r.ack.header.modelId = model;
  r.ack.header.serialId = serial;
  r.ack.header.error = error;
  r.modelSubId = sub;
  r.operatingMode = mode;
  return r;
}

// Unused text bytes are 0xFF, as devices send them.
inline DecodeNMEAProductInfo_s productInfoReply(const std::string& modelId,
                                                const std::string& software,
                                                const std::string& modelVersion,
                                                const std::string& serial) {
  DecodeNMEAProductInfo_s r{};
  r.structureVariant = kProductInfoWholeVariant;
  r.n2kVersion = 2100;
  r.productCode = 77;
  r.certificationLevel = 0;
  r.loadEquivalency = 2;
  // Taking the array by reference keeps its size, so `sizeof out` is the whole field and not the
  // size of a pointer.
  auto put = [](char(&out)[kProductInfoTextSize], const std::string& text) {
    std::memset(out, 0xFF, sizeof out);
    // A longer text is cut at the field size. No terminating zero is written, so a reader has to
    // stop at the 0xFF filling or at the field's end.
    std::memcpy(out, text.data(), std::min<size_t>(text.size(), sizeof out));
  };
  put(r.modelId, modelId);
  put(r.softwareVersion, software);
  put(r.modelVersion, modelVersion);
  put(r.modelSerialCode, serial);
  return r;
}

}  // namespace Pelorvane::testing

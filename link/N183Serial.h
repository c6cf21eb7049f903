// Protocol objects beside the gateway's BDTP protocol: a gateway switched to NMEA 0183, and one
// NMEA 2000 node behind the gateway reached through PGN 126720. Same threading as `Protocol`.
#pragma once

#include "link/Protocol.h"

namespace Pelorvane {

// The gateway in NMEA 0183 mode: sentences both ways; replies and NMEA 2000 messages arrive
// tunnelled in the proprietary sentence; nothing but sentences is ever written.
class N183Serial : public Serial {
 public:
  // The cipher is the end point's stream cipher; it outlives the protocol.
  explicit N183Serial(Encrypt* streamCipher);
  uint8_t type() const override { return kProtocolN183; }
  std::string name() const override { return "NMEA 0183"; }
};

// One node behind the local gateway. It shares the gateway's port: the local protocol opens and
// closes it, and the connection feeds this protocol's deserialiser itself.
class RemoteViaSerial : public Serial {
 public:
  RemoteViaSerial(uint8_t nodeAddress, Encrypt* streamCipher);
  uint8_t type() const override { return kProtocolN2kRemote; }
  std::string name() const override { return "NMEA 2000"; }
  // 0; the port is left as it is.
  int open(IProtocolConnection&, const std::string&, uint32_t) override { return 0; }
  // Binds the serialiser to the port and the deserialiser to the stream; no device observer.
  void attach(IProtocolConnection& connection, const std::string& deviceName) override;
  int close(IProtocolConnection&) override { return 0; }
};

}  // namespace Pelorvane

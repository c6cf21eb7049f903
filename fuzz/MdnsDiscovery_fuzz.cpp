// Arbitrary bytes as one datagram from the LAN, handled as the mDNS socket's receive thread would:
// decoded, sorted into the explorer's node callbacks, TXT strings turned into device records and
// stored by IP discovery. Nothing may read outside the datagram, and however many datagrams come,
// nodes and devices stay within their bounds. Each input also comes from a sender of its own
// choosing and moves the clock, so nodes and devices age and are replaced.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "discovery/DnsMessage.h"
#include "discovery/IPDeviceDiscovery.h"
#include "discovery/testing/FakeSockets.h"
#include "discovery/testing/ManualClock.h"

namespace {

using namespace Pelorvane::Discovery;

struct Harness {
  Harness()
      : explorer(discovery, {"_ruv._tcp", 0}, 2, [this] { return nowMs; }, sockets.factory()) {
    explorer.start();
  }
  testing::ManualClock clock;
  testing::FakeSockets sockets;
  IPDeviceDiscovery discovery{clock, sockets.factory()};
  uint32_t nowMs = 1000;
  Explorer explorer;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Harness h;
  // An exact-size copy, so that a read past the end is caught by the sanitizer.
  const std::vector<uint8_t> datagram(data, data + size);
  const DnsMessage m = decodeDnsMessage(datagram.data(), datagram.size());
  if (m.records.size() > 0xFFFF || (!m.error.empty() && m.error != kDnsOverrun &&
                                    m.error != kDnsBadPointer)) {
    std::fprintf(stderr, "decoder gave an impossible result: %s\n", m.error.c_str());
    std::abort();
  }
  const uint8_t who = size > 0 ? datagram[size - 1] : 0;
  h.nowMs += 1000u * (who & 0x0F);
  h.clock.advanceMs(1000 * (who & 0x0F));
  h.sockets.last()->deliver("10.0." + std::to_string(who >> 4) + "." + std::to_string(who),
                            datagram);
  if ((who & 0x0F) == 0x0F) h.explorer.expireStep();
  if (h.explorer.nodeCount() > Explorer::kMaxNodes ||
      h.discovery.deviceCount() > IPDeviceDiscovery::kMaxDevices) {
    std::fprintf(stderr, "nodes or devices beyond their bound\n");
    std::abort();
  }
  return 0;
}

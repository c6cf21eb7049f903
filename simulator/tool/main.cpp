// quayset-sim: a gateway with a few NMEA 2000 nodes on a pseudo-terminal, for trying the program
// without hardware. Prints the terminal's path on the first line, then plays the devices (with
// live traffic unless --quiet; --full-bus: as much as a fully loaded NMEA 2000 bus carries) until
// interrupted. A test tool: not installed.
//
//   quayset-sim [--operating-mode N] [--quiet | --full-bus]
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "simulator/BusTraffic.h"
#include "simulator/NetworkGateway.h"

namespace {

using namespace Pelorvane::Simulator;

constexpr uint64_t makeName(uint32_t identity, uint16_t maker, uint8_t function,
                            uint8_t deviceClass) {
  return identity | uint64_t{maker} << 21 | uint64_t{function} << 40 |
         uint64_t{deviceClass} << 49 | 4ULL << 60 | 1ULL << 63;
}

BusNode node(uint8_t address, uint64_t name, uint16_t modelId, const char* model) {
  BusNode n;
  n.address = address;
  n.name = name;
  n.modelId = modelId;
  n.serialId = 2000000u + address;
  n.product.modelId = model;
  n.product.serialCode = "00" + std::to_string(address);
  return n;
}

int usage(const char* program) {
  std::fprintf(stderr, "usage: %s [--operating-mode N] [--quiet | --full-bus]\n", program);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int mode = 2;
  bool traffic = true;
  bool fullBus = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--operating-mode") == 0 && i + 1 < argc) {
      mode = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--quiet") == 0) {
      traffic = false;
    } else if (std::strcmp(argv[i], "--full-bus") == 0) {
      fullBus = true;
    } else {
      return usage(argv[0]);
    }
  }
  // Every thread started below inherits the mask, so only sigwait sees the signals.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  NetworkGateway gateway;
  gateway.setIdentity(14, 1000001);
  gateway.setOperatingMode(static_cast<uint16_t>(mode));
  GatewayState state = gateway.state();
  const uint64_t gatewayName = makeName(0x1001, 273, 130, 25);
  for (int i = 0; i < 8; ++i) state.name[i] = static_cast<uint8_t>(gatewayName >> (8 * i));
  state.currentAddress = 10;
  gateway.setState(state);
  gateway.addBusNode(node(35, makeName(0x2035, 273, 140, 40), 47, "TVY-1"));
  gateway.addBusNode(node(36, makeName(0x2036, 381, 140, 40), 14, "Depth 9"));
  gateway.addBusNode(node(37, makeName(0x2037, 273, 160, 50), 47, "TVY-1"));

  BusTraffic bus(gateway);
  if (traffic) {
    const auto streams = fullBus ? fullBusStreams({35, 36, 37}) : exampleStreams({35, 37});
    for (const TrafficStream& stream : streams) bus.add(stream);
    bus.start();
  }
  std::printf("%s\n", gateway.portPath().c_str());
  std::fflush(stdout);

  int received = 0;
  sigwait(&stopSignals, &received);
  bus.stop();
  return 0;
}

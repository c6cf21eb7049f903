// quayset-sim: a gateway with a few NMEA 2000 nodes on a pseudo-terminal, for trying the program
// without hardware. Prints the terminal's path on the first line, then plays the devices (with
// live traffic unless --quiet; --full-bus: as much as a fully loaded NMEA 2000 bus carries) until
// interrupted. With --firmware-folder it first writes a programming file of newer firmware for
// its TVY-1 nodes there (the program's firmware folder), so a firmware change can be tried. None
// for the gateway: the program refuses to change a PC gateway's firmware, file or not.
// A test tool: not installed.
//
//   quayset-sim [--operating-mode N] [--quiet | --full-bus] [--firmware-folder DIR]
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "programming/testbench/ExampleFirmware.h"
#include "simulator/BusTraffic.h"
#include "simulator/ExampleNetwork.h"

namespace {

using namespace Pelorvane::Simulator;

int usage(const char* program) {
  std::fprintf(stderr,
               "usage: %s [--operating-mode N] [--quiet | --full-bus] [--firmware-folder DIR]\n",
               program);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int mode = 2;
  bool traffic = true;
  bool fullBus = false;
  const char* firmwareFolder = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--operating-mode") == 0 && i + 1 < argc) {
      mode = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--quiet") == 0) {
      traffic = false;
    } else if (std::strcmp(argv[i], "--full-bus") == 0) {
      fullBus = true;
    } else if (std::strcmp(argv[i], "--firmware-folder") == 0 && i + 1 < argc) {
      firmwareFolder = argv[++i];
    } else {
      return usage(argv[0]);
    }
  }
  if (firmwareFolder != nullptr) {
    try {
      Pelorvane::Testing::writeExampleNodeFirmware(firmwareFolder);
    } catch (const std::exception& error) {
      std::fprintf(stderr, "cannot write the firmware file: %s\n", error.what());
      return 1;
    }
  }
  // Every thread started below inherits the mask, so only sigwait sees the signals.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  NetworkGateway gateway;
  setUpExampleNetwork(gateway, static_cast<uint16_t>(mode));

  BusTraffic bus(gateway);
  if (traffic) {
    const std::vector<TrafficStream> streams =
        fullBus ? fullBusStreams({35, 36, 37}) : exampleStreams(exampleTrafficSources());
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

// Live traffic on a simulated gateway's bus: each stream is one node sending one PGN at a fixed
// period (position, engine parameters, temperature and the like), and the gateway reports its
// system status once a second. Silent nodes (NetworkGateway::setNodeSilent) send nothing. The
// traffic runs on a thread of its own between start and stop (or destruction); the gateway must
// outlive it. For the manual tool: tests send their frames themselves.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "simulator/NetworkGateway.h"

namespace Pelorvane::Simulator {

struct TrafficStream {
  uint8_t source = 35;
  uint32_t pgn = 0;
  uint32_t periodMs = 1000;
  uint8_t priority = 2;
  std::vector<uint8_t> data;
  // The byte that counts up with every frame (a sequence id), or -1 for the same data each time.
  int sequenceByte = -1;
};

// A few streams per node: position rapid update (129025) at 10 Hz, engine parameters rapid
// update (127488) at 10 Hz and a temperature (130312) at 1 Hz.
std::vector<TrafficStream> exampleStreams(const std::vector<uint8_t>& sources);

// A busy bus: thirteen single-frame streams per node (navigation, engine, depth, temperature and
// battery, some with two instances), each every 22 ms, so three nodes send about 1770 frames a
// second, what a fully loaded 250 kbit/s NMEA 2000 bus carries.
std::vector<TrafficStream> fullBusStreams(const std::vector<uint8_t>& sources);

class BusTraffic {
 public:
  explicit BusTraffic(NetworkGateway& gateway);
  ~BusTraffic();
  BusTraffic(const BusTraffic&) = delete;
  BusTraffic& operator=(const BusTraffic&) = delete;

  void add(const TrafficStream& stream);
  // The load byte the system status reports.
  void setReportedLoad(uint8_t percent);
  void start();
  void stop();

 private:
  void run();

  NetworkGateway& gateway_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<TrafficStream> streams_;
  uint8_t load_ = 7;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace Pelorvane::Simulator

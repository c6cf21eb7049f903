// The NMEA 2000 network model on a busy bus, and the device map's rebuild.
// - NetworkInfo_OnN2kMessage: one received message into a network of 120 nodes, each with an
//   engine-hours parameter (every message ends with the parameter check on every record). Target
//   under 20 us a message, to keep up with 2,000 messages a second with room to spare.
// - UnifiedDeviceMap_Merge: the rebuild over 120 serial and 30 IP records, which runs on the
//   receive thread on every change. Target under 1 ms.
#include <benchmark/benchmark.h>

#include <cstring>

#include "discovery/UnifiedDeviceMap.h"
#include "discovery/testing/MapSource.h"
#include "foundation/Tick.h"
#include "nmea/devices/NmeaNetworkInfo.h"
#include "nmea/nmea2000/N2KMsg.h"

namespace {

using namespace Pelorvane;
using Discovery::UnifiedDeviceMap;
using Discovery::testing::busDevice;
using Discovery::testing::ipDevice;
using Discovery::testing::MapSource;

constexpr int kNodes = 120;
constexpr int kIpDevices = 30;

uint64_t nodeName(int i) {
  return (0x1000u + i) | 273ULL << 21 | uint64_t(i % 4) << 32 | 140ULL << 40 | 40ULL << 49 |
         1ULL << 63;
}

N2KMsg_s message(uint32_t pgn, uint8_t source, uint32_t length) {
  N2KMsg_s m;
  std::memset(&m, 0, sizeof m);
  m.pgn = pgn;
  m.source = source;
  m.destination = 255;
  m.priority = 2;
  m.length = length;
  return m;
}

N2KMsg_s claim(int i) {
  N2KMsg_s m = message(60928, static_cast<uint8_t>(i), 8);
  const uint64_t name = nodeName(i);
  std::memcpy(m.data, &name, 8);
  return m;
}

N2KMsg_s engineHours(uint8_t source, uint32_t seconds) {
  N2KMsg_s m = message(127489, source, 26);
  std::memset(m.data, 0xFF, 26);
  m.data[0] = 0;
  std::memcpy(m.data + 11, &seconds, 4);
  return m;
}

void NetworkInfo_OnN2kMessage(benchmark::State& state) {
  setTickMs(1000);
  NmeaNetworkInfo network;
  network.setGatewayMode(2);
  for (int i = 0; i < kNodes; ++i) {
    network.onN2kMessage(claim(i));
    network.onN2kMessage(engineHours(static_cast<uint8_t>(i), 3600));
  }
  // The bus mix: mostly ordinary traffic from known nodes, some engine hours.
  std::vector<N2KMsg_s> stream;
  for (int i = 0; i < 1000; ++i) {
    const auto source = static_cast<uint8_t>(i % kNodes);
    stream.push_back(i % 10 == 0 ? engineHours(source, 3600 + i) : message(127250, source, 8));
  }
  size_t n = 0;
  for (auto _ : state) {
    network.onN2kMessage(stream[n++ % stream.size()]);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(NetworkInfo_OnN2kMessage);

void UnifiedDeviceMap_Merge(benchmark::State& state) {
  MapSource serial;
  MapSource ip;
  serial.map.insertDevice(busDevice(nodeName(200), 10, true));
  for (int i = 1; i < kNodes; ++i) {
    serial.map.insertDevice(busDevice(nodeName(i), static_cast<uint8_t>(i)));
  }
  for (int i = 0; i < kIpDevices; ++i) {
    ip.map.insertDevice(ipDevice(nodeName(i * 4) | 9ULL << 32, "192.168.1." + std::to_string(i)));
  }
  UnifiedDeviceMap map;
  map.setSources(&serial, &ip);
  for (auto _ : state) {
    map.merge();
  }
  benchmark::DoNotOptimize(map.getEntries().size());
}
BENCHMARK(UnifiedDeviceMap_Merge)->Unit(benchmark::kMicrosecond);

}  // namespace

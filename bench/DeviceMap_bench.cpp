// The device list's rebuild, which runs under one lock on its 100 ms timer whenever the list was
// marked dirty.
// - DeviceMap_Rebuild: 250 rows (200 bus devices, 25 of them with an IP twin, and 50 IP-only
//   devices) with every record's change flag set and a device selected, sorted by the serial
//   column. Target under 2 ms.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "datamodel/DeviceMap.h"
#include "discovery/testing/MapSource.h"
#include "foundation/Tick.h"
#include "foundation/testing/SteppedWaitClock.h"

namespace {

using namespace Pelorvane;
using Discovery::testing::busDevice;
using Discovery::testing::ipDevice;
using Discovery::testing::MapSource;

constexpr int kBusDevices = 200;
constexpr int kTwins = 25;
constexpr int kIpDevices = 50;

uint64_t nodeName(int i) {
  return (0x1000u + i) | 273ULL << 21 | uint64_t(i % 4) << 32 | 140ULL << 40 | 40ULL << 49 |
         1ULL << 63;
}

void DeviceMap_Rebuild(benchmark::State& state) {
  setTickMs(1000);
  MapSource serial, ip;
  std::vector<std::shared_ptr<NMEADeviceInfo>> records;
  for (int i = 0; i < kBusDevices; ++i) {
    auto d = busDevice(nodeName(i), static_cast<uint8_t>(i + 1));
    DecodeNMEAProductInfo_s reply{};
    const std::string code = std::to_string(1000000 + (i * 7919) % 100000);
    std::strncpy(reply.modelSerialCode, code.c_str(), sizeof reply.modelSerialCode - 1);
    d->applyProductInfo(reply);
    serial.map.insertDevice(d);
    records.push_back(d);
  }
  for (int i = 0; i < kTwins + kIpDevices; ++i) {
    const uint64_t name = i < kTwins ? nodeName(i) : nodeName(1000 + i);
    auto d = ipDevice(name, "10.0.0." + std::to_string(i + 1));
    ip.map.insertDevice(d);
    records.push_back(d);
  }
  Discovery::UnifiedDeviceMap unified;
  unified.setSources(&serial, &ip);
  Testing::SteppedWaitClock clock;  // never moves: the timer never fires by itself
  auto map = std::make_shared<DIZozadAri::DeviceMap>(
      std::weak_ptr<RuntimeManager>(), std::weak_ptr<IRouteHandler>(), &unified, &clock);
  map->invalidate();
  map->onTimer();
  map->sortByColumn("Serial Id", true);
  map->setCellMetaData(0, 0, records[kBusDevices / 2]->getDeviceKey());
  for (auto _ : state) {
    state.PauseTiming();
    for (const auto& d : records) d->markChanged();
    state.ResumeTiming();
    map->invalidate();
    map->onTimer();
  }
  if (map->getRowCount() != kBusDevices + kIpDevices) state.SkipWithError("rows missing");
}
BENCHMARK(DeviceMap_Rebuild)->Unit(benchmark::kMicrosecond);

}  // namespace

// The web data view's hot paths: the list delta a busy bus produces every 500 ms (300 rows, 60 of
// them changed; target under 2 ms), a 10,000-row snapshot (under 100 ms), the instance observer
// on the receive thread with a warm cache (under 1 us a message), the instancing document at the
// 8192-key cap (under 20 ms), and posting a 64 KiB frame to 10 browsers (under 10 us) with the
// memory a stalled browser can hold (it stops at the 4 MiB cap). And what the whole browser view
// costs the process for one second of a full bus with 32 browsers (the limit) watching: under 1%
// of a core (counter "core_percent"; the browsers run in a process of their own).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "datamodel/MessageContainer.h"
#include "nmea/nmea2000/N2KMsg.h"
#include "webview/GridSnapshotState.h"
#include "webview/InstanceInventoryObserver.h"
#include "webview/QuaysetWebServer.h"
#include "webview/WebDataViewBridge.h"
#include "webview/testing/FixtureGrid.h"
#include "webview/testing/WebTestClient.h"

namespace {

using namespace Pelorvane;

const uint32_t kPgns[] = {127250, 127488, 127489, 129025, 129026,
                          130306, 127508, 128267, 130312, 127257};

N2KMsg_s record(uint32_t key, uint32_t n) {
  N2KMsg_s r{};
  r.timestamp = n;
  r.pgn = kPgns[key % 10];
  r.priority = 2;
  r.source = static_cast<uint8_t>(key / 10 + 1);
  r.destination = 255;
  r.length = r.pgn == 127489 ? 26 : 8;
  for (uint32_t i = 0; i < r.length; ++i) r.data[i] = static_cast<uint8_t>(i);
  r.data[r.length - 1] = static_cast<uint8_t>(n);
  return r;
}

void BM_ListDelta300Rows60Changed(benchmark::State& state) {
  auto container = std::make_shared<MessageContainer>("Device Data", "Device Data", 10000);
  uint32_t n = 0;
  for (uint32_t key = 0; key < 300; ++key)
    container->onMessage(std::make_shared<N2KMsg>(record(key, n++)));
  container->flush();
  GridSnapshotState list;
  buildGridDeltaJson(list, *container);
  size_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (uint32_t key = 0; key < 300; key += 5) {
      container->onMessage(std::make_shared<N2KMsg>(record(key, n++)));
    }
    container->flush();
    state.ResumeTiming();
    const std::string delta = buildGridDeltaJson(list, *container);
    bytes = delta.size();
    benchmark::DoNotOptimize(delta);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["snapshot"] = list.lastWasSnapshot ? 1 : 0;
}
BENCHMARK(BM_ListDelta300Rows60Changed)->Unit(benchmark::kMillisecond);

void BM_Snapshot10000Rows(benchmark::State& state) {
  auto grid = testing::makeMessageListGrid(10000, 8);
  GridSnapshotState list;
  size_t bytes = 0;
  for (auto _ : state) {
    const std::string snapshot = buildGridSnapshotJson(list, *grid);
    bytes = snapshot.size();
    benchmark::DoNotOptimize(snapshot);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_Snapshot10000Rows)->Unit(benchmark::kMillisecond);

void BM_InstanceObserverWarm(benchmark::State& state) {
  InstanceInventoryStore store;
  InstanceInventoryObserver observer(store, findPgnInstanceFieldSpec);
  std::vector<N2KMsg_s> stream;
  for (uint32_t key = 0; key < 300; ++key) stream.push_back(record(key, key));
  for (const auto& m : stream) observer.onN2kMessage(m);  // warm: every PGN cached, keys held
  size_t i = 0;
  for (auto _ : state) {
    observer.onN2kMessage(stream[i]);
    i = (i + 1) % stream.size();
  }
}
BENCHMARK(BM_InstanceObserverWarm)->Unit(benchmark::kNanosecond);

void BM_InstancingJsonAtCap(benchmark::State& state) {
  InstanceInventoryStore store;
  std::vector<InstancingDeviceEntry> devices;
  for (uint32_t address = 0; address < 250; ++address) {
    InstancingDeviceEntry d;
    d.sourceAddress = static_cast<uint8_t>(address);
    d.name = 0x1000 + address;
    d.deviceInstance = static_cast<uint8_t>(address % 8);  // many shared device instances
    d.systemInstance = 0;
    d.manufacturer = "Pelorvane";
    d.model = "KDF-1";
    d.serial = std::to_string(address);
    d.function = "Engine";
    devices.push_back(d);
  }
  store.updateDevices(devices);
  uint32_t keys = 0;
  for (uint32_t pgn = 127488; keys < InstanceInventoryStore::kMaxKeys; ++pgn) {
    for (uint32_t source = 0; source < 250 && keys < InstanceInventoryStore::kMaxKeys; ++source) {
      store.recordObservation(pgn, static_cast<uint8_t>(source),
                              InstanceKey{static_cast<uint8_t>(source % 4), std::nullopt}, keys++);
    }
  }
  store.setPgnNameLookup(getPgnName);
  size_t bytes = 0;
  for (auto _ : state) {
    const std::string doc = store.buildInstancingJson();
    bytes = doc.size();
    benchmark::DoNotOptimize(doc);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_InstancingJsonAtCap)->Unit(benchmark::kMillisecond);

// Ten browsers that keep reading, each on a thread of its own.
struct Browsers {
  explicit Browsers(QuaysetWebServer& server) {
    clients.resize(10);
    for (auto& c : clients) c = std::make_unique<testing::WsTestClient>();
    for (auto& c : clients) c->connect({"127.0.0.1", server.port(), {}});
    testing::waitUntil([&] { return server.clientCount() == clients.size(); });
    for (size_t i = 0; i < clients.size(); ++i) {
      readers.emplace_back([this, i] {
        while (clients[i]->read(std::chrono::seconds(30))) received[i].fetch_add(1);
      });
    }
  }
  bool allReceived(uint64_t frames) const {
    return std::all_of(received.begin(), received.end(),
                       [&](const std::atomic<uint64_t>& n) { return n.load() >= frames; });
  }
  std::vector<std::unique_ptr<testing::WsTestClient>> clients;
  std::array<std::atomic<uint64_t>, 10> received{};
  std::vector<std::jthread> readers;
};

void BM_Post64KiBToTenBrowsers(benchmark::State& state) {
  QuaysetWebServer server(WebServerConfig{});
  server.start("127.0.0.1", 0);
  {
    Browsers browsers(server);
    const std::string frame(64 * 1024, 'x');
    uint64_t posted = 0;
    for (auto _ : state) {
      // Only the post is timed: the producer builds its frame, and every browser reads the last
      // one first, so each post meets ten live browsers.
      testing::waitUntil([&] { return browsers.allReceived(posted); });
      std::string text = frame;
      const auto start = std::chrono::steady_clock::now();
      server.post(std::move(text), false);
      state.SetIterationTime(
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      ++posted;
    }
    state.counters["browsers_left"] = static_cast<double>(server.clientCount());
    server.stop();  // ends the readers
  }
}
BENCHMARK(BM_Post64KiBToTenBrowsers)
    ->Iterations(2000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

void BM_StalledBrowserMemory(benchmark::State& state) {
  for (auto _ : state) {
    QuaysetWebServer server(WebServerConfig{});
    server.start("127.0.0.1", 0);
    testing::WsTestClient stalled;
    stalled.connect({"127.0.0.1", server.port(), {}}, "/ws", std::nullopt, 4096);
    testing::waitUntil([&] { return server.clientCount() == 1; });
    const uint64_t id = server.clients().at(0);
    const std::string frame(64 * 1024, 's');
    size_t highest = 0;
    int posted = 0;
    testing::waitUntil(
        [&] {
          server.post(frame, false);
          ++posted;
          highest = std::max(highest, server.pendingSendBytes(id));
          return server.clientCount() == 0;
        },
        std::chrono::seconds(60));
    state.counters["highest_backlog_KiB"] = static_cast<double>(highest) / 1024;
    state.counters["frames_until_closed"] = posted;
  }
}
BENCHMARK(BM_StalledBrowserMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// Browsers in a child process, so their reading is not counted: each selects one of `keys` and
// reads until the server closes it. Forked before the parent starts any thread.
class BrowserProcess {
 public:
  BrowserProcess(size_t browsers, std::vector<std::string> keys) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[1]);
      uint16_t port = 0;
      if (::read(fds[0], &port, sizeof port) != sizeof port) ::_exit(1);
      std::vector<std::unique_ptr<testing::WsTestClient>> clients;
      std::vector<std::jthread> readers;
      for (size_t i = 0; i < browsers; ++i) {
        clients.push_back(std::make_unique<testing::WsTestClient>());
        clients.back()->connect({"127.0.0.1", port});
        clients.back()->sendText(
            nlohmann::json{{"cmd", "select"}, {"key", keys[i % keys.size()]}}.dump());
      }
      for (auto& client : clients) {
        readers.emplace_back([&client] {
          while (client->read(std::chrono::seconds(60))) {
          }
        });
      }
      readers.clear();
      ::_exit(0);
    }
    ::close(fds[0]);
    portPipe_ = fds[1];
  }
  void connectTo(uint16_t port) {
    ::write(portPipe_, &port, sizeof port);
    ::close(portPipe_);
  }
  ~BrowserProcess() {
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_ = -1;
  int portPipe_ = -1;
};

// One iteration is one second of a full bus: two "Data_pump" rounds, each with 200 of 300 rows
// changed and its list delta, and five command pumps, whose details go to the 32 browsers (each
// showing one of eight rows).
void BM_BrowserViewSecondAtFullBus(benchmark::State& state) {
  const auto browsers = static_cast<size_t>(state.range(0));
  auto container = std::make_shared<MessageContainer>("Device Data", "Device Data", 10000);
  uint32_t n = 0;
  const auto change = [&](uint32_t rows) {
    for (uint32_t key = 0; key < rows; ++key) {
      container->onMessage(std::make_shared<N2KMsg>(record(key, n++)));
    }
    container->flush();
  };
  change(300);
  std::vector<std::string> keys;
  for (size_t row = 0; row < 300; row += 37) keys.push_back(container->getRowKey(row));
  BrowserProcess children(browsers, keys);
  QuaysetWebServer server(WebServerConfig{});
  server.start("127.0.0.1", 0);
  {
    Quayset::WebDataViewBridge bridge(server, container);
    container->addObserver(bridge.listObserver());
    children.connectTo(server.port());
    testing::waitUntil([&] {
      bridge.pump();
      return server.clientCount() == browsers;
    }, std::chrono::seconds(60));
    bridge.pump();
    for (auto _ : state) {
      for (int round = 0; round < 2; ++round) {
        change(200);
        bridge.pump();
        bridge.pump();
      }
      bridge.pump();
    }
    container->removeObserver(bridge.listObserver());
    state.counters["browsers"] = static_cast<double>(server.clientCount());
  }
  server.stop();
  state.counters["core_percent"] = benchmark::Counter(
      0.01, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BrowserViewSecondAtFullBus)
    ->Arg(0)
    ->Arg(32)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

// A full 8192-byte configuration read and a full write (no settling wait) against the simulated
// gateway pacing its answers to the line, through the real serial port: seconds per task at
// 115200 baud (target under 2 s) and at 9600 baud.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "commands/Connection.h"
#include "commands/EndPoint.h"
#include "commands/Runtime.h"
#include "configdb/tasks/ReadProgramDBConfigTask.h"
#include "configdb/tasks/WriteProgramDBConfigTask.h"
#include "programming/files/MemBlocks.h"
#include "simulator/ConfigGateway.h"

namespace {

using namespace Pelorvane;
// Both benchmarks go through configTask, which seeds this sector of the simulated gateway, opens
// its port at the baud rate under test and runs one new task per iteration. Reads and writes carry
// the same 8192 patterned bytes, so their times can be compared.
constexpr uint32_t kSector = 0x100001;
constexpr uint32_t kSize = 8192;

// The step of 13 is odd, so all 256 byte values occur before the pattern repeats: 1, 14, 27 and so
// on, wrapping from 248 at index 19 to 5 at index 20.
std::vector<uint8_t> pattern() {
  std::vector<uint8_t> b(kSize);
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 13 + 1);
  return b;
}

void configTask(benchmark::State& state, bool write) {
  const auto baud = static_cast<uint32_t>(state.range(0));
  Simulator::ConfigGateway gateway(7, 1000001);
  gateway.setPaced(true);
  gateway.withStore([](Simulator::ProgramStore& s) { s.setSector(kSector, pattern()); });
  IRuntime* runtime = createRuntime("Serial", kRuntimeSerial);
  if (runtime->serialConnection()->open(gateway.portPath(), baud) != 0) {
    state.SkipWithError("the port did not open");
    destroyRuntime(runtime);
    return;
  }
  std::shared_ptr<EndPoint> endPoint = runtime->endPoint();
  const std::vector<uint8_t> bytes = pattern();
  for (auto _ : state) {
    // A new image each time, so a read never starts with the blocks of the pass before.
    MemBlocks image;
    int code;
    if (write) {
      image.addBlock(0, kSize, bytes.data());
      WriteProgramDBConfigTask task(endPoint, nullptr, nullptr, nullptr, kSector, &image, 0, 0,
                                    false);
      code = task.execute();
    } else {
      ReadProgramDBConfigTask task(endPoint, nullptr, nullptr, nullptr, kSector, &image, false);
      code = task.execute();
    }
    if (code != 0) {
      state.SkipWithError("the task failed");
      // Leave the loop rather than return, so that the end point and runtime below are still
      // released.
      break;
    }
  }
  endPoint.reset();
  destroyRuntime(runtime);
}

void BM_ReadConfig(benchmark::State& state) { configTask(state, false); }
void BM_WriteConfig(benchmark::State& state) { configTask(state, true); }

// The argument is the baud rate that configTask takes from range(0). Real time is needed because
// waiting on the line uses hardly any processor time: at ten bits a byte, 8192 bytes alone take
// about 0.71 s at 115200 baud and 8.5 s at 9600.
BENCHMARK(BM_ReadConfig)
    ->Arg(115200)
    ->Arg(9600)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_WriteConfig)
    ->Arg(115200)
    ->Arg(9600)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

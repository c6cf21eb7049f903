/*
 * Drives the bootloader machine from the test's thread against a simulated device. connect(),
 * request() and programImage() all rest on runUntil(), which steps the machine while events are
 * ready and otherwise lets idleStep() move the clock, sleep or wait for the link. With the manual
 * clock, device and machine read the same clock_, so time passes for both at once. The free
 * functions build images and read back what the device holds.
 */
#include "programming/testbench/BootloaderBench.h"

#include <stdexcept>
#include <thread>

#include "commands/Connection.h"
#include "commands/EndPoint.h"
#include "commands/IRuntime.h"
#include "link/CipherConstants.h"

namespace Pelorvane::Testing {

BootloaderBench::BootloaderBench(const Simulator::BootPersonality& personality, uint32_t baud,
                                 BenchClock clock)
    : device_(personality), clockKind_(clock) {
  if (clockKind_ == BenchClock::kManual) {
    // The lambda holds its own shared_ptr, so the clock lives as long as the device may ask it for
    // the time.
    device_.setClock([c = clock_] { return c->now64(); });
  }
  runtime_ = createRuntime("Serial", kRuntimeSerial);
  if (runtime_->serialConnection()->open(device_.portPath(), baud) != 0) {
    destroyRuntime(runtime_);
    throw std::runtime_error("BootloaderBench: the port did not open");
  }
  endPoint_ = runtime_->endPoint();
  std::shared_ptr<const IMsClock> machineClock = clock_;
  if (clockKind_ == BenchClock::kProcess) machineClock = processMsClock();
  machine_ = std::make_unique<ProgramFW_BootV4>(endPoint_, machineClock);
  machine_->addObserver(&recorder_);
}

// Takes things down from user to used: the machine before its end point, the end point before the
// runtime. recorder_ is declared after machine_ and would be destroyed first, so the machine that
// reports to it must be gone by then.
BootloaderBench::~BootloaderBench() {
  machine_->clearQueues();
  machine_.reset();
  endPoint_.reset();
  destroyRuntime(runtime_);
}

bool BootloaderBench::connect() {
  machine_->reset();
  machine_->start();
  return runUntil([this] { return machine_->isConnected(); });
}

// True means step again. With the manual clock at 1000, the next event in 500 ms and limitAt 1400,
// the answer is false and the clock stays at 1000. limitAt bounds the manual clock only;
// `deadline` counts only while no timed event is pending, and the 50 ms slices let runUntil() look
// at done() in between.
bool BootloaderBench::idleStep(uint64_t limitAt, std::chrono::steady_clock::time_point deadline) {
  const std::optional<int32_t> next = machine_->msUntilNextTimed();
  if (next && *next <= 0) return true;
  if (next) {
    if (clockKind_ == BenchClock::kProcess) {
      std::this_thread::sleep_for(std::chrono::milliseconds(*next));
      return true;
    }
    if (clock_->now64() + static_cast<uint64_t>(*next) > limitAt) return false;
    clock_->advance(static_cast<uint64_t>(*next));
    return true;
  }
  if (std::chrono::steady_clock::now() > deadline) return false;
  machine_->waitForEvent(std::chrono::milliseconds(50));
  return true;
}

bool BootloaderBench::runUntil(const std::function<bool()>& done, uint64_t limitMs,
                               std::chrono::milliseconds wait) {
  const uint64_t limitAt = clock_->now64() + limitMs;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    if (done()) return true;
    machine_->step();
    if (machine_->readyCount() > 0) continue;
    // Asked again because the step may have met the condition; otherwise idleStep() would move the
    // clock or wait needlessly.
    if (done()) return true;
    if (!idleStep(limitAt, deadline)) return false;
  }
}

// Meant for the manual clock: it stops at each timed event on the way and does not wait for the
// link. From 0 with ms = 1000 and events due at 300 and 1200, it advances to 300, steps, leaves
// the second event pending and sets the clock to 1000.
void BootloaderBench::runFor(uint64_t ms) {
  const uint64_t until = clock_->now64() + ms;
  for (;;) {
    machine_->step();
    if (machine_->readyCount() > 0) continue;
    const std::optional<int32_t> next = machine_->msUntilNextTimed();
    if (next && *next <= 0) continue;
    if (!next || clock_->now64() + static_cast<uint64_t>(*next) > until) break;
    clock_->advance(static_cast<uint64_t>(*next));
  }
  clock_->set(until);
}

bool BootloaderBench::request(bool (ProgramFW::*ask)(IMemBlock&), IMemBlock& image,
                              bool (ProgramFW::*done)() const) {
  // unique_ptr has no ->* operator, hence get(). A refused request returns before any step is
  // made.
  if (!(machine_.get()->*ask)(image)) return false;
  return runUntil([&] { return (machine_.get()->*done)(); });
}

bool BootloaderBench::programImage(MemBlocks& image) {
  machine_->setCrcPageSize(4096);
  // The && chain stops at the first stage that fails, so nothing is written after a failed erase
  // and nothing finalised after a failed CRC. Finalising takes no image, so it does not go through
  // request().
  return request(&ProgramFW::requestErase, image, &ProgramFW::isEraseComplete) &&
         request(&ProgramFW::requestWrite, image, &ProgramFW::isWriteComplete) &&
         request(&ProgramFW::requestCrc, image, &ProgramFW::isCrcComplete) &&
         machine_->requestFinalise() && runUntil([&] { return machine_->isFinalised(); });
}

Simulator::BootPersonality scrambledPersonality(Simulator::BootPersonality personality) {
  personality.streamCodec = Simulator::BootScrambler::kCipherType;
  personality.commandCodec = Simulator::BootScrambler::kCipherType;
  personality.key =
      Simulator::ScramblerKey{{CipherConstants::kT3.begin(), CipherConstants::kT3.end()},
                              CipherConstants::kS1,
                              CipherConstants::kS2};
  return personality;
}

std::vector<uint32_t> requestAddresses(const Simulator::BootloaderDevice& device,
                                       Simulator::BootRequest request) {
  std::vector<uint32_t> out;
  for (const Simulator::BootRequestRecord& r : device.requests()) {
    if (r.request == request) out.push_back(r.address);
  }
  return out;
}

MemBlocks memBlocksOf(const Segments& segments) {
  MemBlocks image;
  for (const auto& [start, bytes] : segments) {
    image.addBlock(start, static_cast<uint32_t>(bytes.size()), bytes.data());
  }
  return image;
}

MemBlocks productMemImage(uint8_t architecture, uint32_t codeSize, uint32_t mainCrc,
                          uint32_t seed) {
  ImageSpec spec = productImage(architecture);
  spec.codeSize = codeSize;
  spec.patternSeed = seed;
  // The CRC is stored as given, not computed from the code, so a test can choose any value. The
  // record must already be present in the spec that productImage() returns.
  spec.mainInfo->record.crc = mainCrc;
  return memBlocksOf(buildImage(spec));
}

MemBlocks flashImageOf(Simulator::BootloaderMemory& memory, const IMemBlock& like) {
  std::vector<AddressRange> ranges;
  like.ranges(ranges);
  MemBlocks flash;
  for (const AddressRange& r : ranges) {
    const std::vector<uint8_t> bytes = memory.flashBytes(r.start, r.rangeLength());
    flash.addBlock(r.start, r.rangeLength(), bytes.data());
  }
  return flash;
}

}  // namespace Pelorvane::Testing

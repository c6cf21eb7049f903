// The bootloader machine on a real serial port (a runtime's serial connection) to a simulated
// bootloader on a pseudo-terminal, stepped by the test's own loop. With the manual clock (the
// default) timed events fall due only when the loop moves the clock to them, and the device's
// start-up timer reads the same clock; with the process clock the loop waits them out.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "programming/ProgramFW_BootV4.h"
#include "programming/files/MemBlocks.h"
#include "programming/testbench/ManualClock.h"
#include "programming/testbench/ProgramRecorder.h"
#include "programming/testing/FirmwareImageWriter.h"
#include "simulator/BootloaderDevice.h"

namespace Pelorvane {
class EndPoint;
class IRuntime;
}  // namespace Pelorvane

namespace Pelorvane::Testing {

enum class BenchClock { kManual, kProcess };

class BootloaderBench {
 public:
  // A rate below 57600 lengthens the command time-outs, which keeps a loaded machine from
  // failing a late reply.
  explicit BootloaderBench(const Simulator::BootPersonality& personality, uint32_t baud = 19200,
                           BenchClock clock = BenchClock::kManual);
  ~BootloaderBench();
  BootloaderBench(const BootloaderBench&) = delete;
  BootloaderBench& operator=(const BootloaderBench&) = delete;

  Simulator::BootloaderDevice& device() { return device_; }
  ProgramFW_BootV4& machine() { return *machine_; }
  ManualClock& clock() { return *clock_; }
  ProgramRecorder& recorder() { return recorder_; }
  const std::shared_ptr<EndPoint>& endPoint() { return endPoint_; }

  // The programmer's start of a run: reset (joining the end point's reports), then start;
  // true once connected.
  bool connect();
  // Steps until `done`. When nothing is ready it moves the clock to the next timed event (or
  // waits for it), and with no timed event waits for something from the device link, at most
  // `wait` of real time. False when the clock would move past `limitMs` from now, or the wait
  // ran out. Exceptions of the machine pass through.
  bool runUntil(const std::function<bool()>& done, uint64_t limitMs = 600000,
                std::chrono::milliseconds wait = std::chrono::seconds(30));
  // Steps while the clock moves `ms` on.
  void runFor(uint64_t ms);
  // Makes the request and steps until its completion flag is set; false when refused or not.
  bool request(bool (ProgramFW::*ask)(IMemBlock&), IMemBlock& image,
               bool (ProgramFW::*done)() const);
  // Erase, write, CRC in 4096-byte pages and finalise, as a programming run asks for them.
  bool programImage(MemBlocks& image);

 private:
  bool idleStep(uint64_t limitAt, std::chrono::steady_clock::time_point deadline);

  Simulator::BootloaderDevice device_;
  BenchClock clockKind_;
  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
  IRuntime* runtime_ = nullptr;
  std::shared_ptr<EndPoint> endPoint_;
  std::unique_ptr<ProgramFW_BootV4> machine_;
  ProgramRecorder recorder_{clock_.get()};
};

// The personality with its codec traffic scrambled both ways (codec 3, the program's constants).
Simulator::BootPersonality scrambledPersonality(Simulator::BootPersonality personality);
// The first words (addresses) of the requests of one kind, in the order the device took them.
std::vector<uint32_t> requestAddresses(const Simulator::BootloaderDevice& device,
                                       Simulator::BootRequest request);

// Segments of a written image as a memory image.
MemBlocks memBlocksOf(const Segments& segments);
// A product image for the architecture with `codeSize` bytes of pattern code from the default
// code start, its main-application record carrying `mainCrc`.
MemBlocks productMemImage(uint8_t architecture, uint32_t codeSize, uint32_t mainCrc = 0x12345678,
                          uint32_t seed = 1);
// The device's flash bytes where the image has blocks, 0xFF elsewhere, as an image of the same
// blocks, for comparing with matches().
MemBlocks flashImageOf(Simulator::BootloaderMemory& memory, const IMemBlock& like);

}  // namespace Pelorvane::Testing

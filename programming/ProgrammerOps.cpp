/*
 * Gives the sequencer's operations their behaviour: a turn never waits, it sends something or
 * looks at a flag, and returns a code that tells the sequencer whether to stay, go on or stop.
 * started_ separates the sending turn from the polling turns. Most constructors only hand a pair
 * of lambdas to the request base class, or one lambda to the check base class, and those two hold
 * the control flow. The last operation runs inside a sequencer turn and appends the steps for the
 * bootloader and product images behind itself.
 */
#include "programming/ProgrammerOps.h"

#include "programming/ProgramFW.h"

namespace Pelorvane {
namespace {

// Used between finalising an image and reconnecting. The wait needs a difference above zero, so it
// ends 501 ms after its first turn at the earliest.
constexpr int32_t kRestartWaitMs = 500;

}  // namespace

// The first turn only starts the connection, so even a machine that is already connected needs a
// second turn. There is no limit in here: OP_IN_PROGRESS does not refresh the sequencer's
// activity, so a connection that never comes is ended by the silence limit.
int32_t IProgrammerOpConnectWait::execute() {
  if (!started_) {
    started_ = true;
    boot_.start();
    return OP_IN_PROGRESS;
  }
  return fw_.isConnected() ? OP_DONE : OP_IN_PROGRESS;
}

// Polling turns return OP_PROGRESS, not OP_IN_PROGRESS, so a wait may last longer than the silence
// limit: 500 ms passes under a limit of 100 ms if turns come often enough.
int32_t IProgrammerOpWait::execute() {
  if (!started_) {
    started_ = true;
    startTick_ = host_.tickMs();
    // The sum may wrap: from tick 0xFFFFFF00 a delay of 500 gives 0xF4. At 0xF4 the difference is
    // 0 and the wait goes on; at 0xF5 it is 1 and the wait is done.
    dueTick_ = startTick_ + static_cast<uint32_t>(delayMs_);
    return OP_IN_PROGRESS;
  }
  // By signed difference, so a wait across the tick's wrap ends on time.
  return static_cast<int32_t>(host_.tickMs() - dueTick_) > 0 ? OP_DONE : OP_PROGRESS;
}

// A restarted wait runs its full delay again, because the cleared started_ makes the next turn
// take a new start tick.
void IProgrammerOpWait::reset() {
  IProgrammerOp::reset();
  startTick_ = 0;
  dueTick_ = 0;
}

// Stops the run and reports the end in the same turn. A further turn without a reset does not call
// stopRunning again.
int32_t IProgrammerOpDisconnect::execute() {
  if (!started_) {
    started_ = true;
    host_.stopRunning();
    return OP_SEQUENCE_FINISHED;
  }
  return OP_IN_PROGRESS;
}

// The completion flag is first read on the turn after the request, so a request takes at least two
// turns. started_ is set before the call, so a refused request is not repeated without a reset.
int32_t IProgrammerOpRequest::execute() {
  if (!started_) {
    started_ = true;
    return request_() ? OP_IN_PROGRESS : OP_FAILED;
  }
  return done_() ? OP_DONE : OP_IN_PROGRESS;
}

// The lambdas capture this and run only from execute, when the object is complete. They stay tied
// to this address, so an operation must not be copied or moved; the queue holds it by pointer.
IProgrammerOpReadBootInfo::IProgrammerOpReadBootInfo(IProgrammerOpHost& host)
    : IProgrammerOpRequest(
          host, 3, [this] { return boot_.readBootInfo(); },
          [this] { return fw_.isReadComplete(); }) {}

// isWriteComplete serves all the boot setters as well as the image write and does not tell which
// write ended. Running one operation at a time is what ties the flag to its request.
IProgrammerOpSetSerial::IProgrammerOpSetSerial(IProgrammerOpHost& host, uint32_t serial)
    : IProgrammerOpRequest(
          host, 4, [this, serial] { return boot_.setSerialNumber(serial); },
          [this] { return fw_.isWriteComplete(); }) {}

// Needs a completed read earlier in the queue; with nothing read the check fails, and the
// sequencer drops the whole queue, a Disconnect at its end included.
IProgrammerOpCheckSerial::IProgrammerOpCheckSerial(IProgrammerOpHost& host, uint32_t serial)
    : IProgrammerOpCheck(host, 5, [this, serial] { return boot_.checkSerialNumber(serial); }) {}

IProgrammerOpSetBootloaderDateTime::IProgrammerOpSetBootloaderDateTime(IProgrammerOpHost& host,
                                                                       uint16_t date,
                                                                       uint16_t time)
    : IProgrammerOpRequest(
          host, 6, [this, date, time] { return boot_.setDateTime(date, time); },
          [this] { return fw_.isWriteComplete(); }) {}

IProgrammerOpCheckBootloaderDateTime::IProgrammerOpCheckBootloaderDateTime(
    IProgrammerOpHost& host, uint16_t date, uint16_t time)
    : IProgrammerOpCheck(host, 7, [this, date, time] { return boot_.checkDateTime(date, time); }) {
}

IProgrammerOpSetHardwareId::IProgrammerOpSetHardwareId(IProgrammerOpHost& host, uint32_t id)
    : IProgrammerOpRequest(
          host, 8, [this, id] { return boot_.setHardwareId(id); },
          [this] { return fw_.isWriteComplete(); }) {}

IProgrammerOpCheckHardwareId::IProgrammerOpCheckHardwareId(IProgrammerOpHost& host, uint32_t id)
    : IProgrammerOpCheck(host, 9, [this, id] { return boot_.checkHardwareId(id); }) {}

IProgrammerOpSetBootloaderCrc::IProgrammerOpSetBootloaderCrc(IProgrammerOpHost& host,
                                                             uint32_t crc)
    : IProgrammerOpRequest(
          host, 10, [this, crc] { return boot_.setFirmwareCrc(crc); },
          [this] { return fw_.isWriteComplete(); }) {}

IProgrammerOpCheckBootloaderCrc::IProgrammerOpCheckBootloaderCrc(IProgrammerOpHost& host,
                                                                 uint32_t crc)
    : IProgrammerOpCheck(host, 11, [this, crc] { return boot_.checkFirmwareCrc(crc); }) {}

// The address is captured by value, since the caller's reference may be gone when the operation
// reaches the front.
IProgrammerOpSetMacAddress::IProgrammerOpSetMacAddress(IProgrammerOpHost& host,
                                                       const MacAddress& mac)
    : IProgrammerOpRequest(
          host, 12, [this, mac] { return boot_.setMacAddress(mac); },
          [this] { return fw_.isWriteComplete(); }) {}

IProgrammerOpCheckMacAddress::IProgrammerOpCheckMacAddress(IProgrammerOpHost& host,
                                                           const MacAddress& mac)
    : IProgrammerOpCheck(host, 13, [this, mac] { return boot_.checkMacAddress(mac); }) {}

IProgrammerOpReadOptionBytes::IProgrammerOpReadOptionBytes(IProgrammerOpHost& host)
    : IProgrammerOpRequest(
          host, 14, [this] { return boot_.readOptionBytes(); },
          [this] { return fw_.isReadComplete(); }) {}

IProgrammerOpSetOptionBytes::IProgrammerOpSetOptionBytes(IProgrammerOpHost& host, uint8_t first,
                                                         uint8_t second)
    : IProgrammerOpRequest(
          host, 15, [this, first, second] { return boot_.setOptionBytes(first, second); },
          [this] { return fw_.isWriteComplete(); }) {}

IProgrammerOpCheckOptionBytes::IProgrammerOpCheckOptionBytes(IProgrammerOpHost& host,
                                                             uint16_t value)
    : IProgrammerOpCheck(host, 16, [this, value] { return boot_.checkOptionBytes(value); }) {}

// Only a reference to the image is kept, and a restart passes it to the machine again, so the
// image must stay alive until the operation has left the queue.
IProgrammerOpEraseMainApp::IProgrammerOpEraseMainApp(IProgrammerOpHost& host, IMemBlock& image)
    : IProgrammerOpRequest(
          host, 18, [this, &image] { return fw_.requestErase(image); },
          [this] { return fw_.isEraseComplete(); }) {}

IProgrammerOpWriteMainApp::IProgrammerOpWriteMainApp(IProgrammerOpHost& host, IMemBlock& image)
    : IProgrammerOpRequest(
          host, 20, [this, &image] { return fw_.requestWrite(image); },
          [this] { return fw_.isWriteComplete(); }) {}

IProgrammerOpCrcMainApp::IProgrammerOpCrcMainApp(IProgrammerOpHost& host, IMemBlock& image)
    : IProgrammerOpRequest(
          host, 21, [this, &image] { return fw_.requestCrc(image); },
          [this] { return fw_.isCrcComplete(); }) {}

IProgrammerOpFinaliseMainApp::IProgrammerOpFinaliseMainApp(IProgrammerOpHost& host)
    : IProgrammerOpRequest(
          host, 22, [this] { return fw_.requestFinalise(); },
          [this] { return fw_.isFinalised(); }) {}

// The ranges move into the closure, which passes them on as const, so a restarted read still has
// the full list.
IProgrammerOpReadMainApp::IProgrammerOpReadMainApp(IProgrammerOpHost& host,
                                                   std::vector<AddressRange> ranges,
                                                   IMemBlock& image)
    : IProgrammerOpRequest(
          host, 23,
          [this, ranges = std::move(ranges), &image] { return fw_.requestRead(ranges, image); },
          [this] { return fw_.isReadComplete(); }) {}

// EEPROM transfers have completion flags of their own, apart from those of the main application.
IProgrammerOpReadEeprom::IProgrammerOpReadEeprom(IProgrammerOpHost& host, IMemBlock& image)
    : IProgrammerOpRequest(
          host, 27, [this, &image] { return fw_.requestReadEeprom(image); },
          [this] { return fw_.isEepromReadComplete(); }) {}

IProgrammerOpWriteEeprom::IProgrammerOpWriteEeprom(IProgrammerOpHost& host, IMemBlock& image)
    : IProgrammerOpRequest(
          host, 28, [this, &image] { return fw_.requestWriteEeprom(image); },
          [this] { return fw_.isEepromWriteComplete(); }) {}

// The steps run in the order they are appended. The closing reconnection matters when a second
// image follows: its erase is not requested until the machine is connected again.
void IProgrammerOpQueueMainAppPipeline::appendImageSteps(IMemBlock& image) {
  sequencer_.appendUnlocked(std::make_unique<IProgrammerOpEraseMainApp>(host_, image));
  sequencer_.appendUnlocked(std::make_unique<IProgrammerOpWriteMainApp>(host_, image));
  sequencer_.appendUnlocked(std::make_unique<IProgrammerOpCrcMainApp>(host_, image));
  sequencer_.appendUnlocked(std::make_unique<IProgrammerOpFinaliseMainApp>(host_));
  sequencer_.appendUnlocked(std::make_unique<IProgrammerOpWait>(host_, kRestartWaitMs));
  sequencer_.appendUnlocked(std::make_unique<IProgrammerOpConnectWait>(host_));
}

// Returns OP_DONE once the steps are queued, not when they have run. The started_ guard keeps a
// repeated turn from queuing them twice; with both images one turn adds 6 + 6 + 1 = 13 operations.
int32_t IProgrammerOpQueueMainAppPipeline::execute() {
  if (started_) return OP_IN_PROGRESS;
  started_ = true;
  // The product image first: a platform that does not fit stops the run before anything is
  // queued, let alone erased.
  IMemBlock* product = host_.productFirmwareImage();
  if (IMemBlock* shell = host_.bootBootloaderUpdate()) appendImageSteps(*shell);
  if (product == nullptr) return OP_DONE;
  appendImageSteps(*product);
  // Disconnect is the only operation here that returns OP_SEQUENCE_FINISHED, which sets the
  // sequencer's result, so it must stay last.
  sequencer_.appendUnlocked(std::make_unique<IProgrammerOpDisconnect>(host_));
  return OP_DONE;
}

}  // namespace Pelorvane

/*
 * Runs ComPortUart against a SimulatedDevice, whose portPath() the port opens like a serial line,
 * and compares what both ends saw. By default the port's reader thread fills the receive ring and
 * receive() empties it; the owner-pumped tests read on the test's own thread into a CollectingSink
 * instead. The port's threads run beside the test, so results are awaited with receive(),
 * waitForReceived() or eventually() before they are compared. The first three tests open no port
 * and need no device.
 */
#include "link/ComPortUart.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "foundation/TraceLogFile.h"
#include "foundation/ZVRErrorCode.h"
#include "foundation/testing/Latch.h"
#include "foundation/testing/TraceCapture.h"
#include "link/testing/ProcessThreads.h"
#include "simulator/SimulatedDevice.h"

namespace DeviceLib {
namespace {

using namespace std::chrono_literals;
using Pelorvane::Simulator::SimulatedDevice;
using Pelorvane::Testing::eventually;
using Pelorvane::Testing::kHangLimit;
using Pelorvane::Testing::threadCount;
using Pelorvane::Testing::TraceCapture;

// The path doubles as the port's name, so trace lines can be matched by device.portPath(). Both
// rings hold 4096 bytes, the figure the full-ring tests count against.
std::unique_ptr<ComPortUart> makePort(const std::string& path) {
  return std::make_unique<ComPortUart>(path.c_str(), path, BaudRateProfile(115200), 4096, 4096);
}

// Collects received bytes until `count` arrived (bounded only against a hang).
std::vector<uint8_t> receive(ComPortUart& port, std::size_t count) {
  std::vector<uint8_t> out;
  const auto deadline = std::chrono::steady_clock::now() + kHangLimit;
  while (out.size() < count && std::chrono::steady_clock::now() < deadline) {
    // Waiting in slices of 50 ms brings the loop back to its deadline on a silent line. The result
    // can be ignored, because takeReceived() returns null when nothing waits.
    port.waitReceived(50ms);
    if (auto block = port.takeReceived()) {
      // Blocks are taken whole, so the result may be longer than `count`; surplus bytes then fail
      // the caller's comparison.
      out.insert(out.end(), block->data(), block->data() + block->length());
    }
  }
  return out;
}

// How often the calling thread has gone to sleep so far.
uint64_t sleepsOfThisThread() {
  // /proc/thread-self is the calling thread's own entry, so sleeps of the port's threads are not
  // counted.
  std::ifstream status("/proc/thread-self/status");
  for (std::string line; std::getline(status, line);) {
    // Matching at position 0 passes over the nonvoluntary_ctxt_switches line, which contains the
    // same text. 24 is the length of the label with its colon.
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stoull(line.substr(24));
  }
  return 0;
}

// Copies each block, since the bytes live no longer than the call. It needs no lock because the
// tests pump and check on one thread.
class CollectingSink : public IReceiveSink {
 public:
  void onReceived(const uint8_t* data, uint64_t length) override {
    bytes.insert(bytes.end(), data, data + length);
    ++blocks;
    largest = std::max<uint64_t>(largest, length);
  }
  std::vector<uint8_t> bytes;
  int blocks = 0;
  uint64_t largest = 0;
};

TEST(ComPortUart, BaudRateSettersKeepActiveAndStoredApart) {
  ComPortUart port("p", "/nonexistent", BaudRateProfile(115200), 16, 16);
  // 300 is the lowest rate accepted. A refused 299 must change nothing, so 115200 is still active
  // afterwards.
  EXPECT_EQ(port.setBaudRate(299, 0), Pelorvane::ZVR_BAUD_TOO_LOW);
  EXPECT_EQ(port.setActiveBaudRate(299, 0), Pelorvane::ZVR_BAUD_TOO_LOW);
  EXPECT_EQ(port.setStoredBaudRate(299), Pelorvane::ZVR_BAUD_TOO_LOW);
  EXPECT_EQ(port.baudRate(), 115200u);
  EXPECT_EQ(port.setBaudRate(300, 0), 0);
  EXPECT_EQ(port.baudRate(), 300u);
  EXPECT_EQ(port.storedBaudRate(), 300u);
  EXPECT_EQ(port.setActiveBaudRate(9600, 0), 0);
  EXPECT_EQ(port.baudRate(), 9600u);
  EXPECT_EQ(port.storedBaudRate(), 300u);
  // The active rate went to 9600 on its own, so the stored 300 is still there to return to.
  // Storing 4800 next leaves the active rate at 300.
  port.restoreStoredBaudRate();
  EXPECT_EQ(port.baudRate(), 300u);
  EXPECT_EQ(port.setStoredBaudRate(4800), 0);
  EXPECT_EQ(port.baudRate(), 300u);
}

TEST(ComPortUart, ProfileAndAutobaudTables) {
  BaudRateProfile profile;
  EXPECT_FALSE(profile.supports(460800));
  EXPECT_FALSE(profile.supports(1200));
  for (int32_t rate : {4800, 9600, 19200, 38400, 57600, 115200, 230400}) {
    EXPECT_TRUE(profile.supports(rate)) << rate;
  }
  // A measured rate snaps to a nearby standard one, and 0 means none is near enough: 110000 is
  // about 4.5% below 115200 and matches, 100000 is about 13% below and does not. 1200 can be
  // detected although the default profile does not support it.
  const std::pair<uint32_t, int32_t> cases[] = {{115200, 115200}, {110000, 115200}, {100000, 0},
                                                {250000, 230400}, {460800, 0},      {1100, 1200},
                                                {1000, 0}};
  for (auto [baud, expected] : cases) EXPECT_EQ(autobaudRate(baud), expected) << baud;
}

TEST(ComPortUart, ObserverSlotsRefuseDuplicatesAndAFifth) {
  struct Observer : ISerialObserver {
    void onSerialEvent(ISerial*, int32_t, int32_t) override {}
  } observers[5];
  ComPortUart port("p", "/nonexistent", BaudRateProfile(), 16, 16);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(port.addObserver(&observers[i]), 0);
  EXPECT_EQ(port.addObserver(&observers[0]), Pelorvane::ZVR_OBSERVER_DUPLICATE);
  // 0 does not mean stored here: with the four slots taken, the fifth observer is left out without
  // an error code.
  EXPECT_EQ(port.addObserver(&observers[4]), 0);
  EXPECT_EQ(port.removeObserver(&observers[4]), 0);  // never stored, nothing changes
  EXPECT_EQ(port.removeObserver(&observers[1]), 0);
  // Removing observers[1] freed a slot. The duplicate error on the next line shows that this time
  // the observer was really stored.
  EXPECT_EQ(port.addObserver(&observers[4]), 0);
  EXPECT_EQ(port.addObserver(&observers[4]), Pelorvane::ZVR_OBSERVER_DUPLICATE);
}

TEST(ComPortUart, MissingOrHeldPortCannotOpen) {
  auto missing = makePort("/dev/does-not-exist-quayset");
  EXPECT_EQ(missing->open(), Pelorvane::ZVR_COM_OPEN_FAILED);
  EXPECT_FALSE(missing->isOpen());
  // Closing a port that never opened succeeds, so callers need not track whether open() worked.
  EXPECT_EQ(missing->close(), 0);

  SimulatedDevice device;
  // Another program holding the port has it locked.
  int other = ::open(device.portPath().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(other, 0);
  // flock belongs to the open file description, so a lock taken through a second open conflicts
  // even within one process and can stand in for another program.
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  auto port = makePort(device.portPath());
  EXPECT_EQ(port->open(), Pelorvane::ZVR_PORT_CREATE_FAILED) << "held, not missing";
  EXPECT_FALSE(port->isOpen());
  ::close(other);
  // Closing the other descriptor released its lock. The same port object opens now, so the refused
  // attempt left nothing behind that blocks a retry.
  EXPECT_EQ(port->open(), 0);
  EXPECT_TRUE(ComPortUart::isOpenInProcess(device.portPath()));
  EXPECT_EQ(port->close(), 0);
  EXPECT_FALSE(ComPortUart::isOpenInProcess(device.portPath()));
}

TEST(ComPortUart, FailedOpenLeavesNoThreadAndNoHandle) {
  const int before = threadCount();
  auto notATerminal = makePort("/dev/null");
  // /dev/null can be opened but is no terminal, so the failure comes at the line settings, when a
  // descriptor already exists and has to be given back.
  EXPECT_EQ(notATerminal->open(), Pelorvane::ZVR_COM_DCB_FAILED);
  EXPECT_FALSE(notATerminal->isOpen());
  EXPECT_EQ(threadCount(), before);

  SimulatedDevice device;
  auto odd = makePort(device.portPath());
  // The setter checks the lower limit but not whether termios knows the rate, so 12345 is accepted
  // here and fails at open().
  ASSERT_EQ(odd->setBaudRate(12345, 0), 0);  // no terminal speed for it
  EXPECT_EQ(odd->open(), Pelorvane::ZVR_COM_DCB_FAILED);
  EXPECT_FALSE(odd->isOpen());
  EXPECT_FALSE(ComPortUart::isOpenInProcess(device.portPath()));
}

TEST(ComPortUart, BytesFlowBothWaysAcrossReopen) {
  SimulatedDevice device;
  auto port = makePort(device.portPath());
  ASSERT_EQ(port->open(), 0);
  EXPECT_EQ(port->typeName(), "hw");
  EXPECT_EQ(port->takeReceived(), nullptr);

  // 300 bytes exceed one read of kReadSize (256). As 7 is odd, the first 256 bytes take every
  // value once, including control characters that a terminal not in raw mode would swallow or
  // translate.
  std::vector<uint8_t> sent(300);
  for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<uint8_t>(i * 7);
  ASSERT_TRUE(device.send(sent));
  EXPECT_EQ(receive(*port, sent.size()), sent);
  EXPECT_EQ(port->stats().rxBytes().total(), 300u);

  const uint8_t frame[] = {0x10, 0x02, 0xA1, 0x00, 0x5F, 0x10, 0x03};
  EXPECT_EQ(port->write(frame, sizeof frame), sizeof frame);
  ASSERT_TRUE(device.waitForReceived(sizeof frame, kHangLimit));
  EXPECT_EQ(device.received(), std::vector<uint8_t>(frame, frame + sizeof frame));

  EXPECT_EQ(port->close(), 0);
  EXPECT_FALSE(port->isOpen());
  // A closed port refuses the frame and counts all 7 bytes as dropped.
  EXPECT_EQ(port->write(frame, sizeof frame), 0u);
  EXPECT_EQ(port->stats().txDropped().total(), sizeof frame);

  ASSERT_EQ(port->open(), 0);
  ASSERT_TRUE(device.send(std::string("after")));
  EXPECT_EQ(receive(*port, 5), std::vector<uint8_t>({'a', 'f', 't', 'e', 'r'}));
}

TEST(ComPortUart, OversizedWriteIsRefusedWhole) {
  SimulatedDevice device;
  auto port = makePort(device.portPath());
  ASSERT_EQ(port->open(), 0);
  // 5000 bytes exceed the whole 4096-byte ring, so this block could not fit even when the ring is
  // empty.
  std::vector<uint8_t> big(5000, 0x55);
  EXPECT_EQ(port->write(big.data(), big.size()), 0u);
  EXPECT_EQ(port->stats().txDropped().total(), 5000u);
  EXPECT_EQ(port->stats().txBytes().total(), 0u);
  // Bytes leave in order: when the next block has arrived whole, nothing of the refused one went.
  const uint8_t next[] = {1, 2, 3};
  EXPECT_EQ(port->write(next, sizeof next), sizeof next);
  ASSERT_TRUE(device.waitForReceived(sizeof next, kHangLimit));
  EXPECT_EQ(device.received(), std::vector<uint8_t>(next, next + sizeof next));
}

// The line takes nothing (its output is stopped), so the ring stays as full as the writes left it.
// A block that does not fit is refused whole and at once: waiting for room would put the calling
// thread to sleep on every refusal, where only a moment's lock contention with the writer thread
// may do so now. Closing returns although the writer holds bytes it cannot send.
TEST(ComPortUart, FullRingRefusesWholeBlocksAtOnceAndCloseDoesNotHang) {
  SimulatedDevice device;
  // Opened before the port, whose TIOCEXCL would turn away a later open. TCOOFF stops output for
  // the terminal itself, so it also holds up what the port writes through its own descriptor.
  const int stopper = ::open(device.portPath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(stopper, 0);
  ASSERT_EQ(tcflow(stopper, TCOOFF), 0);
  auto port = makePort(device.portPath());
  ASSERT_EQ(port->open(), 0);
  const std::vector<uint8_t> block(1000, 0xAA);
  // Four blocks take 4000 of 4096 bytes and leave 96 free, too few for another 1000 but exactly
  // enough for the 96-byte write below.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(port->write(block.data(), block.size()), block.size());
  const uint64_t sleepsBefore = sleepsOfThisThread();
  for (int i = 0; i < 20; ++i) EXPECT_EQ(port->write(block.data(), block.size()), 0u);
  // Twenty refusals that each waited would add at least 20 sleeps; the limit of 10 leaves room for
  // chance lock contention.
  EXPECT_LT(sleepsOfThisThread() - sleepsBefore, 10u);
  EXPECT_EQ(port->write(block.data(), 96), 96u) << "what still fits is taken";
  // 4 * 1000 + 96: txBytes counts what the ring accepted, not what left on the line, since the
  // line is stopped.
  EXPECT_EQ(port->stats().txBytes().total(), 4096u);
  EXPECT_EQ(port->stats().txDropped().total(), 20 * block.size());
  EXPECT_EQ(port->close(), 0);
  EXPECT_EQ(port->txUsed(), 4096u);
  ::close(stopper);
}

// Nobody takes what arrives: the ring keeps the first 4096 bytes, and every byte beyond them is
// counted and reported in the trace log, never dropped unseen.
TEST(ComPortUart, FullReceiveRingCountsAndReportsWhatItDrops) {
  TraceCapture trace;
  SimulatedDevice device;
  auto port = makePort(device.portPath());
  ASSERT_EQ(port->open(), 0);
  std::vector<uint8_t> sent(6000);
  for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<uint8_t>(i * 13);
  ASSERT_TRUE(device.send(sent));
  // Stored plus dropped reaches 6000 once the reader has dealt with every byte. Taking bytes
  // before that would free room in the ring and change the split of 4096 and 1904.
  ASSERT_TRUE(eventually([&] {
    return port->stats().rxBytes().total() + port->stats().rxDropped().total() == sent.size();
  }));
  EXPECT_EQ(port->stats().rxBytes().total(), 4096u);
  EXPECT_EQ(port->stats().rxDropped().total(), 1904u);
  EXPECT_EQ(receive(*port, 4096), std::vector<uint8_t>(sent.begin(), sent.begin() + 4096));
  EXPECT_EQ(port->close(), 0);

  // Warnings are spaced out; whatever they held back is reported at the close.
  const std::string text = trace.text();
  EXPECT_THAT(text, ::testing::HasSubstr("[WARN ] [Serial] " + device.portPath() +
                                         ": receive buffer full, "));
  // Warnings come at most once per kDropWarningInterval and a later one may say "more", so the
  // count is the sum over all matches, 6000 - 4096 = 1904. The text is read after close(), which
  // reports the remainder.
  const std::regex counted("(\\d+) (more )?received bytes dropped");
  uint64_t reported = 0;
  for (std::sregex_iterator it(text.begin(), text.end(), counted), end; it != end; ++it) {
    reported += std::stoull((*it)[1]);
  }
  EXPECT_EQ(reported, 1904u);
}

// The owner's thread reads the line: no reader thread, every block straight to the sink in
// order and no larger than one read, injected bytes too, and a hang-up ends the pumping. A read
// without the wait finds nothing on a silent line rather than waiting for it.
TEST(ComPortUart, OwnerPumpsBlocksStraightToItsSink) {
  SimulatedDevice device;
  ComPortUart port(device.portPath().c_str(), device.portPath(), BaudRateProfile(115200), 4096,
                   4096, Reception::kOwnerPumps);
  // Counted after the device and the port object exist, so the difference is what open() itself
  // starts.
  const int before = threadCount();
  ASSERT_EQ(port.open(), 0);
  EXPECT_EQ(threadCount(), before + 1) << "the writer thread alone";
  CollectingSink idle;
  EXPECT_EQ(port.readReceived(idle), 0);
  EXPECT_EQ(idle.blocks, 0);

  // More than twice the ring's 4096 bytes: this arrives complete only if blocks are handed on
  // while reading continues, not after the line is empty.
  std::vector<uint8_t> sent(10000);
  for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<uint8_t>(i * 7);
  ASSERT_TRUE(device.send(sent));
  CollectingSink sink;
  ASSERT_TRUE(eventually([&] {
    // One call may return part of the data, or 0 on a time-out, so the sink gathers over several
    // calls. A negative result would mean a lost port.
    EXPECT_GE(port.pumpReceived(100, sink), 0);
    return sink.bytes.size() >= sent.size();
  }));
  EXPECT_EQ(sink.bytes, sent) << "more than the ring holds, nothing dropped";
  EXPECT_LE(sink.largest, ComPortUart::kReadSize);
  EXPECT_EQ(port.stats().rxBytes().total(), sent.size());
  EXPECT_EQ(port.stats().rxDropped().total(), 0u);
  EXPECT_EQ(port.takeReceived(), nullptr) << "the sink had everything";

  const uint8_t injected[] = {1, 2, 3};
  port.injectReceived(injected, sizeof injected);
  sink.bytes.clear();
  EXPECT_EQ(port.readReceived(sink), 0) << "injected bytes are not the line's";
  EXPECT_EQ(sink.bytes, std::vector<uint8_t>({1, 2, 3}));

  device.hangUp();
  ASSERT_TRUE(eventually([&] { return port.pumpReceived(100, sink) < 0; }));
  EXPECT_TRUE(port.isLost());
  EXPECT_EQ(port.close(), 0);
}

// A hold-off or a pump that would otherwise wait for a long time ends when asked to, and a
// cancel ends every later one until the next open.
TEST(ComPortUart, CancelEndsThePumpAndTheHoldOff) {
  SimulatedDevice device;
  ComPortUart port(device.portPath().c_str(), device.portPath(), BaudRateProfile(115200), 4096,
                   4096, Reception::kOwnerPumps);
  ASSERT_EQ(port.open(), 0);
  // This thread may run before holdOff() begins. The wake must be remembered in that case, or the
  // hold-off would last its full hour.
  std::thread ender([&] { port.endHoldOff(); });
  port.holdOff(std::chrono::hours(1));
  ender.join();
  CollectingSink sink;
  std::thread canceller([&] { port.cancelWaitReceived(); });
  // With no time limit, the cancel is what ends this call. The result is 0 rather than -1, because
  // the port is still open and not lost.
  EXPECT_EQ(port.pumpReceived(-1, sink), 0);
  canceller.join();
  port.holdOff(std::chrono::hours(1));
  EXPECT_EQ(port.pumpReceived(-1, sink), 0) << "until the next open";
  EXPECT_EQ(port.close(), 0);
}

TEST(ComPortUart, HangUpMarksThePortLost) {
  SimulatedDevice device;
  auto port = makePort(device.portPath());
  ASSERT_EQ(port->open(), 0);
  device.hangUp();
  // The loss is noticed on the port's own threads, so it is polled for; waitReceived() returns
  // early once it happens.
  EXPECT_TRUE(eventually([&] {
    port->waitReceived(100ms);
    return port->isLost();
  }));
  EXPECT_FALSE(port->isOpen());
  const uint8_t byte = 1;
  EXPECT_EQ(port->write(&byte, 1), 0u);
  // A lost port still has to be closed: isOpen() is already false, but close() joins the threads
  // and clears the lost mark.
  EXPECT_EQ(port->close(), 0);
  EXPECT_FALSE(port->isLost());
}

TEST(ComPortUart, InjectedBytesAndAutobaudRunOnTheReader) {
  SimulatedDevice device;
  auto port = makePort(device.portPath());
  AutobaudRequest request;
  request.state = AutobaudRequest::kRequested;
  // Handed over before open(), the request stays pending until the reader thread starts and takes
  // it up.
  port->setOption("autobaud", &request);
  ASSERT_EQ(port->open(), 0);
  const uint8_t injected[] = {1, 2, 3};
  EXPECT_EQ(port->injectReceived(injected, 3), 3u);
  EXPECT_EQ(receive(*port, 3), std::vector<uint8_t>({1, 2, 3}));
  // The reader thread writes the state while this thread polls it, so the plain field is accessed
  // through atomic_ref.
  std::atomic_ref state(request.state);
  EXPECT_TRUE(eventually([&] { return state.load() == AutobaudRequest::kDone; }));
  // `request` was declared after `port` and is destroyed first, while the reader still runs.
  // Withdrawing the pointer keeps the reader from touching a dead object.
  port->setOption("autobaud", nullptr);
  EXPECT_EQ(state.load(), AutobaudRequest::kDone);
  EXPECT_EQ(std::atomic_ref(request.result).load(), 115200);
}

TEST(ComPortUart, ServiceTickComputesLoadAndAppliesDelayedRate) {
  struct Observer : ISerialObserver {
    int events = 0;
    // Starts at 1 so that the 0 expected later can only come from a callback.
    int32_t lastResult = 1;
    void onSerialEvent(ISerial*, int32_t result, int32_t event) override {
      events += event == kPortReopened;
      lastResult = result;
    }
  } observer;
  SimulatedDevice device;
  auto port = makePort(device.portPath());
  port->addObserver(&observer);
  ASSERT_EQ(port->open(), 0);
  std::vector<uint8_t> bytes(600, 0x31);
  ASSERT_TRUE(device.send(bytes));
  ASSERT_EQ(receive(*port, 600).size(), 600u);
  // True closes the statistics period, making the 600 bytes its delta: (600 * 100 + 500) / 1000 =
  // 60. A capacity of 500 would give 120 and is capped at 100; a capacity of 0 gives 0.
  port->serviceTick(true);
  EXPECT_EQ(port->stats().rxLoadPercent(1000), 60);
  EXPECT_EQ(port->stats().rxLoadPercent(0), 0);
  EXPECT_EQ(port->stats().rxLoadPercent(500), 100);

  // The delay of 200 outlasts the first tick and is used up by the second, which reopens the port.
  // The third tick shows that the change is applied once.
  ASSERT_EQ(port->setBaudRate(9600, 200), 0);
  port->serviceTick(false);
  EXPECT_EQ(observer.events, 0);
  port->serviceTick(false);
  EXPECT_EQ(observer.events, 1);
  EXPECT_EQ(observer.lastResult, 0);
  EXPECT_TRUE(port->isOpen());
  port->serviceTick(false);
  EXPECT_EQ(observer.events, 1);
}

// A rate chosen before opening is the rate the port opens at: no reopen follows, so nothing the
// device sent just after the open is flushed away.
TEST(ComPortUart, RateSetBeforeOpenDoesNotReopenAndLosesNothing) {
  struct Observer : ISerialObserver {
    int events = 0;
    void onSerialEvent(ISerial*, int32_t, int32_t event) override {
      events += event == kPortReopened;
    }
  } observer;
  SimulatedDevice device;
  auto port = makePort(device.portPath());
  port->addObserver(&observer);
  ASSERT_EQ(port->setBaudRate(9600, 0), 0);
  ASSERT_EQ(port->open(), 0);
  EXPECT_EQ(port->baudRate(), 9600u);
  const std::vector<uint8_t> bytes(64, 0x5A);
  ASSERT_TRUE(device.send(bytes));
  // Two ticks, as many as the delayed change in the test above needed, so a reopen still pending
  // would show up here.
  port->serviceTick(false);
  port->serviceTick(false);
  EXPECT_EQ(observer.events, 0);
  EXPECT_EQ(receive(*port, 64), bytes);
}

}  // namespace
}  // namespace DeviceLib

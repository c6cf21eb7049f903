#include "link/SerialPort.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "foundation/ZVRErrorCode.h"
#include "foundation/testing/Latch.h"
#include "foundation/testing/SteppedWaitClock.h"
#include "link/testing/DeviceEventRecorder.h"
#include "link/testing/MemoryLog.h"
#include "link/testing/ProcessThreads.h"
#include "simulator/SimulatedDevice.h"

namespace Pelorvane {
namespace {

using namespace std::chrono_literals;
using Pelorvane::Testing::MemoryLog;
using Pelorvane::Testing::threadCount;
using Simulator::SimulatedDevice;

// A port wired to an active object the way a connection wires it.
class SerialPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ao.start();
    ao.registerObserver(&recorder);
    port.addObserver(forwarder);
  }
  void TearDown() override {
    port.close();
    ao.stop();
  }
  std::thread::id workerId() {
    // The recorder notes the thread of every delivery; a probe event names the worker.
    std::thread::id id;
    struct Probe : IActiveObjectObserver_s {
      Testing::Latch seen;
      std::thread::id* id;
      void onEvent(ActiveObjectEvent*) override {
        if (seen.count() == 0) *id = std::this_thread::get_id();
        seen.countUp();
      }
    } probe;
    probe.id = &id;
    ao.registerObserver(&probe);
    auto* event = new DeviceConnectEvent;
    if (!ao.post(event, "test")) delete event;
    EXPECT_TRUE(probe.seen.wait());
    ao.unregisterObserver(&probe);
    return id;
  }
  // Sends blocks of growing size from the device and checks that they all arrive, in order, on
  // the worker. Returns the bytes sent.
  std::vector<uint8_t> streamInOrderToTheWorker(SimulatedDevice& device, int blocks) {
    std::vector<uint8_t> expected;
    for (int block = 0; block < blocks; ++block) {
      std::vector<uint8_t> bytes(29 + block * 13);
      for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(block * 31 + i);
      EXPECT_TRUE(device.send(bytes));
      expected.insert(expected.end(), bytes.begin(), bytes.end());
    }
    EXPECT_TRUE(recorder.waitForBytes(expected.size()));
    EXPECT_EQ(recorder.bytes(), expected);
    const auto worker = workerId();
    for (auto id : recorder.threads()) EXPECT_EQ(id, worker);
    return expected;
  }

  Testing::SteppedWaitClock loadClock;  // the receive load's periods end when the test says
  ActiveObject ao{"RuntimeAO_Serial"};
  Testing::EventRecorder recorder;
  std::shared_ptr<Testing::EventForwarder> forwarder =
      std::make_shared<Testing::EventForwarder>(ao);
  SerialPort port{nullptr, nullptr, nullptr, &loadClock};
};

TEST_F(SerialPortTest, DeviceBytesArriveInOrderOnTheWorkerAndPortBytesReachTheDevice) {
  SimulatedDevice device;
  ASSERT_EQ(port.open(device.portPath().c_str(), 115200, 0), 0);
  EXPECT_TRUE(port.isOpen());
  EXPECT_EQ(port.addObserver(forwarder), ZVR_OBSERVER_DUPLICATE);

  streamInOrderToTheWorker(device, 20);

  const uint8_t frame[] = {0x10, 0x02, 0xA1, 0x01, 0x00, 0x5E, 0x10, 0x03};
  EXPECT_EQ(port.write(frame, sizeof frame), 0);
  ASSERT_TRUE(device.waitForReceived(sizeof frame, Testing::kHangLimit));
  EXPECT_EQ(device.received(), std::vector<uint8_t>(frame, frame + sizeof frame));

  // Close and reopen: the same port carries traffic again.
  EXPECT_EQ(port.close(), 0);
  EXPECT_FALSE(port.isOpen());
  EXPECT_EQ(port.write(frame, sizeof frame), ZVR_SHORT_WRITE);  // reported, not swallowed
  recorder.clear();
  device.clearReceived();
  ASSERT_EQ(port.open(device.portPath().c_str(), 115200, 0), 0);
  ASSERT_TRUE(device.send(std::string("again")));
  ASSERT_TRUE(recorder.waitForBytes(5));
  EXPECT_EQ(recorder.bytes(), std::vector<uint8_t>({'a', 'g', 'a', 'i', 'n'}));
  EXPECT_EQ(port.write(frame, 3), 0);
  ASSERT_TRUE(device.waitForReceived(3, Testing::kHangLimit));
}

TEST_F(SerialPortTest, MissingHeldAndDoublyOpenedPortsGiveTheirCodes) {
  const int before = threadCount();
  EXPECT_EQ(port.open("/dev/does-not-exist-quayset", 115200, 0), ZVR_COM_OPEN_FAILED);
  EXPECT_FALSE(port.isOpen());
  EXPECT_EQ(port.write(reinterpret_cast<const uint8_t*>("x"), 1), ZVR_SHORT_WRITE);
  EXPECT_EQ(threadCount(), before);  // a failed open leaves nothing running

  SimulatedDevice device;
  const int other = ::open(device.portPath().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(port.open(device.portPath().c_str(), 115200, 0), ZVR_PORT_CREATE_FAILED);
  EXPECT_FALSE(port.isOpen());
  ::close(other);

  ASSERT_EQ(port.open(device.portPath().c_str(), 115200, 0), 0);
  SerialPort second;
  EXPECT_EQ(second.open(device.portPath().c_str(), 115200, 0), ZVR_PORT_CREATE_FAILED);
  EXPECT_FALSE(second.isOpen());
  // Reopening one's own port is not a second user.
  EXPECT_EQ(port.open(device.portPath().c_str(), 9600, 0), 0);
  EXPECT_EQ(port.baudRate(), 9600u);
}

TEST_F(SerialPortTest, HangUpClosesThePortAndReportsTheLoss) {
  SimulatedDevice device;
  ASSERT_EQ(port.open(device.portPath().c_str(), 115200, 0), 0);
  ASSERT_TRUE(device.send(std::string("last words")));
  ASSERT_TRUE(recorder.waitForBytes(10));
  device.hangUp();
  ASSERT_TRUE(recorder.waitForDisconnect());
  EXPECT_EQ(recorder.disconnects(), 1);
  EXPECT_FALSE(port.isOpen());
  EXPECT_EQ(port.write(reinterpret_cast<const uint8_t*>("x"), 1), ZVR_SHORT_WRITE);
  EXPECT_EQ(port.close(), 0);
}

TEST(SerialPort, NeverOpenedPortAnswersNotOpen) {
  SerialPort port;
  uint8_t load = 77;
  EXPECT_EQ(port.write(reinterpret_cast<const uint8_t*>("x"), 1), ZVR_PORT_NOT_OPEN);
  EXPECT_EQ(port.rxLoadPercent(&load), ZVR_PORT_NOT_OPEN);
  EXPECT_EQ(load, 77);
  EXPECT_EQ(port.baudRate(), 0u);
  EXPECT_FALSE(port.isOpen());
  EXPECT_EQ(port.close(), 0);
  EXPECT_EQ(port.name(), "");

  IDevice_s base;
  EXPECT_EQ(base.open("x", 1, 0), ZVR_NOT_SUPPORTED);
  EXPECT_EQ(base.write(nullptr, 0), ZVR_NOT_SUPPORTED);
  EXPECT_EQ(base.baudRate(), 4294967293u);
}

TEST_F(SerialPortTest, BothDirectionsReachTheirLogs) {
  auto rxLog = std::make_shared<MemoryLog>(), txLog = std::make_shared<MemoryLog>();
  SerialPort logged(rxLog, txLog);
  logged.addObserver(forwarder);
  const uint8_t early[] = {1, 2};
  EXPECT_EQ(logged.write(early, sizeof early), ZVR_PORT_NOT_OPEN);
  EXPECT_EQ(txLog->bytes(), std::vector<uint8_t>({1, 2})) << "tried before the open: still logged";

  SimulatedDevice device;
  ASSERT_EQ(logged.open(device.portPath().c_str(), 115200, 0), 0);
  const uint8_t frame[] = {0x10, 0x02, 0xA1, 0x01, 0x00, 0x5E, 0x10, 0x03};
  EXPECT_EQ(logged.write(frame, sizeof frame), 0);
  ASSERT_TRUE(device.send(std::string("heard")));
  ASSERT_TRUE(recorder.waitForBytes(5));
  // The log is written right after the observers on the same thread; close joins that thread.
  EXPECT_EQ(logged.close(), 0);
  EXPECT_EQ(rxLog->bytes(), std::vector<uint8_t>({'h', 'e', 'a', 'r', 'd'}));
  EXPECT_EQ(logged.write(frame, 3), ZVR_SHORT_WRITE);
  std::vector<uint8_t> sent = {1, 2};
  sent.insert(sent.end(), frame, frame + sizeof frame);
  EXPECT_EQ(txLog->bytes(), sent) << "nothing logged after the close";
  logged.removeObserver(forwarder);
}

// Given the active object, the port has no reader thread of its own: the worker reads the line
// and runs the delivery, in order, and a hang-up reaches it after the last bytes.
TEST_F(SerialPortTest, TheWorkerReadsTheLineItself) {
  SimulatedDevice device;
  SerialPort onWorker(nullptr, nullptr, &ao);
  onWorker.addObserver(forwarder);
  const int before = threadCount();
  ASSERT_EQ(onWorker.open(device.portPath().c_str(), 115200, 0), 0);
  EXPECT_EQ(threadCount(), before + 1) << "the port's writer thread alone";

  const std::vector<uint8_t> expected = streamInOrderToTheWorker(device, 30);

  device.hangUp();
  ASSERT_TRUE(recorder.waitForDisconnect());
  EXPECT_EQ(recorder.bytes(), expected) << "the loss comes after the bytes";
  EXPECT_FALSE(onWorker.isOpen());
  EXPECT_EQ(onWorker.close(), 0);
  onWorker.removeObserver(forwarder);
}

// A port let go by its worker goes on reading on a thread of its own, and closes cleanly
// whichever reads it.
TEST_F(SerialPortTest, ReleasedWorkerHandsReadingToThePortsOwnThread) {
  SimulatedDevice device;
  SerialPort port2(nullptr, nullptr, &ao);
  port2.addObserver(forwarder);
  ASSERT_EQ(port2.open(device.portPath().c_str(), 115200, 0), 0);
  ASSERT_TRUE(device.send(std::string("one")));
  ASSERT_TRUE(recorder.waitForBytes(3));
  const int before = threadCount();
  port2.releaseWorker();
  EXPECT_EQ(threadCount(), before + 1) << "a reader thread took over";
  ASSERT_TRUE(device.send(std::string("two")));
  ASSERT_TRUE(recorder.waitForBytes(6));
  EXPECT_EQ(recorder.bytes(), std::vector<uint8_t>({'o', 'n', 'e', 't', 'w', 'o'}));
  EXPECT_EQ(port2.close(), 0);
  port2.removeObserver(forwarder);
}

// The load is that of the last whole period: bytes count in the period they arrived in, and
// idle periods close as well.
TEST_F(SerialPortTest, ReceiveLoadIsThatOfTheLastWholePeriod) {
  SimulatedDevice device;
  ASSERT_EQ(port.open(device.portPath().c_str(), 115200, 0), 0);
  const auto load = [&] {
    uint8_t percent = 255;
    EXPECT_EQ(port.rxLoadPercent(&percent), 0);
    return percent;
  };
  const auto receive = [&](size_t count) {
    const size_t before = recorder.bytes().size();
    ASSERT_TRUE(device.send(std::vector<uint8_t>(count, 0x42), Testing::kHangLimit));
    ASSERT_TRUE(recorder.waitForBytes(before + count));
  };
  EXPECT_EQ(load(), 0);
  // A 115200-baud line carries 11520 bytes a second.
  receive(5000);
  EXPECT_EQ(load(), 0) << "the period is still open";
  loadClock.advance(SerialPort::kLoadPeriod - 1ms);
  EXPECT_EQ(load(), 0);
  loadClock.advance(1ms);
  EXPECT_EQ(load(), 43) << "5000 bytes of 11520";
  receive(2000);
  receive(3760);
  loadClock.advance(SerialPort::kLoadPeriod);
  EXPECT_EQ(load(), 50) << "5760 bytes of 11520";
  receive(11520 * 2);
  loadClock.advance(SerialPort::kLoadPeriod);
  EXPECT_EQ(load(), 100) << "capped";
  loadClock.advance(SerialPort::kLoadPeriod * 3 + 500ms);
  EXPECT_EQ(load(), 0) << "the line was idle since";
  receive(1152);
  loadClock.advance(500ms);
  EXPECT_EQ(load(), 10) << "counted in the period it arrived in";
  EXPECT_EQ(port.close(), 0);
  uint8_t closed = 0;
  EXPECT_EQ(SerialPort().rxLoadPercent(&closed), ZVR_PORT_NOT_OPEN);
  EXPECT_EQ(port.rxLoadPercent(nullptr), ZVR_PORT_NOT_OPEN);
}

}  // namespace
}  // namespace Pelorvane

#include "link/ComPortUart.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "foundation/ZVRErrorCode.h"
#include "link/testing/ProcessThreads.h"
#include "simulator/SimulatedDevice.h"

namespace DeviceLib {
namespace {

using namespace std::chrono_literals;
using Pelorvane::Simulator::SimulatedDevice;
using Pelorvane::Testing::threadCount;

std::unique_ptr<ComPortUart> makePort(const std::string& path) {
  return std::make_unique<ComPortUart>(path.c_str(), path, BaudRateProfile(115200), 4096, 4096);
}

// Collects received bytes until `count` arrived or the bounded wait ends.
std::vector<uint8_t> receive(ComPortUart& port, std::size_t count) {
  std::vector<uint8_t> out;
  const auto deadline = std::chrono::steady_clock::now() + 3s;
  while (out.size() < count && std::chrono::steady_clock::now() < deadline) {
    port.waitReceived(50ms);
    if (auto block = port.takeReceived()) {
      out.insert(out.end(), block->data(), block->data() + block->length());
    }
  }
  return out;
}

TEST(ComPortUart, BaudRateSettersKeepActiveAndStoredApart) {
  ComPortUart port("p", "/nonexistent", BaudRateProfile(115200), 16, 16);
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
  EXPECT_EQ(port.addObserver(&observers[4]), 0);
  EXPECT_EQ(port.removeObserver(&observers[4]), 0);  // never stored, nothing changes
  EXPECT_EQ(port.removeObserver(&observers[1]), 0);
  EXPECT_EQ(port.addObserver(&observers[4]), 0);
  EXPECT_EQ(port.addObserver(&observers[4]), Pelorvane::ZVR_OBSERVER_DUPLICATE);
}

TEST(ComPortUart, MissingOrHeldPortCannotOpen) {
  auto missing = makePort("/dev/does-not-exist-quayset");
  EXPECT_EQ(missing->open(), Pelorvane::ZVR_COM_OPEN_FAILED);
  EXPECT_FALSE(missing->isOpen());
  EXPECT_EQ(missing->close(), 0);

  SimulatedDevice device;
  // Another program holding the port has it locked.
  int other = ::open(device.portPath().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  auto port = makePort(device.portPath());
  EXPECT_EQ(port->open(), Pelorvane::ZVR_PORT_CREATE_FAILED) << "held, not missing";
  EXPECT_FALSE(port->isOpen());
  ::close(other);
  EXPECT_EQ(port->open(), 0);
  EXPECT_TRUE(ComPortUart::isOpenInProcess(device.portPath()));
  EXPECT_EQ(port->close(), 0);
  EXPECT_FALSE(ComPortUart::isOpenInProcess(device.portPath()));
}

TEST(ComPortUart, FailedOpenLeavesNoThreadAndNoHandle) {
  const int before = threadCount();
  auto notATerminal = makePort("/dev/null");
  EXPECT_EQ(notATerminal->open(), Pelorvane::ZVR_COM_DCB_FAILED);
  EXPECT_FALSE(notATerminal->isOpen());
  EXPECT_EQ(threadCount(), before);

  SimulatedDevice device;
  auto odd = makePort(device.portPath());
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

  std::vector<uint8_t> sent(300);
  for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<uint8_t>(i * 7);
  ASSERT_TRUE(device.send(sent));
  EXPECT_EQ(receive(*port, sent.size()), sent);
  EXPECT_EQ(port->stats().rxBytes().total(), 300u);

  const uint8_t frame[] = {0x10, 0x02, 0xA1, 0x00, 0x5F, 0x10, 0x03};
  EXPECT_EQ(port->write(frame, sizeof frame), sizeof frame);
  ASSERT_TRUE(device.waitForReceived(sizeof frame, 3s));
  EXPECT_EQ(device.received(), std::vector<uint8_t>(frame, frame + sizeof frame));

  EXPECT_EQ(port->close(), 0);
  EXPECT_FALSE(port->isOpen());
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
  std::vector<uint8_t> big(5000, 0x55);
  EXPECT_EQ(port->write(big.data(), big.size()), 0u);
  EXPECT_EQ(port->stats().txDropped().total(), 5000u);
  EXPECT_EQ(port->stats().txBytes().total(), 0u);
  EXPECT_FALSE(device.waitForReceived(1, 100ms));
}

TEST(ComPortUart, FullRingRefusesWholeBlockAndCloseDoesNotHang) {
  SimulatedDevice device;
  device.shutdown();  // the device stops reading: the terminal and then the ring fill up
  auto port = makePort(device.portPath());
  ASSERT_EQ(port->open(), 0);
  std::vector<uint8_t> block(1000, 0xAA);
  uint64_t accepted = 0;
  int refused = 0;
  for (int i = 0; i < 200 && refused == 0; ++i) {
    const uint64_t n = port->write(block.data(), block.size());
    EXPECT_TRUE(n == 0 || n == block.size()) << n;
    accepted += n;
    refused += n == 0;
  }
  EXPECT_EQ(refused, 1);
  EXPECT_EQ(port->stats().txDropped().total(), block.size());
  EXPECT_EQ(port->stats().txBytes().total(), accepted);
  EXPECT_EQ(port->close(), 0);  // returns although the writer had bytes it could not send
  EXPECT_GT(port->txUsed(), 0u);
}

TEST(ComPortUart, HangUpMarksThePortLost) {
  SimulatedDevice device;
  auto port = makePort(device.portPath());
  ASSERT_EQ(port->open(), 0);
  device.hangUp();
  const auto deadline = std::chrono::steady_clock::now() + 3s;
  while (!port->isLost() && std::chrono::steady_clock::now() < deadline) {
    port->waitReceived(100ms);
  }
  EXPECT_TRUE(port->isLost());
  EXPECT_FALSE(port->isOpen());
  const uint8_t byte = 1;
  EXPECT_EQ(port->write(&byte, 1), 0u);
  EXPECT_EQ(port->close(), 0);
  EXPECT_FALSE(port->isLost());
}

TEST(ComPortUart, InjectedBytesAndAutobaudRunOnTheReader) {
  SimulatedDevice device;
  auto port = makePort(device.portPath());
  AutobaudRequest request;
  request.state = AutobaudRequest::kRequested;
  port->setOption("autobaud", &request);
  ASSERT_EQ(port->open(), 0);
  const uint8_t injected[] = {1, 2, 3};
  EXPECT_EQ(port->injectReceived(injected, 3), 3u);
  EXPECT_EQ(receive(*port, 3), std::vector<uint8_t>({1, 2, 3}));
  const auto deadline = std::chrono::steady_clock::now() + 3s;
  while (request.state != AutobaudRequest::kDone && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
  }
  port->setOption("autobaud", nullptr);
  EXPECT_EQ(request.state, AutobaudRequest::kDone);
  EXPECT_EQ(request.result, 115200);
}

TEST(ComPortUart, ServiceTickComputesLoadAndAppliesDelayedRate) {
  struct Observer : ISerialObserver {
    int events = 0;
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
  port->serviceTick(true);
  EXPECT_EQ(port->stats().rxLoadPercent(1000), 60);
  EXPECT_EQ(port->stats().rxLoadPercent(0), 0);
  EXPECT_EQ(port->stats().rxLoadPercent(500), 100);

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
  port->serviceTick(false);
  port->serviceTick(false);
  EXPECT_EQ(observer.events, 0);
  EXPECT_EQ(receive(*port, 64), bytes);
}

}  // namespace
}  // namespace DeviceLib

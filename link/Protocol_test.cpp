#include "link/Protocol.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "link/Encrypt.h"
#include "link/testing/StreamTestDoubles.h"
#include "link/testing/TestConnection.h"
#include "simulator/RuvDevice.h"

namespace Pelorvane {
namespace {

using namespace std::chrono_literals;
using namespace Testing;

// Collects NMEA 2000 records on the worker; the test thread waits for them.
class WaitingN2kObserver : public INMEA2kObserver_s {
 public:
  bool throws = false;
  void onN2kMessage(const N2KMsg_s& m) override {
    {
      std::lock_guard lock(mutex_);
      messages_.push_back(m);
    }
    arrived_.notify_all();
    if (throws) throw std::runtime_error("observer");
  }
  void onN2kError(int) override {}
  std::vector<N2KMsg_s> waitFor(size_t count) {
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, 5s, [&] { return messages_.size() >= count; });
    return messages_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<N2KMsg_s> messages_;
};

struct ProtocolFixture : ::testing::Test {
  Simulator::RuvDevice device;
  Encrypt cipher;
  BDTPSerial protocol{&cipher};
  TestConnection connection{protocol};

  void openAndAttach() {
    protocol.attach(connection, "");
    ASSERT_EQ(protocol.open(connection, device.portPath(), 115200), 0);
  }
  ~ProtocolFixture() override {
    protocol.close(connection);
    protocol.detach(connection);
  }
};

std::vector<Simulator::N2kFrame> busTraffic(int count) {
  std::vector<Simulator::N2kFrame> frames;
  for (int i = 0; i < count; ++i) {
    std::vector<uint8_t> data;
    for (int k = 0; k < 8 + (i % 3) * 10; ++k) data.push_back(static_cast<uint8_t>(i * 7 + k));
    data[0] = 0x10;  // stuffed on the wire
    frames.push_back({static_cast<uint8_t>(i % 8), 127250u + (i % 5), 255, static_cast<uint8_t>(i),
                      static_cast<uint32_t>(1000 + i), data});
  }
  return frames;
}

TEST_F(ProtocolFixture, FramesFromTheDeviceReachNmea2000ObserversDecoded) {
  openAndAttach();
  WaitingN2kObserver throwing, observer;
  throwing.throws = true;
  ASSERT_EQ(protocol.addN2kObserver(&throwing), 0);
  ASSERT_EQ(protocol.addN2kObserver(&observer), 0);
  const auto frames = busTraffic(60);
  ASSERT_TRUE(device.sendN2k({frames.begin(), frames.begin() + 30}));
  ASSERT_TRUE(device.sendN2k({frames.begin() + 30, frames.end()}));
  const auto got = observer.waitFor(frames.size());
  ASSERT_EQ(got.size(), frames.size());
  for (size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].pgn, frames[i].pgn);
    EXPECT_EQ(got[i].priority, frames[i].priority);
    EXPECT_EQ(got[i].source, frames[i].source);
    EXPECT_EQ(got[i].destination, 255);
    EXPECT_EQ(got[i].timestamp, frames[i].timestampMs);
    EXPECT_EQ(Bytes(got[i].data, got[i].data + got[i].length), frames[i].data);
  }
  EXPECT_EQ(throwing.waitFor(frames.size()).size(), frames.size());
  protocol.removeN2kObserver(&throwing);
  protocol.removeN2kObserver(&observer);
}

TEST_F(ProtocolFixture, SentNmea2000MessageArrivesAsThe0x94Frame) {
  openAndAttach();
  const Bytes data{1, 2, 3, 0x10, 5, 6, 7, 8};
  ASSERT_EQ(protocol.sendN2k(7, 126208, 0x23, 8, data.data()), 0);
  ASSERT_TRUE(device.waitForMessages(1, 5s));
  const Bytes message{0x94, 14, 7, 0x00, 0xED, 0x01, 0x23, 8, 1, 2, 3, 0x10, 5, 6, 7, 8};
  EXPECT_EQ(device.messages(), std::vector<Simulator::Message>{message});
  EXPECT_EQ(device.received(), Simulator::bdtpFrame(message));
}

TEST_F(ProtocolFixture, RepeatedAttachLeavesOneBindingOfEachKind) {
  openAndAttach();
  protocol.attach(connection, "");
  protocol.attach(connection, "");
  WaitingN2kObserver observer;
  protocol.addN2kObserver(&observer);
  ASSERT_TRUE(device.sendN2k(busTraffic(1)));
  ASSERT_EQ(observer.waitFor(1).size(), 1u);
  ASSERT_EQ(protocol.sendRuv(0xA1, 0, nullptr), 0);
  ASSERT_TRUE(device.waitForMessages(1, 5s));
  ASSERT_TRUE(device.sendN2k(busTraffic(2)));
  EXPECT_EQ(observer.waitFor(3).size(), 3u);  // each frame once, not once per attach
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(observer.waitFor(3).size(), 3u);
  EXPECT_EQ(device.messages().size(), 1u);
  protocol.removeN2kObserver(&observer);
}

TEST_F(ProtocolFixture, DetachedProtocolNeitherReceivesNorClaimsToSend) {
  protocol.detach(connection);  // before any attach: nothing happens
  openAndAttach();
  protocol.detach(connection);
  WaitingN2kObserver observer;
  protocol.addN2kObserver(&observer);
  ASSERT_TRUE(device.sendN2k(busTraffic(1)));
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(observer.waitFor(0).empty());
  EXPECT_EQ(protocol.sendN2k(3, 59904, 255, 0, nullptr), ZVR_MISSING_OBJECT);
  EXPECT_EQ(protocol.sendRuv(0xA1, 0, nullptr), ZVR_MISSING_OBJECT);
  protocol.removeN2kObserver(&observer);
}

TEST_F(ProtocolFixture, KindOpenCloseAndForwarding) {
  EXPECT_EQ(protocol.type(), 0);
  EXPECT_EQ(protocol.name(), "RUV");
  EXPECT_FALSE(protocol.isOpen(connection));
  EXPECT_EQ(protocol.close(connection), ZVR_MISSING_OBJECT);
  RecordingRuvObserver ruv;
  EXPECT_EQ(protocol.addRuvObserver(&ruv), 0);
  EXPECT_EQ(protocol.addRuvObserver(&ruv), ZVR_OBSERVER_DUPLICATE);
  EXPECT_EQ(protocol.removeRuvObserver(&ruv), 0);
  EXPECT_EQ(protocol.clearRuvObservers(), 0);
  EXPECT_EQ(protocol.clearN2kObservers(), 0);
  openAndAttach();
  EXPECT_TRUE(protocol.isOpen(connection));
  EXPECT_EQ(protocol.close(connection), 0);
  EXPECT_FALSE(protocol.isOpen(connection));

  connection.device_.reset();
  EXPECT_EQ(protocol.open(connection, device.portPath(), 115200), ZVR_MISSING_OBJECT);
}

}  // namespace
}  // namespace Pelorvane

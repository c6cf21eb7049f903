/*
 * Runs a BDTPSerial against a simulated device, from the port through the worker to the observers
 * and back. Records arrive on another thread, so the tests wait on a condition variable with a
 * generous limit instead of sleeping. To show that something did not arrive, they wait for
 * something later that must arrive after it.
 */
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
    // The record is stored and the lock released before the exception is thrown, so a throwing
    // observer still counts what it received.
    arrived_.notify_all();
    if (throws) throw std::runtime_error("observer");
  }
  void onN2kError(int) override {}
  // Returns whatever has arrived, even after the time limit, so the caller has to check the size.
  // waitFor(0) does not wait and gives the present contents.
  std::vector<N2KMsg_s> waitFor(size_t count) {
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, 60s, [&] { return messages_.size() >= count; });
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
    // Attached before the port opens, so that a listener is in place for the first bytes.
    protocol.attach(connection, "");
    ASSERT_EQ(protocol.open(connection, device.portPath(), 115200), 0);
  }
  // Also runs after tests that have already closed, detached or dropped the device; close then
  // returns an error code and detach skips what is gone.
  ~ProtocolFixture() override {
    protocol.close(connection);
    protocol.detach(connection);
  }
};

// Makes messages that can be told apart: the source and the timestamp follow the index, and the
// data length cycles through 8, 18 and 28. Index 4 gives priority 4, PGN 127254, source 4, time
// 1004 and 18 bytes.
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
  // The throwing observer is registered first, so the other one receives records only if the
  // exception stays inside the dispatch.
  throwing.throws = true;
  ASSERT_EQ(protocol.addN2kObserver(&throwing), 0);
  ASSERT_EQ(protocol.addN2kObserver(&observer), 0);
  const auto frames = busTraffic(60);
  // Two batches, compared below as one list, so the order must hold across them as well.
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
  // The throwing observer also has all 60 records: an exception does not take it off the list.
  EXPECT_EQ(throwing.waitFor(frames.size()).size(), frames.size());
  // The front end keeps plain pointers, so local observers are removed before they go out of
  // scope.
  protocol.removeN2kObserver(&throwing);
  protocol.removeN2kObserver(&observer);
}

TEST_F(ProtocolFixture, SentNmea2000MessageArrivesAsThe0x94Frame) {
  openAndAttach();
  const Bytes data{1, 2, 3, 0x10, 5, 6, 7, 8};
  ASSERT_EQ(protocol.sendN2k(7, 126208, 0x23, 8, data.data()), 0);
  ASSERT_TRUE(device.waitForMessages(1, 60s));
  // PGN 126208 is 0x1ED00, written as 00 ED 01, and 14 is 6 header bytes plus 8 data bytes. The
  // 0x10 in the data checks that this value survives the framing.
  const Bytes message{0x94, 14, 7, 0x00, 0xED, 0x01, 0x23, 8, 1, 2, 3, 0x10, 5, 6, 7, 8};
  EXPECT_EQ(device.messages(), std::vector<Simulator::Message>{message});
  EXPECT_EQ(device.received(), Simulator::bdtpFrame(message));
}

// Each frame and each request once, not once per attach. What follows a frame or a request in
// the same direction arrives after any copy of it, so the last one shows there were none.
TEST_F(ProtocolFixture, RepeatedAttachLeavesOneBindingOfEachKind) {
  openAndAttach();
  // With the call in openAndAttach this makes three attaches in a row.
  protocol.attach(connection, "");
  protocol.attach(connection, "");
  WaitingN2kObserver observer;
  protocol.addN2kObserver(&observer);
  const auto frames = busTraffic(3);
  ASSERT_TRUE(device.sendN2k({frames[0], frames[1]}));
  ASSERT_TRUE(device.sendN2k({frames[2]}));
  const auto got = observer.waitFor(3);
  ASSERT_EQ(got.size(), 3u);
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].source, frames[i].source) << i;

  ASSERT_EQ(protocol.sendRuv(0xA1, 0, nullptr), 0);
  ASSERT_EQ(protocol.sendRuv(0xA2, 0, nullptr), 0);
  ASSERT_TRUE(device.waitForMessages(2, 60s));
  const auto sent = device.messages();
  ASSERT_EQ(sent.size(), 2u);
  // Had more than one binding to the port been left, the first two messages would both be 0xA1.
  EXPECT_EQ(sent[0][0], 0xA1);
  EXPECT_EQ(sent[1][0], 0xA2);
  protocol.removeN2kObserver(&observer);
}

// Once the port has handed received bytes to whatever listens to it, queues a marker on the
// worker; when the worker reaches the marker, the work those bytes made for it is done.
class PastTheWorker : public IDeviceObserver_s, public IActiveObjectObserver_s {
 public:
  // Tells the test's own events from others on the same worker; onEvent ignores every other type.
  static constexpr int kMarker = 1000;
  explicit PastTheWorker(IActiveObject_s& worker) : worker_(worker) {}
  void onDeviceStatus(int32_t) override {}
  void onConnect() override {}
  void onDisconnect() override {}
  void onRxData(const std::string&, const uint8_t*, uint64_t) override {
    auto* marker = new ActiveObjectEvent(kMarker);
    // The event belongs to the worker once post accepts it; if post refuses, it must be deleted
    // here.
    if (!worker_.post(marker, "test")) delete marker;
  }
  void onEvent(ActiveObjectEvent* event) override {
    if (event->type() != kMarker) return;
    {
      std::lock_guard lock(mutex_);
      ++markers_;
    }
    changed_.notify_all();
  }
  // False means that the markers did not arrive within the limit.
  bool waitFor(size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 60s, [&] { return markers_ >= count; });
  }

 private:
  IActiveObject_s& worker_;
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t markers_ = 0;
};

TEST_F(ProtocolFixture, DetachedProtocolNeitherReceivesNorClaimsToSend) {
  protocol.detach(connection);  // before any attach: nothing happens
  openAndAttach();
  protocol.detach(connection);
  WaitingN2kObserver observer;
  protocol.addN2kObserver(&observer);
  auto past = std::make_shared<PastTheWorker>(*connection.activeObject());
  // The helper is needed on both sides: on the device to see the bytes come in, and on the worker
  // to see its marker come round.
  ASSERT_TRUE(connection.activeObject()->registerObserver(past.get()));
  ASSERT_EQ(connection.device_->addObserver(past), 0);
  ASSERT_TRUE(device.sendN2k(busTraffic(1)));
  ASSERT_TRUE(past->waitFor(1));
  // The marker has passed, so a record would already be here; asking for 0 reads the list without
  // waiting.
  EXPECT_TRUE(observer.waitFor(0).empty());
  connection.device_->removeObserver(past);
  // The worker was given a plain pointer, so it is unregistered before the shared pointer lets the
  // object go.
  connection.activeObject()->unregisterObserver(past.get());
  // The front end and the stream still exist after a detach, but the serialiser has no observer
  // left, so the sender gets an error instead of 0.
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
  // Observer calls need only the stream or front end, so they work before any attach. A duplicate
  // is refused here, whereas the NMEA 2000 front end answers 0 to one.
  EXPECT_EQ(protocol.addRuvObserver(&ruv), 0);
  EXPECT_EQ(protocol.addRuvObserver(&ruv), ZVR_OBSERVER_DUPLICATE);
  EXPECT_EQ(protocol.removeRuvObserver(&ruv), 0);
  EXPECT_EQ(protocol.clearRuvObservers(), 0);
  EXPECT_EQ(protocol.clearN2kObservers(), 0);
  openAndAttach();
  EXPECT_TRUE(protocol.isOpen(connection));
  EXPECT_EQ(protocol.close(connection), 0);
  EXPECT_FALSE(protocol.isOpen(connection));

  // With the device gone, open has nothing to call and reports that instead of trying the port.
  connection.device_.reset();
  EXPECT_EQ(protocol.open(connection, device.portPath(), 115200), ZVR_MISSING_OBJECT);
}

}  // namespace
}  // namespace Pelorvane

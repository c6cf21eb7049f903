// The received-message list fed by a simulated gateway through the real device link: serial
// port, BDTP framing, RUV stream and the NMEA 2000 front end.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "datamodel/MessageContainer.h"
#include "datamodel/testing/RecordingGridObserver.h"
#include "link/Encrypt.h"
#include "link/INMEA2k.h"
#include "link/testing/TestConnection.h"
#include "simulator/RuvDevice.h"

namespace Pelorvane {
namespace {

using namespace std::chrono_literals;

// What the device data controller does with each received message: queue a copy.
class QueueingObserver : public INMEA2kObserver_s {
 public:
  // Keeps only a reference, so the container must outlive this observer; in the test below it is
  // declared first.
  explicit QueueingObserver(MessageContainer& container) : container_(container) {}
  void onN2kMessage(const N2KMsg_s& message) override {
    container_.onMessage(std::make_shared<N2KMsg>(message));
    // Counted only after the message is queued, so once waitFor returns true the next flush is
    // sure to find every counted message.
    std::lock_guard lock(mutex_);
    ++count_;
    arrived_.notify_all();
  }
  void onN2kError(int) override {}
  // True once that many messages have arrived since construction, false after 60 seconds. The
  // condition is tested before the first wait, so messages that came in earlier are not missed.
  bool waitFor(size_t count) {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, 60s, [&] { return count_ >= count; });
  }

 private:
  MessageContainer& container_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  size_t count_ = 0;
};

// Six sources of two PGNs; byte 1 carries the round so the newest data is recognisable.
std::vector<Simulator::N2kFrame> round(uint8_t number) {
  std::vector<Simulator::N2kFrame> frames;
  for (uint8_t source = 10; source < 16; ++source) {
    for (uint32_t pgn : {127250u, 130306u}) {
      frames.push_back({2,
                        pgn,
                        255,
                        source,
                        1000u * number,
                        {0x10, number, source, 0xFF, 0x7F, 0xFF, 0x7F, 0xFD}});
    }
  }
  return frames;
}

TEST(MessageContainerLinkTest, SimulatedGatewayTrafficBecomesOneRowPerKeyWithTheNewestData) {
  // Locals are destroyed in reverse order, so the cipher outlives the protocol that was given its
  // address, and the protocol outlives the connection.
  Simulator::RuvDevice device;
  Encrypt cipher;
  BDTPSerial protocol(&cipher);
  Testing::TestConnection connection(protocol);
  protocol.attach(connection, "");
  ASSERT_EQ(protocol.open(connection, device.portPath(), 115200), 0);

  // A capacity of 30 lies between the 24 messages of two rounds and the 36 of three, so the
  // history starts dropping entries in round 3.
  auto container = std::make_shared<MessageContainer>("Messages", "Messages", 30);
  QueueingObserver receiver(*container);
  ASSERT_EQ(protocol.addN2kObserver(&receiver), 0);
  Testing::RecordingGridObserver view, detail;
  container->addObserver(&view);
  container->addListener(&detail);

  std::string selectedKey;
  for (uint8_t number = 1; number <= 4; ++number) {
    SCOPED_TRACE(number);
    ASSERT_TRUE(device.sendN2k(round(number)));
    // The awaited count is a running total, 24 after round 2. Waiting for the whole round makes
    // the flush below carry all 12 of its messages.
    ASSERT_TRUE(receiver.waitFor(12u * number));
    view.reset();
    container->flush();

    EXPECT_EQ(view.calls(), (std::vector<std::string>{"grid", "refreshed"}));
    ASSERT_EQ(container->getRowCount(), 12u);
    for (uint64_t row = 0; row < 12; ++row) {
      EXPECT_EQ(container->getCellText(row, "Data").substr(0, 5), fmt::format("10 {:02X}", number));
    }
    // 12, 24, 30 and 30 over the four rounds.
    EXPECT_EQ(container->getHistoryCount(), std::min<uint64_t>(12u * number, 30));

    if (number == 1) {
      container->getCellMetaData(3, 0);
      selectedKey = container->getRowKey(3);
      ASSERT_EQ(detail.grids().size(), 1u);
    }
    if (number == 2) container->sortByColumn("Src", false);
    // The selected message follows its key wherever the sort puts its row.
    const auto grids = detail.grids();
    // The selection in round 1 sends one grid at once, and each later flush brings the selected
    // key again and sends one more: 4 after round 4.
    ASSERT_EQ(grids.size(), number == 1 ? 1u : number);
    EXPECT_EQ(grids.back()->getTable("list")->getCellText(0, "Data").substr(0, 5),
              fmt::format("10 {:02X}", number));
    uint64_t found = 0;
    while (found < 12 && container->getRowKey(found) != selectedKey) ++found;
    ASSERT_LT(found, 12u);
    EXPECT_EQ(container->getCellText(found, "Src"),
              grids.back()->getTable("list")->getCellText(0, "Src"));
  }
  // Each source has two rows, one per PGN, so rows 0 and 1 both belong to source 15.
  EXPECT_EQ(container->getCellText(0, "Src"), " 15");  // sorted by source, descending
  EXPECT_EQ(container->getCellText(11, "Src"), " 10");

  // The receiver and both recorders are destroyed before the protocol and the container, which
  // know them by raw pointer, so they are taken off first.
  protocol.removeN2kObserver(&receiver);
  protocol.close(connection);
  protocol.detach(connection);
  container->removeObserver(&view);
  container->removeListener(&detail);
}

}  // namespace
}  // namespace Pelorvane

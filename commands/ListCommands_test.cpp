// Lists that come in several messages, end to end through the simulated gateway.
#include "commands/ListCommands.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <map>
#include <type_traits>

#include "commands/testing/CatalogFixture.h"

namespace Pelorvane {
namespace {

using namespace std::chrono_literals;
using Simulator::GatewayState;

class Lists : public testing::CatalogFixture {};

TEST_F(Lists, LongListsCompleteAcrossManyMessages) {
  GatewayState s = gateway.state();
  s.ports.resize(32);
  s.channels.resize(48);
  s.pgnLists.supported.clear();
  for (uint32_t i = 0; i < 200; ++i) s.pgnLists.supported.emplace_back(i, 126976 + i);
  gateway.setState(s);
  gateway.setListChunk(7);

  DecodePortInventory_s ports{};
  ASSERT_EQ(ep->getPortInventory(&ports), 0);
  EXPECT_EQ(ports.received, 32);
  DecodeAnlgChannelInventory_s channels{};
  ASSERT_EQ(ep->getAnlgChannelInventory(&channels), 0);
  EXPECT_EQ(channels.received, 48);
  DecodeSupportedPGNList_s pgns{};
  ASSERT_EQ(ep->getSupportedPGNList(&pgns), 0);
  EXPECT_EQ(pgns.received, 200);
  EXPECT_EQ(pgns.pgn[199], 126976u + 199);
  EXPECT_EQ(gateway.requestCount(0x40), 1u) << "one request, 29 reply messages";
}

TEST_F(Lists, TransmitListWaitsForListAndBitmapsInEitherOrder) {
  for (bool bitmapsFirst : {false, true}) {
    SCOPED_TRACE(bitmapsFirst);
    gateway.setTxBitmapsFirst(bitmapsFirst);
    DecodeTxPGNEnableList_s tx{};
    ASSERT_EQ(ep->getTxPGNEnableList(&tx), 0);
    EXPECT_EQ(tx.received, 4) << "the bitmaps alone do not make the list whole";
    EXPECT_EQ(tx.txRateMs[0], 100);
    EXPECT_EQ(tx.enabledBits, 5);
  }
}

// Each row loses the last message of every answer; the command must not report the half list.
TEST_F(Lists, AListWhoseLastMessageNeverComesEndsByItsTimeOut) {
  struct Row {
    const char* name;
    uint8_t command;
    std::function<int(EndPoint&)> run;
  };
  const Row rows[] = {
      {"ports", 0x1B,
       [](EndPoint& ep) {
         DecodePortInventory_s r{};
         return ep.getPortInventory(&r);
       }},
      {"transmit bitmaps", 0x4F,
       [](EndPoint& ep) {
         DecodeTxPGNEnableList_s r{};
         return ep.getTxPGNEnableList(&r);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    gateway.dropLastMessage(row.command, 100);
    const WaitClock::TimePoint start = clock.now();
    const size_t first = clock.waitCount();
    auto result = std::async(std::launch::async, [&] { return row.run(*ep); });
    // Each attempt waits 500 ms for the missing message, then the list is given up.
    EXPECT_EQ(timeOut(first), start + 500ms);
    EXPECT_EQ(timeOut(first + 2), start + 1000ms);
    EXPECT_EQ(timeOut(first + 4), start + 1500ms);
    EXPECT_EQ(result.get(), ZVR_COMMAND_TIMEOUT);
    EXPECT_EQ(gateway.requestCount(row.command), 3u) << "one send and two retries";
    gateway.dropLastMessage(row.command, 0);
  }
}

TEST_F(Lists, ARetriedListCompletesFromTheNewTransfer) {
  // The first attempt of each lacks its last message: its wait ends by the time-out.
  gateway.dropLastMessage(0x63, 1);
  DecodeAnlgChannelInventory_s r{};
  auto channels = std::async(std::launch::async, [&] { return ep->getAnlgChannelInventory(&r); });
  timeOut(0);
  ASSERT_EQ(channels.get(), 0);
  EXPECT_EQ(gateway.requestCount(0x63), 2u);
  EXPECT_EQ(r.received, 4);
  EXPECT_EQ(r.total, 4);
  EXPECT_EQ(r.channels[3].channelId, 9);

  gateway.dropLastMessage(0x4E, 1);
  DecodeRxPGNEnableList_s rx{};
  const size_t first = clock.waitCount();
  auto pgns = std::async(std::launch::async, [&] { return ep->getRxPGNEnableList(&rx); });
  timeOut(first);
  ASSERT_EQ(pgns.get(), 0);
  EXPECT_EQ(rx.received, 5);
}

// Runs a list command on a fresh record; `received` is the entries it holds (-1 for a transmit
// list still waiting for its bitmaps).
template <typename Record>
std::function<int(EndPoint&, int&)> listRun(int (EndPoint::*get)(Record*)) {
  return [get](EndPoint& ep, int& received) {
    Record r{};
    const int rc = (ep.*get)(&r);
    received = r.received;
    if constexpr (std::is_same_v<Record, DecodeTxPGNEnableList_s>) {
      if (r.enabledBits == kTxBitmapsPending) received = -1;
    }
    return rc;
  };
}

// An answer's last message comes only once the request was repeated, just before the new answer
// (twice: the retry after it gets the leftover of the second transfer). Each row's list
// completes from the transfer of its last attempt, whichever message the leftover is.
TEST_F(Lists, MessagesLeftFromATimedOutAttemptLeaveTheRetryWhole) {
  struct Row {
    const char* name;
    uint8_t command;
    bool bitmapsFirst;
    std::function<int(EndPoint&, int& received)> run;
  };
  const GatewayState s = gateway.state();
  const Row rows[] = {
      {"ports", 0x1B, false, listRun(&EndPoint::getPortInventory)},
      {"channels", 0x63, false, listRun(&EndPoint::getAnlgChannelInventory)},
      {"supported PGNs", 0x40, false, listRun(&EndPoint::getSupportedPGNList)},
      {"receive list", 0x4E, false, listRun(&EndPoint::getRxPGNEnableList)},
      {"transmit list, bitmaps left over", 0x4F, false, listRun(&EndPoint::getTxPGNEnableList)},
      {"transmit list, bitmaps first", 0x4F, true, listRun(&EndPoint::getTxPGNEnableList)},
  };
  const std::map<uint8_t, size_t> sizes = {{0x1B, s.ports.size()},
                                           {0x63, s.channels.size()},
                                           {0x40, s.pgnLists.supported.size()},
                                           {0x4E, s.pgnLists.rx.size()},
                                           {0x4F, s.pgnLists.tx.size()}};
  for (const Row& row : rows) {
    for (size_t late : {1, 2}) {
      SCOPED_TRACE(::testing::Message() << row.name << ", attempts with a leftover: " << late);
      gateway.setTxBitmapsFirst(row.bitmapsFirst);
      gateway.holdLastMessage(row.command, late);
      const size_t requests = gateway.requestCount(row.command);
      const size_t first = clock.waitCount();
      int received = 0;
      auto result = std::async(std::launch::async, [&] { return row.run(*ep, received); });
      for (size_t k = 0; k < late; ++k) timeOut(first + 2 * k);
      EXPECT_EQ(result.get(), 0);
      EXPECT_EQ(received, static_cast<int>(sizes.at(row.command)));
      EXPECT_EQ(gateway.requestCount(row.command), requests + late + 1);
    }
  }
}

TEST_F(Lists, AMessageThatFailsToDecodeEndsTheListAtOnce) {
  gateway.setAnswer(0x1B, Simulator::GatewayAnswer::kBadLayout);
  DecodePortInventory_s r{};
  EXPECT_EQ(ep->getPortInventory(&r), ZVR_REPLY_LAYOUT);
  EXPECT_EQ(gateway.requestCount(0x1B), 1u);
}

TEST_F(Lists, ProductInformationPartsInAnyOrder) {
  Simulator::GatewayProductInfo info;
  info.inParts = true;
  info.modelId = "KDF-7";
  gateway.setProductInfo(info);
  gateway.setProductPartsReversed(true);
  DecodeNMEAProductInfo_s p{};
  ASSERT_EQ(ep->getNMEAProductInfo(&p), 0);
  EXPECT_STREQ(p.modelId, "KDF-7");
  EXPECT_STREQ(p.modelSerialCode, "0012345");
  EXPECT_EQ(p.productCode, 4321);
}

TEST_F(Lists, AWholeProductInformationOfAnotherLayoutIsAnError) {
  gateway.setProductVariant(5);
  DecodeNMEAProductInfo_s p{};
  EXPECT_EQ(ep->getNMEAProductInfo(&p), ZVR_REPLY_LAYOUT);
  EXPECT_EQ(p.structureVariant, 5u);
}

}  // namespace
}  // namespace Pelorvane

// Settings commands end to end through the simulated gateway: refusals that send nothing,
// device errors and the three-request configuration texts.
#include "commands/SettingCommands.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <string>

#include "commands/testing/CatalogFixture.h"

namespace Pelorvane {
namespace {

using namespace std::chrono_literals;
using Simulator::GatewayAnswer;

class Settings : public testing::CatalogFixture {};

// The table's lambdas hold references to bytes and longKey, so both must stay alive until the loop
// has run the rows. Too long a payload has two codes here: 223 echo bytes give ZVR_INVALID_SIZE,
// 223 P-codes ZVR_REQUEST_TOO_LONG.
TEST_F(Settings, ArgumentsOutsideTheLimitsAreRefusedAndNothingIsSent) {
  const std::vector<uint8_t> bytes(255, 1);
  const std::vector<uint8_t> longKey(26, 'k');
  struct Row {
    const char* name;
    std::function<int(EndPoint&)> run;
    int expected;
  };
  const Row rows[] = {
      {"clear list 3",
       [](EndPoint& ep) {
         DecodePGNEnableListResult_s r{};
         return ep.clearPGNEnableList(3, &r);
       },
       ZVR_UNSUPPORTED_SELECTOR},
      {"default list 7",
       [](EndPoint& ep) {
         DecodePGNEnableListResult_s r{};
         return ep.defaultPGNEnableList(7, &r);
       },
       ZVR_UNSUPPORTED_SELECTOR},
      {"echo of 223",
       [&](EndPoint& ep) {
         PeloBuf data(bytes.data(), 223, 223);
         DecodeArrayU8_s r{};
         return ep.echoCommand(&data, &r);
       },
       ZVR_INVALID_SIZE},
      {"json of 300",
       [&](EndPoint& ep) {
         PeloBuf json(300);
         json.append(std::string(300, ' ').data(), 300);
         DecodeArrayU8_s r{};
         return ep.jsonRpcCommand(&json, &r);
       },
       ZVR_INVALID_SIZE},
      {"pcodes of 223",
       [&](EndPoint& ep) {
         DecodeArrayU8_s r{};
         return ep.setPortPCode(223, bytes.data(), &r);
       },
       ZVR_REQUEST_TOO_LONG},
      {"i2c of 250",
       [&](EndPoint& ep) {
         DecodeAck_s r{};
         return ep.setI2CWriteBytes(250, bytes.data(), &r);
       },
       ZVR_REQUEST_TOO_LONG},
      {"key of 26",
       [&](EndPoint& ep) {
         DecodeNonVolKeyValuePair_s r{};
         return ep.getNonVolKeyValuePair(0x500, longKey.data(), 26, &r);
       },
       ZVR_INVALID_SIZE},
      {"value of 176",
       [&](EndPoint& ep) {
         DecodeNonVolKeyValuePair_s r{};
         // The key length is 4 here, so the 176-byte value is what gets refused.
         return ep.setNonVolKeyValuePair(0x500, longKey.data(), 4, bytes.data(), 176, &r);
       },
       ZVR_INVALID_SIZE},
      {"no record", [](EndPoint& ep) { return ep.getTotalTime(nullptr); }, ZVR_MISSING_OBJECT},
      {"no echo data",
       [](EndPoint& ep) {
         DecodeArrayU8_s r{};
         return ep.echoCommand(nullptr, &r);
       },
       ZVR_MISSING_OBJECT},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.run(*ep), row.expected);
  }
  // A command that is answered shows that the refused ones left nothing in the line before it.
  DecodeTotalTime_s t{};
  ASSERT_EQ(ep->getTotalTime(&t), 0);
  // Ten refused calls and one answered call must leave exactly one message; a refused request that
  // had gone out would raise the count.
  ASSERT_EQ(gateway.messages().size(), 1u);
  EXPECT_EQ(gateway.messages()[0], (Simulator::Message{0xA1, 0x01, 0x15}));
}

// The text repeats the alphabet, so a wrong start or cut shows up: 70 is 2 * 26 + 18, and the kept
// part therefore ends in R.
TEST_F(Settings, ALongInformationTextIsWrittenAsItsFirstSeventyCharacters) {
  std::string text;
  for (int i = 0; i < 100; ++i) text += static_cast<char>('A' + i % 26);
  DecodeCANInfoField_s r{};
  ASSERT_EQ(ep->setCANInfoField1(text, &r), 0);
  EXPECT_EQ(r.textLength, 70);
  EXPECT_EQ(std::string(r.text), text.substr(0, 70));
  // Byte 1 is 1 in the three-byte total-time request, which has one byte after it; here 73 is the
  // 70 characters plus 3 more bytes.
  EXPECT_EQ(gateway.messages().back()[1], 73);
}

// SetCANInfoField allows one retry, so a second request would be possible; a single request and a
// single wait show that a device error ends the command without using it.
TEST_F(Settings, AnInformationTextRejectedByTheDeviceEndsAtOnce) {
  gateway.setDeviceError(-3);
  gateway.setAnswer(0x43, GatewayAnswer::kDeviceError);
  DecodeCANInfoField_s r{};
  EXPECT_EQ(ep->setCANInfoField1("Galley", &r), -3);  // the clock never moved: no time-out
  EXPECT_EQ(gateway.requestCount(0x43), 1u);
  EXPECT_EQ(clock.waitCount(), 1u) << "no retry";
}

TEST_F(Settings, ConfigurationTextsStopAtTheFirstFailureKeepingWhatCame) {
  gateway.setAnswer(0x45, GatewayAnswer::kSilent);
  DecodeNMEAConfigInfo_s info{};
  // A marker value: had either of the first two replies been copied into the head, the check at
  // the end would no longer find it.
  info.ack.header.key = 0xBEEF;
  // The call blocks in the waits that this thread ends, so it has to run on another thread.
  auto result = std::async(std::launch::async, [&] { return ep->getNMEAConfigInfo(&info); });
  // GetCANInfoField3 allows two retries, so the silent request is sent 1 + 2 = 3 times, after one
  // wait for each of the two answered texts.
  EXPECT_EQ(clock.endWaits(2, 3).size(), 3u) << "after two answered requests, three silent";
  // Taking the result first also makes the other thread's writes to info visible before they are
  // read below.
  EXPECT_EQ(result.get(), ZVR_COMMAND_TIMEOUT);
  EXPECT_STREQ(info.installation1, "Port engine room");
  EXPECT_STREQ(info.installation2, "Helm station");
  EXPECT_STREQ(info.manufacturerInfo, "");
  EXPECT_EQ(info.ack.header.key, 0xBEEFu) << "the head is only taken from the third reply";
  // The last request may still be on its way to the gateway when the command gives up.
  EXPECT_TRUE(gateway.waitForRequests(0x45, 3, 60s));
  EXPECT_EQ(gateway.requestCount(0x45), 3u);
}

}  // namespace
}  // namespace Pelorvane

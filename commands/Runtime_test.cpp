// End to end: a runtime opens the simulated gateway's pseudo-terminal and commands it.
#include "commands/Runtime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "commands/Connection.h"
#include "commands/EndPoint.h"
#include "commands/testing/Recorders.h"
#include "foundation/testing/SteppedWaitClock.h"
#include "link/IEncrypt.h"
#include "simulator/GatewayDevice.h"

namespace Pelorvane {
namespace runtime_test {

using namespace std::chrono_literals;
using Simulator::GatewayAnswer;
using Simulator::GatewayDevice;
using TimePoint = WaitClock::TimePoint;

constexpr uint32_t kBaud = 115200;  // time-out factor 1: base time-outs apply unchanged
constexpr auto kPatience = Testing::SteppedWaitClock::kPatience;

// Commands wait on a stepped clock: a reply is never late, and a test ends an unanswered wait
// itself.
class RuntimeFixture : public ::testing::Test {
 protected:
  // A failed ASSERT here skips the test body, but TearDown still runs and destroys the runtime.
  void SetUp() override {
    runtime = createRuntime("Serial", kRuntimeSerial);
    ASSERT_NE(runtime->serialConnection(), nullptr);
    ASSERT_EQ(runtime->serialConnection()->open(gateway.portPath(), kBaud), 0);
    endPoint = runtime->endPoint();
    ASSERT_TRUE(endPoint);
  }
  void TearDown() override {
    // Drops the fixture's hold on the end point before the runtime goes. The clock is asked last,
    // so that a wait which ran out during the teardown is caught too.
    endPoint.reset();
    destroyRuntime(runtime);
    EXPECT_FALSE(clock.ranOutOfPatience()) << "a wait the test did not end";
  }

  Testing::ProcessWaitClock clock;  // first: it outlives the runtime's threads
  GatewayDevice gateway;
  IRuntime* runtime = nullptr;
  std::shared_ptr<EndPoint> endPoint;
};

TEST_F(RuntimeFixture, GatewayIsReadCommandedAndHeard) {
  testing::N2kRecorder n2k;
  // The interface reference selects the N2k overloads of addObserver and removeObserver among
  // those the runtime offers for its several kinds of traffic.
  INMEA2k& traffic = *runtime;
  ASSERT_EQ(traffic.addObserver(&n2k), 0);
  testing::UnsolicitedRecorder reports;
  ASSERT_EQ(endPoint->addUnsolicitedObserver(&reports), 0);

  ASSERT_TRUE(gateway.sendN2k({{.priority = 2, .pgn = 127250, .source = 17, .data = {1, 2, 3}},
                               {.priority = 6, .pgn = 130306, .source = 18, .data = {9}}}));
  ASSERT_TRUE(n2k.waitForCount(2));
  EXPECT_EQ(n2k.messages[0].pgn, 127250u);
  EXPECT_EQ(n2k.messages[0].source, 17);
  EXPECT_EQ(n2k.messages[1].pgn, 130306u);

  DecodeHardwareInfo_s hw{};
  ASSERT_EQ(endPoint->getHardwareInfo(&hw), 0);
  EXPECT_EQ(hw.ack.header.key, 0xA010u);
  EXPECT_EQ(hw.ack.header.modelId, 0x0132u);
  EXPECT_EQ(hw.ack.header.serialId, 1000001u);
  EXPECT_EQ(hw.applicationVersion, 2031u);
  EXPECT_EQ(hw.bootloaderTime.hours, 12);
  EXPECT_EQ(hw.totalTime.hours, 25);
  EXPECT_EQ(hw.modelSubId, 3);
  EXPECT_EQ(hw.operatingMode, 4);
  EXPECT_GE(hw.ack.roundTripMs, 0);

  DecodeOperatingMode_s mode{};
  ASSERT_EQ(endPoint->getOperatingMode(&mode, 0), 0);
  EXPECT_EQ(mode.operatingMode, 4u);
  ASSERT_EQ(endPoint->setOperatingMode(20, &mode), 0);
  EXPECT_EQ(mode.operatingMode, 20u);
  EXPECT_EQ(gateway.operatingMode(), 20);
  const std::vector<Simulator::Message> sent = gateway.messages();
  // The set command has returned with its reply, so its request is the last one the gateway holds.
  // The length 3 is the two payload bytes plus one, and mode 20 follows with its low byte first,
  // as 20, 0.
  EXPECT_EQ(sent.back(), (Simulator::Message{0xA1, 0x03, 0x11, 20, 0}));

  ASSERT_TRUE(gateway.sendStartupStatus(2031, 0x81));
  ASSERT_TRUE(reports.waitFor([&] { return !reports.startups.empty(); }));
  EXPECT_EQ(reports.startups[0].firmwareVersion, 2031u);
  EXPECT_EQ(reports.startups[0].resetFlags, 0x81u);
  EXPECT_EQ(reports.startups[0].ack.protocolType, 0u);
  EXPECT_EQ(reports.startups[0].ack.nodeAddress, 254u);
  // A start-up status answers no request, so there is no round trip to measure and -1 stands in
  // its place.
  EXPECT_EQ(reports.startups[0].ack.roundTripMs, -1);
  EXPECT_EQ(endPoint->removeUnsolicitedObserver(&reports), 0);
  // The recorders are locals and die before TearDown destroys the runtime, so they must be taken
  // off while the worker can still call them.
  EXPECT_EQ(traffic.removeObserver(&n2k), 0);
}

TEST_F(RuntimeFixture, ProductInformationWholeAndInParts) {
  // The same fields must come out whether the gateway sends the information whole or in parts. The
  // model differs between the passes, so a result left over from the first pass cannot satisfy the
  // second.
  for (bool inParts : {false, true}) {
    Simulator::GatewayProductInfo info;
    info.inParts = inParts;
    info.modelId = inParts ? "KDF-2" : "KDF-1";
    info.serialCode = "0099887";
    gateway.setProductInfo(info);
    DecodeNMEAProductInfo_s p{};
    ASSERT_EQ(endPoint->getNMEAProductInfo(&p), 0) << inParts;
    EXPECT_EQ(p.structureVariant, 17u);
    EXPECT_EQ(p.productCode, 4321);
    EXPECT_EQ(std::string(p.modelId), info.modelId);
    EXPECT_EQ(std::string(p.softwareVersion), "2.031");
    EXPECT_EQ(std::string(p.modelSerialCode), "0099887");
    EXPECT_EQ(p.loadEquivalency, 2);
  }
}

TEST_F(RuntimeFixture, SilentDeviceTimesOutAfterEveryRetry) {
  gateway.setAnswer(GatewayDevice::kOperatingMode, GatewayAnswer::kSilent);
  // At 115200 baud the factor is 1, so this is the base time-out. The expected wait ends below are
  // multiples of it.
  const uint32_t timeout = runtime->serialConnection()->localCommandTimeoutMs();
  ASSERT_EQ(timeout, 300u);
  DecodeOperatingMode_s mode{};
  const TimePoint start = clock.now();
  // The command blocks its thread until the stepped clock ends the wait, so it runs on another
  // thread while the test drives the clock. Two retries make three attempts in all, which end at
  // 300, 600 and 900 ms.
  auto result =
      std::async(std::launch::async, [&] { return endPoint->getOperatingMode(&mode, 2); });
  // Each attempt waits the whole time-out from the end of the last.
  EXPECT_EQ(clock.endWaits(0, 3), (std::vector{start + 300ms, start + 600ms, start + 900ms}));
  EXPECT_EQ(result.get(), ZVR_COMMAND_TIMEOUT);
  EXPECT_EQ(clock.waitCount(), 3u) << "no attempt after the last retry";
  // The gateway reads the port on its own time, so the test waits for the third request to arrive
  // before it counts them.
  ASSERT_TRUE(gateway.waitForRequests(GatewayDevice::kOperatingMode, 3, kPatience));
  EXPECT_EQ(gateway.requestCount(GatewayDevice::kOperatingMode), 3u) << "one send per attempt";
  // A get has no payload, so its length byte is 0 + 1 = 1 and the message ends with the command
  // identifier.
  for (const auto& m : gateway.messages()) EXPECT_EQ(m, (Simulator::Message{0xA1, 0x01, 0x11}));
}

TEST_F(RuntimeFixture, ClosedStreamEndsCommandsWithoutRetrying) {
  gateway.setAnswer(GatewayDevice::kHardwareInfo, GatewayAnswer::kSilent);
  const TimePoint start = clock.now();
  auto waiting = std::async(std::launch::async, [&] {
    DecodeHardwareInfo_s hw{};
    return endPoint->getHardwareInfo(&hw);
  });
  // The stream may be closed only once the request has arrived and the wait has begun. Closed
  // earlier, the command would end without waiting, which is the separate case further down.
  ASSERT_TRUE(gateway.waitForRequests(GatewayDevice::kHardwareInfo, 1, kPatience));
  clock.waitsBegun(1);
  endPoint->closeStream();
  // The wait runs to its time-out; then the closed stream ends the command.
  EXPECT_EQ(clock.endWaits(0, 1), std::vector{start + 400ms});
  EXPECT_EQ(waiting.get(), ZVR_STREAM_CLOSED);
  EXPECT_EQ(clock.waitCount(), 1u) << "no retry";
  EXPECT_EQ(gateway.requestCount(GatewayDevice::kHardwareInfo), 1u);

  // Started on a closed stream: the request goes out and the command ends at once.
  DecodeHardwareInfo_s hw{};
  EXPECT_EQ(endPoint->getHardwareInfo(&hw), ZVR_STREAM_CLOSED);
  EXPECT_EQ(clock.waitCount(), 1u) << "no wait";
  EXPECT_TRUE(gateway.waitForRequests(GatewayDevice::kHardwareInfo, 2, kPatience));
  // Closing is not final: once the stream is reopened and the gateway answers again, the same end
  // point completes commands.
  endPoint->reopenStream();
  gateway.setAnswer(GatewayDevice::kHardwareInfo, GatewayAnswer::kReply);
  EXPECT_EQ(endPoint->getHardwareInfo(&hw), 0);
}

TEST_F(RuntimeFixture, FaultyRepliesGiveTheirCodes) {
  DecodeOperatingMode_s mode{};
  gateway.setAnswer(GatewayDevice::kOperatingMode, GatewayAnswer::kBadLayout);
  EXPECT_EQ(endPoint->getOperatingMode(&mode, 3), ZVR_REPLY_LAYOUT);
  // Three retries were allowed, yet one request went out: a reply ends the command even when its
  // content is refused. Retries are for silence alone.
  EXPECT_EQ(gateway.requestCount(GatewayDevice::kOperatingMode), 1u) << "no retry after a reply";

  gateway.setAnswer(GatewayDevice::kOperatingMode, GatewayAnswer::kDeviceError);
  gateway.setDeviceError(-1139);
  // The two commands check a reply in different orders. For the same kind of gateway answer, the
  // operating mode gives the layout fault, while the hardware information below passes on the
  // device's own -1139.
  EXPECT_EQ(endPoint->getOperatingMode(&mode, 0), ZVR_REPLY_LAYOUT) << "content first";
  gateway.setAnswer(GatewayDevice::kHardwareInfo, GatewayAnswer::kDeviceError);
  DecodeHardwareInfo_s hw{};
  EXPECT_EQ(endPoint->getHardwareInfo(&hw), -1139) << "error first";

  testing::UnsolicitedRecorder reports;
  ASSERT_EQ(endPoint->addUnsolicitedObserver(&reports), 0);
  gateway.setAnswer(GatewayDevice::kOperatingMode, GatewayAnswer::kNegativeAck);
  // The clock has counted the waits of the commands above, so this number is the index of the
  // first wait that belongs to the refused command.
  const size_t waits = clock.waitCount();
  auto refused =
      std::async(std::launch::async, [&] { return endPoint->getOperatingMode(&mode, 0); });
  // The refusal is reported but does not end the command: its time-out does.
  ASSERT_TRUE(reports.waitFor([&] { return !reports.naks.empty(); }));
  EXPECT_EQ(reports.naks[0].uniqueId, GatewayDevice::kOperatingMode);
  EXPECT_EQ(clock.endWaits(waits, 1).size(), 1u);
  EXPECT_EQ(refused.get(), ZVR_COMMAND_TIMEOUT);
  // The recorder is a local, so it comes off before the test body ends and the runtime is still
  // alive.
  endPoint->removeUnsolicitedObserver(&reports);
}

TEST_F(RuntimeFixture, LateReplyCompletesTheRetry) {
  gateway.setAnswer(GatewayDevice::kOperatingMode, GatewayAnswer::kSilent);
  DecodeOperatingMode_s mode{};
  auto result =
      std::async(std::launch::async, [&] { return endPoint->getOperatingMode(&mode, 1); });
  // Ends the first attempt unanswered. The next two lines make sure that the retry is waiting and
  // its request has arrived, so the reply below can only meet the second attempt.
  clock.endWaits(0, 1);
  clock.waitsBegun(2);
  ASSERT_TRUE(gateway.waitForRequests(GatewayDevice::kOperatingMode, 2, kPatience));
  // The first request's reply, after its time-out, while the retry waits.
  ASSERT_TRUE(gateway.sendMessage(gateway.reply(GatewayDevice::kOperatingMode, {7, 0})));
  EXPECT_EQ(result.get(), 0);
  // The reply is matched by its key and not by the attempt that asked for it, so one meant for the
  // first request completes the second. The payload 7, 0 is little-endian and reads as 7.
  EXPECT_EQ(mode.operatingMode, 7u);
  EXPECT_EQ(clock.waitCount(), 2u);
}

TEST_F(RuntimeFixture, CommandsOfOneKeyNeverOverlapOnTheWire) {
  // Each reply comes late; two threads ask at once. A second request in flight under the same
  // reply key would take the first one's reply.
  gateway.setDelay(GatewayDevice::kOperatingMode, 100ms);
  auto setter = std::async(std::launch::async, [&] {
    DecodeOperatingMode_s mode{};
    const int rc = endPoint->setOperatingMode(16, &mode);
    // One number carries both outcomes: the mode on success, the error code otherwise. An ASSERT
    // cannot be used here because the lambda returns a value.
    return rc == 0 ? static_cast<int>(mode.operatingMode) : rc;
  });
  auto getter = std::async(std::launch::async, [&] {
    DecodeOperatingMode_s mode{};
    return endPoint->getOperatingMode(&mode, 0);
  });
  // Either thread may go first. The setter must read 16 from its own reply in both orders; the
  // getter's mode depends on the order, so only its result code is checked.
  EXPECT_EQ(setter.get(), 16);
  EXPECT_EQ(getter.get(), 0);
  EXPECT_EQ(gateway.requestCount(GatewayDevice::kOperatingMode), 2u);
  EXPECT_EQ(gateway.overlappingRequests(GatewayDevice::kOperatingMode), 0u);
}

TEST_F(RuntimeFixture, UnsolicitedObserversInOrderAndDespiteFaults) {
  testing::UnsolicitedRecorder first(true), second;
  ASSERT_EQ(endPoint->addUnsolicitedObserver(&first), 0);
  ASSERT_EQ(endPoint->addUnsolicitedObserver(&second), 0);
  EXPECT_EQ(endPoint->addUnsolicitedObserver(&first), ZVR_OBSERVER_DUPLICATE);
  // A start-up status of the wrong length reaches observers as an error only.
  const uint32_t before = endPoint->getLastActivityTime();
  ASSERT_TRUE(gateway.sendMessage(gateway.reply(0xF0, {1, 2})));
  // Waiting for the second observer is enough for both: they are called in the order they were
  // added, so the first already has its error when the second gets one.
  ASSERT_TRUE(second.waitFor([&] { return !second.errors.empty(); }));
  EXPECT_EQ(second.errors[0], ZVR_REPLY_LAYOUT);
  EXPECT_TRUE(second.startups.empty());
  EXPECT_EQ(first.errors.size(), 1u);
  EXPECT_EQ(endPoint->getLastActivityTime(), before);

  ASSERT_TRUE(gateway.sendSystemStatus({10, 20, 0, 0, 30, 40}, 4));
  ASSERT_TRUE(second.waitFor([&] { return !second.statuses.empty(); }));
  EXPECT_EQ(first.statuses.size(), 1u);
  // The six load bytes make up one individual entry, whose last byte, 40, is the transmit loading.
  // The 4 passed beside them comes back as the operating mode.
  EXPECT_EQ(second.statuses[0].individualCount, 1u);
  EXPECT_EQ(second.statuses[0].individual[0].txLoading, 40);
  EXPECT_EQ(second.statuses[0].operatingMode, 4);

  EXPECT_EQ(endPoint->removeUnsolicitedObserver(&first), 0);
  EXPECT_EQ(endPoint->removeUnsolicitedObserver(&second), 0);
  // Removing an observer that is no longer there succeeds, whereas adding one twice is an error.
  EXPECT_EQ(endPoint->removeUnsolicitedObserver(&second), 0);
}

TEST_F(RuntimeFixture, IsoRequestsCheckTheDestinationAndReportTheSend) {
  // The first refusal is a global request for something other than an address claim. The next two
  // show that the claim PGN does not open up 252 or 254; of the special addresses it may use only
  // 255.
  EXPECT_EQ(runtime->sendIsoRequest(126996, 255), ZVR_BAD_ISO_DESTINATION);
  EXPECT_EQ(runtime->sendIsoRequest(60928, 252), ZVR_BAD_ISO_DESTINATION);
  EXPECT_EQ(runtime->sendIsoRequest(60928, 254), ZVR_BAD_ISO_DESTINATION);
  EXPECT_EQ(runtime->sendIsoRequest(60928, 255), 0);
  EXPECT_EQ(runtime->sendIsoRequest(126996, 251), 0);
  // Of the five requests, three were refused before anything was sent, so two messages are all
  // that can arrive.
  ASSERT_TRUE(gateway.waitForMessages(2, kPatience));
  const Simulator::Message last = gateway.messages().back();
  ASSERT_EQ(last.size(), 11u);
  EXPECT_EQ(last[0], 0x94);
  EXPECT_EQ(last[6], 251) << "destination";
  // The requested PGN fills the last three bytes, low byte first: 126996 is 0x01F014.
  EXPECT_EQ(Simulator::Message(last.end() - 3, last.end()), (Simulator::Message{0x14, 0xF0, 0x01}));

  ISerialConnection& serial = *runtime->serialConnection();
  // A closed port has baud rate 0, but the time-out stays at its base of 300 ms. Reopening needs a
  // port that is open, so it is refused.
  serial.close();
  EXPECT_NE(runtime->sendIsoRequest(126996, 251), 0) << "a send that wrote nothing is an error";
  EXPECT_EQ(serial.baudRate(), 0u);
  EXPECT_EQ(serial.localCommandTimeoutMs(), 300u);
  EXPECT_EQ(serial.reopen(kBaud), ZVR_PORT_NOT_OPEN);
}

TEST_F(RuntimeFixture, DestroyingWhileTrafficFlowsAndCommandsWait) {
  testing::N2kRecorder n2k;
  INMEA2k& traffic = *runtime;
  traffic.addObserver(&n2k);
  testing::UnsolicitedRecorder reports;
  endPoint->addUnsolicitedObserver(&reports);
  gateway.setAnswer(GatewayDevice::kHardwareInfo, GatewayAnswer::kSilent);
  std::atomic<bool> flooding{true};
  std::thread flood([&] {
    while (flooding) {
      gateway.sendN2k({{.pgn = 127250, .source = 3, .data = {1, 2, 3, 4, 5, 6, 7, 8}}});
      gateway.sendStartupStatus(1, 2);
    }
  });
  // The lambda holds its own shared pointer, so the end point outlives both the fixture's
  // reference and the runtime while the command waits.
  auto waiting = std::async(std::launch::async, [ep = endPoint] {
    DecodeHardwareInfo_s hw{};
    return ep->getHardwareInfo(&hw);
  });
  ASSERT_TRUE(n2k.waitForCount(5));
  ASSERT_TRUE(gateway.waitForRequests(GatewayDevice::kHardwareInfo, 1, kPatience));
  clock.waitsBegun(1);
  endPoint->removeUnsolicitedObserver(&reports);
  endPoint.reset();
  // The runtime goes while the flood still runs and the command is still waiting, so destruction
  // may not depend on that wait ending.
  destroyRuntime(runtime);
  runtime = createRuntime("Serial", kRuntimeSerial);  // for TearDown
  flooding = false;
  flood.join();
  // The new runtime shares the process's clock, but wait 0 belongs to the old command. When it
  // ends, the command finds its stream closed and gives up without a retry.
  clock.endWaits(0, 1);
  EXPECT_EQ(waiting.get(), ZVR_STREAM_CLOSED);
  EXPECT_EQ(clock.waitCount(), 1u) << "no retry";
}

TEST_F(RuntimeFixture, EndPointHeldPastItsRuntimeFailsCleanly) {
  std::shared_ptr<EndPoint> held = endPoint;
  endPoint.reset();
  destroyRuntime(runtime);
  runtime = createRuntime("Serial", kRuntimeSerial);  // for TearDown
  DecodeOperatingMode_s mode{};
  // Two retries are allowed, but the stream was closed with the runtime, so the command ends
  // without using them.
  EXPECT_EQ(held->getOperatingMode(&mode, 2), ZVR_STREAM_CLOSED);
}

// Turns every byte over; enough to see that requests go out through the command cipher.
class InvertingCipher : public IEncrypt {
 public:
  void reset() override {}
  int type() override { return 9; }
  int encrypt(PeloBuf_s& b) override {
    for (uint64_t i = 0; i < b.length; ++i) b.data[i] = static_cast<uint8_t>(~b.data[i]);
    return 0;
  }
  // Inverting twice gives the first byte back, so one function serves both directions.
  int decrypt(PeloBuf_s& b) override { return encrypt(b); }
};

TEST_F(RuntimeFixture, RequestsGoThroughTheCommandCipher) {
  InvertingCipher cipher;
  // The cipher under test is the second argument; the first stays null. The end point uses it by
  // pointer, so it is taken off again before the local object dies.
  ASSERT_EQ(endPoint->setEncryption(nullptr, &cipher), 0);
  DecodeOperatingMode_s mode{};
  auto unread =
      std::async(std::launch::async, [&] { return endPoint->getOperatingMode(&mode, 0); });
  ASSERT_TRUE(gateway.waitForMessages(1, kPatience));
  // Each byte is the inverse of the plain request A1 01 11: ~A1 is 5E, ~01 is FE and ~11 is EE.
  // The gateway does not know this as a request, so no reply comes and the wait has to be ended by
  // hand.
  EXPECT_EQ(gateway.messages()[0], (Simulator::Message{0x5E, 0xFE, 0xEE}));
  clock.endWaits(0, 1);
  EXPECT_EQ(unread.get(), ZVR_COMMAND_TIMEOUT);
  endPoint->setEncryption(nullptr, nullptr);
  EXPECT_EQ(endPoint->getOperatingMode(&mode, 0), 0);
}

// Counts the events and then throws on closing, so the test also shows that a faulty observer does
// not stop the port from being closed or opened again.
class OpenCloseRecorder : public IConnectionObserver {
 public:
  void onConnectionOpened() override { ++opened; }
  void onConnectionClosed() override {
    ++closed;
    throw std::runtime_error("observer fault");
  }
  int opened = 0, closed = 0;
};

TEST_F(RuntimeFixture, ProtocolSwitchAndConnectionEvents) {
  // Kind 0 is already selected, so this returns success without detaching anything. Kind 7 on the
  // next line does go through detach and attach, and the command after it proves that replies
  // still arrive.
  EXPECT_EQ(runtime->useRuvProtocol(), 0);
  EXPECT_EQ(runtime->setProtocol(7), ZVR_NOT_SUPPORTED);
  EXPECT_EQ(endPoint->getProtocolType(), 0u);
  DecodeOperatingMode_s mode{};
  EXPECT_EQ(endPoint->getOperatingMode(&mode, 0), 0) << "the protocol stays attached";
  EXPECT_TRUE(runtime->isOnSerialPort());

  auto* connection = dynamic_cast<SerialConnection*>(runtime->serialConnection());
  ASSERT_NE(connection, nullptr);
  OpenCloseRecorder events;
  ASSERT_EQ(connection->addConnectionObserver(&events), 0);
  EXPECT_EQ(connection->addConnectionObserver(&events), ZVR_OBSERVER_DUPLICATE);
  EXPECT_EQ(connection->close(), 0);
  EXPECT_FALSE(connection->isOpen());
  EXPECT_EQ(connection->openComPort(7, kBaud), ZVR_COM_OPEN_FAILED) << "no COM7 here";
  EXPECT_EQ(connection->open(gateway.portPath(), kBaud), 0);
  // One close and one open were seen: the failed attempt on COM7 in between raised no event of
  // either kind.
  EXPECT_EQ(events.closed, 1);
  EXPECT_EQ(events.opened, 1);
  EXPECT_EQ(connection->reopen(57600), 0);
  // The factor is 115200 / 57600 = 2, and it stretches the base time-out from 300 to 600 ms.
  EXPECT_EQ(connection->baudFactor(), 2u);
  EXPECT_EQ(connection->localCommandTimeoutMs(), 600u);
  EXPECT_EQ(endPoint->getOperatingMode(&mode, 0), 0);
  connection->removeConnectionObserver(&events);
}

TEST(RuntimeWithoutConnection, HasNoEndPointAndRefusesTraffic) {
  IRuntime* runtime = createRuntime("IPv4", kRuntimeNoConnection);
  testing::N2kRecorder n2k;
  INMEA2k& traffic = *runtime;
  EXPECT_FALSE(runtime->endPoint());
  EXPECT_EQ(runtime->serialConnection(), nullptr);
  EXPECT_EQ(traffic.addObserver(&n2k), ZVR_MISSING_OBJECT);
  IMDT& transfers = *runtime;
  // A bare null pointer would fit several addObserver overloads on the runtime; through the IMDT
  // reference there is just one. The missing connection is noticed before the observer is looked
  // at.
  EXPECT_EQ(transfers.addObserver(nullptr), ZVR_MISSING_OBJECT);
  EXPECT_EQ(transfers.clearObservers(), ZVR_MISSING_OBJECT);
  EXPECT_EQ(runtime->setProtocol(0), ZVR_MISSING_OBJECT);
  EXPECT_FALSE(runtime->isOnSerialPort());
  runtime->setLogger(nullptr);
  // Setting a null logger brings back the built-in one, so callers can use logger() without a null
  // check.
  EXPECT_TRUE(runtime->logger());
  destroyRuntime(runtime);
}

}  // namespace
}  // namespace Pelorvane

#include "commands/N2kComplexGFCommand.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <vector>

#include "commands/Connection.h"
#include "commands/EndPoint.h"
#include "commands/IRuntime.h"
#include "foundation/testing/SteppedWaitClock.h"
#include "link/Protocol.h"
#include "nmea/nmea2000/N2kDictionary.h"
#include "simulator/GatewayDevice.h"

namespace Pelorvane {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kHeading = 127250;
constexpr uint8_t kNode = 35;
constexpr uint8_t kUniqueId = 0x42;

uint32_t valueBytes(uint32_t pgn, uint32_t field) {
  return (findPgnEntry(pgn)->fields[field - 1].bits + 7u) / 8u;
}

// Function code, the commanded PGN, then the rest.
Bytes groupFunction(uint8_t function, uint32_t pgn, const Bytes& rest) {
  Bytes b{function, static_cast<uint8_t>(pgn), static_cast<uint8_t>(pgn >> 8),
          static_cast<uint8_t>(pgn >> 16)};
  b.insert(b.end(), rest.begin(), rest.end());
  return b;
}

// A field number and a value of the field's size, every byte `fill`.
Bytes field(uint32_t pgn, uint8_t number, uint8_t fill) {
  Bytes b{number};
  b.insert(b.end(), valueBytes(pgn, number), fill);
  return b;
}

Bytes join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Tells when a message of a PGN has been dispatched, so that everything the worker received
// before it has been dispatched too.
struct PgnLatch : INMEA2kObserver_s {
  explicit PgnLatch(uint32_t pgn) : pgn(pgn) {}
  void onN2kMessage(const N2KMsg_s& message) override {
    if (message.pgn != pgn) return;
    std::lock_guard lock(mutex);
    ++seen;
    arrived.notify_all();
  }
  void onN2kError(int) override {}
  // Waits for the next one; the limit only turns a hang into a failure.
  bool wait() {
    std::unique_lock lock(mutex);
    const bool arrivedInTime =
        arrived.wait_for(lock, Testing::SteppedWaitClock::kPatience, [this] { return seen > 0; });
    if (arrivedInTime) --seen;
    return arrivedInTime;
  }
  const uint32_t pgn;
  std::mutex mutex;
  std::condition_variable arrived;
  int seen = 0;
};

constexpr uint32_t kMarker = 126996;

// Commands wait on a stepped clock: an answer is never late, and the test ends an unanswered
// wait itself once the answers sent before have been dispatched.
class GroupFunctionFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime = createRuntime("Serial", kRuntimeSerial);
    // At 115200 baud the base time-out applies unchanged.
    ASSERT_EQ(runtime->serialConnection()->open(gateway.portPath(), 115200), 0);
    local = runtime->endPoint();
    ASSERT_EQ(n2k().addObserver(&marker), 0);
  }
  void TearDown() override {
    n2k().removeObserver(&marker);
    local.reset();
    destroyRuntime(runtime);
    EXPECT_FALSE(clock.ranOutOfPatience()) << "a wait the test did not end";
  }

  INMEA2k& n2k() { return *runtime; }

  // Sends a read-fields request through the local end point; the command's result.
  int readFields() {
    const Bytes request = groupFunction(3, kHeading, {kUniqueId, 0, 2, 2, 4});
    return local->sendN2kComplexCommandWithReply(
        3, kGroupFunctionPgn, kNode, static_cast<uint32_t>(request.size()), request.data(), &reply);
  }

  // Sends a read-fields request and answers it with `answer` from `source`; the command's
  // result.
  int exchange(const Bytes& answer, uint8_t source = kNode) {
    gateway.clearReceived();
    std::future<int> result = std::async(std::launch::async, [this] { return readFields(); });
    EXPECT_TRUE(gateway.waitForReceived(1, Testing::SteppedWaitClock::kPatience));
    EXPECT_TRUE(gateway.sendN2k({{.pgn = kGroupFunctionPgn, .source = source, .data = answer}}));
    return result.get();
  }

  // Runs `command` and, once it waits, sends `answers` and ends its wait by the time-out when
  // they have been dispatched; the command's result. The time-out must be the base one, counted
  // from when the wait began.
  int answerUntilTimeOut(const std::function<int()>& command,
                         std::vector<Simulator::N2kFrame> answers) {
    const size_t index = clock.waitCount();
    const WaitClock::TimePoint start = clock.now();
    std::future<int> result = std::async(std::launch::async, command);
    clock.waitsBegun(index + 1);
    answers.push_back({.pgn = kMarker, .source = kNode, .data = {1}});
    EXPECT_TRUE(gateway.sendN2k(answers));
    EXPECT_TRUE(marker.wait());
    EXPECT_EQ(result.wait_for(0s), std::future_status::timeout) << "ended before its time-out";
    EXPECT_EQ(clock.endWaits(index, 1), std::vector{start + 300ms});
    return result.get();
  }

  int readFieldsAnsweredBy(const Bytes& answer, uint8_t source = kNode) {
    return answerUntilTimeOut([this] { return readFields(); },
                              {{.pgn = kGroupFunctionPgn, .source = source, .data = answer}});
  }

  Testing::ProcessWaitClock clock;  // first: it outlives the runtime's threads
  Simulator::GatewayDevice gateway;
  IRuntime* runtime = nullptr;
  std::shared_ptr<EndPoint> local;
  N2kGroupFunctionReply_s reply{};
  PgnLatch marker{kMarker};
};

TEST_F(GroupFunctionFixture, AcknowledgeGivesTheVerdict) {
  EXPECT_EQ(exchange(groupFunction(2, kHeading, {0x00, 0x00})), 0);
  EXPECT_EQ(exchange(groupFunction(2, kHeading, {0x01, 0x00})), ZVR_GROUP_FUNCTION_FAILED);
  EXPECT_EQ(exchange(groupFunction(2, kHeading, {0x00, 0xFF})), ZVR_GROUP_FUNCTION_FAILED);
  EXPECT_EQ(exchange(groupFunction(2, kHeading, {})), ZVR_GROUP_FUNCTION_FAILED) << "too short";
}

TEST_F(GroupFunctionFixture, FieldsReplyCopiesTheParameterValues) {
  const Bytes answer = groupFunction(4, kHeading,
                                     join({{kUniqueId, 1, 2},
                                           field(kHeading, 1, 0x11),
                                           field(kHeading, 2, 0x22),
                                           field(kHeading, 4, 0x44),
                                           {0xFF, 0xFF}}));  // padding after the values
  ASSERT_EQ(exchange(answer), 0);
  Bytes expected(valueBytes(kHeading, 2), 0x22);
  expected.insert(expected.end(), valueBytes(kHeading, 4), 0x44);
  ASSERT_EQ(reply.valueLength, expected.size());
  EXPECT_EQ(Bytes(reply.value, reply.value + reply.valueLength), expected);
}

TEST_F(GroupFunctionFixture, FieldsRepliesThatCannotBeReadFail) {
  const Bytes value2 = field(kHeading, 2, 0x22);
  struct Case {
    const char* name;
    Bytes answer;
  };
  const std::vector<Case> cases = {
      {"OtherUniqueId", groupFunction(4, kHeading, join({{0x43, 0, 1}, value2}))},
      {"PgnNotInTheDictionary", groupFunction(4, 65280, join({{kUniqueId, 0, 1}, {1, 0}}))},
      {"FieldZero", groupFunction(6, kHeading, join({{kUniqueId, 0, 1}, {0, 1, 2}}))},
      {"FieldBeyondTheList", groupFunction(4, kHeading, {kUniqueId, 0, 1, 99, 1, 2})},
      {"ValuePastTheEnd", groupFunction(4, kHeading, {kUniqueId, 0, 1, 2})},
      {"NoCounts", groupFunction(4, kHeading, {kUniqueId})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reply.valueLength = 0;
    EXPECT_EQ(exchange(c.answer), ZVR_GROUP_FUNCTION_FAILED);
    EXPECT_EQ(reply.valueLength, 0u) << "a reply that cannot be read leaves the record alone";
  }
}

TEST_F(GroupFunctionFixture, OtherAnswersLeaveTheCommandToItsTimeOut) {
  EXPECT_EQ(readFieldsAnsweredBy(groupFunction(5, kHeading, {0, 0})), ZVR_COMMAND_TIMEOUT);
  EXPECT_EQ(readFieldsAnsweredBy(groupFunction(2, kHeading, {0, 0}), 36), ZVR_COMMAND_TIMEOUT)
      << "other node";
  const auto write = [this] {
    const uint8_t command[] = {1, 0x12, 0xF1, 0x01};
    return local->writeN2kComplexCommand(3, kGroupFunctionPgn, kNode, sizeof command, command);
  };
  EXPECT_EQ(answerUntilTimeOut(write, {}), ZVR_COMMAND_TIMEOUT) << "no answer";
}

TEST_F(GroupFunctionFixture, RepliesAfterExecuteReturnedLeaveTheRecordAlone) {
  const Bytes request = groupFunction(3, kHeading, {kUniqueId, 0, 2, 2, 4});
  const Bytes answer = groupFunction(
      4, kHeading, join({{kUniqueId, 0, 2}, field(kHeading, 2, 0x22), field(kHeading, 4, 0x44)}));
  reply.valueLength = 0;
  reply.value[0] = 0x5A;
  {
    // The command outlives its execute(): only its own end of observing keeps the reply out.
    N2kComplexGFCommand command(local->getProtocol(), &reply, nullptr, 3, kGroupFunctionPgn, kNode,
                                static_cast<uint32_t>(request.size()), request.data(), 300);
    EXPECT_EQ(answerUntilTimeOut([&] { return command.execute(); }, {}), ZVR_COMMAND_TIMEOUT);
    ASSERT_TRUE(gateway.sendN2k({{.pgn = kGroupFunctionPgn, .source = kNode, .data = answer},
                                 {.pgn = kMarker, .source = kNode, .data = {1}}}));
    ASSERT_TRUE(marker.wait());
  }
  EXPECT_EQ(reply.valueLength, 0u);
  EXPECT_EQ(reply.value[0], 0x5A);
}

}  // namespace
}  // namespace Pelorvane

#include "commands/N2kComplexGFCommand.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <vector>

#include "commands/Connection.h"
#include "commands/EndPoint.h"
#include "commands/IRuntime.h"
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

class GroupFunctionFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime = createRuntime("Serial", kRuntimeSerial);
    // 19200 baud: 900 ms for the test thread to answer, even on a loaded machine.
    ASSERT_EQ(runtime->serialConnection()->open(gateway.portPath(), 19200), 0);
    local = runtime->endPoint();
  }
  void TearDown() override {
    local.reset();
    destroyRuntime(runtime);
  }

  // Sends a read-fields request through the local end point and answers it with `answer`
  // from `source`; the command's result.
  int exchange(const Bytes& answer, uint8_t source = kNode) {
    const Bytes request = groupFunction(3, kHeading, {kUniqueId, 0, 2, 2, 4});
    gateway.clearReceived();
    auto result = std::async(std::launch::async, [&] {
      return local->sendN2kComplexCommandWithReply(3, kGroupFunctionPgn, kNode,
                                                   static_cast<uint32_t>(request.size()),
                                                   request.data(), &reply);
    });
    EXPECT_TRUE(gateway.waitForReceived(1, 2s));
    EXPECT_TRUE(gateway.sendN2k({{.pgn = kGroupFunctionPgn, .source = source, .data = answer}}));
    return result.get();
  }

  Simulator::GatewayDevice gateway;
  IRuntime* runtime = nullptr;
  std::shared_ptr<EndPoint> local;
  N2kGroupFunctionReply_s reply{};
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
  EXPECT_EQ(exchange(groupFunction(5, kHeading, {0, 0})), ZVR_COMMAND_TIMEOUT);
  EXPECT_EQ(exchange(groupFunction(2, kHeading, {0, 0}), 36), ZVR_COMMAND_TIMEOUT) << "other node";
  const uint8_t write[] = {1, 0x12, 0xF1, 0x01};
  EXPECT_EQ(local->writeN2kComplexCommand(3, kGroupFunctionPgn, kNode, sizeof write, write),
            ZVR_COMMAND_TIMEOUT);
}

// Tells when a message of a PGN has been dispatched, so that everything the worker received
// before it has been dispatched too.
struct PgnLatch : INMEA2kObserver_s {
  explicit PgnLatch(uint32_t pgn) : pgn(pgn) {}
  void onN2kMessage(const N2KMsg_s& message) override {
    if (message.pgn != pgn) return;
    std::lock_guard lock(mutex);
    seen = true;
    arrived.notify_all();
  }
  void onN2kError(int) override {}
  bool wait() {
    std::unique_lock lock(mutex);
    return arrived.wait_for(lock, 5s, [this] { return seen; });
  }
  const uint32_t pgn;
  std::mutex mutex;
  std::condition_variable arrived;
  bool seen = false;
};

TEST_F(GroupFunctionFixture, RepliesAfterExecuteReturnedLeaveTheRecordAlone) {
  const Bytes request = groupFunction(3, kHeading, {kUniqueId, 0, 2, 2, 4});
  const Bytes answer = groupFunction(
      4, kHeading, join({{kUniqueId, 0, 2}, field(kHeading, 2, 0x22), field(kHeading, 4, 0x44)}));
  constexpr uint32_t kMarker = 126996;
  PgnLatch marker(kMarker);
  INMEA2k& n2k = *runtime;
  ASSERT_EQ(n2k.addObserver(&marker), 0);
  reply.valueLength = 0;
  reply.value[0] = 0x5A;
  {
    // The command outlives its execute(): only its own end of observing keeps the reply out.
    N2kComplexGFCommand command(local->getProtocol(), &reply, nullptr, 3, kGroupFunctionPgn, kNode,
                                static_cast<uint32_t>(request.size()), request.data(), 50);
    EXPECT_EQ(command.execute(), ZVR_COMMAND_TIMEOUT);
    ASSERT_TRUE(gateway.sendN2k({{.pgn = kGroupFunctionPgn, .source = kNode, .data = answer},
                                 {.pgn = kMarker, .source = kNode, .data = {1}}}));
    ASSERT_TRUE(marker.wait());
  }
  EXPECT_EQ(reply.valueLength, 0u);
  EXPECT_EQ(reply.value[0], 0x5A);
  n2k.removeObserver(&marker);
}

}  // namespace
}  // namespace Pelorvane

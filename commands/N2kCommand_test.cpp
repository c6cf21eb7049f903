/*
 * Runs N2kCommand against a simulated gateway on a serial port, with a small subclass that makes
 * the first data byte of a reply the result. One command gets its answer behind two messages that
 * must be ignored, a second gets none and is ended through the test's clock, and a third has no
 * protocol. execute() blocks its caller, so the first two run on another thread while the test
 * thread plays the node or moves the time.
 */
#include "commands/N2kCommand.h"

#include <gtest/gtest.h>

#include <future>
#include <vector>

#include "commands/Connection.h"
#include "commands/EndPoint.h"
#include "commands/IRuntime.h"
#include "foundation/testing/SteppedWaitClock.h"
#include "link/Protocol.h"
#include "simulator/GatewayDevice.h"

namespace Pelorvane {
namespace {

using namespace std::chrono_literals;

// Completes with the first data byte of the node's answer.
class FirstByteCommand : public N2kCommand {
 public:
  using N2kCommand::N2kCommand;

 protected:
  void onN2kReply(const uint8_t* data, uint32_t length) override {
    // An empty reply still ends the wait, with -1, so data[0] is never read without a byte behind
    // it.
    complete(length > 0 ? data[0] : -1);
  }
};

TEST(N2kCommand, AnsweredOnlyByTheSamePgnFromTheDestination) {
  Testing::ProcessWaitClock clock;  // an answer is never late; the test ends the unanswered wait
  Simulator::GatewayDevice gateway;
  IRuntime* runtime = createRuntime("Serial", kRuntimeSerial);
  ASSERT_EQ(runtime->serialConnection()->open(gateway.portPath(), 115200), 0);
  std::shared_ptr<Protocol> protocol = runtime->endPoint()->getProtocol();
  // The bytes are PGN 126996, low byte first: 0x01F014.
  const uint8_t request[3] = {0x14, 0xF0, 0x01};

  {
    FirstByteCommand command(protocol, nullptr, 0, 6, 126996, 35, 3, request, 2000);
    auto result = std::async(std::launch::async, [&] { return command.execute(); });
    // The command listens only while execute() runs, so the answers wait until the request has
    // arrived.
    ASSERT_TRUE(gateway.waitForMessages(1, Testing::SteppedWaitClock::kPatience));
    EXPECT_EQ(gateway.messages()[0][0], 0x94);
    // The first two miss by node and by PGN; a result of 1 or 2 would show which check let its
    // message through.
    ASSERT_TRUE(gateway.sendN2k({{.pgn = 126996, .source = 36, .data = {1}},
                                 {.pgn = 126993, .source = 35, .data = {2}},
                                 {.pgn = 126996, .source = 35, .data = {42}}}));
    EXPECT_EQ(result.get(), 42);
  }
  {
    FirstByteCommand unanswered(protocol, nullptr, 0, 6, 126996, 35, 3, request, 100);
    // Taken before the thread starts, or the command's wait might already be counted.
    const size_t index = clock.waitCount();
    const WaitClock::TimePoint start = clock.now();
    auto result = std::async(std::launch::async, [&] { return unanswered.execute(); });
    EXPECT_EQ(clock.endWaits(index, 1), std::vector{start + 100ms});
    EXPECT_EQ(result.get(), ZVR_COMMAND_TIMEOUT);
  }
  FirstByteCommand noProtocol(nullptr, nullptr, 0, 6, 126996, 35, 3, request, 100);
  EXPECT_EQ(noProtocol.execute(), ZVR_MISSING_OBJECT);
  protocol.reset();
  destroyRuntime(runtime);
  EXPECT_FALSE(clock.ranOutOfPatience());
}

}  // namespace
}  // namespace Pelorvane

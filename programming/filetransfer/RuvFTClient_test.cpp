// End to end: the client on a real serial port to the simulated gateway (and node 35 behind it)
// on a pseudo-terminal. The client's waits run on a stepped clock that only the test's driver
// moves, so a wait ends by time only where the test says the device stays silent.
#include "programming/filetransfer/RuvFTClient.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <numeric>
#include <regex>

#include "commands/EndPoint.h"
#include "commands/IRuntime.h"
#include "foundation/ZVRErrorCode.h"
#include "programming/filetransfer/RuvFTMessages.h"
#include "programming/filetransfer/testing/TransferBench.h"

namespace Pelorvane {
namespace {

using Simulator::FileReceiverSettings;
using Simulator::FtEvent;
using Testing::TransferBench;
using Testing::WaitDriver;
using Wait = WaitDriver::Wait;

using Policy = std::function<bool(const Wait&)>;

// Pure pauses, which nothing but the time (or a cancel) ends. The pacing of a legacy stream ends
// only once the device has the block and the client has its answer, as on a real line.
Policy pauses(TransferBench& bench) {
  // The policy answers whether the driver may end a wait by time. False leaves the wait to the
  // device's reply, a cancel or the port closing, so a reply that never comes shows up as a hang
  // and not as a passing time-out. The lambda keeps a reference to the bench, which must outlive
  // every driver using it.
  return [&bench](const Wait& w) {
    const RuvFTTimings t = Testing::shortTimings();
    // This check comes first because a pacing wait depends on the device as well as on its length.
    // Ending it early would let the stream run ahead of the blocks and answers still on the line.
    if (w.lengthMs == RuvFTClient::kLegacyPacingMs) return bench.inStep();
    return w.lengthMs == t.settleDelay || w.lengthMs == t.endLinger || w.lengthMs == t.drainPause;
  };
}

// Builds 1, 2, ... n, the progress sequence of a transfer that reports each step once and in
// order; oneTo(3) gives 1, 2, 3.
std::vector<uint32_t> oneTo(uint32_t n) {
  std::vector<uint32_t> v(n);
  std::iota(v.begin(), v.end(), 1);
  return v;
}

bool contains(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

bool containsPrefix(const std::vector<std::string>& texts, const std::string& prefix) {
  // Searching backwards from position 0 can only match at the start of the text, so this is a
  // prefix test that does not scan the whole string.
  return std::any_of(texts.begin(), texts.end(),
                     [&](const std::string& t) { return t.rfind(prefix, 0) == 0; });
}

// Base of all tests here. The framework builds a new fixture for each test, so the bench with its
// device, clock, logs and recorded events starts fresh and nothing carries over between tests.
class FileTransfer : public ::testing::Test {
 protected:
  // Runs after each test body, so a clock that reports it ran out of patience fails the test even
  // when the test's own expectations held.
  void TearDown() override { EXPECT_FALSE(bench.clock().ranOutOfPatience()); }

  // The session log without its stamps, which must all have the stamp's form.
  std::vector<std::string> sessionLines() {
    // Exactly one log is expected. With none the result is empty, which keeps logs.back() below
    // from being called on an empty list; a wrong count is reported but does not end the test.
    const auto logs = bench.sessionLogs();
    EXPECT_EQ(logs.size(), 1u);
    if (logs.empty()) return {};
    std::vector<std::string> out;
    // The stamp is seconds with three decimals, as in "[+0.100s] ".
    const std::regex stamp(R"(^\[\+\d+\.\d{3}s\] )");
    for (const std::string& line : TransferBench::readLines(logs.back())) {
      std::smatch m;
      // A valid stamp is replaced by "~" and a line without one is kept as it is. An expected text
      // that begins with "~" therefore also proves that the line was stamped, and header lines are
      // matched without it.
      out.push_back(std::regex_search(line, m, stamp) ? "~" + m.suffix().str() : line);
    }
    return out;
  }

  // As a fixture member the bench outlives the test body's locals, so a driver or policy that
  // refers to it is gone before the bench is destroyed.
  TransferBench bench;
};

TEST_F(FileTransfer, AWindowedTransferDeliversTheFileWhole) {
  std::vector<uint8_t> source;
  // 100 KiB is 102400 bytes, which is exactly 512 blocks of 200 bytes, so there is no short last
  // block here; the 401-byte test covers that case.
  const std::string path = bench.writeSource(100 * 1024, "image.bin", &source);
  ASSERT_TRUE(bench.start(path, bench.gatewayTarget()));
  // The driver is created after the start, so the first wait may already have begun. It stays in
  // scope until the test ends because the client's pauses do not end by time without it.
  WaitDriver driver(bench.clock(), pauses(bench));
  ASSERT_TRUE(bench.waitDone());

  EXPECT_EQ(bench.events().completions(), std::vector<int32_t>{0});
  // One step for each of the 512 blocks and two more for the transfer as a whole, 514 in order
  // with none skipped or repeated.
  EXPECT_EQ(bench.events().progress(), oneTo(512 + 2));
  // The callbacks come from a single thread, and the next line shows that it is not the caller's.
  // An observer therefore has to expect calls from a thread other than the one that started the
  // transfer.
  EXPECT_EQ(bench.events().threadCount(), 1u);
  EXPECT_FALSE(bench.events().calledOn(std::this_thread::get_id()));
  const Simulator::FileReceiver& device = bench.gateway().receiver();
  EXPECT_EQ(device.fileName(), "image.bin");
  EXPECT_TRUE(device.file() == source) << "the device's copy differs";
  // The CRC is optional and is there only if an End arrived, so this must stop the test before the
  // value is dereferenced below.
  ASSERT_TRUE(device.endCrc());
  // The CRC sent in the End is compared with what the device computed over its stored copy, and
  // then with one computed over the source, so the two sides cannot merely agree on the same wrong
  // data.
  EXPECT_EQ(*device.endCrc(), device.storedCrc());
  EXPECT_EQ(*device.endCrc(), fileCrc(source));
  EXPECT_EQ(device.count(FtEvent::kBlock), 512u) << "no block twice";
  EXPECT_EQ(device.count(FtEvent::kAbort), 0u);
}

// A 401-byte file: the progress steps, the session log line by line and the client's sentences.
TEST_F(FileTransfer, SmallTransferReportsAndLogsEachStep) {
  std::vector<uint8_t> source;
  // 401 bytes make blocks at 0, 200 and 400, the last holding a single byte. That gives three
  // acknowledgements and, with the two extra steps, progress 1 to 5.
  const std::string path = bench.writeSource(401, "small.bin", &source);
  ASSERT_TRUE(bench.start(path, bench.gatewayTarget()));
  WaitDriver driver(bench.clock(), pauses(bench));
  ASSERT_TRUE(bench.waitDone());
  EXPECT_EQ(bench.events().progress(), (std::vector<uint32_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(bench.events().completions(), std::vector<int32_t>{0});

  // Eight digits with leading zeros, as the session log prints the CRC. The client's own sentence
  // prints it without padding, which is why the list further down formats it again.
  const std::string crc = fmt::format("{:08X}", fileCrc(source));
  // Each entry is a regular expression for one whole line, so literal brackets are escaped and
  // only dates, timings and the data index of acknowledgements that race with the sending are left
  // open. The MDT_END bytes carry the CRC lowest byte first, while the COMPLETE line shows it as
  // one number. The elapsed time can be exact because the clock moves only when the driver ends a
  // wait.
  const std::vector<std::string> expected = {
      "",
      std::string(84, '='),
      R"(RUV-FT Transfer Session  \d{4}-\d\d-\d\d \d\d:\d\d:\d\d)",
      "File: " + path + R"(  \(401 bytes\))",
      "Mode: Local \\(direct RUV\\)  Target address: 0",
      std::string(84, '='),
      R"(~TX  MDT_START  \[34\]  00 00 44 00 00 00 00 00 00 00 00 00 00 00 C8 91 01 00 00 00 20 00 )"
      R"(02 11 00 73 6D 61 6C 6C 2E 62 69 6E)",
      R"(~RX  RUV MDT Start  \[14\]  A9 0C 00 00 32 01 41 42 0F 00 00 00 00 00)",
      R"(~RX  FT ACK  \[14\]  C1 0C 01 00 00 00 00 00 00 00 00 00 00 00)",
      R"(~RX ACK  ack_index=0  data_index=\d+  total_sent=401  ack_elapsed=\d+\.\d{3}s)",
      R"(~RX  FT ACK  \[14\]  C1 0C 01 00 00 C8 00 00 00 00 00 00 00 00)",
      R"(~RX ACK  ack_index=200  data_index=\d+  total_sent=401  ack_elapsed=\d+\.\d{3}s)",
      R"(~RX  FT ACK  \[14\]  C1 0C 01 00 00 90 01 00 00 00 00 00 00 00)",
      R"(~RX ACK  ack_index=400  data_index=401  total_sent=401  ack_elapsed=\d+\.\d{3}s)",
      "~TX  MDT_END  \\[22\\]  01 00 00 00 00 00 00 00 00 00 00 00 00 00 91 01 00 00 " +
          formatHexBytes(std::vector<uint8_t>{static_cast<uint8_t>(fileCrc(source)),
                                              static_cast<uint8_t>(fileCrc(source) >> 8),
                                              static_cast<uint8_t>(fileCrc(source) >> 16),
                                              static_cast<uint8_t>(fileCrc(source) >> 24)}),
      R"(~RX  RUV MDT End  \[14\]  A9 0C 01 00 32 01 41 42 0F 00 00 00 00 00)",
      "~COMPLETE  bytes=401  elapsed=0\\.100s  CRC=0x" + crc,
  };
  const std::vector<std::string> lines = sessionLines();
  // Equal lengths are required before the loop, which indexes both lists with the same i.
  ASSERT_EQ(lines.size(), expected.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    // The pattern has to match the complete line, so extra text at either end fails too. The line
    // number and text are printed to show which entry differs.
    EXPECT_TRUE(std::regex_match(lines[i], std::regex(expected[i]))) << i << ": " << lines[i];
  }

  const std::vector<std::string> texts = bench.log().texts();
  // Each sentence must appear exactly once, so a repeated progress line fails as well as an absent
  // one. Percentages are rounded down: 200 of 401 is 49.9 and shows as 49%, 400 of 401 is 99.8 and
  // shows as 99%, so 100% is not claimed early.
  for (const std::string& text : {
           std::string("RUV-FT: Starting transfer - 401 bytes, file=small.bin"),
           std::string("RUV-FT: RX RUV MDT Start"),
           std::string("RUV-FT: MDT Start confirmed, sending data..."),
           std::string("RUV-FT: Streaming (window=400 bytes)"),
           std::string("RUV-FT: 200 of 401 bytes transferred"),
           std::string("RUV-FT: 400 of 401 bytes transferred"),
           std::string("RUV-FT: 401 of 401 bytes transferred"),
           std::string("RUV-FT: ACK 0 / 401 bytes (0%)"),
           std::string("RUV-FT: ACK 200 / 401 bytes (49%)"),
           std::string("RUV-FT: ACK 400 / 401 bytes (99%)"),
           fmt::format("RUV-FT: Finalising transfer - 401 bytes, crc=0x{:X}", fileCrc(source)),
           std::string("RUV-FT: RX RUV MDT End"),
       }) {
    EXPECT_EQ(std::count(texts.begin(), texts.end(), text), 1) << text;
  }
  ASSERT_FALSE(texts.empty());
  // The closing sentence must be the last thing logged, so nothing from the client may follow it.
  EXPECT_EQ(texts.back(), "RUV-FT: Transfer complete - 401 bytes in 0.1s");
  // The raw lines are checked here because texts() leaves the stamps out. A transfer without
  // trouble logs at level 3 throughout, and each line has a six-digit millisecond stamp before the
  // prefix.
  for (const auto& line : bench.log().lines()) {
    EXPECT_EQ(line.level, 3) << line.text;
    EXPECT_TRUE(std::regex_search(line.text, std::regex(R"(^\[\+\d{6}ms\] RUV-FT: )")))
        << line.text;
  }
}

// Blocks the device got after it first lifted an XOFF (the stop-and-wait of a legacy device).
std::vector<uint32_t> blocksAfterFirstXon(const Simulator::FileReceiver& device) {
  std::vector<uint32_t> out;
  bool resumed = false;
  for (const Simulator::FtRecord& r : device.records()) {
    // Once set the flag stays set, so later XOFFs do not stop the collecting. Repeats are kept in
    // order, which lets callers see resends: 800, 800 means that block 800 came twice.
    resumed = resumed || r.event == FtEvent::kXon;
    if (resumed && r.event == FtEvent::kBlock) out.push_back(r.index);
  }
  return out;
}

// A node behind the gateway: every message wrapped in PGN 126720 to its address, its own
// replies only (another node's look-alikes, which would end the transfer, are ignored), the
// remote ACK time-out, and nothing for the MDT observers of either end point.
TEST_F(FileTransfer, ANodeIsSpokenToThroughPgn126720) {
  bench.gateway().setForeignNode(36);
  // Counts any callback at all, whatever its content. The counter is atomic because the callbacks
  // may come from a thread other than the test's.
  struct Quiet : IMDT_MessageObserver_s {
    std::atomic<int> heard{0};
    void onMdtMessage(std::unique_ptr<IMDT_Data>) override { ++heard; }
    void onTransferAccepted() override { ++heard; }
    void onMdtError(int) override { ++heard; }
  } local, remote;
  IMDT& mdt = bench.runtime();
  ASSERT_EQ(mdt.addObserver(&local), 0);
  // The end point is held until its observer has been removed at the end of the test.
  std::shared_ptr<EndPoint> node = bench.runtime().remoteEndPoint(TransferBench::kNode);
  ASSERT_TRUE(node);
  ASSERT_EQ(node->addMdtObserver(&remote), 0);

  std::vector<uint8_t> source;
  const std::string path = bench.writeSource(1000, "node.bin", &source);
  ASSERT_TRUE(bench.start(path, bench.nodeTarget()));
  WaitDriver driver(bench.clock(), pauses(bench));
  ASSERT_TRUE(bench.waitDone());
  EXPECT_EQ(bench.events().completions(), std::vector<int32_t>{0});
  EXPECT_TRUE(bench.node().file() == source);
  EXPECT_EQ(bench.gateway().receiver().count(FtEvent::kStart), 0u);
  ASSERT_FALSE(bench.clock().lengths().empty());
  // A node gets 5000 ms for the Start reply, where the gateway itself gets 300 ms.
  EXPECT_EQ(bench.clock().lengths()[0], 5000) << "the Start reply is awaited as a node's";

  size_t fullBlocks = 0;
  for (const Simulator::Message& m : bench.gateway().messages()) {
    ASSERT_GE(m.size(), 12u);
    // Both length fields are derived from the size of the message. For a full block of 220 bytes
    // the second byte is 218, which leaves out the first two bytes, and the eighth is 212, which
    // leaves out the eight before the data. The bytes 00 EF 01 are PGN 126720 (0x1EF00), lowest
    // byte first.
    EXPECT_EQ(
        Simulator::Message(m.begin(), m.begin() + 10),
        (Simulator::Message{0x94, static_cast<uint8_t>(m.size() - 2), 2, 0x00, 0xEF, 0x01,
                            TransferBench::kNode, static_cast<uint8_t>(m.size() - 8), 0x11, 0x99}));
    EXPECT_TRUE(m[10] == kRuvMdt || m[10] == kRuvFt);
    // Only data blocks of full length are counted; 1000 bytes make five of them, and Start, End
    // and acknowledgements do not match.
    if (m[10] == kRuvFt && m[12] == ddRuvFT_DataBlock && m[7] == 212) ++fullBlocks;
  }
  EXPECT_EQ(fullBlocks, 5u) << "200-byte blocks travel as 218 payload bytes, data length 212";
  EXPECT_EQ(bench.sessionLogs().size(), 1u);
  EXPECT_TRUE(contains(sessionLines(), "Mode: Remote (N2K PGN wrapped)  Target address: 35"));
  EXPECT_EQ(local.heard, 0);
  EXPECT_EQ(remote.heard, 0);
  // Both observers are locals of this test, while the runtime lives on in the bench, so they have
  // to be unregistered before they go out of scope.
  mdt.removeObserver(&local);
  node->removeMdtObserver(&remote);
}

// Firmware below 3.000: no Start reply, paced streaming, a block refused out of sequence sends
// the stream back, and the first XOFF (buffer full) turns it into stop-and-wait after a drain,
// the XOFF ACK and the device's XON.
TEST_F(FileTransfer, ALegacyDeviceGetsPacedThenStopAndWaitStreaming) {
  FileReceiverSettings s;
  s.legacy = true;
  // With room for six blocks, 0 to 1000, the buffer is full at index 1200. The log texts expected
  // below name that index for the first XOFF and for the switch to stop-and-wait.
  s.bufferBlocks = 6;
  s.loseBlockOnce = 400;
  bench.gateway().receiver().configure(s);
  std::vector<uint8_t> source;
  const std::string path = bench.writeSource(3000, "legacy.bin", &source);
  ASSERT_TRUE(bench.start(path, bench.gatewayTarget(2500)));
  const Policy paused = pauses(bench);
  // Wait 0 is the one for the Start reply, which a legacy device does not send, so it has to run
  // out by time. The lambda refers to paused, which is declared before the driver and so outlives
  // it.
  WaitDriver driver(bench.clock(), [&](const Wait& w) { return w.index == 0 || paused(w); });
  ASSERT_TRUE(bench.waitDone());
  EXPECT_EQ(bench.events().completions(), std::vector<int32_t>{0});
  const Simulator::FileReceiver& device = bench.gateway().receiver();
  EXPECT_TRUE(device.file() == source);

  const std::vector<std::string> texts = bench.log().texts();
  for (const char* text :
       {"Legacy streaming mode active (firmware v2500 < v3000) - streaming with XON/XOFF flow "
        "control only",
        "Inter-block pacing delay: 25ms",
        "RUV-FT: No MDT Start response (expected for legacy firmware) - proceeding",
        "RUV-FT: First XOFF at index 1200 - draining pipeline...",
        "RUV-FT: Switching to stop-and-wait from index 1200"}) {
    EXPECT_TRUE(contains(texts, text)) << text;
  }
  const std::vector<int64_t> lengths = bench.clock().lengths();
  // At least six, since the six blocks that fill the buffer are streamed with pacing before the
  // first XOFF.
  EXPECT_GE(std::count(lengths.begin(), lengths.end(), RuvFTClient::kLegacyPacingMs), 6);
  EXPECT_EQ(std::count(lengths.begin(), lengths.end(), Testing::shortTimings().drainPause), 1)
      << "one drain, after the first XOFF only";

  // Out of sequence: block 400 came again after the device named it.
  std::vector<FtEvent> order;
  // Two views of the same records: order keeps the flow-control events of a full buffer, and
  // blocks keeps the block indices in order of arrival.
  std::vector<uint32_t> blocks;
  for (const Simulator::FtRecord& r : device.records()) {
    if (r.event == FtEvent::kXoff) {
      EXPECT_EQ(r.error == 0 ? r.index : 400u, r.index);
      // An XOFF with an error code is a refusal and not a full buffer. The only one allowed names
      // block 400, the block the device was told to lose.
      if (r.error != 0) {
        EXPECT_EQ(r.error, FileReceiverSettings::kOutOfSequence);
        EXPECT_EQ(r.index, 400u);
      }
    }
    if (r.event == FtEvent::kBlock) blocks.push_back(r.index);
    // Refusals are left out because they are not lifted by an XON and would break the groups of
    // three checked below.
    if (r.event == FtEvent::kXoff && r.error == 0) order.push_back(r.event);
    if (r.event == FtEvent::kXoffAck || r.event == FtEvent::kXon) order.push_back(r.event);
  }
  // The first sending of block 400 is the third block of the stream, so the search starts after
  // three entries and can only find a repeat.
  const auto firstRepeat = std::find(blocks.begin() + 3, blocks.end(), 400u);
  EXPECT_NE(firstRepeat, blocks.end()) << "block 400 was never sent again";
  // Each XOFF of a full buffer is answered by the worker's XOFF ACK before the device lifts it.
  ASSERT_GE(order.size(), 3u);
  // Steps through whole groups of XOFF, XOFF ACK and XON; the bound also keeps i + 2 inside the
  // list.
  for (size_t i = 0; i + 2 < order.size(); i += 3) {
    EXPECT_EQ(order[i], FtEvent::kXoff);
    EXPECT_EQ(order[i + 1], FtEvent::kXoffAck);
    EXPECT_EQ(order[i + 2], FtEvent::kXon);
  }
  // Stop-and-wait: after the XON every block is acknowledged before the next one goes.
  bool resumed = false;
  bool awaiting = false;
  for (const Simulator::FtRecord& r : device.records()) {
    resumed = resumed || r.event == FtEvent::kXon;
    // Blocks before the first XON were streamed with pacing and may overtake their
    // acknowledgements, so the one-at-a-time rule starts here.
    if (!resumed) continue;
    if (r.event == FtEvent::kBlock) {
      EXPECT_FALSE(awaiting) << "block " << r.index << " went before the last was answered";
      awaiting = true;
    }
    // An XOFF counts as an answer too: the device has reacted to the block, and the client goes on
    // only after the XON.
    if (r.event == FtEvent::kAck || r.event == FtEvent::kXoff) awaiting = false;
  }
}

// One row per fault; every failure sends the device one abort and the observer one completion.
struct Fault {
  const char* name;
  // Changes only the settings a row is about; the test passes in a default set, so everything else
  // behaves normally.
  std::function<void(FileReceiverSettings&)> settings;
  // Chooses the way of streaming: 2500 in a row means legacy, 3100 means windowed.
  uint16_t firmware;
  uint32_t size;
  // Which waits the device leaves to run out (made afresh for each run).
  std::function<std::function<bool(const Wait&)>(TransferBench&)> silent;
  // The one completion code expected. It is 0 in the rows where the client gets over the problem,
  // and those must send no abort.
  int32_t code;
  const char* text;  // in the client's log, unstamped
  // Block indices after the first XON, resends included; empty means the row does not check them.
  std::vector<uint32_t> blocksAfterXon = {};
  // Looked for anywhere in a session log line; null means the row does not check it.
  const char* sessionText = nullptr;
};

// The test framework finds this by its argument type and uses it to print a row; without it,
// failures would show the row as raw bytes.
void PrintTo(const Fault& fault, std::ostream* out) { *out << fault.name; }

class FileTransferFault : public FileTransfer, public ::testing::WithParamInterface<Fault> {};

TEST_P(FileTransferFault, EndsWithItsCodeOneAbortAndOneCompletion) {
  const Fault& f = GetParam();
  FileReceiverSettings s;
  f.settings(s);
  bench.gateway().receiver().configure(s);
  const std::string path = bench.writeSource(f.size);
  ASSERT_TRUE(bench.start(path, bench.gatewayTarget(f.firmware)));
  const Policy paused = pauses(bench);
  // The policy is made here, not in the table, because it has to refer to this run's bench. The
  // rows are built before any bench exists.
  const Policy silent = f.silent(bench);
  // A wait ends by time if it is a plain pause or if the row wants the device silent there. Any
  // other wait needs a real reply, so a time-out in the wrong place cannot pass for the expected
  // one.
  WaitDriver driver(bench.clock(), [&](const Wait& w) { return paused(w) || silent(w); });
  ASSERT_TRUE(bench.waitDone());
  // Whatever the client sent last has to reach the device before its events are counted; otherwise
  // an abort still on the line would be counted as absent.
  ASSERT_TRUE(bench.flushLink());
  const Simulator::FileReceiver& device = bench.gateway().receiver();
  EXPECT_EQ(bench.events().completions(), std::vector<int32_t>{f.code});
  EXPECT_TRUE(contains(bench.log().texts(), f.text)) << f.text;
  if (f.code != 0) {
    EXPECT_EQ(device.count(FtEvent::kAbort), 1u);
    EXPECT_FALSE(contains(sessionLines(), std::string("~COMPLETE")));
  } else {
    EXPECT_EQ(device.count(FtEvent::kAbort), 0u);
  }
  if (!f.blocksAfterXon.empty()) {
    EXPECT_EQ(blocksAfterFirstXon(device), f.blocksAfterXon);
  }
  if (f.sessionText != nullptr) {
    const std::vector<std::string> lines = sessionLines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.find(f.sessionText) != std::string::npos;
    })) << f.sessionText;
  }
}

Policy anyWait(TransferBench&) {
  // Every wait runs out, for a device whose replies the client cannot use.
  return [](const Wait&) { return true; };
}
Policy noWait(TransferBench&) {
  // Adds nothing to the pauses, for rows in which the device itself ends the transfer or answers
  // throughout.
  return [](const Wait&) { return false; };
}
// The Start reply's wait (legacy devices never answer), and each of the given length.
Policy startAnd(int64_t length) {
  return [length](const Wait& w) { return w.index == 0 || w.lengthMs == length; };
}
// Reply waits (300 ms) once the device has the End.
std::function<Policy(TransferBench&)> endUnanswered(bool legacy) {
  return [legacy](TransferBench& b) {
    return [legacy, &b](const Wait& w) {
      // The length alone is not enough, as the gateway's Start reply is also awaited for 300 ms.
      // The End having arrived at the device tells the two apart.
      return (legacy && w.index == 0) ||
             (w.lengthMs == 300 && b.gateway().receiver().count(FtEvent::kEnd) > 0);
    };
  };
}
// Reply waits (300 ms) once the device has had a block from `index` on after its first XON, up
// to the End's when `endAnswered` is false.
std::function<Policy(TransferBench&)> unansweredFrom(uint32_t index, bool endAnswered) {
  // The index and the flag are copied, since the policy is used long after this function has
  // returned; only the bench is held by reference.
  return [=](TransferBench& b) {
    return [=, &b](const Wait& w) {
      if (w.index == 0) return true;
      if (w.lengthMs != 300) return false;
      // The End's wait begins only after this line.
      if (endAnswered && containsPrefix(b.log().texts(), "RUV-FT: Finalising transfer")) {
        // From here on the End's reply is really expected, so the wait is left to the device and
        // the transfer can still succeed.
        return false;
      }
      const std::vector<uint32_t> blocks = blocksAfterFirstXon(b.gateway().receiver());
      // Any block at or past the index is enough, so with 1000 the waits run out from the first
      // arrival of block 1000 onwards, while 600 and 800 are still acknowledged normally.
      return std::any_of(blocks.begin(), blocks.end(), [index](uint32_t i) { return i >= index; });
    };
  };
}

// The last argument turns each row's name into part of the test name, so names must be unique and
// hold only letters and digits. Rows with the same settings but a different End show what decides
// the result.
INSTANTIATE_TEST_SUITE_P(
    Rows, FileTransferFault,
    ::testing::Values(
        Fault{"StartRejected",
              [](auto& s) { s.startError = -2591; },
              3100,
              1000,
              noWait,
              -2591,
              "RUV-FT: MDT Start rejected by device, error=-2591",
              {},
              "ERROR  MDT Start rejected, error=-2591"},
        Fault{"StartReplyTooShort", [](auto& s) { s.shortMdtReplies = true; }, 3100, 1000, anyWait,
              RuvFTClient::kTimedOut, "RUV-FT: TIMEOUT waiting for MDT Start response"},
        Fault{"DeviceAborts",
              [](auto& s) { s.abortAt = 400; },
              3100,
              1000,
              noWait,
              ZVR_USER_CANCELLED,
              "RUV-FT: Transfer aborted by the device",
              {},
              "ABORTED by device"},
        Fault{"EndRejectedCrc",
              [](auto& s) { s.corruptAt = 150; },
              3100,
              1000,
              noWait,
              -90,
              "RUV-FT: MDT End rejected by device, error=-90",
              {},
              "DEVICE ERROR  [MDT End]  code=-90  ES0_INVALID_CRC: Invalid CRC"},
        Fault{"EndUnanswered", [](auto& s) { s.answersEnd = false; }, 3100, 1000,
              endUnanswered(false), RuvFTClient::kTimedOut,
              "RUV-FT: TIMEOUT waiting for MDT End response"},
        Fault{"LastAckMissing",
              [](auto& s) { s.dropAcksFrom = 800; },
              3100,
              1000,
              // The stalls begin once the client holds the last acknowledgement the device
              // gives (600), so acknowledgements still on a slow line never count as missing.
              [](TransferBench& b) -> Policy {
                return [&b](const Wait& w) {
                  // Of the blocks at 0 to 800 only the last stays unacknowledged, and the client
                  // has then sent everything, hence index 1000 in the text. The space and slash
                  // after 600 keep the prefix from matching a longer number.
                  return w.lengthMs == RuvFTClient::kWindowWaitMs &&
                         containsPrefix(b.log().texts(), "RUV-FT: ACK 600 / ");
                };
              },
              RuvFTClient::kTimedOut,
              "RUV-FT: Resend limit reached (5 attempts) at index 1000",
              {},
              "ACK stall resend attempt 5"},
        Fault{"XoffWithoutXon",
              [](auto& s) {
                // Blocks 0 and 200 fill the buffer, so the XOFF names index 400, where the client
                // then waits for an XON in vain.
                s.bufferBlocks = 2;
                s.sendsXon = false;
              },
              3100, 1000,
              [](TransferBench&) -> Policy {
                return [](const Wait& w) { return w.lengthMs == 900; };
              },
              RuvFTClient::kTimedOut, "RUV-FT: XON timeout at index 400"},
        Fault{"LegacySilentInStopAndWait",
              [](auto& s) {
                s.legacy = true;
                s.bufferBlocks = 3;
                // The buffer fills at 600, and from 1000 on nothing is answered. The expected
                // blocks show each silent block sent twice before the client moves to the next:
                // six sendings from 1000 to 1400, the first and five recoveries, and then it gives
                // up at 1400.
                s.silentFrom = 1000;
              },
              2500,
              2000,
              unansweredFrom(1000, false),
              RuvFTClient::kTimedOut,
              "RUV-FT: No ACK at index 1400 after 5 recovery attempts",
              {600, 800, 1000, 1000, 1200, 1200, 1400, 1400}},
        Fault{"LegacyXoffWithoutXon",
              [](auto& s) {
                s.legacy = true;
                s.bufferBlocks = 3;
                // Blocks 0, 200 and 400 fill the buffer, and the XON awaited after the drain does
                // not come, so the transfer ends at index 600 before stop-and-wait begins.
                s.sendsXon = false;
              },
              2500, 2000, [](TransferBench&) { return startAnd(900); }, RuvFTClient::kTimedOut,
              "RUV-FT: XON timeout after the first XOFF at index 600"},
        Fault{"LegacyFinalBlockUnconfirmed",
              [](auto& s) {
                s.legacy = true;
                s.bufferBlocks = 3;
                // Block 800 is the last of 1000 bytes. It goes out once and five more times, which
                // gives the six entries of 800 in the expected list, and the client then sends the
                // End anyway.
                s.dropAcksFrom = 800;
                // With neither the last block nor the End answered there is no sign that the file
                // arrived, so this ends as a time-out although the device is legacy.
                s.answersEnd = false;
              },
              2500,
              1000,
              unansweredFrom(800, false),
              RuvFTClient::kTimedOut,
              "RUV-FT: TIMEOUT waiting for MDT End response",
              {600, 800, 800, 800, 800, 800, 800},
              "final block unacknowledged"},
        Fault{"LegacyFinalBlockConfirmedByCrc",
              [](auto& s) {
                s.legacy = true;
                s.bufferBlocks = 3;
                // The same lost acknowledgements as in the row before, but the End is answered.
                // The device's CRC check stands in for the lost confirmation, and the transfer
                // succeeds.
                s.dropAcksFrom = 800;
              },
              2500,
              1000,
              unansweredFrom(800, true),
              0,
              "RUV-FT: No ACK for the final block at index 800 - finalising anyway, the device "
              "CRC check will confirm",
              {600, 800, 800, 800, 800, 800, 800},
              "final block unacknowledged"},
        Fault{"LegacyEndUnanswered",
              [](auto& s) {
                s.legacy = true;
                // A legacy device may leave the End unanswered without harm when the blocks
                // themselves were acknowledged, hence code 0 here.
                s.answersEnd = false;
              },
              2500, 1000, endUnanswered(true), 0,
              "RUV-FT: No MDT End response (expected for legacy firmware) - completing"},
        Fault{"XoffPastTheEnd",
              [](auto& s) { s.xoffPastEndAt = 800; },
              3100,
              1000,
              noWait,
              0,
              "RUV-FT: Transfer complete - 1000 bytes in 0.1s",
              {},
              "ERROR  XOFF: device index out of range, clamping"}),
    [](const ::testing::TestParamInfo<Fault>& info) { return std::string(info.param.name); });

// One row per phase the port can go in; the device is silent where the row waits.
struct PortCut {
  const char* name;
  // Makes the device silent in the phase the row is about, so that the wait is still open when the
  // port goes.
  std::function<void(FileReceiverSettings&)> settings;
  uint16_t firmware;
  // True sends to the node behind the gateway, and the settings then go to the node's receiver
  // instead of the gateway's.
  bool node;
  // The wait during which the cable is pulled.
  std::function<bool(TransferBench&, const Wait&)> during;
};

void PrintTo(const PortCut& cut, std::ostream* out) { *out << cut.name; }

class FileTransferPortCut : public FileTransfer, public ::testing::WithParamInterface<PortCut> {};

// The port going ends the transfer at once in words, whatever it waited for: no wait runs out
// and none begins once the client knows, nothing is resent and nothing is said to have timed
// out.
TEST_P(FileTransferPortCut, EndsAtOnceNamingThePort) {
  const PortCut& c = GetParam();
  FileReceiverSettings s;
  c.settings(s);
  (c.node ? bench.node() : bench.gateway().receiver()).configure(s);
  const std::string path = bench.writeSource(2000);
  ASSERT_TRUE(bench.start(path, c.node ? bench.nodeTarget(c.firmware)
                                       : bench.gatewayTarget(c.firmware)));
  const Policy paused = pauses(bench);
  // Atomic because the policy sets them while the driver is working and the test body reads them
  // afterwards.
  std::atomic<bool> cut{false};
  std::atomic<size_t> cutAt{0};
  WaitDriver driver(bench.clock(), [&](const Wait& w) {
    // After the cut no wait is ended by time any more. A client that went on waiting would stay
    // there, and waitDone below would fail.
    if (cut) return false;
    // A legacy device never answers the Start.
    if (!c.during(bench, w)) return paused(w) || (c.firmware < 3000 && w.index == 0);
    // The wait's index and the flag are stored before the hang-up, so no wait can run out once the
    // port is going. The false returned at the end keeps the current wait open as well, and only
    // the closing can end it.
    cutAt = w.index;
    cut = true;
    bench.gateway().hangUp();
    return false;
  });
  ASSERT_TRUE(bench.waitDone(std::chrono::seconds(30)));
  ASSERT_TRUE(cut);
  EXPECT_EQ(bench.events().completions(), std::vector<int32_t>{ZVR_STREAM_CLOSED});
  ASSERT_TRUE(bench.tap().waitsWhenClosed().has_value());
  // Indices count from 0, so a cut during wait 4 means that at least five waits had begun by the
  // time the client learnt of it.
  EXPECT_GT(*bench.tap().waitsWhenClosed(), cutAt.load());
  EXPECT_EQ(bench.clock().lengths().size(), *bench.tap().waitsWhenClosed())
      << "a wait began after the client learnt that the port went";
  const std::vector<std::string> texts = bench.log().texts();
  // Finds the first line that speaks of any trouble. Both spellings of timeout are listed, and
  // "esend" matches "Resend" as well as "resend".
  const auto firstError = std::find_if(texts.begin(), texts.end(), [](const std::string& t) {
    return t.find("FAILED") != std::string::npos || t.find("TIMEOUT") != std::string::npos ||
           t.find("timeout") != std::string::npos || t.find("went away") != std::string::npos ||
           t.find("esend") != std::string::npos;
  });
  ASSERT_NE(firstError, texts.end());
  EXPECT_EQ(firstError->rfind("RUV-FT: The COM port went away: transfer ended at ", 0), 0u)
      << *firstError;
  // Counts from that line to the end. One prefixed line means that the port message was also the
  // client's last sentence.
  EXPECT_EQ(std::count_if(firstError, texts.end(),
                          [](const std::string& t) { return t.rfind("RUV-FT: ", 0) == 0; }),
            1)
      << "the transfer went on after the port went";
  const std::vector<std::string> lines = sessionLines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
    return l.rfind("~ERROR  The COM port went away", 0) == 0;
  }));
  EXPECT_FALSE(contains(lines, "~COMPLETE"));
}

INSTANTIATE_TEST_SUITE_P(
    Phases, FileTransferPortCut,
    ::testing::Values(
        PortCut{"StartReplyAwaited", [](auto& s) { s.answersStart = false; }, 3100, false,
                [](TransferBench&, const Wait& w) { return w.index == 0; }},
        PortCut{"SettleDelay", [](auto&) {}, 3100, false,
                [](TransferBench&, const Wait& w) { return w.lengthMs == 100; }},
        // Once the client holds the last acknowledgement the device gives, nothing but the port
        // can end the wait.
        PortCut{"WindowUnacknowledged", [](auto& s) { s.silentFrom = 400; }, 3100, false,
                [](TransferBench& b, const Wait& w) {
                  // With silence from block 400 on, the acknowledgement for 200 is the last to
                  // come. Waiting for it in the log keeps the cut out of an earlier wait that a
                  // late acknowledgement could still end.
                  return w.lengthMs == RuvFTClient::kWindowWaitMs &&
                         containsPrefix(b.log().texts(), "RUV-FT: ACK 200 / ");
                }},
        PortCut{"XoffAwaitingXon",
                [](auto& s) {
                  s.bufferBlocks = 2;
                  s.sendsXon = false;
                },
                3100, false, [](TransferBench&, const Wait& w) { return w.lengthMs == 900; }},
        PortCut{"LegacyPacing", [](auto& s) { s.legacy = true; }, 2500, false,
                [](TransferBench& b, const Wait& w) {
                  return w.lengthMs == RuvFTClient::kLegacyPacingMs &&
                         b.gateway().receiver().count(FtEvent::kBlock) >= 4;
                }},
        PortCut{"EndReplyAwaited", [](auto& s) { s.answersEnd = false; }, 3100, false,
                [](TransferBench& b, const Wait& w) {
                  // The End having arrived separates this wait from the Start reply's, which has
                  // the same length.
                  return w.lengthMs == 300 && b.gateway().receiver().count(FtEvent::kEnd) > 0;
                }},
        PortCut{"NodeStartReplyAwaited", [](auto& s) { s.answersStart = false; }, 3100, true,
                [](TransferBench&, const Wait& w) { return w.index == 0; }}),
    [](const ::testing::TestParamInfo<PortCut>& info) { return std::string(info.param.name); });

// Windowed streaming with no acknowledgement at all: blocks 0, 200 and 400 fill the window, three
// 2 s waits make a stall, and the fifth resend's stall ends the transfer.
TEST_F(FileTransfer, AWindowWithoutAcknowledgementsIsResentFiveTimes) {
  FileReceiverSettings s;
  // From index 0 on, so not a single block is acknowledged, although the device takes them all.
  s.dropAcksFrom = 0;
  bench.gateway().receiver().configure(s);
  const std::string path = bench.writeSource(2000);
  ASSERT_TRUE(bench.start(path, bench.gatewayTarget()));
  // Wait 0 is left alone because this device answers the Start; every later wait runs out.
  WaitDriver driver(bench.clock(), [](const Wait& w) { return w.index > 0; });
  ASSERT_TRUE(bench.waitDone());
  ASSERT_TRUE(bench.flushLink());
  EXPECT_EQ(bench.events().completions(), std::vector<int32_t>{RuvFTClient::kTimedOut});
  std::vector<uint32_t> blocks;
  // Six rounds of the same three blocks: the first sending and five resends, 18 blocks in all.
  for (int i = 0; i < 6; ++i) blocks.insert(blocks.end(), {0, 200, 400});
  EXPECT_EQ(bench.gateway().receiver().blockIndices(), blocks);
  // The Start reply's 300 ms and the settle delay's 100 ms come first, then six stalls of three
  // window waits each, 18 in all. The exact list also proves that no other wait took place.
  std::vector<int64_t> waits = {300, 100};
  waits.insert(waits.end(), 18, RuvFTClient::kWindowWaitMs);
  EXPECT_EQ(bench.clock().lengths(), waits);
  const std::vector<std::string> texts = bench.log().texts();
  for (int attempt = 1; attempt <= 5; ++attempt) {
    EXPECT_TRUE(contains(
        texts, fmt::format("RUV-FT: ACK stall, resending from 0 (attempt {}/5)", attempt)));
  }
  EXPECT_TRUE(contains(texts, "RUV-FT: Resend limit reached (5 attempts) at index 600"));
  EXPECT_TRUE(contains(texts, "RUV-FT: Transfer FAILED at 600 of 2000 bytes - please retry"));
}

// A device whose buffer fills: each XOFF is acknowledged at once from the receive path and the
// stream resumes from the block the device asked for.
TEST_F(FileTransfer, AWindowedTransferResumesAfterEachXon) {
  FileReceiverSettings s;
  s.bufferBlocks = 4;
  bench.gateway().receiver().configure(s);
  std::vector<uint8_t> source;
  // 25 blocks against a buffer of four, so the device has to stop the stream again and again; the
  // test asks for at least five times.
  const std::string path = bench.writeSource(5000, "busy.bin", &source);
  ASSERT_TRUE(bench.start(path, bench.gatewayTarget()));
  WaitDriver driver(bench.clock(), pauses(bench));
  ASSERT_TRUE(bench.waitDone());
  const Simulator::FileReceiver& device = bench.gateway().receiver();
  EXPECT_EQ(bench.events().completions(), std::vector<int32_t>{0});
  EXPECT_TRUE(device.file() == source);
  EXPECT_GE(device.count(FtEvent::kXoff), 5u);
  // One acknowledgement for each XOFF, none left out or doubled, and by the next line each XOFF
  // was lifted by one XON.
  EXPECT_EQ(device.count(FtEvent::kXoffAck), device.count(FtEvent::kXoff));
  EXPECT_EQ(device.count(FtEvent::kXon), device.count(FtEvent::kXoff));
}

TEST_F(FileTransfer, CancelDuringTheSettleDelaySendsNoBlock) {
  // No driver is created in this test, so the settle delay cannot end by time and the cancel is
  // sure to fall inside it.
  const std::string path = bench.writeSource(1000);
  ASSERT_TRUE(bench.start(path, bench.gatewayTarget()));
  // Wait 0 is the Start reply's, wait 1 the settle delay.
  const auto begun = bench.clock().waitsBegun(2);
  ASSERT_EQ(begun.size(), 2u);
  // Makes sure that the wait about to be cancelled is the settle delay; the size check before it
  // makes the index valid.
  ASSERT_EQ(bench.clock().lengths()[1], 100);
  EXPECT_TRUE(bench.client().isBusy());
  bench.client().cancel();
  ASSERT_TRUE(bench.waitDone());
  // A block sent in spite of the cancel would have arrived by now, so the count of 0 below means
  // that none was sent.
  ASSERT_TRUE(bench.flushLink());
  EXPECT_EQ(bench.events().completions(), std::vector<int32_t>{ZVR_USER_CANCELLED});
  EXPECT_EQ(bench.gateway().receiver().count(FtEvent::kBlock), 0u);
  EXPECT_EQ(bench.gateway().receiver().count(FtEvent::kAbort), 1u);
  EXPECT_TRUE(contains(bench.log().texts(), "RUV-FT: Transfer cancelled"));
  EXPECT_TRUE(contains(sessionLines(), "~CANCELLED by user"));
}

// A transfer runs for minutes: the caller is told at once that it cannot start another.
TEST_F(FileTransfer, AStartWhileBusyReturnsAtOnce) {
  const std::string path = bench.writeSource(1000);
  ASSERT_TRUE(bench.start(path, bench.gatewayTarget()));
  ASSERT_EQ(bench.clock().waitsBegun(2).size(), 2u);  // in the settle delay, which nobody ends
  EXPECT_FALSE(bench.start(path, bench.gatewayTarget()));
  EXPECT_TRUE(
      contains(bench.log().texts(), "RUV-FT: A transfer is still running, not started: " + path));
  EXPECT_TRUE(bench.client().isBusy());
  // Nothing else would end the settle delay, so the first transfer has to be cancelled for the
  // test to finish.
  bench.client().cancel();
  ASSERT_TRUE(bench.waitDone());
  // A single completion, from the first transfer. The refused start is reported by its return
  // value and the log only.
  EXPECT_EQ(bench.events().completions(), std::vector<int32_t>{ZVR_USER_CANCELLED});
}

TEST_F(FileTransfer, FilesThatCannotBeSentAreRefusedBeforeAnythingIsSent) {
  const std::string missing = (bench.folder() / "missing.bin").string();
  const std::string empty = bench.writeSource(0, "empty.bin");
  // 227 letters and ".bin" make 231 bytes, one more than the gateway's limit.
  const std::string local231 = bench.writeSource(10, std::string(227, 'n') + ".bin");
  // 195 bytes would fit for the gateway but is one more than a node allows, which is why this name
  // is started with the node's target below.
  const std::string remote195 = bench.writeSource(10, std::string(191, 'r') + ".bin");
  EXPECT_FALSE(bench.start(missing, bench.gatewayTarget()));
  EXPECT_FALSE(bench.start(empty, bench.gatewayTarget()));
  EXPECT_FALSE(bench.start(local231, bench.gatewayTarget()));
  EXPECT_FALSE(bench.start(remote195, bench.nodeTarget()));
  EXPECT_FALSE(bench.client().isBusy());
  const std::vector<std::string> texts = bench.log().texts();
  EXPECT_TRUE(contains(texts, "RUV-FT: File not found or empty: " + missing));
  EXPECT_TRUE(contains(texts, "RUV-FT: File not found or empty: " + empty));
  EXPECT_TRUE(contains(texts,
                       "RUV-FT: File name too long for the transfer (231 bytes, at most "
                       "230): " +
                           std::string(227, 'n') + ".bin"));
  EXPECT_TRUE(contains(texts,
                       "RUV-FT: File name too long for the transfer (195 bytes, at most "
                       "194): " +
                           std::string(191, 'r') + ".bin"));
  // The first line logged belongs to the first refusal, the file that does not exist.
  EXPECT_EQ(bench.log().lines()[0].code, ZVR_FILE_MISSING);
  // A refused start leaves no trace beyond its log line: no completion, no message to the device
  // and no session log. A caller must go by the false result and not wait for an observer call.
  EXPECT_TRUE(bench.events().completions().empty());
  EXPECT_TRUE(bench.gateway().messages().empty());
  EXPECT_TRUE(bench.sessionLogs().empty());

  // The longest names that fit go out whole.
  const std::string remote194 = bench.writeSource(10, std::string(190, 'r') + ".bin");
  ASSERT_TRUE(bench.start(remote194, bench.nodeTarget()));
  WaitDriver driver(bench.clock(), pauses(bench));
  ASSERT_TRUE(bench.waitDone());
  EXPECT_EQ(bench.events().completions(), std::vector<int32_t>{0});
  // All 194 bytes have to arrive, so the name is not cut at the limit.
  EXPECT_EQ(bench.node().fileName(), std::string(190, 'r') + ".bin");
}

// A file that reads shorter on the worker than it looked (here a system file whose size on disk
// is a page) fails instead of sending what little was read as the whole file.
TEST_F(FileTransfer, AFileThatReadsShortFailsWithoutSendingIt) {
  const std::string path = "/sys/devices/system/cpu/online";
  std::error_code ec;
  if (std::filesystem::file_size(path, ec) <= 64) GTEST_SKIP() << "no such file here";
  ASSERT_TRUE(bench.start(path, bench.gatewayTarget()));
  // There is no driver here, so the failure has to come before any wait that only time would end.
  ASSERT_TRUE(bench.waitDone());
  ASSERT_TRUE(bench.flushLink());
  // The start was accepted, so the failure comes through the observer, with the same code that a
  // refused start logs for an absent file.
  EXPECT_EQ(bench.events().completions(), std::vector<int32_t>{ZVR_FILE_MISSING});
  EXPECT_EQ(bench.gateway().messages().size(), 1u) << "only the test's own marker";
  EXPECT_TRUE(bench.events().progress().empty());
}

TEST_F(FileTransfer, EachTransferKeepsItsOwnSessionLog) {
  // One driver serves both transfers. Each must be done before the next start, as a busy client
  // refuses it.
  WaitDriver driver(bench.clock(), pauses(bench));
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(
        bench.start(bench.writeSource(300, "f" + std::to_string(i)), bench.gatewayTarget()));
    ASSERT_TRUE(bench.waitDone());
  }
  EXPECT_EQ(bench.events().completions(), (std::vector<int32_t>{0, 0}));
  const auto logs = bench.sessionLogs();
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_NE(TransferBench::readLines(logs[0])[3], TransferBench::readLines(logs[1])[3]);
}

TEST_F(FileTransfer, AnUnwritableLogFolderDoesNotStopTheTransfer) {
  std::filesystem::create_directories(bench.folder());
  // The stream is a temporary, so the file is written and closed before the transfer starts and
  // tries to use that path as a folder.
  std::ofstream(bench.logFolder()).put('x');  // a file where the folder should be
  std::vector<uint8_t> source;
  const std::string path = bench.writeSource(500, "f.bin", &source);
  ASSERT_TRUE(bench.start(path, bench.gatewayTarget()));
  WaitDriver driver(bench.clock(), pauses(bench));
  ASSERT_TRUE(bench.waitDone());
  EXPECT_EQ(bench.events().completions(), std::vector<int32_t>{0});
  EXPECT_TRUE(bench.gateway().receiver().file() == source);
}

// Firmware 1 to 2999 is legacy; unknown (0) and 3.000 on stream windowed.
TEST_F(FileTransfer, OnlyFirmwareBelowThreeIsLegacy) {
  WaitDriver driver(bench.clock(), pauses(bench));
  // 3000 is the lowest version that is not legacy, and 0 would count as below it if unknown were
  // not treated separately.
  for (uint16_t firmware : {0, 3000}) {
    ASSERT_TRUE(bench.start(bench.writeSource(100), bench.gatewayTarget(firmware)));
    ASSERT_TRUE(bench.waitDone());
  }
  EXPECT_EQ(bench.events().completions(), (std::vector<int32_t>{0, 0}));
  const std::vector<std::string> texts = bench.log().texts();
  // Once for each of the two transfers; together with the absence of any "Legacy" line this shows
  // that both took the windowed path.
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "RUV-FT: Streaming (window=400 bytes)"), 2);
  EXPECT_FALSE(std::any_of(texts.begin(), texts.end(), [](const std::string& t) {
    return t.find("Legacy") != std::string::npos;
  }));
}

}  // namespace
}  // namespace Pelorvane

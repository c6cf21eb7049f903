/*
 * Runs both protocols end to end against simulated devices, with received messages recorded on a
 * worker thread and waits of up to 60 seconds. The first two tests speak NMEA 0183 and compare
 * exact bytes on the line, and in the second also in the port's log. The last puts a local and a
 * remote protocol on one connection and shows that the local one alone opens and closes the port.
 * Each test attaches before it opens and closes before it detaches.
 */
#include "link/N183Serial.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "link/Encrypt.h"
#include "link/INMEA183.h"
#include "link/SerialPort.h"
#include "link/Stream.h"
#include "link/testing/MemoryLog.h"
#include "link/testing/SentenceTunnelText.h"
#include "link/testing/StreamTestDoubles.h"
#include "link/testing/TestConnection.h"
#include "simulator/RuvDevice.h"

namespace Pelorvane {
namespace {

using namespace std::chrono_literals;
using namespace Testing;

// Records on the worker; the test thread waits for a number of calls.
class WaitingRecorder : public StreamObserver, public IN183Observer {
 public:
  void onCommandReply(PeloBuf_s& m) override { add("reply", m); }
  void onN2kMessage(PeloBuf_s& m) override { add("n2k", m); }
  void onSentence(PeloBuf_s& m) override { add("sentence", m); }
  void onStreamEvent(int) override {}
  std::vector<CallLog::Call> waitFor(size_t count) {
    std::unique_lock lock(mutex_);
    // The predicate also counts calls made before the wait began. After a time-out the calls so
    // far are returned, so the caller's comparison shows what is missing.
    arrived_.wait_for(lock, 60s, [&] { return calls_.size() >= count; });
    return calls_;
  }

 private:
  void add(const char* what, PeloBuf_s& m) {
    {
      std::lock_guard lock(mutex_);
      calls_.push_back({what, bytesOf(m)});
    }
    // Told after the lock is released, so that the woken thread can take it at once.
    arrived_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<CallLog::Call> calls_;
};

// Appends the XOR of all characters after the first one, as two upper-case hex digits, and the
// line end. For "$GPGGA,1,;" the sum is 5C, which the first test below expects on the line.
std::string withChecksum(const std::string& text) {
  uint8_t sum = 0;
  for (size_t i = 1; i < text.size(); ++i) sum ^= static_cast<uint8_t>(text[i]);
  char digits[8];
  std::snprintf(digits, sizeof digits, "*%02X\r\n", sum);
  return text + digits;
}

Bytes textOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

TEST(N183Serial, SentencesBothWaysAndTunnelledRepliesToTheFrontEnds) {
  Simulator::SimulatedDevice device;
  Encrypt cipher;
  N183Serial protocol(&cipher);
  TestConnection connection(protocol);
  WaitingRecorder recorder;
  // The recorder is added in two roles: here for the tunnelled replies, and below as a sentence
  // observer.
  protocol.stream()->addObserver(static_cast<IStreamObserver_s*>(&recorder));
  ASSERT_EQ(protocol.addN183Observer(&recorder), 0);
  EXPECT_EQ(protocol.addN183Observer(&recorder), ZVR_OBSERVER_DUPLICATE);
  protocol.attach(connection, "");
  ASSERT_EQ(protocol.open(connection, device.portPath(), 4800), 0);

  // The 14 counts the bytes that follow, here 0 to 13, so the reply is 16 bytes long.
  Bytes ack{0xA0, 14};
  for (int i = 0; i < 14; ++i) ack.push_back(static_cast<uint8_t>(i));
  // One plain sentence, stray text that must cause no call, and one sentence carrying the reply.
  // The plain one is expected without its checksum and line end.
  ASSERT_TRUE(device.send(withChecksum("$GPGGA,1,2") + "noise" + withChecksum(tunnelText(ack))));
  EXPECT_EQ(recorder.waitFor(2),
            (std::vector<CallLog::Call>{{"sentence", textOf("$GPGGA,1,2")}, {"reply", ack}}));

  EXPECT_EQ(protocol.sendN183("$GPGGA,1,;"), 0);
  // Ten characters of text, three of checksum and two of line end make 15 bytes.
  EXPECT_TRUE(device.waitForReceived(15, 60s));
  EXPECT_EQ(device.received(), textOf("$GPGGA,1,;*5C\r\n"));
  // Nothing but sentences leaves: an NMEA 2000 send is refused.
  const uint8_t data[8] = {};
  // The binder passes this through the stream to the sentence serialiser, which can make no line
  // of it and returns this code.
  EXPECT_EQ(protocol.sendN2k(6, 59904, 255, 3, data), ZVR_MISSING_OBJECT);

  EXPECT_EQ(protocol.type(), 1);
  EXPECT_EQ(protocol.name(), "NMEA 0183");
  RecordingRuvObserver ruv;
  EXPECT_EQ(protocol.addRuvObserver(&ruv), ZVR_MISSING_OBJECT);
  EXPECT_EQ(protocol.removeN183Observer(&recorder), 0);
  EXPECT_EQ(protocol.clearN183Observers(), 0);
  // The recorder was declared after the protocol and is destroyed before it, so it must leave both
  // observer lists first.
  protocol.stream()->removeObserver(&recorder);
  protocol.close(connection);
  protocol.detach(connection);
}

// Sentences are texts without checksum inside the program (the translation engine rebuilds AIS
// messages into such texts); every one that goes on the line, and so into the port's log, gets
// its own.
TEST(N183Serial, EverySentenceSentCarriesItsChecksumOnTheLineAndInTheLog) {
  // Covers both starting characters, a message split in two, and payload characters such as ; and
  // <, which must go out unchanged.
  const std::string texts[] = {
      "!AIVDM,2,1,0,A,53`l7@02;=`10S7;?@0d@J1A84@E800000000016<PD575WfN=j0C@UDQp3S,0",
      "!AIVDM,2,2,0,A,lU2842AD`<@,2", "!AIVDO,1,1,1,B,13`dU0@51swnU;j2o6h=hc0t218l,0",
      "$IIHDT,123.4,T"};
  Simulator::SimulatedDevice device;
  Encrypt cipher;
  N183Serial protocol(&cipher);
  TestConnection connection(protocol);
  auto txLog = std::make_shared<MemoryLog>();
  // Set before attach, so that the protocol is bound to the port whose log is checked.
  connection.device_ = std::make_shared<SerialPort>(nullptr, txLog);
  protocol.attach(connection, "");
  ASSERT_EQ(protocol.open(connection, device.portPath(), 4800), 0);
  std::string expected;
  for (const std::string& text : texts) {
    EXPECT_EQ(protocol.sendN183(text.c_str()), 0) << text;
    // Lines must arrive in sending order with nothing between them, so one joined text serves for
    // the device and the log.
    expected += withChecksum(text);
  }
  ASSERT_TRUE(device.waitForReceived(expected.size(), 60s));
  EXPECT_EQ(device.received(), textOf(expected));
  EXPECT_EQ(txLog->bytes(), textOf(expected));
  protocol.close(connection);
  protocol.detach(connection);
}

TEST(RemoteViaSerial, SharesTheLocalPortAndTalksToItsNodeOnly) {
  Simulator::RuvDevice device;
  Encrypt cipher;
  BDTPSerial local(&cipher);
  RemoteViaSerial remote(35, &cipher);
  // Made for the local protocol; the remote one is attached to the same connection and so shares
  // its port.
  TestConnection connection(local);
  local.attach(connection, "");
  remote.attach(connection, "");
  EXPECT_EQ(remote.open(connection, device.portPath(), 115200), 0);
  EXPECT_FALSE(remote.isOpen(connection));  // the remote protocol leaves the port alone
  ASSERT_EQ(local.open(connection, device.portPath(), 115200), 0);
  EXPECT_TRUE(remote.isOpen(connection));

  const std::string text = "AB";
  EXPECT_EQ(remote.sendN183(text.c_str()), 0);
  ASSERT_TRUE(device.waitForMessages(1, 60s));
  // The 10 counts the bytes after the first two. 00 EF 01, low byte first, is 0x1EF00 or PGN
  // 126720; 35 is the node's address, and 4 counts the data bytes, which end with the text.
  EXPECT_EQ(device.messages()[0],
            (Simulator::Message{0x94, 10, 7, 0x00, 0xEF, 0x01, 35, 4, 0x11, 0x99, 'A', 'B'}));

  EXPECT_EQ(remote.type(), 2);
  EXPECT_EQ(remote.name(), "NMEA 2000");
  RecordingRuvObserver ruv;
  EXPECT_EQ(remote.addRuvObserver(&ruv), ZVR_MISSING_OBJECT);
  EXPECT_EQ(remote.close(connection), 0);
  // The remote protocol's close returned 0 without touching the shared port.
  EXPECT_TRUE(local.isOpen(connection));
  local.close(connection);
  remote.detach(connection);
  local.detach(connection);
}

}  // namespace
}  // namespace Pelorvane

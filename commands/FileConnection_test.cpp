// End to end: a session with the simulated gateway is logged by its connection, read back, and
// replayed through a file connection into the same protocol stack.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "commands/Connection.h"
#include "commands/EndPoint.h"
#include "commands/IRuntime.h"
#include "commands/testing/Recorders.h"
#include "foundation/Tick.h"
#include "foundation/testing/CommittedFiles.h"
#include "foundation/testing/Latch.h"
#include "foundation/testing/RecordingLogger.h"
#include "foundation/testing/SteppedWaitClock.h"
#include "link/IDevice.h"
#include "logs/RecordedPort.h"
#include "logs/VORDoc.h"
#include "logs/VorFile.h"
#include "logs/testing/TempFolder.h"
#include "simulator/GatewayDevice.h"
#include "simulator/RuvDevice.h"

namespace Pelorvane {
namespace file_connection_test {

using namespace std::chrono_literals;
using TimePoint = WaitClock::TimePoint;
using Testing::ProcessWaitClock;
namespace fs = std::filesystem;

constexpr uint32_t kBaud = 115200;
constexpr uint64_t kTicksPerMs = 10000;  // FILETIME units

const std::vector<Simulator::N2kFrame> kFrames = {
    {.priority = 2, .pgn = 127250, .source = 17, .data = {1, 0x10, 0x1B, 4, 5, 6, 7, 8}},
    {.priority = 6, .pgn = 130306, .source = 18, .data = {9, 8, 7, 6, 5, 4, 3, 2}},
    {.priority = 3, .pgn = 129025, .source = 19, .data = {0x10, 0x03, 0x10, 0x02, 1, 2, 3, 4}},
};
constexpr auto kGap = 150ms;  // between the frames as the gateway sends them

// What the gateway was heard to send, in FILETIME: just before each frame went out.
struct Session {
  uint64_t logOpenedBefore = 0;  // the logs' first time tags lie between these two
  uint64_t logOpenedAfter = 0;
  std::vector<uint64_t> sentAt;
  std::vector<uint64_t> observedAt;  // just after the observer had each frame
};

// Runs a short session with logging on under `base`: three NMEA 2000 frames, then one command.
Session recordSession(const std::string& base) {
  Session session;
  ProcessWaitClock clock;  // the command's reply is never late: it is sent once
  Simulator::GatewayDevice gateway;
  IRuntime* runtime = createRuntime("Serial", kRuntimeSerial);
  testing::N2kRecorder n2k;
  INMEA2k& traffic = *runtime;
  traffic.addObserver(&n2k);
  // Started before the port opens: the first bytes after the open are already logged.
  session.logOpenedBefore = preciseSystemTime();
  if (runtime->startLogging(base, false) != 0) throw std::runtime_error("logging did not start");
  session.logOpenedAfter = preciseSystemTime();
  if (runtime->serialConnection()->open(gateway.portPath(), kBaud) != 0) {
    throw std::runtime_error("the gateway's port did not open");
  }
  for (size_t i = 0; i < kFrames.size(); ++i) {
    if (i > 0) std::this_thread::sleep_for(kGap);
    session.sentAt.push_back(preciseSystemTime());
    gateway.sendN2k({kFrames[i]});
    n2k.waitForCount(i + 1);
    session.observedAt.push_back(preciseSystemTime());
  }
  DecodeOperatingMode_s mode{};
  runtime->endPoint()->getOperatingMode(&mode, 0);
  runtime->stopLogging();
  traffic.removeObserver(&n2k);
  destroyRuntime(runtime);
  return session;
}

// Elements of a log that are traffic, not tags.
std::vector<VORElementView> trafficOf(const VORDoc& doc) {
  std::vector<VORElementView> out;
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    if (it.getElement().variant.primary != kVariantInfoTag) out.push_back(it.getElement());
  }
  return out;
}

class LoggedSession : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new TempFolder;
    session_ = new Session(recordSession((folder_->path() / "bus").string()));
  }
  static void TearDownTestSuite() {
    delete session_;
    delete folder_;
  }
  static std::string logPath(const char* direction) {
    return (folder_->path() / (std::string("bus_Serial.") + direction + ".vor")).string();
  }

  static TempFolder* folder_;
  static Session* session_;
};
TempFolder* LoggedSession::folder_ = nullptr;
Session* LoggedSession::session_ = nullptr;

TEST_F(LoggedSession, LogsHoldWhatWasSentAndWhen) {
  VORDoc rx;
  rx.load(logPath("rx"));
  const std::vector<VORElementView> received = trafficOf(rx);
  ASSERT_EQ(received.size(), kFrames.size() + 1) << "three frames and the command's reply";
  for (size_t i = 0; i < kFrames.size(); ++i) {
    SCOPED_TRACE(i);
    const VORElementView& e = received[i];
    EXPECT_EQ(e.variant.primary, kVariantN2k);
    EXPECT_EQ(e.pgn, kFrames[i].pgn);
    EXPECT_EQ(e.source, kFrames[i].source);
    EXPECT_EQ(Simulator::Message(e.data, e.data + e.length), Simulator::n2kReport(kFrames[i]));
    // Milliseconds since the log opened: not before the frame was sent, and logged before any
    // observer had it, however long the opening took.
    const auto msFrom = [](uint64_t from, uint64_t t) {
      return static_cast<int64_t>(t - from) / static_cast<int64_t>(kTicksPerMs);
    };
    EXPECT_GE(static_cast<int64_t>(e.time),
              msFrom(session_->logOpenedAfter, session_->sentAt[i]) - 1);
    EXPECT_LE(static_cast<int64_t>(e.time),
              msFrom(session_->logOpenedBefore, session_->observedAt[i]) + 1);
    if (i > 0) {
      EXPECT_GE(e.time, received[i - 1].time);
    }
  }
  EXPECT_EQ(received.back().variant.primary, kVariantCommand);
  EXPECT_EQ(received.back().data[0], 0xA0) << "a reply";
  EXPECT_EQ(rx.predominantKind(), VORDoc::kN2k);

  VORDoc tx;
  tx.load(logPath("tx"));
  const std::vector<VORElementView> sent = trafficOf(tx);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].variant.primary, kVariantCommand);
  EXPECT_EQ(Simulator::Message(sent[0].data, sent[0].data + sent[0].length),
            (Simulator::Message{0xA1, 0x01, 0x11}));
  // Asked after the last frame was heard; each file counts from its own opening, which lies
  // before logging started.
  const int64_t lastSentMs =
      static_cast<int64_t>(session_->sentAt.back() - session_->logOpenedAfter) / kTicksPerMs;
  EXPECT_GE(static_cast<int64_t>(sent[0].time), lastSentMs - 1);
}

// When the port handed each block on, on the wait clock the replay paces itself by.
class BlockTimes : public IDeviceObserver_s {
 public:
  void onDeviceStatus(int32_t) override {}
  void onConnect() override {}
  void onDisconnect() override {}
  void onRxData(const std::string&, const uint8_t*, uint64_t) override {
    std::lock_guard lock(mutex);
    times.push_back(WaitClock::process().now());
  }
  std::vector<TimePoint> take() {
    std::lock_guard lock(mutex);
    return std::exchange(times, {});
  }
  size_t count() {
    std::lock_guard lock(mutex);
    return times.size();
  }
  std::mutex mutex;
  std::vector<TimePoint> times;
};

class ReplayEnd : public IReplayObserver {
 public:
  void onReplayProgress(const ReplayState* state) override {
    std::lock_guard lock(mutex);
    last = *state;
    changed.notify_all();
  }
  void reset() {
    std::lock_guard lock(mutex);
    last = ReplayState{};
  }
  bool ended() {
    std::lock_guard lock(mutex);
    return endedLocked();
  }
  bool endedLocked() const {
    return !last.playing && last.elementCount > 0 && last.position + 1 == last.elementCount;
  }
  std::mutex mutex;
  std::condition_variable changed;
  ReplayState last;
};

int64_t msBetween(TimePoint a, TimePoint b) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(b - a).count();
}

// Owns a runtime, so its threads end even when an assertion leaves the test early.
using RuntimeHandle = std::unique_ptr<IRuntime, void (*)(IRuntime*)>;
RuntimeHandle makeRuntime(const std::string& name, uint8_t kind) {
  return RuntimeHandle(createRuntime(name, kind), destroyRuntime);
}

TEST_F(LoggedSession, ReplayDeliversTheSameMessagesAtEverySpeed) {
  VORDoc rx;
  rx.load(logPath("rx"));
  const std::vector<VORElementView> recorded = trafficOf(rx);
  ASSERT_GE(recorded.size(), kFrames.size());
  const int64_t recordedSpanMs = recorded[kFrames.size() - 1].time - recorded[0].time;

  ProcessWaitClock clock;  // the replay's waits end when the test says
  RuntimeHandle owner = makeRuntime("Replay", kRuntimeFile);
  IRuntime* runtime = owner.get();
  EXPECT_EQ(runtime->serialConnection(), nullptr);
  EXPECT_FALSE(runtime->isOnSerialPort());
  IFileConnection* replay = runtime->fileConnection();
  ASSERT_NE(replay, nullptr);
  EXPECT_THROW(replay->play(), std::runtime_error) << "no log yet";
  ASSERT_EQ(replay->openLog(logPath("rx")), 0);
  ReplayEnd progress;
  ASSERT_EQ(replay->addReplayObserver(&progress), 0);
  EXPECT_EQ(replay->addReplayObserver(&progress), ZVR_OBSERVER_DUPLICATE);
  auto blocks = std::make_shared<BlockTimes>();
  std::shared_ptr<IDevice_s> port = dynamic_cast<FileConnection*>(replay)->device();
  ASSERT_EQ(port->addObserver(blocks), 0);
  testing::N2kRecorder n2k;
  INMEA2k& traffic = *runtime;
  ASSERT_EQ(traffic.addObserver(&n2k), 0);

  for (double speed : {1.0, 2.0, 0.1}) {
    SCOPED_TRACE(speed);
    {
      std::lock_guard lock(n2k.mutex);
      n2k.messages.clear();
    }
    blocks->take();
    progress.reset();
    ASSERT_EQ(replay->seek(0), 0);
    ASSERT_EQ(replay->setSpeed(speed), 0);
    const size_t firstWait = clock.waitCount();
    ASSERT_EQ(replay->play(), 0);
    ASSERT_TRUE(clock.endWaitsUntil(firstWait, [&] { return progress.ended(); }));
    ASSERT_TRUE(n2k.waitForCount(kFrames.size()));
    EXPECT_EQ(replay->stop(), 0);
    {
      std::lock_guard lock(n2k.mutex);
      ASSERT_EQ(n2k.messages.size(), kFrames.size());
      for (size_t i = 0; i < kFrames.size(); ++i) {
        const N2KMsg_s& m = n2k.messages[i];
        EXPECT_EQ(m.pgn, kFrames[i].pgn);
        EXPECT_EQ(m.source, kFrames[i].source);
        EXPECT_EQ(m.priority, kFrames[i].priority);
        EXPECT_EQ(std::vector<uint8_t>(m.data, m.data + m.length), kFrames[i].data);
      }
    }
    const std::vector<TimePoint> times = blocks->take();
    ASSERT_GE(times.size(), kFrames.size());
    const int64_t spanMs = msBetween(times[0], times[kFrames.size() - 1]);
    // The recorded times are whole milliseconds and each wait drops its fraction.
    const double expectedMs = recordedSpanMs / speed;
    EXPECT_NEAR(static_cast<double>(spanMs), expectedMs, 1 / speed + kFrames.size());
  }

  // Stop in the middle of a long wait (the clock never reaches its end): nothing follows.
  ASSERT_EQ(replay->seek(0), 0);
  ASSERT_EQ(replay->setSpeed(0.1), 0);
  blocks->take();
  const size_t firstWait = clock.waitCount();
  ASSERT_EQ(replay->play(), 0);
  ASSERT_TRUE(clock.endWaitsUntil(firstWait, [&] { return blocks->count() >= 1; }));
  EXPECT_EQ(replay->stop(), 0);  // joins the replay thread
  EXPECT_EQ(blocks->take().size(), 1u);
  EXPECT_FALSE(clock.ranOutOfPatience());

  port->removeObserver(blocks);
  traffic.removeObserver(&n2k);
}

TEST(FileConnection, ANewLogEndsTheReplayAndKeepsItsObservers) {
  const std::string log = (fs::path(QUAYSET_LOGS_TESTDATA) / "session_Serial.rx.vor").string();
  ProcessWaitClock clock;  // the replay's waits end when the test says
  RuntimeHandle owner = makeRuntime("Replay", kRuntimeFile);
  IRuntime* runtime = owner.get();
  IFileConnection* replay = runtime->fileConnection();
  ASSERT_NE(replay, nullptr);
  EXPECT_THROW(replay->setSpeed(2), std::runtime_error);
  EXPECT_EQ(replay->openLog("/no/such/log.vor"), -198);
  ASSERT_EQ(replay->openLog(log), 0);
  ReplayEnd progress;
  ASSERT_EQ(replay->addReplayObserver(&progress), 0);
  testing::N2kRecorder n2k;
  INMEA2k& traffic = *runtime;
  ASSERT_EQ(traffic.addObserver(&n2k), 0);

  auto blocks = std::make_shared<BlockTimes>();
  ASSERT_EQ(dynamic_cast<FileConnection*>(replay)->device()->addObserver(blocks), 0);
  ASSERT_EQ(replay->setSpeed(0.01), 0);  // the second frame is 15 s away
  ASSERT_EQ(replay->play(), 0);
  ASSERT_TRUE(clock.endWaitsUntil(0, [&] { return blocks->count() >= 1; }));
  ASSERT_TRUE(n2k.waitForCount(1));
  ASSERT_EQ(replay->openLog(log), 0);  // the clock never moves: only the new log ends the wait
  EXPECT_FALSE(clock.ranOutOfPatience()) << "the running replay ended at once";
  {
    std::lock_guard lock(progress.mutex);
    EXPECT_FALSE(progress.last.playing) << "the new log's first state reached the observer";
    EXPECT_EQ(progress.last.position, 0u);
  }
  ASSERT_EQ(replay->setSpeed(20), 0);
  const size_t firstWait = clock.waitCount();
  ASSERT_EQ(replay->play(), 0);
  ASSERT_TRUE(clock.endWaitsUntil(firstWait, [&] { return progress.ended(); }));
  ASSERT_TRUE(n2k.waitForCount(1 + kFrames.size()));
  EXPECT_EQ(replay->stop(), 0);
  EXPECT_EQ(replay->removeReplayObserver(&progress), 0);
  traffic.removeObserver(&n2k);
}

TEST(ConnectionLogging, NamesErrorsAndRestarts) {
  TempFolder folder;
  IRuntime* runtime = createRuntime("Serial", kRuntimeSerial);
  const std::string base = (folder.path() / "sub" / "bus").string();
  EXPECT_EQ(runtime->startLogging(std::string(260, 'x'), false), ZVR_LOG_PATH_TOO_LONG);
  EXPECT_EQ(runtime->startLogging(base, true), 0);
  EXPECT_EQ(runtime->startLogging(base + "2", false), 0) << "the first files stay";
  EXPECT_EQ(runtime->stopLogging(), 0);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder.path() / "sub")) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names.size(), 2u);
  // bus_Serial_YYYYMMDD_HHMMSS.rx.vor
  EXPECT_EQ(names[0].size(), std::string("bus_Serial_20250302_140509.rx.vor").size());
  EXPECT_EQ(names[0].substr(0, 11), "bus_Serial_");
  EXPECT_EQ(names[0].substr(names[0].size() - 7), ".rx.vor");
  EXPECT_EQ(names[1].substr(names[1].size() - 7), ".tx.vor");
  EXPECT_EQ(names[0].substr(0, 26), names[1].substr(0, 26));
  EXPECT_EQ(runtime->stopLogging(), 0);
  destroyRuntime(runtime);

  IRuntime* none = createRuntime("IPv4", kRuntimeNoConnection);
  EXPECT_EQ(none->startLogging(base, false), 0);
  EXPECT_EQ(none->stopLogging(), 0);
  EXPECT_EQ(none->fileConnection(), nullptr);
  destroyRuntime(none);
}

// Both logs on a device that is always full: the runtime's logger (the Output pane) hears once of
// each, with the reason, while writes go on failing.
TEST(ConnectionLogging, ALogThatCannotBeWrittenIsToldToTheRuntimesLogger) {
  TempFolder folder;
  const std::string base = (folder.path() / "bus").string();
  for (const char* direction : {".rx.vor", ".tx.vor"}) {
    fs::create_symlink("/dev/full", base + "_Serial" + direction);
  }
  IRuntime* runtime = createRuntime("Serial", kRuntimeSerial);
  auto logger = std::make_shared<Testing::RecordingLogger>();
  runtime->setLogger(logger);
  ASSERT_EQ(runtime->startLogging(base, false), 0);
  // The opening tags fail first; the bytes that follow fail as well.
  Simulator::GatewayDevice gateway;
  ASSERT_EQ(runtime->serialConnection()->open(gateway.portPath(), kBaud), 0);
  auto* connection = dynamic_cast<SerialConnection*>(runtime->serialConnection());
  ASSERT_NE(connection, nullptr);
  ASSERT_TRUE(Testing::eventually([&] { return logger->entries().size() >= 2; }));
  const uint64_t lost = connection->rxLog()->lostBytes();
  ASSERT_TRUE(gateway.sendN2k({kFrames[0]}));
  EXPECT_TRUE(Testing::eventually([&] { return connection->rxLog()->lostBytes() > lost; }));
  EXPECT_EQ(runtime->stopLogging(), 0);
  std::vector<std::string> told;
  for (const auto& entry : logger->entries()) {
    EXPECT_EQ(entry.code, -1);
    told.push_back(entry.text);
  }
  std::sort(told.begin(), told.end());
  const auto failed = [&](const char* direction) {
    return "VOR log cannot be written (No space left on device); its bytes are lost until it "
           "can be written again: " +
           base + "_Serial" + direction;
  };
  const std::vector<std::string> expected = {failed(".rx.vor"), failed(".tx.vor")};
  EXPECT_EQ(told, expected);
  runtime->serialConnection()->close();
  destroyRuntime(runtime);
}

// A disk that stops taking the receive log (a pipe that nobody reads) never holds up reception:
// every frame the gateway sends reaches the observers while the log waits, and the log itself
// loses nothing that its buffer holds. The pipe is read only once every frame has arrived.
TEST(ConnectionLogging, StalledLogNeverHoldsUpReception) {
  TempFolder folder;
  const fs::path rxLog = folder.path() / "bus_Serial.rx.vor";
  ASSERT_EQ(mkfifo(rxLog.c_str(), 0600), 0);
  Simulator::RuvDevice gateway;
  IRuntime* runtime = createRuntime("Serial", kRuntimeSerial);
  testing::N2kRecorder n2k;
  INMEA2k& traffic = *runtime;
  ASSERT_EQ(traffic.addObserver(&n2k), 0);
  ASSERT_EQ(runtime->startLogging((folder.path() / "bus").string(), false), 0);
  ASSERT_EQ(runtime->serialConnection()->open(gateway.portPath(), kBaud), 0);

  // Far more than the pipe, a 10,000-byte log buffer and the 4 KiB receive ring hold together.
  constexpr uint32_t kCount = 8000;
  constexpr uint32_t kPerWrite = 100;
  for (uint32_t at = 0; at < kCount; at += kPerWrite) {
    std::vector<Simulator::N2kFrame> frames;
    for (uint32_t i = at; i < at + kPerWrite; ++i) {
      frames.push_back({.priority = 2,
                        .pgn = 127250,
                        .source = static_cast<uint8_t>(i),
                        .timestampMs = i,
                        .data = {1, 0x10, 0x1B, 4, 5, 6, 7, static_cast<uint8_t>(i)}});
    }
    ASSERT_TRUE(gateway.sendN2k(frames));
  }
  ASSERT_TRUE(n2k.waitForCount(kCount, 60s));
  {
    std::lock_guard lock(n2k.mutex);
    ASSERT_EQ(n2k.messages.size(), kCount);
    for (uint32_t i = 0; i < kCount; ++i) ASSERT_EQ(n2k.messages[i].timestamp, i);
  }

  // The disk comes back: the pipe is read until the writer closes it.
  const int fd = ::open(rxLog.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  size_t logged = 0;
  std::thread disk([&] {
    uint8_t chunk[65536];
    for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;) logged += static_cast<size_t>(n);
  });
  EXPECT_EQ(runtime->stopLogging(), 0);
  disk.join();
  ::close(fd);
  auto* connection = dynamic_cast<SerialConnection*>(runtime->serialConnection());
  ASSERT_NE(connection, nullptr);
  EXPECT_EQ(connection->rxLog()->lostBytes(), 0u);
  EXPECT_GT(logged, size_t{kCount} * 20);
  traffic.removeObserver(&n2k);
  destroyRuntime(runtime);
}

// A log with the payload of every time tag blanked: the session is logged on the wall clock, so
// only where the tags stand is fixed, not the times they hold.
std::string withTimesBlanked(const std::string& vor) {
  const auto at = [&](size_t i) { return i < vor.size() ? static_cast<uint8_t>(vor[i]) : 0; };
  std::string out;
  size_t i = 0;
  while (i < vor.size()) {
    if (at(i) != kVorEsc) {
      out += vor[i++];
    } else if (at(i + 1) == kVorTagOpen && at(i + 2) == kVorTagTimeUtc) {
      out.append(vor, i, 3);
      // The payload, its own ESC bytes doubled, runs up to the tag's ESC LF.
      for (i += 3; i < vor.size() && !(at(i) == kVorEsc && at(i + 1) == kVorTagClose);) {
        i += at(i) == kVorEsc ? 2 : 1;
      }
      out += "<time>";
    } else {
      out.append(vor, i, 2);  // a doubled ESC, or the start or end of another tag
      i += 2;
    }
  }
  return out;
}

// With QUAYSET_WRITE_FIXTURES set, records the session fixture under the logs' test data (review
// the diff, then refresh the goldens there). Without it the session is recorded into a
// throw-away folder and, but for the times, must be the committed one: a change to the logging
// path or to the format fails here until the fixture is recorded again.
TEST(ConnectionLogging, RecordSessionFixture) {
  const bool write = std::getenv("QUAYSET_WRITE_FIXTURES") != nullptr;
  TempFolder scratch;
  const fs::path folder = write ? fs::path(QUAYSET_LOGS_TESTDATA) : scratch.path();
  recordSession((folder / "session").string());
  if (!write) {
    EXPECT_EQ(Testing::differencesFromCommitted(folder, QUAYSET_LOGS_TESTDATA, withTimesBlanked),
              "");
  }
}

}  // namespace
}  // namespace Pelorvane

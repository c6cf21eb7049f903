// Test support: a configurable gateway on a pseudo-terminal behind a stable link, a runtime whose
// end point reaches it, and a task group that runs configuration tasks while the test ends their
// retry waits on a clock of its own. Commands wait on a process clock that never moves, so a
// reply is never late; a test that makes the device silent ends those waits itself. Observers,
// loggers and the "ProgramDB" trace lines are recorded. One test thread.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "commands/Connection.h"
#include "commands/EndPoint.h"
#include "commands/Runtime.h"
#include "configdb/tasks/ProgramDBConfigTask.h"
#include "datamodel/TaskGroup.h"
#include "foundation/TraceLogFile.h"
#include "foundation/testing/Latch.h"
#include "foundation/testing/SteppedWaitClock.h"
#include "foundation/testing/TempHome.h"
#include "simulator/ConfigGateway.h"

namespace Pelorvane::Testing {

// Every event as a line: "OnProgress 3/64", "OnComplete -2990", or the name alone.
class EventLines : public IFSMEventObserver {
 public:
  void onEvent(std::shared_ptr<const FSMEvent> event) override {
    std::string line = event->name();
    if (line == "OnProgress") {
      line += " " + std::to_string(event->progress()) + "/" + std::to_string(event->progressMax());
    } else if (line == "OnComplete" || event->code() != 0) {
      line += " " + std::to_string(event->code());
    }
    std::lock_guard lock(mutex_);
    lines_.push_back(line);
  }
  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// Every logger line as text, a coded one as "text [code]".
class TextLogger : public NullLogger {
 public:
  using NullLogger::log;
  using NullLogger::logf;
  void log(int32_t code, const std::string& text, const std::string&) override {
    add(text + " [" + std::to_string(code) + "]");
  }
  void log(const std::string& text) override { add(text); }
  void logf(int32_t code, const char* format, ...) override {
    char buffer[512];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    add(std::string(buffer) + " [" + std::to_string(code) + "]");
  }
  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  void add(std::string line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
  }
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

class GroupOutcome : public BLLayer::ITaskGroupObserver {
 public:
  void onGroupCompleted() override { finish(0); }
  void onGroupError(const char*, int code) override { finish(code); }
  int code = 1;
  Latch done;

 private:
  void finish(int c) {
    code = c;
    done.countUp();
  }
};

class TaskRig : public ::testing::Test {
 protected:
  explicit TaskRig(uint16_t model = 7, uint32_t baud = 115200) : gateway(model, 1000001), baud_(baud) {
    link = home.root() / "ttyQuayset0";
    gateway.linkAt(link.string());
  }

  void SetUp() override {
    TraceLogFile& trace = TraceLogFile::instance();
    trace.configure((home.root() / "logs").string(), "Test");
    trace.setLevel(TraceLogFile::kVerbose);
    runtime = createRuntime("Serial", kRuntimeSerial);
    ASSERT_EQ(runtime->serialConnection()->open(link.string(), baud_), 0);
    endPoint = runtime->endPoint();
    ASSERT_TRUE(endPoint);
  }

  void TearDown() override {
    group.stop();
    endPoint.reset();
    destroyRuntime(runtime);
    TraceLogFile::instance().setLevel(0);
    TraceLogFile::instance().configure("", "Test");
    EXPECT_FALSE(commandClock.ranOutOfPatience());
    EXPECT_FALSE(taskClock.ranOutOfPatience());
  }

  // Runs the tasks as one batch of the group; their retry waits end when they begin. Once
  // `deviceGone` holds, every command wait ends at its time-out too (no reply can come then). The
  // batch's code.
  int runBatch(const std::vector<ITaskCommand*>& tasks,
               const std::atomic<bool>* deviceGone = nullptr) {
    GroupOutcome outcome;
    std::atomic<bool> finished{false};
    std::thread silence;
    if (deviceGone != nullptr) {
      silence = std::thread([&] {
        while (!deviceGone->load() && !finished) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        commandClock.endWaitsUntil(0, [&] { return finished.load(); });
      });
    }
    // Counted before the tasks can begin a wait of their own.
    const size_t firstRetry = taskClock.waitCount();
    group.addObserver(&outcome);
    for (ITaskCommand* task : tasks) group.addTask(task);
    group.start();
    std::thread waits([&] { taskClock.endWaitsUntil(firstRetry, [&] { return finished.load(); }); });
    EXPECT_TRUE(outcome.done.wait());
    finished = true;
    waits.join();
    if (silence.joinable()) silence.join();
    group.stop();
    return outcome.code;
  }

  int run(ProgramDBConfigTask& task, const std::atomic<bool>* deviceGone = nullptr) {
    task.setWaitClock(taskClock);
    return runBatch({&task}, deviceGone);
  }

  // For a device that never answers.
  const std::atomic<bool> silent{true};

  // The "ProgramDB" trace lines so far, as "LEVEL text".
  std::vector<std::string> traceLines() {
    std::vector<std::string> lines;
    std::ifstream in(TraceLogFile::instance().currentPath());
    const std::string channel = "] [ProgramDB] ";
    for (std::string line; std::getline(in, line);) {
      const size_t at = line.find(channel);
      if (at == std::string::npos) continue;
      const size_t level = line.rfind("] [", at - 1);
      std::string name = line.substr(level + 3, at - level - 3);
      while (!name.empty() && name.back() == ' ') name.pop_back();
      lines.push_back(name + " " + line.substr(at + channel.size()));
    }
    return lines;
  }

  // Replaces the sector's bytes.
  void setSector(uint32_t sector, std::vector<uint8_t> bytes) {
    gateway.withStore([&](Simulator::ProgramStore& s) { s.setSector(sector, std::move(bytes)); });
  }
  std::vector<uint8_t> sector(uint32_t id) {
    std::vector<uint8_t> bytes;
    gateway.withStore([&](Simulator::ProgramStore& s) { bytes = *s.sector(id); });
    return bytes;
  }
  // Once at least `count` requests of the command arrived (a request the task stopped waiting
  // for may still be on its way), or after the hang limit.
  size_t requestsReaching(uint8_t command, size_t count) {
    const auto giveUp = std::chrono::steady_clock::now() + kHangLimit;
    while (requests(command) < count && std::chrono::steady_clock::now() < giveUp) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return requests(command);
  }
  size_t requests(uint8_t command) {
    size_t n = 0;
    gateway.withStore([&](Simulator::ProgramStore& s) { n = s.programDBRequests(command); });
    return n;
  }

  // First: outlives every thread that waits on them.
  ProcessWaitClock commandClock;
  SteppedWaitClock taskClock;
  TempHome home;
  Simulator::ConfigGateway gateway;
  std::filesystem::path link;
  IRuntime* runtime = nullptr;
  std::shared_ptr<EndPoint> endPoint;
  BLLayer::TaskGroup group{"ConfigTest", false};
  std::shared_ptr<TextLogger> logger = std::make_shared<TextLogger>();
  EventLines events;

 private:
  uint32_t baud_;
};

}  // namespace Pelorvane::Testing

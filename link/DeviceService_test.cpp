#include "link/DeviceService.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/ZVRErrorCode.h"
#include "foundation/testing/SteppedWaitClock.h"
#include "link/ComPortList.h"
#include "link/testing/TakenTerminalNumber.h"
#include "simulator/SimulatedDevice.h"

namespace Pelorvane {
namespace {

using namespace std::chrono_literals;

class PortWatcher : public IDeviceServiceObserver_s {
 public:
  void onDeviceAdded(const std::string& port) override { note("+" + port); }
  void onDeviceRemoved(const std::string& port) override { note("-" + port); }
  bool waitFor(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 60s, [&] { return notices_.size() >= count; });
  }
  std::vector<std::string> notices() {
    std::lock_guard lock(mutex_);
    return notices_;
  }
  size_t count() {
    std::lock_guard lock(mutex_);
    return notices_.size();
  }
  std::string last() {
    std::lock_guard lock(mutex_);
    return notices_.empty() ? "" : notices_.back();
  }

 private:
  void note(std::string text) {
    std::lock_guard lock(mutex_);
    notices_.push_back(std::move(text));
    changed_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> notices_;
};

class DeviceServiceTest : public ::testing::Test {
 protected:
  void SetUp() override { ao.start(); }
  void TearDown() override { ao.stop(); }
  ActiveObject ao{"RuntimeAO_Serial"};
};

TEST_F(DeviceServiceTest, PortNoticesReachEachObserverOnce) {
  DeviceService service(nullptr, &ao);
  PortWatcher watcher;
  EXPECT_EQ(service.addObserver(&watcher), 0);
  EXPECT_EQ(service.addObserver(&watcher), ZVR_OBSERVER_DUPLICATE);
  UdevDeviceChange notices(service);
  notices.handleEvent("add", "/dev/ttyUSB9", true);
  notices.handleEvent("add", "/dev/ttyUSB9", true);  // told twice, arrived once
  notices.handleEvent("add", "/dev/tty3", false);    // a console, not a serial port
  notices.handleEvent("change", "/dev/ttyUSB9", true);
  notices.handleEvent("remove", "/dev/tty3", false);
  notices.handleEvent("remove", "/dev/ttyUSB9", false);
  notices.handleEvent("remove", "/dev/ttyUSB9", false);
  notices.onArrival("/dev/ttyACM0");  // posted in order behind the others
  ASSERT_TRUE(watcher.waitFor(3));
  EXPECT_EQ(watcher.notices(),
            (std::vector<std::string>{"+/dev/ttyUSB9", "-/dev/ttyUSB9", "+/dev/ttyACM0"}));
  EXPECT_EQ(service.removeObserver(&watcher), 0);
  EXPECT_EQ(service.removeObserver(&watcher), 0);
}

// A pseudo-terminal has no udev notices: a registered path is looked at once a period.
TEST_F(DeviceServiceTest, ARegisteredPortThatGoesAndComesBackIsReportedLikeAUdevPort) {
  Simulator::SimulatedDevice device;
  const std::string link = (std::filesystem::temp_directory_path() /
                            ("quayset_port_" + std::to_string(getpid()))).string();
  device.linkAt(link);
  registerComPortPath(link);
  const std::string unplugged = "/nonexistent/quayset_port";  // registered, never there
  registerComPortPath(unplugged);
  DeviceService service(nullptr, &ao);
  PortWatcher watcher;
  service.addObserver(&watcher);
  Pelorvane::Testing::SteppedWaitClock clock;
  {
    UdevDeviceChange notices(service, clock);
    // Present from the start: periods pass without a notice (the first one is the removal).
    clock.endWaits(0, 3);
    ASSERT_EQ(clock.waitsBegun(4).size(), 4u);

    device.hangUp();
    ASSERT_TRUE(clock.endWaitsUntil(3, [&] { return watcher.count() >= 1; }));
    EXPECT_EQ(watcher.notices().front(), "-" + link);
    const std::vector<std::string> whileAway = watcher.notices();

    device.replug();
    ASSERT_TRUE(clock.endWaitsUntil(clock.waitCount() - 1, [&] {
      return watcher.count() > whileAway.size() && watcher.last() == "+" + link;
    }));
    EXPECT_FALSE(clock.ranOutOfPatience());
  }
  // Only the link was reported, as many times gone as back (once each, unless another test's
  // terminal took the freed number in between, which reads as a new device at the path).
  const std::vector<std::string> seen = watcher.notices();
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "-" + link),
            std::count(seen.begin(), seen.end(), "+" + link));
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "-" + link) +
                std::count(seen.begin(), seen.end(), "+" + link),
            static_cast<long>(seen.size()));
  unregisterComPortPath(unplugged);
  unregisterComPortPath(link);
  std::filesystem::remove(link);
}

// The terminal's own path, not a link: once it ended, another terminal that takes its number is
// not the port coming back.
TEST_F(DeviceServiceTest, ATerminalThatTakesAnEndedPortsNumberIsNoArrival) {
  Simulator::SimulatedDevice device;
  const std::string path = device.portPath();
  registerComPortPath(path);
  DeviceService service(nullptr, &ao);
  PortWatcher watcher;
  service.addObserver(&watcher);
  Pelorvane::Testing::SteppedWaitClock clock;
  {
    UdevDeviceChange notices(service, clock);
    device.hangUp();
    ASSERT_TRUE(clock.endWaitsUntil(0, [&] { return watcher.count() >= 1; }));
    EXPECT_EQ(watcher.notices(), (std::vector<std::string>{"-" + path}));

    Pelorvane::Testing::TakenTerminalNumber another(path);
    ASSERT_TRUE(another.taken()) << path;
    // Periods that each look at the path again: a look's notices are posted before the next
    // period begins, and the marker after them all.
    const size_t next = clock.waitCount();
    clock.endWaits(next - 1, 4);
    ASSERT_GE(clock.waitsBegun(next + 3).size(), next + 3);
    notices.onArrival("/dev/marker");
    ASSERT_TRUE(watcher.waitFor(2));
  }
  EXPECT_EQ(watcher.notices(), (std::vector<std::string>{"-" + path, "+/dev/marker"}));
  unregisterComPortPath(path);
}

TEST_F(DeviceServiceTest, StartAndStopAlternateFreely) {
  DeviceService service(nullptr, &ao);
  service.stop();  // never started: nothing to undo
  EXPECT_FALSE(service.isStarted());
  for (int i = 0; i < 3; ++i) {
    service.start();
    service.start();
    EXPECT_TRUE(service.isStarted());
    service.stop();
    service.stop();
    EXPECT_FALSE(service.isStarted());
  }
  // The worker still runs: stopping the watcher ended nothing else.
  EXPECT_TRUE(ao.isRunning());
  service.start();  // the destructor stops it
}

}  // namespace
}  // namespace Pelorvane

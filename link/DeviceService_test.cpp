#include "link/DeviceService.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/ZVRErrorCode.h"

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

/*
 * Checks that the scoped locks really hold their mutex, that a null mutex gives an empty lock, and
 * that a creation failure reaches the application log with its exact text.
 */
#include "foundation/PeloMutex.h"

#include <gtest/gtest.h>

#include <thread>

#include "foundation/SystemLogger.h"
#include "foundation/Tick.h"
#include "foundation/testing/TempHome.h"

namespace DeviceLib {
namespace {

TEST(PeloMutex, NamesAndLocks) {
  PeloMutex unnamed(nullptr);
  EXPECT_STREQ(unnamed.name(), "unnamed");
  ASSERT_NE(unnamed.mutex(), nullptr);
  {
    PeloMutexLock lock(&unnamed);
    EXPECT_TRUE(lock.locked());
    // Tried from another thread because try_lock by the thread that already owns a std::mutex is
    // undefined.
    std::thread([&] { EXPECT_FALSE(unnamed.mutex()->try_lock()); }).join();
  }
  EXPECT_TRUE(unnamed.mutex()->try_lock());
  unnamed.mutex()->unlock();

  PeloMutexLock nothing(nullptr);
  EXPECT_FALSE(nothing.locked());
}

TEST(PeloRecursiveMutex, SameThreadMayLockTwice) {
  PeloRecursiveMutex mutex("rx");
  PeloRecursiveMutexLock outer(&mutex);
  PeloRecursiveMutexLock inner(&mutex);
  // The owning thread would succeed here, so only a second thread can show that the mutex is held.
  std::thread([&] { EXPECT_FALSE(mutex.mutex().try_lock()); }).join();
}

TEST(PeloMutex, CreateFailureIsReportedThroughTheAppLogger) {
  reportMutexCreateFailure("device-ring");  // no file logger yet: discarded
  Pelorvane::Testing::TempHome home;
  struct Folders : IFolderProvider {
    std::string root;
    std::string logFolder() override { return root; }
    std::string backupFolder() override { return root; }
  } folders;
  folders.root = home.root().string();
  // This tick is the leading 7 on both expected log lines.
  Pelorvane::setTickMs(7);
  SystemLogger::instance().initialise(&folders, false, 4096, 0, 0);
  reportMutexCreateFailure("device-ring");
  // The file is read straight afterwards, so buffered lines must be out first.
  SystemLogger::instance().appLogger().flush();
  EXPECT_EQ(Pelorvane::Testing::readFile(home.root() / "app_logs.txt"),
            "7,0,\"Logging:Restarts=0\"\r\n"
            "7,-4299,\"PeloMutex 'device-ring' create failed: osErrorNoMemory (-5), "
            "unreported=0\"\r\n");
  // The logger is a singleton that outlives the local folders object.
  SystemLogger::instance().shutdown();
}

}  // namespace
}  // namespace DeviceLib

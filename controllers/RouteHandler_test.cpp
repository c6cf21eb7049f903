// The composition root: what initialise makes and binds, the controllers' base, and a shut-down
// with the port open and discovery running.
#include "controllers/RouteHandler.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <thread>

#include "controllers/DeviceMenuController.h"
#include "controllers/DevicePropertiesController.h"
#include "controllers/FieldDataController.h"
#include "controllers/FirmwarePatchController.h"
#include "controllers/MenuController.h"
#include "controllers/ConfigController.h"
#include "controllers/testing/ControllerFixture.h"
#include "foundation/DesktopErr.h"
#include "nmea/devices/NMEADeviceInfo.h"

namespace Pelorvane::Quayset {
namespace route_handler_test {

// Runs the call and turns a DesktopErr into one string that holds code and text, such as "-4499:
// Device not found", so a single comparison checks both. Returns "none" when nothing is thrown; an
// exception of another type passes through and fails the test.
template <typename Call>
std::string errorOf(Call call) {
  try {
    call();
  } catch (const DesktopErr& e) {
    return std::to_string(e.code()) + ": " + e.what();
  }
  return "none";
}

// Counts this process's threads through Linux's task directory, which has one entry for each
// thread. Names starting with a dot are skipped, which leaves out "." and "..". Returns 0 if the
// directory cannot be opened.
size_t threadCount() {
  size_t n = 0;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(dir)) n += entry->d_name[0] != '.';
    closedir(dir);
  }
  return n;
}

using RouteHandlerTest = Testing::ControllerFixture;

// Works on the route handler and runtime manager supplied by the fixture, and checks identity
// throughout: the same objects have to be reachable from both sides.
TEST_F(RouteHandlerTest, InitialiseMakesTheControllersAndBindsTheRuntimeManager) {
  EXPECT_TRUE(routeHandler->getPvnpManager().files().empty()) << "no scan asked for";
  EXPECT_EQ(routeHandler->getRuntimeManager(), runtimeManager);
  EXPECT_EQ(runtimeManager->serialDiscovery(), routeHandler->getSerialDeviceDiscovery());
  EXPECT_EQ(runtimeManager->unifiedDeviceMap(), routeHandler->getUnifiedDeviceMap());
  ASSERT_NE(routeHandler->getIPDeviceDiscovery(), nullptr);

  // The controllers built so far, in the fixed order, each made with the route handler as its
  // creator.
  const std::vector<std::shared_ptr<IController>> made = {
      routeHandler->getAppDataController(),
      routeHandler->getDeviceMapController(),
      routeHandler->getIPDeviceMapController(),
      routeHandler->getDeviceDataController(),
      routeHandler->getDeviceDataDetailController(),
      routeHandler->devicePropertiesController(),
      routeHandler->getFirmwarePatchController(),
      routeHandler->getMenuController(),
      routeHandler->deviceMenuController(),
      routeHandler->getConfigController(),
      routeHandler->getFieldDataController()};
  // Compares pointers, so it proves both the order and that the accessors hand out the very
  // objects in the list. A controller added to initialise has to be added to the list above at the
  // same position.
  EXPECT_EQ(routeHandler->getControllersInOrder(), made);
  // The device list reaches the menu and properties controllers through the data model's
  // interfaces.
  EXPECT_EQ(routeHandler->getDevicePropertiesController(),
            std::static_pointer_cast<IDevicePropertiesController>(
                routeHandler->devicePropertiesController()));
  EXPECT_EQ(routeHandler->getDeviceMenuController(),
            std::static_pointer_cast<IDeviceMenuController>(routeHandler->deviceMenuController()));
  for (const auto& controller : made) {
    ASSERT_TRUE(controller);
    // Shows that the weak pointer each controller was given still leads back to this route
    // handler.
    EXPECT_EQ(controller->lockRouteHandler(), routeHandler);
    EXPECT_EQ(controller->serialDiscovery(), routeHandler->getSerialDeviceDiscovery())
        << "given, or else the route handler's";
  }
  EXPECT_EQ(routeHandler->getAppDataController()->ipDiscovery(), routeHandler->getIPDeviceDiscovery());
  EXPECT_EQ(routeHandler->getDeviceMapController()->getDeviceMap(),
            routeHandler->getIPDeviceMapController()->getDeviceMap())
      << "one device list for serial and IP devices";
  // The table's name is the first argument initialise passes to the data controller.
  EXPECT_EQ(routeHandler->getDeviceDataController()->getDataGrid()->getTable(0)->getName(), "Device Data");
  EXPECT_TRUE(routeHandler->getInstanceWriteService());

  EXPECT_FALSE(routeHandler->isUnlockAdvanced());
  routeHandler->setUnlockAdvanced(true);
  EXPECT_TRUE(routeHandler->isUnlockAdvanced());
}

// Two failures met before any device is reached: no device at all, and a record made with all its
// flags false, for which no end point can be found.
TEST_F(RouteHandlerTest, ControllerBaseErrors) {
  // A plain reference, with no shared pointer held here; it is good only until the route handler
  // is reset at the end of the test.
  auto& controller = *routeHandler->getDeviceMapController();
  EXPECT_EQ(errorOf([&] { IController::getDeviceDisplayName(nullptr); }), "-4499: Device not found");
  auto record = std::make_shared<NMEADeviceInfo>(false, false, false);
  EXPECT_EQ(errorOf([&] { controller.requireEndPoint(record); }),
            "-4496: The selected device cannot be addressed")
      << "the runtime manager's own errors pass through";
  routeHandler.reset();
  runtimeManager.reset();  // shut-down in progress: the handles have gone
}

// A window may still hold a controller after shut-down. The controller's links are then dead, and
// it has to answer with null or a DesktopErr instead of using released objects.
TEST(RouteHandlerAloneTest, RequireEndPointAfterTheRuntimeManagerWasReleased) {
  auto runtimeManager = std::make_shared<RuntimeManager>();
  auto routeHandler = std::make_shared<RouteHandler>();
  routeHandler->initialise(runtimeManager, false);
  auto controller = routeHandler->getDeviceDataDetailController();
  // Drops only the test's own reference. The route handler still holds the manager, which goes
  // with the next reset.
  runtimeManager.reset();
  routeHandler.reset();
  // The serial discovery is looked up through the route handler, which has gone, so the answer is
  // null.
  EXPECT_EQ(controller->serialDiscovery(), nullptr);
  EXPECT_EQ(errorOf([&] {
              controller->requireEndPoint(std::make_shared<NMEADeviceInfo>(true, false, true));
            }),
            "-4498: Runtime is no longer available");
}

// Starts the data controller and opens a simulated gateway's port, releases everything, and
// expects the thread count to return to its starting value.
TEST(RouteHandlerAloneTest, ShutDownWithThePortOpenAndDiscoveryRunningLeavesNoThread) {
  std::thread([] {}).join();  // a sanitizer's own helper thread starts with the first thread
  // Taken after the throwaway thread has been joined, so a helper thread started with it is
  // already part of the baseline.
  const size_t before = threadCount();
  {
    // The clocks and the gateway are declared before the objects that use them. Should an
    // assertion leave the block early, destruction in reverse order still removes the users first.
    Discovery::testing::ManualClock clock;
    Pelorvane::Testing::SteppedWaitClock timers;
    Simulator::NetworkGateway gateway;
    auto runtimeManager = std::make_shared<RuntimeManager>();
    // The empty braces keep the default socket factory; only the two clocks are replaced.
    auto routeHandler = std::make_shared<RouteHandler>(RouteHandler::Environment{&clock, {}, &timers});
    routeHandler->initialise(runtimeManager, false);
    auto data = routeHandler->getDeviceDataController();
    data->start();
    routeHandler->getDeviceMapController()->changeComPort(gateway.portPath(), "KDF-1", 115200);
    // Holds the test until the manual clock has seen a wait, so that shut-down meets discovery at
    // work and not before it has begun.
    ASSERT_TRUE(clock.waitForWaits(1));
    ASSERT_TRUE(routeHandler->getSerialDeviceDiscovery()->isStarted());
    // Without this the test's own reference would keep the data controller alive past the route
    // handler.
    data.reset();
    routeHandler.reset();  // stops discovery and the controllers' timers and registrations
    runtimeManager.reset();  // closes the port
  }
  // Counted outside the block, so the gateway and the clocks have been destroyed as well.
  EXPECT_EQ(threadCount(), before);
}

TEST(FirmwareChangeTextTest, VersionsInThousandths) {
  EXPECT_EQ(formatFirmwareChangeText("X", 1300, 1315),
            "Changing X firmware from version '1.300' to version '1.315' ...");
  // The step from 999 to 1000 covers the leading zero below 1 and the zeros kept after the point.
  EXPECT_EQ(formatFirmwareChangeText("device", 999, 1000),
            "Changing device firmware from version '0.999' to version '1.000' ...");
}

}  // namespace
}  // namespace Pelorvane::Quayset

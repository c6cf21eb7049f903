// The device menus observer and the open configuration documents: the menus of a device chosen
// on the simulated network decide the engine-monitoring notice of the active document.
#include "shell/menus/DeviceMenusObserver.h"

#include <gtest/gtest.h>

#include "controllers/testing/ControllerFixture.h"
#include "controls/testing/GuiTest.h"
#include "foundation/testing/TempHome.h"
#include "shell/testing/DocumentFixture.h"

namespace Pelorvane::Quayset {
namespace device_menus_observer_gui_test {

constexpr int kSlowLimit = 3000;
constexpr uint8_t kEngineAddress = 40;
constexpr uint16_t kEngineModel = 24;  // an engine-monitoring unit
constexpr uint64_t kEngineUnit = Discovery::testing::makeName(0x2040, 273, 0, 140, 40);

using Pelorvane::Testing::runPendingEvents;
using Pelorvane::Testing::writeFile;
using Testing::kGatewayName;

class NoticeFollowsMenus : public Testing::ControllerFixture, public Testing::DocumentShell {
 protected:
  void SetUp() override {
    ControllerFixture::SetUp();
    Simulator::BusNode engine;
    engine.address = kEngineAddress;
    engine.name = kEngineUnit;
    engine.modelId = kEngineModel;
    engine.product.modelId = "JQA-1";
    engine.product.serialCode = "0040";
    gateway.addBusNode(engine);
    openShell(home.root() / "Documents", routeHandler);
    openPort();
    ASSERT_TRUE(gateway.sendAddressClaims());
    ASSERT_TRUE(tickUntil([&] {
      auto unit = device(kEngineUnit);
      auto local = device(kGatewayName);
      return unit && unit->getHardwareInfo().getModelId() == kEngineModel && local &&
             local->getHardwareInfo().getModelId() == Discovery::testing::kGatewayModel;
    }, kSlowLimit));
  }
  void TearDown() override {
    closeShell();
    ControllerFixture::TearDown();
  }
  // What the device list does when the user picks a device, until discovery has it listed.
  void choose(uint64_t name, const char* kind) {
    ASSERT_TRUE(tickUntil([&] {
      routeHandler->getUnifiedDeviceMap()->merge();
      ui->getDeviceMenusObserver().onDeviceMenusChanged({true, name, kind, "Device", {}});
      auto selected = ui->getDeviceRegistry().getSelectedDevice();
      return selected && selected->getNmeaName().getName() == name;
    }, kSlowLimit));
  }

  Pelorvane::Testing::TempHome home;
  Testing::MessageBoxRecorder boxes;
};

TEST_F(NoticeFollowsMenus, TheChosenEngineUnitHidesTheNoticeOfTheActiveDocument) {
  const auto path = folder() / "Engine.pvnc";
  writeFile(path, R"({"base_model_id":3})");
  CPelorvaneQuaysetDoc* document = openFile(path);
  ASSERT_NE(document, nullptr);
  runPendingEvents();
  CPelorvaneQuaysetView* view = viewOf(document);
  ASSERT_TRUE(view->notice()->IsShown());

  choose(kEngineUnit, "N2K");
  runPendingEvents();
  EXPECT_FALSE(view->notice()->IsShown());

  // Another kind of device brings the notice back.
  choose(kGatewayName, "Local");
  runPendingEvents();
  EXPECT_TRUE(view->notice()->IsShown());
  EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front().text;
}

}  // namespace
}  // namespace Pelorvane::Quayset

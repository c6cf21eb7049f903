// The UI manager over the real controllers and the simulated gateway: a connection switch stops
// the configuration controller, and is refused while it transfers a configuration.
#include <gtest/gtest.h>

#include "controllers/ConfigController.h"
#include "controllers/testing/ControllerFixture.h"
#include "foundation/testing/Latch.h"
#include "foundation/testing/TempHome.h"
#include "shell/app/UIManager.h"
#include "shell/testing/MessageBoxRecorder.h"

namespace Pelorvane::Quayset {
namespace {

using Pelorvane::Testing::eventually;
using Pelorvane::Testing::Latch;

constexpr uint16_t kModel = 61;

// Holds the first progress event of a transfer until the test lets it go.
class HeldTransfer : public IFSMEventObserver {
 public:
  // The exchange lets only the first OnProgress into the wait; later ones find held already true
  // and pass straight through. The thread that delivers the event stays blocked in release.wait(),
  // which keeps the transfer running for as long as the test needs it.
  void onEvent(std::shared_ptr<const FSMEvent> event) override {
    const std::string name = event->name();
    if (name == "OnProgress" && !held.exchange(true)) {
      reached.countUp();
      release.wait();
    }
    if (name == "OnComplete") completed.countUp();
  }
  std::atomic<bool> held{false};
  Latch reached;
  Latch release;
  Latch completed;
};

class UIManagerControllers : public Testing::ControllerFixture {
 protected:
  void SetUp() override {
    ControllerFixture::SetUp();
    gateway.setIdentity(kModel, Discovery::testing::kGatewaySerial);
    gateway.setOperatingMode(4);
    config = routeHandler->getConfigController();
    config->setProgressLogger(progressLog);
    config->setProgressObserver(&transfer);
    ui = std::make_unique<UIManager>();
    ui->initControllers(routeHandler);
    openPort();
    // A device record alone is not enough: the tests need the model and the serial code filled in,
    // and these may arrive on different ticks.
    ASSERT_TRUE(tickUntil([&] {
      auto d = device(Testing::kGatewayName);
      return d && d->getHardwareInfo().getModelId() == kModel &&
             !d->getProductInfo().getModelSerialCode().empty();
    }));
    gatewayRecord = device(Testing::kGatewayName);
    ui->getSettings().setComPort(gateway.portPath(), kFriendly);
    ui->getSettings().setBaudRate("115200");
  }
  void TearDown() override {
    // Released first, so that a transfer still held after a failed assertion can go on instead of
    // blocking the teardown. The observer is a plain pointer to a member of this fixture and is
    // taken back before that member goes.
    transfer.release.countUp();
    config->setProgressObserver(nullptr);
    ui.reset();
    config.reset();
    ControllerFixture::TearDown();
  }

  Pelorvane::Testing::TempHome home;
  HeldTransfer transfer;
  std::shared_ptr<Pelorvane::Testing::LineLogger> progressLog =
      std::make_shared<Pelorvane::Testing::LineLogger>();
  std::shared_ptr<ConfigController> config;
  std::unique_ptr<UIManager> ui;
  std::shared_ptr<NMEADeviceInfo> gatewayRecord;
};

TEST_F(UIManagerControllers, ConnectionSwitchWaitsForAConfigurationTransferThenStopsTheController) {
  Quayset::Testing::MessageBoxRecorder boxes;
  EXPECT_EQ(ui->getConfigFacade().getController(), routeHandler->getConfigController());

  config->loadConfigFromDevice(gatewayRecord, false);
  ASSERT_TRUE(transfer.reached.wait());
  EXPECT_TRUE(config->isTransferBusy());
  EXPECT_FALSE(ui->applyComPortSettings());
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].caption, "COM Port Error");
  // The "(Offline)" suffix shows whether the controller still has a target device. Its absence
  // here proves the refused switch stopped nothing.
  EXPECT_NE(config->composeDocName("Engine"), "Engine (Offline)") << "target kept";

  transfer.release.countUp();
  ASSERT_TRUE(transfer.completed.wait());
  // OnComplete may be delivered before the controller clears its busy state, so the test polls for
  // that instead of switching at once.
  ASSERT_TRUE(eventually([&] { return !config->isTransferBusy(); }));
  EXPECT_TRUE(ui->applyComPortSettings());
  // The count is still the one box from the refusal, so the successful switch showed none.
  ASSERT_EQ(boxes.shown.size(), 1u) << boxes.shown.back().text;
  EXPECT_EQ(config->composeDocName("Engine"), "Engine (Offline)") << "target forgotten";
}

}  // namespace
}  // namespace Pelorvane::Quayset

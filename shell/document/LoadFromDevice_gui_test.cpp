// A configuration read from the simulated gateway on a pseudo-terminal becomes a document under
// the name the command stored, attached to the device and in step with it.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "configdb/DBBuilderFactory.h"
#include "controllers/DocumentControls.h"
#include "controllers/testing/ControllerFixture.h"
#include "controls/GridTableListCtrlMFC.h"
#include "datamodel/IGridTable.h"
#include "foundation/FSMEvent.h"
#include "foundation/testing/Latch.h"
#include "programming/files/MemBlocks.h"
#include "shell/document/PeloDeviceView.h"
#include "shell/testing/DocumentFixture.h"
#include "simulator/ProgramStore.h"

namespace Pelorvane::Quayset {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using Testing::kGatewayName;

constexpr uint16_t kModel = 61;  // family 7: a gateway that converts
constexpr uint32_t kSector = 0x100001;

Bytes sectorImage(const std::string& name) {
  std::unique_ptr<IDBBuilder> builder = DBBuilderFactory(10, {});
  builder->setDatabaseName(name);
  builder->serialiseImage();
  MemBlocks blocks;
  builder->writeImageTo(blocks);
  Bytes used;
  blocks.copyRange(used);
  Bytes sector(8192, 0xFF);
  std::copy(used.begin(), used.begin() + std::min<size_t>(used.size(), 8188), sector.begin());
  const uint32_t crc = Simulator::crc32Stm32Words(Bytes(sector.begin(), sector.end() - 4));
  for (int k = 0; k < 4; ++k) sector[8188 + k] = static_cast<uint8_t>(crc >> (8 * k));
  return sector;
}

class Completion : public IFSMEventObserver {
 public:
  void onEvent(std::shared_ptr<const FSMEvent> event) override {
    if (event->name() == std::string("OnComplete")) {
      code = event->code();
      done.countUp();
    }
  }
  std::atomic<int> code{-1};
  Pelorvane::Testing::Latch done;
};

class LoadFromDeviceTest : public Testing::ControllerFixture, public Testing::DocumentShell {
 protected:
  void SetUp() override {
    Testing::ControllerFixture::SetUp();
    gateway.setIdentity(kModel, Discovery::testing::kGatewaySerial);
    gateway.setOperatingMode(4);
    gateway.withStore([](Simulator::ProgramStore& s) { s.setSector(kSector, sectorImage("Saloon")); });
    openPort();
    ASSERT_TRUE(tickUntil([&] {
      auto d = device(kGatewayName);
      return d && d->getHardwareInfo().getModelId() == kModel &&
             !d->getProductInfo().getModelSerialCode().empty();
    }));
    record = device(kGatewayName);
    openShell(home.root() / "Documents", routeHandler);
    controller->setProgressObserver(&completion);
  }
  void TearDown() override {
    controller->setProgressObserver(nullptr);
    closeShell();
    Testing::ControllerFixture::TearDown();
  }

  Pelorvane::Testing::TempHome home;
  Testing::MessageBoxRecorder boxes;
  Completion completion;
  std::shared_ptr<NMEADeviceInfo> record;
};

TEST_F(LoadFromDeviceTest, AStoredNameGivesADocumentInStepWithTheDevice) {
  controller->loadConfigFromDevice(record, false);
  ASSERT_TRUE(completion.done.wait());
  ASSERT_EQ(completion.code, 0);

  ui->getDeviceRegistry().setSelectedDevice(record);
  ui->setCurrentCommand(10001);
  ui->setNewConfigName("Stored");
  auto* document = dynamic_cast<CPelorvaneQuaysetDoc*>(documents->CreateNewDocument());
  ASSERT_NE(document, nullptr);
  const std::string title = "Stored (SID " + record->getProductInfo().getModelSerialCode() + ")";
  EXPECT_EQ(document->title(), title);
  EXPECT_EQ(activeTabText(), title);
  EXPECT_EQ(document->getDocumentControls()->getBuilder().getDatabaseName(), "Saloon");
  EXPECT_EQ(documents->getDocumentAttachToDevice(kGatewayName), document);
  EXPECT_EQ(documents->findDocumentForDevice(record), document);
  CPelorvaneQuaysetView* view = viewOf(document);
  ASSERT_TRUE(view->inStepShown().has_value());
  EXPECT_TRUE(*view->inStepShown());
  EXPECT_FALSE(document->IsModified());
  EXPECT_TRUE(boxes.shown.empty());

  // A grid changed its table (Rx of the first PGN): modified and out of step.
  auto* gateway = dynamic_cast<HRBDeviceView*>(view->deviceView());
  ASSERT_NE(gateway, nullptr);
  auto table = gateway->n2kGrid()->currentTable();
  ASSERT_TRUE(table);
  table->setCellText(0, "Rx", "");
  view->onGridEdited();
  EXPECT_TRUE(document->IsModified());
  ASSERT_TRUE(view->inStepShown().has_value());
  EXPECT_FALSE(*view->inStepShown());
  // Put back, the rows equal the reference again.
  table->setCellText(0, "Rx", "");
  view->onGridEdited();
  EXPECT_FALSE(document->IsModified());

}

TEST_F(LoadFromDeviceTest, ActivatingADevicePageSelectsItsDevice) {
  ui->getDeviceRegistry().put(kGatewayName, nullptr);  // the device has its device commands
  ui->getDeviceRegistry().setSelectedDevice(record);
  ui->setCurrentCommand(10001);
  ui->setNewConfigName("Stored");
  auto* document = dynamic_cast<CPelorvaneQuaysetDoc*>(documents->CreateNewDocument());
  ASSERT_NE(document, nullptr);
  const fs::path file = folder() / "Spare.pvnc";
  Pelorvane::Testing::writeFile(file, R"({"base_model_id":1,"translate_type":3})");
  ASSERT_NE(openFile(file), nullptr);
  ui->getDeviceRegistry().setSelectedDevice(nullptr);
  EXPECT_EQ(activeTabText(), "Spare (Offline)");

  wxAuiNotebook* tabs = frame->GetNotebook();
  tabs->SetSelection(static_cast<size_t>(tabs->GetPageIndex(viewOf(document)->frame())));
  Pelorvane::Testing::runPendingEvents();
  EXPECT_EQ(ui->getDeviceRegistry().getSelectedDevice(), record);
  EXPECT_EQ(documents->getActiveConfigDocument(), document);
}

TEST_F(LoadFromDeviceTest, WithoutASelectedDeviceTheUserIsToldToRepeat) {
  ui->setCurrentCommand(10001);
  ui->setNewConfigName("Stored");
  EXPECT_EQ(documents->CreateNewDocument(), nullptr);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].caption, "Load configuration from device");
  EXPECT_EQ(boxes.shown[0].style, kMbOk | kMbIconWarning);
  EXPECT_EQ(documentCount(), 0u);
}

}  // namespace
}  // namespace Pelorvane::Quayset

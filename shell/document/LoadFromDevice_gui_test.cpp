// A configuration read from the simulated gateway on a pseudo-terminal becomes a document under
// the name the command stored, attached to the device and in step with it.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "configdb/DBBuilderFactory.h"
#include "controllers/DocumentControls.h"
#include "controllers/testing/ControllerFixture.h"
#include "controls/DeviceGridCtrlMFC.h"
#include "controls/GridTableListCtrlMFC.h"
#include "controls/PeloComboBoxMFC.h"
#include "datamodel/IGridTable.h"
#include "foundation/FSMEvent.h"
#include "foundation/testing/Latch.h"
#include "programming/files/MemBlocks.h"
#include "shell/document/PeloDeviceView.h"
#include "shell/frame/DockingManager.h"
#include "shell/panes/DeviceListPane.h"
#include "shell/testing/DocumentFixture.h"
#include "simulator/ProgramStore.h"

namespace Pelorvane::Quayset {
namespace load_from_device_gui_test {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using Testing::kGatewayName;

// The device on the port and the configuration sector it holds.
struct Unit {
  uint16_t model;
  uint32_t sector;
  uint32_t translateType;
  const char* databaseName;
};
constexpr Unit kGatewayUnit{61, 0x100001, 10, "Saloon"};     // family 7: a gateway that converts
constexpr Unit kEngineUnit{24, 0x100002, 9, "Engine room"};  // family 3: engine monitoring

Bytes sectorImage(uint32_t translateType, const std::string& name) {
  std::unique_ptr<IDBBuilder> builder = DBBuilderFactory(translateType, {});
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
  virtual Unit unit() const { return kGatewayUnit; }

  void SetUp() override {
    Testing::ControllerFixture::SetUp();
    const Unit u = unit();
    gateway.setIdentity(u.model, Discovery::testing::kGatewaySerial);
    gateway.setOperatingMode(4);
    gateway.withStore([&](Simulator::ProgramStore& s) {
      s.setSector(u.sector, sectorImage(u.translateType, u.databaseName));
    });
    openPort();
    ASSERT_TRUE(tickUntil([&] {
      auto d = device(kGatewayName);
      return d && d->getHardwareInfo().getModelId() == u.model &&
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

// The port lost with a document of its gateway open: the document names the gateway as gone and is
// out of step with it, its light red. An edit made then is kept and marks it changed, and one put
// back leaves it out of step while the gateway is away. The gateway back, the document is worked
// out again as at a load: out of step and changed while it holds an edit made meanwhile, in step
// and unchanged once it holds what was loaded.
TEST_F(LoadFromDeviceTest, ADocumentWhoseDeviceWentSaysSoKeepsItsEditsAndIsInStepOnceBack) {
  controller->loadConfigFromDevice(record, false);
  ASSERT_TRUE(completion.done.wait());
  ASSERT_EQ(completion.code, 0);
  ui->getDeviceRegistry().setSelectedDevice(record);
  ui->setCurrentCommand(10001);
  ui->setNewConfigName("Stored");
  auto* document = dynamic_cast<CPelorvaneQuaysetDoc*>(documents->CreateNewDocument());
  ASSERT_NE(document, nullptr);
  CPelorvaneQuaysetView* view = viewOf(document);
  auto* gatewayView = dynamic_cast<HRBDeviceView*>(view->deviceView());
  ASSERT_NE(gatewayView, nullptr);
  auto table = gatewayView->n2kGrid()->currentTable();
  ASSERT_TRUE(table);
  const auto rx = [&] {
    int value = -1;
    table->getCellCheck(0, "Rx", &value);
    return value;
  };
  const int loaded = rx();
  // The first PGN's Rx box clicked, as the list tells the view.
  const auto flip = [&] {
    table->setCellText(0, "Rx", "");
    view->onGridEdited();
  };
  // What the document's header, light and changed mark show.
  const auto shown = [&] {
    const std::optional<bool> inStep = view->inStepShown();
    const std::string light = !inStep ? "no light" : std::string(*inStep ? "green" : "red");
    wxString description = view->descriptionText()->GetLabel();
    description.Replace("\n", " ");  // wrapped where the form is narrow
    return description.utf8_string() + " / " + view->syncText()->GetLabel().utf8_string() + " / " +
           light + " / " + (document->IsModified() ? "changed" : "unchanged");
  };
  // The device list rebuilt until the document shows `wanted`.
  const auto listedUntil = [&](const std::string& wanted) {
    return Pelorvane::Testing::runUntil([&] {
      listKeys();
      Pelorvane::Testing::runPendingEvents();
      return shown() == wanted;
    });
  };
  const std::string attached =
      "This configuration is attached to device '" + record->getDisplayName() + "'";
  const std::string inStep =
      attached + " / Configuration and Device synchronized / green / unchanged";
  const std::string away = attached +
                           ", which is no longer on the network / Configuration and Device not "
                           "synchronized / red / ";
  ASSERT_EQ(shown(), inStep);

  gateway.hangUp();
  mapController().changeComPort("Offline", "Offline", 0);  // as the program lets a lost port go
  EXPECT_TRUE(listedUntil(away + "unchanged")) << shown();
  // The light stays in view beside the longer description.
  EXPECT_TRUE(wxRect(view->form()->GetClientSize()).Contains(view->inStepImage()->GetRect()))
      << view->inStepImage()->GetRect().x << " in " << view->form()->GetClientSize().x;
  flip();
  EXPECT_NE(rx(), loaded) << "the edit is kept";
  EXPECT_EQ(shown(), away + "changed");
  flip();
  EXPECT_EQ(rx(), loaded);
  EXPECT_EQ(shown(), away + "unchanged") << "put back while the gateway is away";
  flip();  // made while away, kept through the return

  gateway.replug();
  openPort();
  ASSERT_TRUE(tickUntil([&] {
    listKeys();
    return runtimeManager->findDeviceByKey(record->getDeviceKey()) != nullptr;
  }));
  EXPECT_TRUE(
      listedUntil(attached + " / Configuration and Device not synchronized / red / changed"))
      << shown();
  EXPECT_NE(rx(), loaded);
  flip();
  EXPECT_EQ(shown(), inStep) << "what was loaded";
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
  // The device list shows the gateway, no row selected.
  DeviceListPane* list = frame->getDockingManager()->deviceListPane();
  ASSERT_NE(list, nullptr);
  listKeys();
  Pelorvane::Testing::runPendingEvents();
  list->deviceGrid()->clearRowSelection();
  ASSERT_LT(list->deviceGrid()->currentTable()->findRow(record->getDeviceKey()),
            list->deviceGrid()->itemCount());
  ASSERT_EQ(list->deviceGrid()->selectedRow(), -1);

  wxAuiNotebook* tabs = frame->GetNotebook();
  tabs->SetSelection(static_cast<size_t>(tabs->GetPageIndex(viewOf(document)->frame())));
  Pelorvane::Testing::runPendingEvents();
  EXPECT_EQ(ui->getDeviceRegistry().getSelectedDevice(), record);
  EXPECT_EQ(documents->getActiveConfigDocument(), document);
  const int row = list->deviceGrid()->selectedRow();
  ASSERT_GE(row, 0) << "the device list follows the active page";
  EXPECT_EQ(list->deviceGrid()->currentTable()->getCellMetaData(static_cast<uint64_t>(row), 0),
            record->getDeviceKey());

  // Brought to the front for its device, the page selects the device in the list again.
  list->deviceGrid()->clearRowSelection();
  ASSERT_EQ(list->deviceGrid()->selectedRow(), -1);
  documents->activateDocumentForDevice(record);
  Pelorvane::Testing::runPendingEvents();
  EXPECT_EQ(list->deviceGrid()->selectedRow(), row);
}

class LoadEngineUnitTest : public LoadFromDeviceTest {
 protected:
  Unit unit() const override { return kEngineUnit; }
};

TEST_F(LoadEngineUnitTest, TheUnitsConfigurationGivesAnEngineDocumentInStepWithIt) {
  controller->loadConfigFromDevice(record, false);
  ASSERT_TRUE(completion.done.wait());
  ASSERT_EQ(completion.code, 0);

  ui->getDeviceRegistry().setSelectedDevice(record);
  ui->setCurrentCommand(10001);
  ui->setNewConfigName("Engine");
  auto* document = dynamic_cast<CPelorvaneQuaysetDoc*>(documents->CreateNewDocument());
  ASSERT_NE(document, nullptr);
  const std::string title = "Engine (SID " + record->getProductInfo().getModelSerialCode() + ")";
  EXPECT_EQ(document->title(), title);
  EXPECT_EQ(activeTabText(), title);
  EXPECT_EQ(document->getDocumentControls()->getBuilder().getDatabaseName(), "Engine room");
  EXPECT_EQ(documents->getDocumentAttachToDevice(kGatewayName), document);
  CPelorvaneQuaysetView* view = viewOf(document);
  ASSERT_NE(dynamic_cast<JQADeviceView*>(view->deviceView()), nullptr);
  ASSERT_TRUE(view->inStepShown().has_value());
  EXPECT_TRUE(*view->inStepShown());
  EXPECT_FALSE(document->IsModified());
  Pelorvane::Testing::runPendingEvents();
  EXPECT_FALSE(view->notice()->IsShown()) << "an engine unit is selected";
  EXPECT_TRUE(boxes.shown.empty());

  // Another choice in a list: modified and out of step; the old choice is in step again.
  WindowsLib::PeloComboBoxMFC* combo = Testing::firstChoiceList(view->form());
  ASSERT_NE(combo, nullptr);
  const int before = combo->GetSelection();
  auto choose = [&](int index) { Testing::chooseItem(combo, index); };
  choose(before == 0 ? 1 : 0);
  EXPECT_TRUE(document->IsModified());
  ASSERT_TRUE(view->inStepShown().has_value());
  EXPECT_FALSE(*view->inStepShown());
  choose(before);
  EXPECT_FALSE(document->IsModified());
  EXPECT_TRUE(*view->inStepShown());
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

}  // namespace load_from_device_gui_test
}  // namespace Pelorvane::Quayset

// The program over the very network quayset-sim plays for ./run.sh --simulate (its own set-up and
// its programming file, not a fixture of ours): a node's configuration read, edited and sent back,
// a node's firmware changed, and the gateway's refused, each from the ribbon as a user does it.
#include "simulator/ExampleNetwork.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/aui/auibook.h>
#include <wx/aui/tabmdi.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/eventfilter.h>
#include <wx/generic/stattextg.h>
#include <wx/odcombo.h>
#include <wx/ribbon/buttonbar.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "configdb/DBBuilder.h"
#include "configdb/DBRecordWalkers.h"
#include "controllers/DevicePropertiesController.h"
#include "controllers/DocumentControls.h"
#include "controls/DeviceGridCtrlMFC.h"
#include "controls/GridPaneMFC.h"
#include "controls/GridTableListCtrlMFC.h"
#include "controls/PropertyGridCtrlMFC.h"
#include "controls/testing/ShownTooltips.h"
#include "datamodel/LoggerAdvanced.h"
#include "foundation/AppFolders.h"
#include "foundation/WaitClock.h"
#include "foundation/testing/SteppedWaitClock.h"
#include "link/ComPortList.h"
#include "programming/testbench/ExampleFirmware.h"
#include "shell/dialogs/DeviceConfigProgressDlg.h"
#include "shell/dialogs/FirmwarePatchDlg.h"
#include "shell/dialogs/SendToDeviceDlg.h"
#include "shell/document/CPelorvaneQuaysetView.h"
#include "shell/document/PeloDeviceView.h"
#include "shell/frame/RibbonIds.h"
#include "shell/menus/DeviceRepresentation.h"
#include "shell/panes/DataViewPane.h"
#include "shell/panes/DeviceListPane.h"
#include "shell/testing/ProgramFixture.h"
#include "simulator/HeldDatabase.h"

namespace Pelorvane::Quayset {
namespace example_network_gui_test {

using Pelorvane::Testing::ModalScript;
using Pelorvane::Testing::runUntil;
using Pelorvane::Testing::shownTooltips;

const uint64_t kPanelName = Simulator::exampleName(0x2035, 273, 140, 40);  // the TVY-1 at 35
const std::string kPanelKey = Testing::key(kPanelName, "N2K");
const std::string kGatewayKey = Testing::key(Simulator::kExampleGatewayName, "Local");
constexpr int kTransferLimitMs = 120000;  // only guards a hang
using Bytes = std::vector<uint8_t>;

// Where the tooltips on the screen are, for a failure message.
std::string describe(const std::vector<wxRect>& tooltips) {
  std::string text;
  for (const wxRect& r : tooltips) {
    text += std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
            std::to_string(r.height) + "; ";
  }
  return text.empty() ? "none" : text;
}

// Every text of a transfer's log whole where the user reads it, measured with the list's own
// font: within its column and within the list's window, scrolled to if need be, or else (a
// reason longer than the window) whole in the tooltip of its cell.
void expectWholeTexts(WindowsLib::GridTableListCtrlMFC& list) {
  wxWindow* body = list.GetGridWindow();
  wxClientDC dc(body);
  dc.SetFont(list.GetDefaultCellFont());
  const int margins = list.FromDIP(4);
  const int shown = body->GetClientSize().x;
  for (int row = 0; row < list.GetNumberRows(); ++row) {
    for (int column = 0; column < list.GetNumberCols(); ++column) {
      const wxString text = list.GetCellValue(row, column);
      if (!list.IsColShown(column) || text.empty()) continue;
      SCOPED_TRACE(list.GetColLabelValue(column).utf8_string() + ": " + text.utf8_string());
      const wxRect cell = list.CellToRect(row, column);
      const int left = list.CalcScrolledPosition(cell.GetPosition()).x;
      const int needed = dc.GetTextExtent(text).x + margins;
      if (needed <= cell.width && left + needed <= shown) continue;
      EXPECT_EQ(list.GetColLabelValue(column).utf8_string(), "Error")
          << "cut: " << needed << " of " << cell.width << " at " << left;
      list.MakeCellVisible(row, column);
      Pelorvane::Testing::runPendingEvents();
      const wxRect rect = list.CellToRect(row, column);
      const int scrolledLeft = list.CalcScrolledPosition(rect.GetPosition()).x;
      if (needed <= rect.width && scrolledLeft >= 0 && scrolledLeft + needed <= shown) continue;
      const wxPoint inside = list.CalcScrolledPosition(rect.GetPosition()) +
                             wxPoint(std::min(rect.width, shown) / 2, rect.height / 2);
      Pelorvane::Testing::moveMouseTo(body, inside);
      EXPECT_TRUE(runUntil([&] { return body->GetToolTipText() == text; }))
          << "\"" << body->GetToolTipText() << "\"";
    }
  }
}

class ExampleNetworkProgram : public Testing::ProgramFixture {
 protected:
  wxWindow* clicked_ = nullptr;  // the ribbon's button bar hoverAndClick clicked last
  wxPoint clickedAt_;
  void setUpGateway() override {
    gateway.setClock([this] { return clock.tickMs(); });
    Simulator::setUpExampleNetwork(gateway);
  }
  void prepare(FileAppSettings&) override {
    Pelorvane::Testing::writeExampleNodeFirmware(getFirmwareFolder());
    Pelorvane::Testing::writeExampleGatewayFirmware(getFirmwareFolder());
  }

  // Ticks discovery until `done`. The nodes answer discovery's requests in real time, which a
  // busy machine stretches: the ticks leave them a moment, and a generous limit only guards a
  // hang.
  bool tickUntilAnswered(const std::function<bool()>& done) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (!done()) {
      if (std::chrono::steady_clock::now() > giveUp) return false;
      tick();
      if (HasFatalFailure()) return false;
      Pelorvane::Testing::runPendingEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }
  std::string listed() {
    std::string keys;
    auto table = docking().deviceListPane()->deviceGrid()->currentTable();
    for (uint64_t row = 0; table && row < table->getRowCount(); ++row) {
      keys += table->getCellMetaData(row, 0) + " ";
    }
    return keys + "/ wanted " + kPanelKey;
  }
  std::string selectionState(int command) {
    auto selected = ui().getDeviceRegistry().getSelectedDevice();
    return (selected ? selected->getDeviceKey() + " model " +
                           std::to_string(selected->getHardwareInfo().getModelId()) + " fw " +
                           selected->getProductInfo().getSoftwareVersion()
                     : std::string("none")) +
           " enabled " + std::to_string(enabled(command)) + " hint " +
           ui().getUnavailableHint(command) + " pane " +
           docking().deviceListPane()->selectedDeviceKey() + " map " +
           routes().getDeviceMapController()->getDeviceMap()->getSelectedKey() + " rows " +
           listed();
  }
  // One line for the device the list shows chosen, the one whose properties are on show, the one
  // the device commands act on, and whether Load from Device is offered.
  std::string chosen() {
    DeviceListPane* pane = docking().deviceListPane();
    std::string list = "none";
    if (WindowsLib::DeviceGridCtrlMFC* grid = pane->deviceGrid(); grid->currentTable()) {
      const int row = grid->selectedRow();
      if (row >= 0 && static_cast<uint64_t>(row) < grid->currentTable()->getRowCount()) {
        list = grid->currentTable()->getCellMetaData(static_cast<uint64_t>(row), 0);
      }
    }
    const auto properties = std::dynamic_pointer_cast<DevicePropertiesController>(
        routes().getDevicePropertiesController());
    const bool shown = !pane->propertyGrid()->GetIterator().AtEnd();
    const std::string onShow = shown && properties && properties->selectedName() != 0
                                   ? Testing::key(properties->selectedName(), "N2K")
                                   : std::string("none");
    const auto selected = ui().getDeviceRegistry().getSelectedDevice();
    return "list " + list + ", properties " + onShow + ", commands " +
           (selected ? selected->getDeviceKey() : std::string("none")) + ", load " +
           (enabled(10001) ? "on" : "off");
  }
  // The node at 35 selected in the device list, identified, with its commands.
  void selectPanel(int command) {
    ASSERT_NO_FATAL_FAILURE(waitUntilListedAndRead(kPanelKey));
    docking().deviceListPane()->selectDeviceRow(kPanelKey);
    ASSERT_TRUE(tickUntilAnswered([&] {
      auto selected = ui().getDeviceRegistry().getSelectedDevice();
      return selected && selected->getDeviceKey() == kPanelKey && enabled(command);
    })) << selectionState(command);
  }
  // The TVY-1 node of `key` listed, with its model and serial read.
  void waitUntilListedAndRead(const std::string& key) {
    WindowsLib::DeviceGridCtrlMFC* grid = docking().deviceListPane()->deviceGrid();
    const uint64_t name = std::stoull(key);
    ASSERT_TRUE(tickUntilAnswered([&] {
      routes().getDeviceMapController()->getDeviceMap()->onTimer();
      Pelorvane::Testing::runPendingEvents();
      const auto known = runtime().findDevice(name, "N2K");
      return grid->currentTable() && grid->currentTable()->findRow(key) < grid->itemCount() &&
             known && known->getHardwareInfo().getModelId() == Simulator::kExampleNodeModel &&
             !known->getProductInfo().getModelSerialCode().empty();
    })) << listed();
  }
  // The node chosen in the device list by its key, identified, with its commands.
  void chooseNode(const std::string& key) {
    ASSERT_NO_FATAL_FAILURE(waitUntilListedAndRead(key));
    docking().deviceListPane()->selectDeviceRow(key);
    ASSERT_TRUE(settlesAt(chosenAs(key))) << chosen();
  }
  // What chosen() reads with the device of `key` chosen everywhere.
  static std::string chosenAs(const std::string& key) {
    return "list " + key + ", properties " + key + ", commands " + key + ", load on";
  }
  // Discovery ticked and the device list rebuilt until chosen() reads `wanted`.
  bool settlesAt(const std::string& wanted) {
    return tickUntilAnswered([&] {
      routes().getDeviceMapController()->getDeviceMap()->onTimer();
      Pelorvane::Testing::runPendingEvents();
      return chosen() == wanted;
    });
  }
  // The rows the device list shows of the node at `address`, whatever its instances.
  int rowsOfNode(uint8_t address) {
    constexpr uint64_t kInstances = uint64_t{0xFF} << 32 | uint64_t{0xF} << 56;
    const uint64_t node = gateway.nodeName(address) & ~kInstances;
    WindowsLib::DeviceGridCtrlMFC* grid = docking().deviceListPane()->deviceGrid();
    int rows = 0;
    for (uint64_t row = 0; grid->currentTable() && row < grid->itemCount(); ++row) {
      const std::string key = grid->currentTable()->getCellMetaData(row, 0);
      if (!key.empty() && key != "0" && (std::stoull(key) & ~kInstances) == node) ++rows;
    }
    return rows;
  }
  // The rows the device list shows of the local gateway, whatever its NAME.
  int rowsOfGateway() {
    WindowsLib::DeviceGridCtrlMFC* grid = docking().deviceListPane()->deviceGrid();
    int rows = 0;
    for (uint64_t row = 0; grid->currentTable() && row < grid->itemCount(); ++row) {
      rows += grid->currentTable()->getCellMetaData(row, 0).ends_with(",Local");
    }
    return rows;
  }
  // The Device List's page in front of its group.
  void showDeviceList() {
    wxAuiNotebook* book = docking().notebook();
    book->SetSelection(static_cast<size_t>(book->GetPageIndex(docking().deviceListPane())));
    Pelorvane::Testing::runPendingEvents();
  }
  // A value typed into the chosen device's property row of that label and ended with Enter, as a
  // user does it.
  void typeIntoProperty(const char* label, const std::string& value) {
    WindowsLib::PropertyGridCtrlMFC* grid = docking().deviceListPane()->propertyGrid();
    wxPGProperty* row = nullptr;
    for (wxPropertyGridIterator it = grid->GetIterator(); !it.AtEnd() && !row; ++it) {
      if ((*it)->GetLabel() == label) row = *it;
    }
    ASSERT_NE(row, nullptr) << label;
    grid->EnsureVisible(row);
    grid->SelectProperty(row, true);
    Pelorvane::Testing::runPendingEvents();
    auto* box = dynamic_cast<wxTextCtrl*>(grid->GetEditorControl());
    ASSERT_NE(box, nullptr) << "no editor on " << label;
    Pelorvane::Testing::clickAt(box, wxPoint(5, box->GetSize().y / 2));
    box->SelectAll();
    Pelorvane::Testing::typeText(value);
    ASSERT_TRUE(runUntil([&] { return box->GetValue() == value; })) << box->GetValue();
    Pelorvane::Testing::pressKey(WXK_RETURN);
  }
  // The key, with modifiers, pressed where the focus is; back once its release was handled.
  void press(int keyCode, int modifiers = wxMOD_NONE) {
    Pelorvane::Testing::KeyReleases releases(keyCode);
    Pelorvane::Testing::pressKey(keyCode, modifiers);
    ASSERT_TRUE(runUntil([&] { return releases.seen > 0; }, 60000)) << "the key never came";
    Pelorvane::Testing::runPendingEvents();
  }
  // The keyboard in the chosen device's properties, moved by the arrows to the row of `label`.
  void arrowToProperty(const char* label) {
    WindowsLib::PropertyGridCtrlMFC* grid = docking().deviceListPane()->propertyGrid();
    frame().Raise();
    // Where no window manager gives the focus, the keys go to the window under the pointer.
    Pelorvane::Testing::moveMouseTo(grid, wxPoint(grid->GetSize().x / 2, grid->GetSize().y / 2));
    grid->SetFocus();
    ASSERT_TRUE(runUntil([&] { return wxWindow::FindFocus() == grid; }));
    for (int i = 0;
         i < 20 && grid->GetSelection() != nullptr && grid->GetSelection()->GetLabel() != label;
         ++i) {
      ASSERT_NO_FATAL_FAILURE(press(WXK_DOWN));
    }
    ASSERT_NE(grid->GetSelection(), nullptr);
    ASSERT_EQ(grid->GetSelection()->GetLabel(), label);
    ASSERT_EQ(wxWindow::FindFocus(), grid) << "the arrows opened an editor";
  }
  // The lines of the Output pane that begin with `start`.
  std::vector<std::string> outputLines(const std::string& start) {
    std::vector<std::string> lines;
    auto table = docking().outputPane()->list()->currentTable();
    for (uint64_t row = 0; table && row < table->getRowCount(); ++row) {
      const std::string line = table->getCellText(row, "Result");
      if (line.rfind(start, 0) == 0) lines.push_back(line);
    }
    return lines;
  }
  // The instance commands (PGN 60928) sent to the node at `address` so far.
  size_t instanceCommandsTo(uint8_t address) {
    size_t count = 0;
    for (const Simulator::GroupFunctionSeen& seen : gateway.groupFunctions()) {
      if (seen.destination == address && seen.data.size() >= 4 &&
          (seen.data[1] | seen.data[2] << 8 | seen.data[3] << 16) == 60928) {
        ++count;
      }
    }
    return count;
  }
  // The gateway selected in the device list with its commands.
  void selectGateway(int command) {
    WindowsLib::DeviceGridCtrlMFC* grid = docking().deviceListPane()->deviceGrid();
    ASSERT_TRUE(tickUntilAnswered([&] {
      routes().getDeviceMapController()->getDeviceMap()->onTimer();
      Pelorvane::Testing::runPendingEvents();
      const auto known = runtime().findDevice(Simulator::kExampleGatewayName, "Local");
      return grid->currentTable() &&
             grid->currentTable()->findRow(kGatewayKey) < grid->itemCount() && known &&
             known->getHardwareInfo().getModelId() == Simulator::kExampleGatewayModel &&
             known->getProductInfo().getFirmwareVersion() != 0;
    }));
    docking().deviceListPane()->selectDeviceRow(kGatewayKey);
    ASSERT_TRUE(tickUntilAnswered([&] {
      auto selected = ui().getDeviceRegistry().getSelectedDevice();
      return selected && selected->getDeviceKey() == kGatewayKey && enabled(command);
    })) << selectionState(command);
  }
  // The pointer rests on a ribbon button until its tooltip shows, then clicks it, as a user does.
  void hoverAndClick(int id) {
    wxRibbonButtonBar* bar = barOf(id);
    ASSERT_NE(bar, nullptr);
    const wxRect button = bar->GetItemRect(id);
    const wxPoint icon(button.x + button.width / 2, button.y + button.height / 3);
    Pelorvane::Testing::moveMouseTo(bar, icon);
    ASSERT_TRUE(runUntil([] { return !shownTooltips().empty(); })) << "the button's tooltip";
    clicked_ = bar;
    clickedAt_ = icon;
    Pelorvane::Testing::clickAt(bar, icon);
  }
  // A dialog as the user meets it: on the screen whole, with a title bar that says what it is, and
  // no tooltip of the button that opened it over it, also once the hand on the mouse moves.
  void expectTitledAndClear(wxDialog& dialog, const std::string& title) {
    EXPECT_EQ(dialog.GetTitle().utf8_string(), title);
    EXPECT_TRUE(dialog.HasFlag(wxCAPTION)) << "a title bar";
    EXPECT_TRUE(wxDisplay(&dialog).GetClientArea().Contains(dialog.GetScreenRect()));
    EXPECT_TRUE(runUntil([&] { return dialog.IsShownOnScreen(); }));
    Pelorvane::Testing::runPendingEvents();
    EXPECT_TRUE(shownTooltips().empty()) << describe(shownTooltips());
    if (clicked_ == nullptr) return;
    Pelorvane::Testing::moveMouseTo(clicked_, clickedAt_ + wxPoint(3, 2));
    // The toolkit shows a tooltip within half a second of the pointer coming to rest; far longer
    // here, so that a slow machine cannot hide one.
    EXPECT_FALSE(runUntil([] { return !shownTooltips().empty(); }, 3000))
        << describe(shownTooltips());
  }
  // Runs a firmware change from the ribbon to its end; the dialog's change text and log lines.
  // The dialog has its title and every text whole.
  void changeFirmware(std::string& change, std::vector<std::string>& logged,
                      const std::string& screenshot, const std::function<void()>& click = {}) {
    ModalScript script(kTransferLimitMs);
    script.then<FirmwarePatchDlg>([&](FirmwarePatchDlg& dialog) {
      expectTitledAndClear(dialog, "Firmware Update");
      change = dialog.getChangeText();
      dialog.onProgram();
      ASSERT_TRUE(runUntil([&] { return dialog.isFinished(); }, kTransferLimitMs));
      for (uint64_t row = 0; row < dialog.log()->getRowCount(); ++row) {
        logged.push_back(dialog.log()->getCellText(row, "Result") + " " +
                         dialog.log()->getCellText(row, "Error"));
      }
      ASSERT_TRUE(runUntil(
          [&] { return dialog.list()->GetNumberRows() == static_cast<int>(logged.size()); }));
      expectWholeTexts(*dialog.list());
      Pelorvane::Testing::saveScreenshot(&dialog, screenshot);
      dialog.onProgram();  // Close
    });
    if (click) {
      click();
    } else {
      clickRibbon(10005);
    }
    EXPECT_TRUE(script.done());
  }
  // Runs a transfer command and waits for its progress dialog to end by itself.
  void transfer(const std::function<void()> command, ModalScript& script) {
    script.then<DeviceConfigProgressDlg>([&](DeviceConfigProgressDlg& progress) {
      EXPECT_TRUE(runUntil([&] { return !progress.IsModal() || progress.okButton()->IsEnabled(); },
                           kTransferLimitMs));
      if (progress.IsModal()) {
        std::string logged;
        for (uint64_t row = 0; row < progress.log()->getRowCount(); ++row) {
          logged += progress.log()->getCellText(row, "Result") + " " +
                    progress.log()->getCellText(row, "Error") + "\n";
        }
        ADD_FAILURE() << "the transfer failed:\n" << logged;
        progress.onOk();
      }
    });
    command();
    EXPECT_TRUE(script.done());
  }
  // Reboot Device on the node at 35 from the ribbon, answered Yes, until the node runs its firmware
  // again and the program offers `command` for it. The node's bootloader and the program's
  // restart hold-off run on clocks the test moves past their waits.
  void rebootPanelUntilBack(int command) {
    auto nodeMs = std::make_shared<std::atomic<uint64_t>>(0);
    gateway.withNodeBootloader(35, [nodeMs](Simulator::BootloaderCore& core) {
      core.setClock([nodeMs] { return nodeMs->load(); });
    });
    struct HoldOffClock {
      std::chrono::steady_clock::time_point now{};
      HoldOffClock() {
        DeviceRepresentation::setClock([this] { return now; });
      }
      ~HoldOffClock() { DeviceRepresentation::setClock({}); }
    } holdOff;
    ASSERT_NO_FATAL_FAILURE(selectPanel(10024));

    boxes.answerWith(kIdYes);
    clickRibbon(10024);
    boxes.answerWith(kIdOk);
    ASSERT_EQ(boxes.shown.size(), 1u) << "an error after the question: " << boxes.lastText();
    EXPECT_EQ(boxes.shown.front().caption, "Reboot Device");
    EXPECT_FALSE(panelRunsItsFirmware()) << "the node restarts through its bootloader";
    EXPECT_FALSE(enabled(command)) << "while it restarts";

    *nodeMs += Simulator::BootloaderCore::kIdleStartMs;
    holdOff.now += DeviceRepresentation::kRestartHoldOff;
    ASSERT_TRUE(runUntil([&] { return panelRunsItsFirmware(); })) << "the node is not back";
    ASSERT_TRUE(tickUntilAnswered([&] { return enabled(command); })) << selectionState(command);
  }
  // The value of the selected device's property row of that label, as the properties pane shows it.
  std::string propertyShown(const char* label) {
    wxPropertyGrid* grid = docking().deviceListPane()->propertyGrid();
    for (wxPropertyGridIterator it = grid->GetIterator(); !it.AtEnd(); ++it) {
      if ((*it)->GetLabel() == label) return (*it)->GetValueAsString().utf8_string();
    }
    return "<none>";
  }
  // The key of the device at `address` (0: the gateway) as the device list holds it.
  std::string keyOf(uint8_t address) {
    if (address != 0) return Testing::key(gateway.nodeName(address), "N2K");
    const auto table = docking().deviceListPane()->deviceGrid()->currentTable();
    for (uint64_t row = 0; table && row < table->getRowCount(); ++row) {
      const std::string key = table->getCellMetaData(row, 0);
      if (key.ends_with(",Local")) return key;
    }
    return "<no gateway>";
  }
  // Discovery ticked until the device list has a row of `key`.
  bool listed(const std::string& key) {
    WindowsLib::DeviceGridCtrlMFC* grid = docking().deviceListPane()->deviceGrid();
    return tickUntilAnswered([&] {
      routes().getDeviceMapController()->getDeviceMap()->onTimer();
      Pelorvane::Testing::runPendingEvents();
      return grid->currentTable() && grid->currentTable()->findRow(key) < grid->itemCount();
    });
  }
  // The device list's row of `key` clicked as a user clicks it.
  void chooseByClick(const std::string& key) {
    WindowsLib::DeviceGridCtrlMFC* list = docking().deviceListPane()->deviceGrid();
    const auto table = list->currentTable();
    const uint64_t row = table->findRow(key);
    ASSERT_LT(row, table->getRowCount()) << key;
    list->MakeCellVisible(static_cast<int>(row), 0);
    Pelorvane::Testing::runPendingEvents();
    const wxRect cell = list->CellToRect(static_cast<int>(row), 0);
    Pelorvane::Testing::clickAt(
        list->GetGridWindow(),
        list->CalcScrolledPosition(cell.GetPosition()) + wxPoint(cell.width / 2, cell.height / 2));
  }
  // The properties on show are those of `key`, by their own NAME row too, and take edits.
  bool propertiesOf(const std::string& key) {
    DeviceListPane* pane = docking().deviceListPane();
    const std::string name = fmt::format("{:016X}", std::stoull(key));
    return tickUntilAnswered([&] {
      routes().getDeviceMapController()->getDeviceMap()->onTimer();
      Pelorvane::Testing::runPendingEvents();
      return pane->shownPropertiesKey() == key && propertyShown("Name (64-bit)") == name &&
             pane->propertyGrid()->IsEnabled();
    });
  }
  // The instance writes the device at `address` (0: the gateway) has been sent.
  size_t writesSeen(uint8_t address) {
    return address != 0 ? instanceCommandsTo(address) : gateway.requestCount(0x42);
  }
  bool panelRunsItsFirmware() {
    bool running = false;
    gateway.withNodeBootloader(
        35, [&](Simulator::BootloaderCore& core) { running = core.inMainApplication(); });
    return running;
  }
  std::string panelDatabaseName() {
    std::string name;
    gateway.withNodeStore(35, [&](Simulator::ProgramStore& store) {
      const auto sector = store.sector(Simulator::kExampleConfigSector);
      if (sector) name = imageDatabaseName(sector->data(), sector->size(), 0x10001);
    });
    return name;
  }
};

TEST_F(ExampleNetworkProgram, ANodesConfigurationIsReadEditedAndSentBack) {
  ASSERT_NO_FATAL_FAILURE(selectPanel(10001));
  {
    // Pointed at and clicked while the node refuses its reads: the read fails, and its dialog
    // stays open for the user to read why, with its title, no tooltip over it and every line
    // whole.
    gateway.withNodeStore(35, [](Simulator::ProgramStore& store) {
      store.setProgramDBFault(Simulator::ProgramStore::kRead,
                              Simulator::ProgramDBFault::kDeviceError);
    });
    ModalScript script(kTransferLimitMs);
    script.then<DeviceConfigProgressDlg>([&](DeviceConfigProgressDlg& progress) {
      ASSERT_TRUE(runUntil([&] { return progress.okButton()->IsEnabled(); }, kTransferLimitMs));
      expectTitledAndClear(progress, "Reading device config");
      WindowsLib::GridTableListCtrlMFC& list = *progress.list();
      ASSERT_TRUE(runUntil(
          [&] { return list.GetNumberRows() == static_cast<int>(progress.log()->getRowCount()); }));
      std::vector<std::string> results;
      for (uint64_t row = 0; row < progress.log()->getRowCount(); ++row) {
        results.push_back(progress.log()->getCellText(row, "Result"));
      }
      EXPECT_NE(std::find(results.begin(), results.end(), "Paused NMEA 2000 Device Discovery"),
                results.end())
          << ::testing::PrintToString(results);
      expectWholeTexts(list);
      Pelorvane::Testing::saveScreenshot(&progress, "config-progress-failed-read");
      progress.Close();  // its title bar's close box, as the window manager sends it
    });
    hoverAndClick(10001);
    EXPECT_TRUE(script.done());
    gateway.withNodeStore(35, [](Simulator::ProgramStore& store) {
      store.setProgramDBFault(Simulator::ProgramStore::kRead, Simulator::ProgramDBFault::kNone);
    });
  }
  {
    ModalScript script(kTransferLimitMs);
    transfer([&] { clickRibbon(10001); }, script);
  }
  ASSERT_EQ(activeDocument(), "Wheelhouse (SID 0035)") << boxes.lastText();

  // Sent back under a new name, to the node it came from.
  {
    ModalScript script(kTransferLimitMs);
    script.then<SendToDeviceDlg>([](SendToDeviceDlg& dialog) {
      for (unsigned i = 0; i < dialog.deviceChoice()->GetCount(); ++i) {
        if (dialog.nameAt(static_cast<int>(i)) == kPanelName) {
          dialog.deviceChoice()->SetSelection(static_cast<int>(i));
        }
      }
      dialog.nameEdit()->SetValue("Flybridge");
      dialog.onOk();
    });
    transfer([&] { clickRibbon(10002); }, script);
  }
  EXPECT_EQ(panelDatabaseName(), "Flybridge");
  EXPECT_EQ(activeDocument(), "Flybridge (SID 0035)");
  // The new name is the page's too, so closing it closes that document, and the node's
  // configuration loads again, under the name the node now holds.
  wxAuiNotebook* tabs = frame().GetNotebook();
  ASSERT_EQ(tabs->GetPageCount(), 1u);
  EXPECT_EQ(tabs->GetPageText(0).utf8_string(), "Flybridge (SID 0035)");
  auto* page = dynamic_cast<wxAuiMDIChildFrame*>(tabs->GetPage(0));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->GetTitle().utf8_string(), "Flybridge (SID 0035)");
  boxes.shown.clear();
  closeDocument();
  EXPECT_TRUE(boxes.shown.empty()) << boxes.lastText();
  EXPECT_EQ(activeDocument(), "<none>");
  ASSERT_NO_FATAL_FAILURE(selectPanel(10001));
  {
    ModalScript script(kTransferLimitMs);
    transfer([&] { clickRibbon(10001); }, script);
  }
  EXPECT_EQ(activeDocument(), "Flybridge (SID 0035)") << boxes.lastText();
  EXPECT_TRUE(boxes.shown.empty()) << boxes.lastText();
}

// The cable pulled while the program waits for the node to settle after its commit: the progress
// dialog stays open in its failed state, the program asks nothing as it lets the port go, and the
// document and the Output pane say the send did not complete.
TEST_F(ExampleNetworkProgram, ASendCutShortByThePortsLossSaysSoAndAsksNothing) {
  ASSERT_NO_FATAL_FAILURE(selectPanel(10001));
  {
    ModalScript script(kTransferLimitMs);
    transfer([&] { clickRibbon(10001); }, script);
  }
  const std::string docName = activeDocument();
  ASSERT_EQ(docName, "Wheelhouse (SID 0035)");
  auto committed = [&] {
    size_t finalised = 0;
    gateway.withNodeStore(35, [&](Simulator::ProgramStore& store) {
      finalised = store.programDBRequests(Simulator::ProgramStore::kFinalise);
    });
    return finalised == 1;
  };
  // The settle wait runs on this clock, which stands still until the port is gone.
  Pelorvane::Testing::SteppedWaitClock settle;
  struct SteadyAgain {
    ~SteadyAgain() { WaitClock::install(nullptr); }
  } steadyAgain;
  WaitClock::install(&settle);
  const auto settleEnds = Pelorvane::Testing::SteppedWaitClock::start() + std::chrono::seconds(3);
  std::vector<std::string> results;
  ModalScript script(kTransferLimitMs);
  script.then<SendToDeviceDlg>([](SendToDeviceDlg& dialog) { dialog.onOk(); });
  script.then<DeviceConfigProgressDlg>([&](DeviceConfigProgressDlg& progress) {
    ASSERT_TRUE(runUntil(
        [&] {
          const auto begun = settle.waitsBegun(0);
          return committed() && std::find(begun.begin(), begun.end(), settleEnds) != begun.end();
        },
        kTransferLimitMs));
    gateway.hangUp();
    ASSERT_TRUE(runUntil(
        [&] {
          wxOwnerDrawnComboBox* ports = frame().getRibbon()->comPortList();
          return ports->GetString(ports->GetSelection()) == "Offline";
        },
        kTransferLimitMs))
        << "the program has not let the port go";
    settle.advance(std::chrono::seconds(10));
    WaitClock::install(nullptr);
    ASSERT_TRUE(runUntil([&] { return progress.okButton()->IsEnabled(); }, kTransferLimitMs));
    EXPECT_TRUE(progress.IsModal()) << "the dialog stays for the user to read why";
    // Behind the dialog the document says so already, and holds what the device may have lost.
    CPelorvaneQuaysetDoc* document = program().getActiveConfigDocument();
    auto* view = dynamic_cast<CPelorvaneQuaysetView*>(document->GetFirstView());
    EXPECT_EQ(view->syncText()->GetLabel(), "Configuration and Device not synchronized");
    EXPECT_TRUE(document->IsModified());
    for (uint64_t row = 0; row < progress.log()->getRowCount(); ++row) {
      results.push_back(progress.log()->getCellText(row, "Result") + " " +
                        progress.log()->getCellText(row, "Error"));
    }
    Pelorvane::Testing::saveScreenshot(&progress, "config-progress-port-gone");
    progress.onOk();
  });
  clickRibbon(10002);
  ASSERT_TRUE(script.done());
  EXPECT_TRUE(boxes.shown.empty()) << boxes.lastText();
  ASSERT_FALSE(results.empty());
  EXPECT_EQ(results.back().rfind("Failed", 0), 0u) << ::testing::PrintToString(results);
  EXPECT_NE(std::find_if(results.begin(), results.end(),
                         [](const std::string& row) {
                           return row.rfind("Send not complete: the COM port went away", 0) == 0;
                         }),
            results.end())
      << "the dialog says why";
  std::string description;
  std::string sync;
  ui().getConfigFacade().getDocDescription(docName, description, sync);
  EXPECT_EQ(sync, "Configuration and Device not synchronized");
  bool said = false;
  auto table = docking().outputPane()->list()->currentTable();
  for (uint64_t row = 0; table && row < table->getRowCount(); ++row) {
    const std::string line = table->getCellText(row, "Result");
    said = said || line ==
                       "<-- Sent config to 'TVY-1 (SID 0035)' failed: the COM port went away "
                       "before the send was complete (-2987)";
  }
  EXPECT_TRUE(said);
  // It may be the only whole copy of that configuration: closing it asks to save it.
  boxes.answerWith(kIdCancel);
  clickRibbon(kIdClose);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "Save changes to " + docName + "?");
  EXPECT_EQ(activeDocument(), docName);
  boxes.answerWith(kIdNo);
  ASSERT_NO_FATAL_FAILURE(closeDocument());
}

// A send cut short leaves the node's database half written. Loading it fails in its dialog with
// the reason, and the Output pane's line is a failure's, not a success's.
TEST_F(ExampleNetworkProgram, AHalfWrittenDatabaseFailsToLoadAndSaysWhy) {
  gateway.withNodeStore(35, [](Simulator::ProgramStore& store) {
    std::vector<uint8_t> half = *store.sector(Simulator::kExampleConfigSector);
    std::fill(half.begin() + 320, half.end(), 0xFF);
    store.setSector(Simulator::kExampleConfigSector, half);
  });
  ASSERT_NO_FATAL_FAILURE(selectPanel(10001));
  std::vector<std::string> results;
  ModalScript script(kTransferLimitMs);
  script.then<DeviceConfigProgressDlg>([&](DeviceConfigProgressDlg& progress) {
    ASSERT_TRUE(runUntil([&] { return progress.okButton()->IsEnabled(); }, kTransferLimitMs));
    for (uint64_t row = 0; row < progress.log()->getRowCount(); ++row) {
      results.push_back(progress.log()->getCellText(row, "Result"));
    }
    progress.onOk();
  });
  clickRibbon(10001);
  ASSERT_TRUE(script.done());
  EXPECT_TRUE(boxes.shown.empty()) << boxes.lastText();
  EXPECT_EQ(activeDocument(), "<none>");
  // The reason, then the failure (discovery's resumption may come in between or after).
  const auto reason = std::find(results.begin(), results.end(),
                                "Load not complete: the device's configuration database is "
                                "incomplete or damaged; sending a configuration to it writes a "
                                "whole one");
  EXPECT_NE(std::find(reason, results.end(), "Failed"), results.end())
      << ::testing::PrintToString(results);
  auto table = docking().outputPane()->list()->currentTable();
  std::vector<std::string> loads;
  for (uint64_t row = 0; table && row < table->getRowCount(); ++row) {
    const std::string line = table->getCellText(row, "Result");
    if (line.rfind("--> Load config from", 0) == 0) loads.push_back(line);
  }
  EXPECT_EQ(loads, std::vector<std::string>{
                       "--> Load config from 'TVY-1 (SID 0035)' failed: the device's configuration "
                       "database is incomplete or damaged; sending a configuration to it writes a "
                       "whole one (-4485)"});
}

// What the list shows chosen, the properties on show and the device the commands act on stay one
// and the same through the pane's close box, Show Devices and Reset views.
TEST_F(ExampleNetworkProgram, OneSelectionForTheListThePropertiesAndTheCommands) {
  const std::string panel =
      "list " + kPanelKey + ", properties " + kPanelKey + ", commands " + kPanelKey + ", load on";
  const std::string none = "list none, properties none, commands none, load off";
  const auto settlesAt = [&](const std::string& wanted) {
    return runUntil([&] {
      routes().getDeviceMapController()->getDeviceMap()->onTimer();
      return chosen() == wanted;
    });
  };
  ASSERT_NO_FATAL_FAILURE(selectPanel(10001));
  EXPECT_TRUE(settlesAt(panel)) << chosen();

  DeviceListPane* list = docking().deviceListPane();
  docking().layout().close(list);
  EXPECT_TRUE(settlesAt(none)) << "closed: " << chosen();
  clickRibbon(kIdShowDevices);
  ASSERT_TRUE(runUntil([&] { return list->IsShownOnScreen(); }));
  EXPECT_TRUE(settlesAt(none)) << "shown again: " << chosen();

  ASSERT_NO_FATAL_FAILURE(selectPanel(10001));
  EXPECT_TRUE(settlesAt(panel)) << chosen();
  boxes.answerWith(kIdYes);
  clickRibbon(kIdResetViews);
  EXPECT_TRUE(settlesAt(none)) << "after Reset views: " << chosen();
  ASSERT_NO_FATAL_FAILURE(selectPanel(10001));
  EXPECT_TRUE(settlesAt(panel)) << "chosen in the new list: " << chosen();

  // Moving the list's pane about keeps the one choice everywhere.
  PaneLayout& layout = docking().layout();
  wxAuiManager& aui = *wxAuiManager::GetManager(&frame());
  list = docking().deviceListPane();
  const std::vector<std::pair<std::string, std::function<void()>>> moves = {
      {"floated", [&] { layout.floatAt(list, frame().GetScreenPosition() + wxPoint(300, 300)); }},
      {"docked on the right",
       [&] {
         aui.GetPane(list).Right().Dock();
         aui.Update();
       }},
      {"pinned to its edge", [&] { layout.hideToEdge(list); }},
      {"back from its edge", [&] { clickRibbon(kIdShowDevices); }},
      {"back in the group", [&] { layout.join(list); }},
      {"its group pinned", [&] { layout.hideToEdge(docking().notebook()); }},
      {"its group back", [&] { clickRibbon(kIdShowDevices); }},
  };
  for (const auto& [name, move] : moves) {
    move();
    Pelorvane::Testing::runPendingEvents();
    EXPECT_TRUE(settlesAt(panel)) << name << ": " << chosen();
  }
  ASSERT_TRUE(list->IsShownOnScreen());

  // A new start chooses nothing, until the user does.
  ASSERT_NO_FATAL_FAILURE(restart());
  EXPECT_TRUE(settlesAt(none)) << "the next start: " << chosen();
  ASSERT_NO_FATAL_FAILURE(selectPanel(10001));
  EXPECT_TRUE(settlesAt(panel)) << "chosen after the next start: " << chosen();
}

// An instance typed into a node's property row, and when the node claims its new NAME.
struct InstanceWrite {
  uint8_t address;
  const char* row;
  uint8_t value;
  Simulator::InstanceClaim claim;
};

// An instance typed into the properties is written to the node, which claims its address under a
// new NAME; its old NAME's record goes. Whichever comes first, the node stays one row and stays
// chosen, and the list, the properties and the commands name its new NAME. The properties are
// emptied and filled again as the NAMEs change, which the program lives through.
TEST_F(ExampleNetworkProgram, AnInstanceWrittenInThePropertiesKeepsItsNodeChosen) {
  using Simulator::InstanceClaim;
  const InstanceWrite cases[] = {
      {37, "Device Instance", 6, InstanceClaim::kWhenAsked},
      {37, "Device Instance", 9, InstanceClaim::kBeforeAnswer},
      {37, "System Instance", 2, InstanceClaim::kWhenAsked},
      {37, "System Instance", 5, InstanceClaim::kBeforeAnswer},
      {35, "Device Instance", 3, InstanceClaim::kBeforeAnswer},
      {35, "Device Instance", 4, InstanceClaim::kWhenAsked},
      {35, "System Instance", 7, InstanceClaim::kBeforeAnswer},
      {35, "System Instance", 1, InstanceClaim::kWhenAsked},
  };
  showDeviceList();
  for (const InstanceWrite& c : cases) {
    SCOPED_TRACE(std::to_string(c.address) + " " + c.row + " " + std::to_string(c.value) +
                 (c.claim == InstanceClaim::kWhenAsked ? ", claimed once asked"
                                                       : ", claimed before the answer"));
    gateway.setInstanceClaim(c.address, c.claim);
    const uint64_t before = gateway.nodeName(c.address);
    ASSERT_NO_FATAL_FAILURE(chooseNode(Testing::key(before, "N2K")));
    const bool device = std::string(c.row) == "Device Instance";
    const uint64_t field = device ? uint64_t{0xFF} << 32 : uint64_t{0xF} << 56;
    const uint64_t after = (before & ~field) | uint64_t{c.value} << (device ? 32 : 56);
    ASSERT_NE(after, before);

    ASSERT_NO_FATAL_FAILURE(typeIntoProperty(c.row, std::to_string(c.value)));
    ASSERT_TRUE(runUntil([&] { return gateway.nodeName(c.address) == after; }))
        << "the node was not commanded";
    ASSERT_TRUE(settlesAt(chosenAs(Testing::key(after, "N2K")))) << chosen();
    EXPECT_EQ(rowsOfNode(c.address), 1) << listed();
    EXPECT_EQ(propertyShown(c.row).substr(0, std::to_string(c.value).size() + 1),
              std::to_string(c.value) + " ");
  }
}

// A preferred source address set on a node is claimed by the node, not the gateway: the Output
// says it was done, and the node is listed at the address it claimed, its NAME as before; an
// address another device holds gives it the next free one.
TEST_F(ExampleNetworkProgram, APreferredSourceAddressIsClaimedByTheNodeItWasSetOn) {
  struct Case {
    uint8_t from;
    uint8_t asked;
    uint8_t claimed;
  };
  const Case cases[] = {{37, 50, 50}, {50, 36, 37}};
  const uint8_t gatewayPreferred = gateway.state().preferredAddress;
  const uint64_t name = gateway.nodeName(37);
  ASSERT_NO_FATAL_FAILURE(waitUntilListedAndRead(Testing::key(name, "N2K")));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " asked for " + std::to_string(c.asked));
    const auto record = runtime().findDevice(name, "N2K");
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->getSourceAddress(), c.from);
    routes().getConfigController()->setPreferredSourceAddress(record, c.asked);
    const std::string result = "Set Src result: device='" + record->getDisplayName() +
                               "' target=" + std::to_string(c.asked) + " err=0 ";
    EXPECT_TRUE(runUntil([&] { return outputLines(result).size() == 1; })) << result;
    EXPECT_EQ(gateway.nodeName(c.claimed), name) << "the node claims it";
    EXPECT_EQ(gateway.nodeName(c.from), 0u) << "and leaves the address it had";
    EXPECT_EQ(gateway.state().preferredAddress, gatewayPreferred) << "the gateway's own stays";
    EXPECT_TRUE(tickUntilAnswered([&] {
      const auto now = runtime().findDevice(name, "N2K");
      return now && now->getSourceAddress() == c.claimed;
    })) << "the program follows the claim";
  }
}

// The node renamed by an instance write is read again under its new NAME, one message after
// another; each group of its properties shows what the node reports as it comes, the texts of its
// configuration information among them, without the node being chosen again.
TEST_F(ExampleNetworkProgram, ARenamedNodesPropertiesShowEachGroupAsItArrives) {
  using Simulator::InstanceClaim;
  const InstanceWrite cases[] = {
      {37, "Device Instance", 7, InstanceClaim::kAfterAnswer},
      {37, "System Instance", 3, InstanceClaim::kWhenAsked},
      {35, "Device Instance", 7, InstanceClaim::kBeforeAnswer},
  };
  showDeviceList();
  for (const InstanceWrite& c : cases) {
    SCOPED_TRACE(std::to_string(c.address) + " " + c.row + " " + std::to_string(c.value));
    gateway.setInstanceClaim(c.address, c.claim);
    const std::array<std::string, 3> texts = gateway.nodeConfigTexts(c.address);
    const uint64_t before = gateway.nodeName(c.address);
    ASSERT_NO_FATAL_FAILURE(chooseNode(Testing::key(before, "N2K")));
    ASSERT_TRUE(settlesAt(chosenAs(Testing::key(before, "N2K"))));

    ASSERT_NO_FATAL_FAILURE(typeIntoProperty(c.row, std::to_string(c.value)));
    ASSERT_TRUE(runUntil([&] { return gateway.nodeName(c.address) != before; }))
        << "the node was not commanded";
    const uint64_t after = gateway.nodeName(c.address);
    ASSERT_TRUE(settlesAt(chosenAs(Testing::key(after, "N2K")))) << chosen();
    // Everything the new NAME's record is to hold has come: what the list then shows is final.
    ASSERT_TRUE(tickUntilAnswered([&] {
      const auto record = runtime().findDevice(after, "N2K");
      return record && record->getConfigInfoState() == kItemValid &&
             record->getConfigText(0) == texts[0] &&
             !record->getProductInfo().getModelSerialCode().empty();
    }));
    const auto shown = [&] {
      return propertyShown("Installation Detail 1") + " / " +
             propertyShown("Installation Detail 2") + " / " + propertyShown("Manu Information");
    };
    const std::string wanted = texts[0] + " / " + texts[1] + " / " + texts[2];
    EXPECT_TRUE(runUntil([&] {
      routes().getDeviceMapController()->getDeviceMap()->onTimer();
      Pelorvane::Testing::runPendingEvents();
      return shown() == wanted;
    })) << shown();
    EXPECT_EQ(chosen(), chosenAs(Testing::key(after, "N2K")));
  }
}

// A value typed into a node's properties is the node's only once it claims under its new NAME:
// the port ended before that, the properties left under the gone label are the node's last known
// values, its instance's as its NAME's, not the value typed.
TEST_F(ExampleNetworkProgram, TheGoneNodesPropertiesHoldItsLastKnownValuesNotTheOneTyped) {
  showDeviceList();
  // Its new NAME comes only once asked, at a tick the test does not make.
  gateway.setInstanceClaim(37, Simulator::InstanceClaim::kWhenAsked);
  const uint64_t before = gateway.nodeName(37);
  const std::string key = Testing::key(before, "N2K");
  ASSERT_NO_FATAL_FAILURE(chooseNode(key));
  const std::string instance = fmt::format("{0} (0x{0:02X})", unsigned(before >> 32 & 0xFF));
  const std::string name = fmt::format("{:016X}", before);
  ASSERT_EQ(propertyShown("Device Instance"), instance);
  ASSERT_EQ(propertyShown("Name (64-bit)"), name);
  const std::string written = "Change 'Device Instance' for device:'" +
                              runtime().findDevice(before, "N2K")->getDisplayName() + "'";
  const size_t said = outputLines(written).size();

  ASSERT_NO_FATAL_FAILURE(typeIntoProperty("Device Instance", "9"));
  ASSERT_TRUE(runUntil([&] { return outputLines(written).size() > said; }))
      << "the write has no outcome";
  ASSERT_EQ(gateway.nodeName(37) >> 32 & 0xFF, 9u) << "the node did not take its value";
  gateway.hangUp();
  ASSERT_TRUE(runUntil(
      [&] {
        wxOwnerDrawnComboBox* ports = frame().getRibbon()->comPortList();
        return ports->GetString(ports->GetSelection()) == "Offline";
      },
      kTransferLimitMs))
      << "the program has not let the port go";
  ASSERT_TRUE(tickUntilAnswered([&] {
    routes().getDeviceMapController()->getDeviceMap()->onTimer();
    Pelorvane::Testing::runPendingEvents();
    return docking().deviceListPane()->deviceGone();
  })) << chosen();
  EXPECT_TRUE(runUntil([&] {
    return propertyShown("Device Instance") == instance && propertyShown("Name (64-bit)") == name;
  })) << propertyShown("Device Instance")
      << " / " << propertyShown("Name (64-bit)");
}

// The properties by keys alone: on the chosen row, Enter and F2 give its editor the keyboard with
// the value selected, so what is typed replaces it; a digit typed on the row starts the value with
// that digit, also after a Ctrl+A that selected nothing. Enter sends the value, which the node
// takes.
TEST_F(ExampleNetworkProgram, AnInstanceIsEditedByKeysAlone) {
  struct Case {
    const char* keys;
    std::vector<std::pair<int, int>> opening;  // key and modifiers
    uint8_t value;
  };
  const Case cases[] = {
      {"Enter", {{WXK_RETURN, wxMOD_NONE}}, 4},
      {"F2", {{WXK_F2, wxMOD_NONE}}, 5},
      {"a digit", {}, 6},
      {"Ctrl+A, then a digit", {{'A', wxMOD_CONTROL}}, 7},
  };
  showDeviceList();
  WindowsLib::PropertyGridCtrlMFC* grid = docking().deviceListPane()->propertyGrid();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    const uint64_t before = gateway.nodeName(37);
    ASSERT_NO_FATAL_FAILURE(chooseNode(Testing::key(before, "N2K")));
    ASSERT_NO_FATAL_FAILURE(arrowToProperty("Device Instance"));
    for (const auto& [key, modifiers] : c.opening) ASSERT_NO_FATAL_FAILURE(press(key, modifiers));
    const char digit = static_cast<char>('0' + c.value);
    auto* editor = dynamic_cast<wxTextCtrl*>(grid->GetEditorControl());
    ASSERT_NE(editor, nullptr);
    if (c.opening.empty() || c.opening[0].second == wxMOD_CONTROL) {
      ASSERT_EQ(wxWindow::FindFocus(), grid) << "the editor opened before the digit";
      ASSERT_NO_FATAL_FAILURE(press(digit));
      ASSERT_EQ(editor->GetValue(), wxString(digit)) << "the digit starts the value";
    } else {
      ASSERT_EQ(wxWindow::FindFocus(), editor) << "no editor opened";
      long from = 0;
      long to = 0;
      editor->GetSelection(&from, &to);
      ASSERT_EQ(to - from, editor->GetLastPosition()) << "the value is not selected whole";
      ASSERT_NO_FATAL_FAILURE(press(digit));
      ASSERT_EQ(editor->GetValue(), wxString(digit)) << "the digit replaces the value";
    }
    ASSERT_EQ(wxWindow::FindFocus(), editor);
    ASSERT_TRUE(docking().deviceListPane()->isEditingProperty());
    ASSERT_NO_FATAL_FAILURE(press(WXK_RETURN));
    const uint64_t after = (before & ~(uint64_t{0xFF} << 32)) | uint64_t{c.value} << 32;
    ASSERT_TRUE(runUntil([&] { return gateway.nodeName(37) == after; }))
        << "the node was not commanded";
    ASSERT_TRUE(settlesAt(chosenAs(Testing::key(after, "N2K")))) << chosen();
    EXPECT_EQ(propertyShown("Device Instance").substr(0, 2), std::string(1, digit) + " ");
  }
}

// Counts the left presses any window of the program receives.
struct Presses : wxEventFilter {
  Presses() { wxEvtHandler::AddFilter(this); }
  ~Presses() override { wxEvtHandler::RemoveFilter(this); }
  int FilterEvent(wxEvent& event) override {
    if (event.GetEventType() == wxEVT_LEFT_DOWN) ++count;
    return Event_Skip;
  }
  int count = 0;
};

// However an edit of a property ended, by mouse or by keys, choosing another device in the list
// shows that device's properties, and a value then typed goes to it and to no other: the node, or
// the gateway, the list shows chosen. A value being typed as another device is chosen is dropped,
// as Escape drops it.
TEST_F(ExampleNetworkProgram, ThePropertiesFollowTheChosenDeviceHoweverAnEditEnded) {
  DeviceListPane* pane = docking().deviceListPane();
  WindowsLib::PropertyGridCtrlMFC* grid = pane->propertyGrid();
  const auto valueBox = [&] { return dynamic_cast<wxTextCtrl*>(grid->GetEditorControl()); };
  // Rows still coming in as the device answers rebuild the grid or move the row between the aim
  // and the press: a press that came and chose no such row, or that landed beside the grid, is
  // aimed again, as is a row that stands out of view when aimed at.
  const auto clickName = [&](const char* label) {
    const auto findRow = [&]() -> wxPGProperty* {
      for (wxPropertyGridIterator it = grid->GetIterator(); !it.AtEnd(); ++it) {
        if ((*it)->GetLabel() == label) return *it;
      }
      return nullptr;
    };
    const auto onTheRow = [&] {
      const wxPGProperty* chosen = grid->GetSelection();
      return chosen != nullptr && chosen->GetLabel() == label;
    };
    Presses presses;
    for (int attempt = 0; attempt < 10 && !onTheRow(); ++attempt) {
      wxPGProperty* row = findRow();
      ASSERT_NE(row, nullptr) << label;
      grid->EnsureVisible(row);
      Pelorvane::Testing::runPendingEvents();
      const wxRect rect = grid->GetPropertyRect(row, row);
      const wxPoint at =
          grid->CalcScrolledPosition(wxPoint(rect.x + 20, rect.y + rect.height / 2));
      if (!grid->GetClientRect().Contains(at)) continue;
      const int before = presses.count;
      Pelorvane::Testing::clickAt(grid, at);
      ASSERT_TRUE(runUntil([&] { return presses.count > before; }, kTransferLimitMs))
          << "the press never came";
      Pelorvane::Testing::runPendingEvents();
    }
    ASSERT_TRUE(onTheRow()) << "the row chosen: "
                            << (grid->GetSelection() == nullptr ? wxString("none")
                                                                : grid->GetSelection()->GetLabel());
  };
  struct Ending {
    const char* name;
    std::function<void()> end;
  };
  const Ending endings[] = {
      {"a click on the row's name", [&] { clickName("Device Instance"); }},
      {"a digit, then Escape",
       [&] {
         arrowToProperty("Device Instance");
         press('5');
         ASSERT_TRUE(valueBox() && valueBox()->GetValue() == "5");
         press(WXK_ESCAPE);
       }},
      {"F2, then Escape",
       [&] {
         arrowToProperty("Device Instance");
         press(WXK_F2);
         press(WXK_ESCAPE);
       }},
      {"Enter, then Enter on the value as it was",
       [&] {
         arrowToProperty("Device Instance");
         press(WXK_RETURN);
         ASSERT_EQ(wxWindow::FindFocus(), valueBox());
         press(WXK_RETURN);
       }},
      {"a click in the value, then Tab",
       [&] {
         clickName("Device Instance");
         Pelorvane::Testing::clickAt(valueBox(), wxPoint(5, valueBox()->GetSize().y / 2));
         ASSERT_TRUE(runUntil([&] { return wxWindow::FindFocus() == valueBox(); }));
         press(WXK_TAB);
       }},
  };
  showDeviceList();
  struct Case {
    uint8_t from;
    uint8_t to;
    const Ending& ending;
  };
  const Case cases[] = {
      {35, 37, endings[0]}, {37, 35, endings[1]}, {35, 37, endings[2]}, {37, 35, endings[3]},
      {35, 37, endings[4]}, {35, 0, endings[0]},  {0, 37, endings[1]},
  };
  uint8_t value = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.ending.name) + ", from " + std::to_string(c.from) + " to " +
                 std::to_string(c.to));
    const std::string from = keyOf(c.from);
    if (c.from != 0) {
      ASSERT_NO_FATAL_FAILURE(chooseNode(from));
    } else {
      ASSERT_NO_FATAL_FAILURE(selectGateway(10005));
    }
    ASSERT_TRUE(propertiesOf(from)) << pane->shownPropertiesKey();
    ASSERT_NO_FATAL_FAILURE(c.ending.end());
    EXPECT_TRUE(runUntil([&] { return !pane->isEditingProperty(); })) << "the edit never ended";

    const std::string to = keyOf(c.to);
    if (c.to != 0) {
      ASSERT_NO_FATAL_FAILURE(waitUntilListedAndRead(to));
    }
    ASSERT_NO_FATAL_FAILURE(chooseByClick(to));
    EXPECT_TRUE(propertiesOf(to)) << "on show: " << pane->shownPropertiesKey() << " / "
                                  << propertyShown("Name (64-bit)");
    const size_t fromWrites = writesSeen(c.from);
    const size_t toWrites = writesSeen(c.to);
    value = static_cast<uint8_t>(value % 9 + 1);
    ASSERT_NO_FATAL_FAILURE(arrowToProperty("Device Instance"));
    ASSERT_NO_FATAL_FAILURE(press(WXK_F2));
    ASSERT_NO_FATAL_FAILURE(press('A', wxMOD_CONTROL));
    ASSERT_NO_FATAL_FAILURE(press(static_cast<char>('0' + value)));
    ASSERT_NO_FATAL_FAILURE(press(WXK_RETURN));
    EXPECT_TRUE(runUntil([&] { return writesSeen(c.to) > toWrites; }))
        << "the device chosen was not written";
    EXPECT_EQ(writesSeen(c.from), fromWrites) << "the device chosen before was written";
    if (c.to != 0) {
      const uint64_t after = gateway.nodeName(c.to);
      EXPECT_EQ(after >> 32 & 0xFF, value);
    }
  }

  // Typing when another device is chosen: the typed value goes nowhere.
  const std::string from = keyOf(35);
  ASSERT_NO_FATAL_FAILURE(chooseNode(from));
  ASSERT_TRUE(propertiesOf(from));
  const size_t writes = writesSeen(35);
  const std::string to = keyOf(37);
  ASSERT_NO_FATAL_FAILURE(waitUntilListedAndRead(to));
  ASSERT_NO_FATAL_FAILURE(arrowToProperty("Device Instance"));
  ASSERT_NO_FATAL_FAILURE(press('4'));
  ASSERT_TRUE(pane->isEditingProperty());
  pane->selectDeviceRow(to);
  EXPECT_TRUE(propertiesOf(to)) << "on show: " << pane->shownPropertiesKey();
  EXPECT_FALSE(pane->isEditingProperty());
  EXPECT_EQ(propertyShown("Device Instance").substr(0, 2),
            std::to_string(gateway.nodeName(37) >> 32 & 0xFF) + " ");
  EXPECT_EQ(writesSeen(35), writes) << "the value typed for the device chosen before was sent";
}

// A value typed and not committed is meant for the device it was typed for: the keyboard leaving
// the properties for the device list (a click on another device's row, or on the chosen row and an
// arrow key), for the ribbon's Refresh or for the port box (Offline picked from its list), all by
// the pointer, drops it as Escape does. Nothing reaches any device, and the device left keeps and
// shows its own value.
TEST_F(ExampleNetworkProgram, AValueTypedAndLeftReachesNoDevice) {
  DeviceListPane* pane = docking().deviceListPane();
  // The gateway's instance is written with the command that also reads it: its NAME tells.
  const auto allWrites = [&] {
    std::vector<size_t> writes;
    for (const uint8_t address : {35, 36, 37}) writes.push_back(writesSeen(address));
    return writes;
  };
  const auto instanceOf = [&](uint8_t address) { return gateway.nodeName(address) >> 32 & 0xFF; };
  enum class Leaving { kAnotherRow, kListAndArrow, kRefresh, kOffline };
  struct Case {
    uint8_t from;
    Leaving leaving;
    uint8_t to;  // the row clicked, for kAnotherRow
  };
  const Case cases[] = {
      {35, Leaving::kAnotherRow, 37}, {37, Leaving::kAnotherRow, 0},
      {0, Leaving::kAnotherRow, 36},  {36, Leaving::kAnotherRow, 35},
      {35, Leaving::kListAndArrow, 0}, {37, Leaving::kListAndArrow, 0},
      {35, Leaving::kRefresh, 0},     {37, Leaving::kOffline, 0},
  };
  showDeviceList();
  for (const Case& c : cases) {
    SCOPED_TRACE("from " + std::to_string(c.from) + ", leaving " +
                 std::to_string(static_cast<int>(c.leaving)) + " to " + std::to_string(c.to));
    const std::string from = keyOf(c.from);
    ASSERT_TRUE(listed(from)) << this->listed();
    ASSERT_NO_FATAL_FAILURE(chooseByClick(from));
    ASSERT_TRUE(propertiesOf(from)) << pane->shownPropertiesKey();
    const std::string before = propertyShown("Device Instance");
    const uint64_t instance = c.from != 0 ? instanceOf(c.from) : 0;
    const std::vector<size_t> writes = allWrites();
    const std::string gatewayKey = keyOf(0);
    const size_t said = outputLines("Change 'Device Instance'").size();
    ASSERT_NO_FATAL_FAILURE(arrowToProperty("Device Instance"));
    ASSERT_NO_FATAL_FAILURE(press(before[0] == '7' ? '6' : '7'));
    ASSERT_TRUE(pane->isEditingProperty());

    switch (c.leaving) {
      case Leaving::kAnotherRow: {
        const std::string to = keyOf(c.to);
        ASSERT_TRUE(listed(to)) << this->listed();
        ASSERT_NO_FATAL_FAILURE(chooseByClick(to));
        EXPECT_TRUE(propertiesOf(to)) << "on show: " << pane->shownPropertiesKey();
        break;
      }
      case Leaving::kListAndArrow: {
        WindowsLib::DeviceGridCtrlMFC* list = pane->deviceGrid();
        ASSERT_NO_FATAL_FAILURE(chooseByClick(from));
        ASSERT_TRUE(runUntil([&] {
          wxWindow* focus = wxWindow::FindFocus();
          return focus != nullptr && (focus == list || list->IsDescendant(focus));
        })) << "the click left the keyboard elsewhere: "
            << (wxWindow::FindFocus() ? wxWindow::FindFocus()->GetClassInfo()->GetClassName()
                                      : L"none");
        const int row = list->selectedRow();
        ASSERT_NO_FATAL_FAILURE(press(row > 0 ? WXK_UP : WXK_DOWN));
        EXPECT_TRUE(tickUntilAnswered([&] {
          routes().getDeviceMapController()->getDeviceMap()->onTimer();
          Pelorvane::Testing::runPendingEvents();
          return !pane->shownPropertiesKey().empty() && pane->shownPropertiesKey() != from;
        })) << "the arrow chose no other device";
        break;
      }
      case Leaving::kRefresh: {
        wxRibbonButtonBar* bar = barOf(kIdRefresh);
        ASSERT_NE(bar, nullptr);
        const wxRect button = bar->GetItemRect(kIdRefresh);
        Pelorvane::Testing::clickAt(bar, button.GetPosition() + button.GetSize() / 2);
        EXPECT_TRUE(settlesAt(chosenAs(from))) << chosen();
        break;
      }
      case Leaving::kOffline: {
        wxOwnerDrawnComboBox* ports = frame().getRibbon()->comPortList();
        Pelorvane::Testing::clickAt(ports, wxPoint(ports->GetSize().x - 8, ports->GetSize().y / 2));
        ASSERT_TRUE(runUntil([&] { return ports->IsPopupShown(); })) << "the port list is not open";
        auto* popup = dynamic_cast<wxVListBoxComboPopup*>(ports->GetPopupControl());
        ASSERT_NE(popup, nullptr);
        const int offline = ports->FindString(CMainFrame::kOffline, true);
        ASSERT_NE(offline, wxNOT_FOUND);
        const wxRect item = popup->GetItemRect(static_cast<size_t>(offline));
        Pelorvane::Testing::clickAt(popup, item.GetPosition() + item.GetSize() / 2);
        EXPECT_TRUE(settlesAt("list none, properties none, commands none, load off")) << chosen();
        break;
      }
    }
    EXPECT_FALSE(pane->isEditingProperty());
    EXPECT_EQ(allWrites(), writes) << "a node was written";
    if (c.leaving != Leaving::kOffline) {
      EXPECT_EQ(keyOf(0), gatewayKey) << "the gateway was written";
    }
    EXPECT_EQ(outputLines("Change 'Device Instance'").size(), said) << "a write was logged";
    if (c.from != 0) {
      EXPECT_EQ(instanceOf(c.from), instance) << "the device left took the value";
    }
    if (c.leaving == Leaving::kRefresh) {
      EXPECT_EQ(propertyShown("Device Instance"), before);
    }
  }
}

// An instance out of its range is refused in words in the Output pane, as the properties show no
// box: nothing goes to the node, the value shown is the node's, and the edit is over, the
// keyboard back on the row. The node still takes the next value in range, and only that one.
TEST_F(ExampleNetworkProgram, AnInstanceOutOfRangeIsRefusedInWordsAndNotSent) {
  struct Case {
    const char* row;
    const char* typed;
    const char* reason;
    uint8_t accepted;
  };
  const Case cases[] = {
      {"System Instance", "13", "Must be between 0 and 12", 3},
      {"Device Instance", "256", "Must be between 0 and 255", 8},
  };
  showDeviceList();
  WindowsLib::PropertyGridCtrlMFC* grid = docking().deviceListPane()->propertyGrid();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.row) + " " + c.typed);
    const uint64_t before = gateway.nodeName(37);
    ASSERT_NO_FATAL_FAILURE(chooseNode(Testing::key(before, "N2K")));
    const std::string shown = propertyShown(c.row);
    const size_t sent = instanceCommandsTo(37);
    const std::string line =
        std::string("Change '") + c.row + "' to '" + c.typed + "' refused: " + c.reason;
    const size_t said = outputLines(line).size();

    ASSERT_NO_FATAL_FAILURE(arrowToProperty(c.row));
    ASSERT_NO_FATAL_FAILURE(press(WXK_RETURN));
    auto* editor = dynamic_cast<wxTextCtrl*>(grid->GetEditorControl());
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(wxWindow::FindFocus(), editor);
    Pelorvane::Testing::typeText(c.typed);
    ASSERT_TRUE(runUntil([&] { return editor->GetValue() == c.typed; })) << editor->GetValue();
    ASSERT_NO_FATAL_FAILURE(press(WXK_RETURN));
    ASSERT_TRUE(runUntil([&] { return outputLines(line).size() == said + 1; }))
        << "not said in the Output";
    EXPECT_TRUE(runUntil([&] { return wxWindow::FindFocus() == grid; }))
        << "the editor still holds the keyboard";
    EXPECT_FALSE(docking().deviceListPane()->isEditingProperty());
    EXPECT_EQ(propertyShown(c.row), shown);
    // The dock's pages still change by their tabs, each shown whole.
    wxAuiNotebook* dock = docking().notebook();
    for (wxWindow* page : {static_cast<wxWindow*>(docking().outputPane()),
                           static_cast<wxWindow*>(docking().deviceListPane())}) {
      clickTab(dock, page);
      EXPECT_TRUE(runUntil([&] {
        return dock->GetSelection() == dock->GetPageIndex(page) && page->IsShownOnScreen();
      })) << "the page of tab "
          << dock->GetSelection() << " is " << dock->GetPageIndex(page) << ", shown "
          << page->IsShownOnScreen() << ", refused " << outputLines(line).size() - said << " times";
    }

    // The next value in range is the only one the node gets: the scheduler sends in order.
    ASSERT_NO_FATAL_FAILURE(typeIntoProperty(c.row, std::to_string(c.accepted)));
    const bool device = std::string(c.row) == "Device Instance";
    const uint64_t field = device ? uint64_t{0xFF} << 32 : uint64_t{0xF} << 56;
    const uint64_t after = (before & ~field) | uint64_t{c.accepted} << (device ? 32 : 56);
    ASSERT_TRUE(runUntil([&] { return gateway.nodeName(37) == after; }))
        << "the node was not commanded";
    EXPECT_EQ(instanceCommandsTo(37), sent + 1) << "the refused value was sent too";
    ASSERT_TRUE(settlesAt(chosenAs(Testing::key(after, "N2K")))) << chosen();
  }
}

// A node whose texts are not all UTF-8: its product's hardware text with a Latin-1 byte, and its
// installation texts with a degree sign, a UTF-8 letter and a byte that starts no UTF-8 letter.
class DeviceTextsProgram : public ExampleNetworkProgram {
 protected:
  static constexpr uint8_t kAddress = 38;
  void setUpGateway() override {
    ExampleNetworkProgram::setUpGateway();
    Simulator::BusNode node;
    node.address = kAddress;
    node.name = Simulator::exampleName(0x2038, 381, 140, 40);
    node.serialId = 2000038;
    node.product.modelId = "Depth 9";
    node.product.modelVersion = "HW \xFC 2";
    node.product.serialCode = "0038";
    node.configTexts = {"Engine room 12\xB0", "Bug \xC3\xBC", "bad \xC3\x28 x"};
    gateway.addBusNode(node);
  }
};

// The Device List and the properties show such texts as the browser's data view does: a text
// that is UTF-8 as it stands, and any other as Latin-1, never an empty cell.
TEST_F(DeviceTextsProgram, ADevicesTextsShowAsTheBrowserShowsThem) {
  showDeviceList();
  const std::string key = Testing::key(gateway.nodeName(kAddress), "N2K");
  WindowsLib::DeviceGridCtrlMFC* grid = docking().deviceListPane()->deviceGrid();
  const auto rowShows = [&](const char* column) {
    const uint64_t row = grid->currentTable() ? grid->currentTable()->findRow(key) : ~uint64_t{0};
    for (int col = 0; row < grid->itemCount() && col < grid->GetNumberCols(); ++col) {
      if (grid->GetColLabelValue(col) == column) {
        return grid->GetCellValue(static_cast<int>(row), col).utf8_string();
      }
    }
    return std::string("<none>");
  };
  ASSERT_TRUE(tickUntilAnswered([&] {
    routes().getDeviceMapController()->getDeviceMap()->onTimer();
    Pelorvane::Testing::runPendingEvents();
    return rowShows("Hardware Id").find("HW") != std::string::npos;
  })) << rowShows("Hardware Id");
  EXPECT_NE(rowShows("Hardware Id").find("HW \u00FC 2"), std::string::npos) << rowShows("Hardware Id");
  docking().deviceListPane()->selectDeviceRow(key);
  ASSERT_TRUE(tickUntilAnswered([&] {
    routes().getDeviceMapController()->getDeviceMap()->onTimer();
    Pelorvane::Testing::runPendingEvents();
    return propertyShown("Installation Detail 1").rfind("Engine", 0) == 0 &&
           propertyShown("Manu Information") != "";
  })) << propertyShown("Installation Detail 1");
  EXPECT_EQ(propertyShown("Installation Detail 1"), "Engine room 12\u00B0");
  EXPECT_EQ(propertyShown("Installation Detail 2"), "Bug \u00FC");
  EXPECT_EQ(propertyShown("Manu Information"), "bad \u00C3( x");
}

// An instance typed into the gateway's properties is written to it, and its new NAME comes in no
// claim: the program reads the gateway's identity again, so its row, its NAME and its properties
// show the new value without Refresh, the gateway staying chosen. A value the gateway, or a node,
// refuses leaves the old one on show.
TEST_F(ExampleNetworkProgram, TheGatewaysInstanceWrittenInThePropertiesShowsItsNewValue) {
  struct Case {
    const char* row;
    uint8_t value;
    bool refused;
  };
  const Case cases[] = {
      {"Device Instance", 7, false},
      {"System Instance", 3, false},
      {"Device Instance", 4, true},
      {"System Instance", 5, true},
  };
  showDeviceList();
  ASSERT_NO_FATAL_FAILURE(selectGateway(10005));
  ASSERT_TRUE(tickUntilAnswered([&] {
    Pelorvane::Testing::runPendingEvents();
    return propertyShown("Device Instance") != "<none>";
  })) << chosen();
  WindowsLib::DeviceGridCtrlMFC* grid = docking().deviceListPane()->deviceGrid();
  const auto rowShows = [&](const char* column) {
    const int row = grid->selectedRow();
    for (int col = 0; row >= 0 && col < grid->GetNumberCols(); ++col) {
      if (grid->GetColLabelValue(col) == column) return grid->GetCellValue(row, col).utf8_string();
    }
    return std::string("<none>");
  };
  const auto instances = [](uint64_t name) {
    const auto text = [](unsigned v) { return fmt::format("{} (0x{:02X})", v, v); };
    return text(unsigned(name >> 32 & 0xFF)) + " / " + text(unsigned(name >> 56 & 0x0F)) + " / " +
           fmt::format("{:016X}", name);
  };
  uint64_t before = Simulator::kExampleGatewayName;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.row) + " " + std::to_string(c.value) +
                 (c.refused ? ", refused" : ""));
    const bool device = std::string(c.row) == "Device Instance";
    const uint64_t field = device ? uint64_t{0xFF} << 32 : uint64_t{0xF} << 56;
    const uint64_t written = (before & ~field) | uint64_t{c.value} << (device ? 32 : 56);
    const uint64_t after = c.refused ? before : written;
    const std::string key = Testing::key(after, "Local");
    ASSERT_NE(written, before);
    const size_t sets = gateway.requestCount(0x42);
    if (c.refused) gateway.setAnswer(0x42, Simulator::GatewayAnswer::kDeviceError);

    ASSERT_NO_FATAL_FAILURE(typeIntoProperty(c.row, std::to_string(c.value)));
    ASSERT_TRUE(runUntil([&] { return gateway.requestCount(0x42) > sets; }))
        << "the gateway was not written";
    gateway.setAnswer(0x42, Simulator::GatewayAnswer::kReply);
    const std::string wanted = "list " + key + ", properties " + Testing::key(after, "N2K") +
                               ", commands " + key + " / " + instances(after);
    const auto shown = [&] {
      const std::string now = chosen();
      return now.substr(0, now.find(", load")) + " / " + propertyShown("Device Instance") + " / " +
             propertyShown("System Instance") + " / " + propertyShown("Name (64-bit)");
    };
    EXPECT_TRUE(tickUntilAnswered([&] {
      routes().getDeviceMapController()->getDeviceMap()->onTimer();
      Pelorvane::Testing::runPendingEvents();
      return shown() == wanted && rowShows("Device Instance") == instances(after).substr(0, 8);
    })) << shown()
        << "\n wanted " << wanted << "\n row " << rowShows("Device Instance");
    EXPECT_EQ(rowsOfGateway(), 1) << listed();
    before = after;
  }

  // A node that refuses its value keeps the old one on show too.
  SCOPED_TRACE("node 35, Device Instance 8, refused");
  gateway.setInstanceAnswer(35, Simulator::InstanceAnswer::kErrorAcknowledge);
  const std::string node = Testing::key(gateway.nodeName(35), "N2K");
  ASSERT_NO_FATAL_FAILURE(chooseNode(node));
  const std::string kept = propertyShown("Device Instance");
  ASSERT_EQ(kept.substr(0, 2), "0 ");
  const size_t commands = gateway.groupFunctions().size();
  ASSERT_NO_FATAL_FAILURE(typeIntoProperty("Device Instance", "8"));
  ASSERT_TRUE(runUntil([&] { return gateway.groupFunctions().size() > commands; }))
      << "the node was not commanded";
  EXPECT_TRUE(tickUntilAnswered([&] {
    routes().getDeviceMapController()->getDeviceMap()->onTimer();
    Pelorvane::Testing::runPendingEvents();
    return chosen() == chosenAs(node) && propertyShown("Device Instance") == kept;
  })) << chosen()
      << " / " << propertyShown("Device Instance");
}

// A configuration read from a node stays attached to it through an instance write: its header and
// its device name the node's new NAME, as the list, the properties and the commands do, and Load
// from Device stays off for the node, whose configuration is open.
TEST_F(ExampleNetworkProgram, AnAttachedDocumentFollowsItsNodeToItsNewName) {
  showDeviceList();
  const uint64_t before = gateway.nodeName(37);
  ASSERT_NO_FATAL_FAILURE(chooseNode(Testing::key(before, "N2K")));
  {
    ModalScript script(kTransferLimitMs);
    transfer([&] { clickRibbon(10001); }, script);
  }
  ASSERT_EQ(activeDocument(), "Wheelhouse (SID 0037)") << boxes.lastText();
  CPelorvaneQuaysetDoc* document = program().getActiveConfigDocument();
  auto* view = dynamic_cast<CPelorvaneQuaysetView*>(document->GetFirstView());
  ASSERT_NE(view, nullptr);
  const auto header = [&] {
    wxString description = view->descriptionText()->GetLabel();
    description.Replace("\n", " ");  // wrapped where the form is narrow
    return description.utf8_string();
  };
  const auto attachedTo = [&](uint64_t name) {
    const auto device = runtime().findDevice(name, "N2K");
    return "This configuration is attached to device '" +
           (device ? device->getDisplayName() : std::string("<unknown>")) + "'";
  };
  EXPECT_EQ(header(), attachedTo(before));
  const std::string openHint = ui().getUnavailableHint(10001);
  EXPECT_FALSE(enabled(10001));

  const uint64_t after = (before & ~(uint64_t{0xFF} << 32)) | uint64_t{6} << 32;
  const std::string key = Testing::key(after, "N2K");
  showDeviceList();
  ASSERT_NO_FATAL_FAILURE(typeIntoProperty("Device Instance", "6"));
  // Load from Device is on for the new NAME only until the document follows it.
  const std::string settled =
      "list " + key + ", properties " + key + ", commands " + key + ", load off";
  EXPECT_TRUE(tickUntilAnswered([&] {
    routes().getDeviceMapController()->getDeviceMap()->onTimer();
    Pelorvane::Testing::runPendingEvents();
    return chosen() == settled && header() == attachedTo(after);
  })) << chosen()
      << "\n"
      << ::testing::PrintToString(header()) << " / " << ::testing::PrintToString(attachedTo(after));
  EXPECT_EQ(document->getDocumentControls()->getDeviceNameKey(), after);
  EXPECT_EQ(ui().getUnavailableHint(10001), openHint);
  EXPECT_EQ(activeDocument(), "Wheelhouse (SID 0037)");
}

// The row the list shows chosen is the chosen device's whatever rows go, come back or move around
// it: a neighbour that goes quiet and comes back, and the device itself, which is chosen again
// when it comes back.
TEST_F(ExampleNetworkProgram, TheChosenRowFollowsItsDeviceAsRowsGoAndComeBack) {
  showDeviceList();
  for (const uint8_t address : {37, 35}) {
    SCOPED_TRACE("node " + std::to_string(address));
    const std::string key = Testing::key(gateway.nodeName(address), "N2K");
    const std::string neighbour = Testing::key(gateway.nodeName(36), "N2K");
    ASSERT_NO_FATAL_FAILURE(chooseNode(key));
    DeviceListPane* pane = docking().deviceListPane();
    const auto listedNow = [&](const std::string& wanted, bool shown) {
      return tickUntilAnswered([&] {
        routes().getDeviceMapController()->getDeviceMap()->onTimer();
        Pelorvane::Testing::runPendingEvents();
        WindowsLib::DeviceGridCtrlMFC* grid = pane->deviceGrid();
        return (grid->currentTable()->findRow(wanted) < grid->itemCount()) == shown;
      });
    };

    // The node at 36 goes quiet: it times out and its row goes, the rows after it move up.
    gateway.setNodeSilent(36, true);
    ASSERT_TRUE(listedNow(neighbour, false)) << listed();
    EXPECT_TRUE(settlesAt(chosenAs(key))) << "36 gone: " << chosen();
    gateway.setNodeSilent(36, false);
    ASSERT_TRUE(gateway.sendAddressClaims());
    ASSERT_TRUE(listedNow(neighbour, true)) << listed();
    EXPECT_TRUE(settlesAt(chosenAs(key))) << "36 back: " << chosen();

    // The chosen node itself goes quiet: no row is chosen and its last values show as gone, until
    // it comes back under its NAME and is chosen again.
    gateway.setNodeSilent(address, true);
    ASSERT_TRUE(listedNow(key, false)) << listed();
    ASSERT_TRUE(runUntil([&] { return pane->deviceGone(); }));
    EXPECT_EQ(pane->deviceGrid()->selectedRow(), -1);
    gateway.setNodeSilent(address, false);
    ASSERT_TRUE(gateway.sendAddressClaims());
    EXPECT_TRUE(settlesAt(chosenAs(key))) << "back: " << chosen();
    EXPECT_FALSE(pane->deviceGone());
    EXPECT_FALSE(pane->goneLabel()->IsShown());
  }
}

// The connection made again, by the ribbon's Refresh, takes every device off the list and lists
// them again: the chosen one is chosen again, in the list, the properties and the commands alike.
// Another port chosen is another network, where nothing stays chosen.
TEST_F(ExampleNetworkProgram, TheChosenDeviceIsChosenAgainWhenTheConnectionIsMadeAgain) {
  showDeviceList();
  for (const uint8_t address : {37, 35}) {
    SCOPED_TRACE("node " + std::to_string(address));
    const std::string key = Testing::key(gateway.nodeName(address), "N2K");
    ASSERT_NO_FATAL_FAILURE(chooseNode(key));
    clickRibbon(kIdRefresh);
    EXPECT_TRUE(settlesAt(chosenAs(key))) << chosen();
    EXPECT_FALSE(docking().deviceListPane()->deviceGone());
  }

  wxOwnerDrawnComboBox* ports = frame().getRibbon()->comPortList();
  ports->SetSelection(ports->FindString(CMainFrame::kOffline, true));
  wxCommandEvent offline(wxEVT_COMBOBOX, kIdComPortList);
  offline.SetEventObject(ports);
  ports->ProcessWindowEvent(offline);
  EXPECT_TRUE(settlesAt("list none, properties none, commands none, load off")) << chosen();
}

TEST_F(ExampleNetworkProgram, ANodesFirmwareIsChangedToTheSimulatorsFile) {
  ASSERT_NO_FATAL_FAILURE(selectPanel(10005));
  std::string change;
  std::vector<std::string> logged;
  // Pointed at and clicked: the button's tooltip goes with the click.
  changeFirmware(change, logged, "firmware-change-node", [&] { hoverAndClick(10005); });
  EXPECT_NE(change.find("to version '2.100'"), std::string::npos) << change;
  EXPECT_NE(
      std::find(logged.begin(), logged.end(), "Programming operation completed with no errors "),
      logged.end())
      << ::testing::PrintToString(logged);
  EXPECT_EQ(gateway.nodeFirmwareVersion(35), Pelorvane::Testing::kExampleNewerFirmware);
  EXPECT_TRUE(panelRunsItsFirmware()) << "the node runs its new firmware";
  EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front().text;

  // Once the device list shows the new firmware, so do the node's properties, and the firmware
  // dialog opened on it again starts from it.
  const auto listedSoftware = [&] {
    auto table = docking().deviceListPane()->deviceGrid()->currentTable();
    const uint64_t row = table ? table->findRow(kPanelKey) : 0;
    return table && row < table->getRowCount() ? table->getCellText(row, "Software Id")
                                               : std::string("<not listed>");
  };
  ASSERT_TRUE(tickUntilAnswered([&] {
    routes().getDeviceMapController()->getDeviceMap()->onTimer();
    return listedSoftware().find("2.100") != std::string::npos;
  })) << listedSoftware();
  EXPECT_TRUE(runUntil([&] {
    return propertyShown("Manu Software Version").find("2.100") != std::string::npos;
  })) << propertyShown("Manu Software Version")
      << ", listed " << listedSoftware();
  ModalScript again(kTransferLimitMs);
  again.then<FirmwarePatchDlg>([&](FirmwarePatchDlg& dialog) {
    change = dialog.getChangeText();
    dialog.onCancel();
  });
  clickRibbon(10005);
  EXPECT_TRUE(again.done());
  EXPECT_NE(change.find("from version '2.100'"), std::string::npos) << change;
}

// The laptop after a desktop: the window closed at 1600 x 1000, where the dock took its share of
// the width, and opened again at 1280 x 800 with that layout. The dock takes its share of the
// smaller window, and the gateway form fits the page left to it: its lists' last column whole in
// sight, and a click on a period cell moves nothing sideways. A width the user gave the dock
// stays.
TEST_F(ExampleNetworkProgram, TheGatewayFormFitsItsPageOnALaptopAfterADesktop) {
  const auto resize = [&](const wxSize& size) {
    ASSERT_TRUE(Pelorvane::Testing::resizeWindow(frame(), wxRect(wxPoint(0, 0), size)));
  };
  ASSERT_NO_FATAL_FAILURE(resize(wxSize(1600, 1000)));
  ASSERT_NO_FATAL_FAILURE(selectPanel(10001));
  wxAuiNotebook* dock = docking().notebook();
  auto* dockSite = dynamic_cast<FrameAuiManager*>(wxAuiManager::GetManager(&frame()));
  ASSERT_NE(dockSite, nullptr);
  const int desktopDock = dockSite->dockWidth(dock);
  // Closed and started again: the program keeps the layout of the last close.
  docking().saveWorkspace();
  ASSERT_TRUE(docking().restoreWorkspace());
  ASSERT_NO_FATAL_FAILURE(resize(wxSize(1280, 800)));
  const int laptopDock = dockSite->dockWidth(dock);
  EXPECT_LE(laptopDock, DockingManager::kSharedWidth * frame().GetClientSize().x + 2)
      << "the dock kept " << laptopDock << " of the desktop's " << desktopDock;
  {
    ModalScript script(kTransferLimitMs);
    transfer([&] { clickRibbon(10001); }, script);
  }
  ASSERT_EQ(activeDocument(), "Wheelhouse (SID 0035)") << boxes.lastText();
  auto* view =
      dynamic_cast<CPelorvaneQuaysetView*>(program().getActiveConfigDocument()->GetFirstView());
  ASSERT_NE(view, nullptr);
  auto* gatewayView = dynamic_cast<HRBDeviceView*>(view->deviceView());
  ASSERT_NE(gatewayView, nullptr);
  wxScrolledWindow* form = view->form();
  for (int i = 0; i < 5; ++i) Pelorvane::Testing::runPendingEvents();
  EXPECT_LE(form->GetVirtualSize().x, form->GetClientSize().x)
      << "the form needs sideways scrolling in a page of " << form->GetClientSize().x;
  for (wxWindow* child : form->GetChildren()) {
    if (child->IsShown()) {
      EXPECT_LE(child->GetRect().GetRight(), form->GetClientSize().x - 1)
          << child->GetClassInfo()->GetClassName() << " " << child->GetLabel()
          << " ends right of the page";
    }
  }
  WindowsLib::GridTableListCtrlMFC& list = *gatewayView->n183Grid();
  const int period = list.GetNumberCols() - 1;
  ASSERT_EQ(list.GetColLabelValue(period), "Tx Period (ms)");
  const wxRect cell = list.CellToRect(0, period);
  Pelorvane::Testing::clickAt(list.GetGridWindow(), list.CalcScrolledPosition(cell.GetPosition()) +
                                                        wxPoint(cell.width / 2, cell.height / 2));
  EXPECT_TRUE(runUntil([&] { return list.IsCellEditControlShown(); }));
  EXPECT_EQ(form->GetViewStart().x, 0) << "the click moved the form sideways";
  Pelorvane::Testing::saveScreenshot(&frame(), "gateway-form-laptop-after-desktop");
  list.DisableCellEditControl();
  Pelorvane::Testing::runPendingEvents();

  // A width the user dragged the dock to is kept through the next start.
  const int dragged = dockSite->dockWidth(dock) + 60;
  dockSite->setDockWidth(dock, dragged);
  dockSite->Update();
  Pelorvane::Testing::runPendingEvents();
  docking().saveWorkspace();
  ASSERT_TRUE(docking().restoreWorkspace());
  ASSERT_NO_FATAL_FAILURE(resize(wxSize(1400, 900)));
  EXPECT_EQ(dockSite->dockWidth(dock), dragged);
}

// Reboot Device on a node restarts it through its bootloader, which starts the firmware the node
// holds when no programmer connects; once the node is back its configuration is read as before.
TEST_F(ExampleNetworkProgram, ARebootedNodesConfigurationIsReadOnceItIsBack) {
  ASSERT_NO_FATAL_FAILURE(rebootPanelUntilBack(10001));
  {
    ModalScript script(kTransferLimitMs);
    transfer([&] { clickRibbon(10001); }, script);
  }
  EXPECT_EQ(activeDocument(), "Wheelhouse (SID 0035)") << boxes.lastText();
  EXPECT_EQ(gateway.nodeFirmwareVersion(35), Simulator::kExampleNodeFirmware);
}

// The properties of a node rebooted while it is selected show what it reports once it is back.
TEST_F(ExampleNetworkProgram, ARebootedNodesPropertiesShowItsProductOnceItIsBack) {
  const auto shown = [&](const char* label) { return propertyShown(label); };
  ASSERT_NO_FATAL_FAILURE(selectPanel(10001));
  const std::string model = runtime().findDevice(kPanelName, "N2K")->getProductInfo().getModelId();
  ASSERT_TRUE(tickUntilAnswered([&] { return shown("Manu Model ID") == model; }))
      << shown("Manu Model ID");
  ASSERT_NO_FATAL_FAILURE(rebootPanelUntilBack(10001));
  EXPECT_TRUE(tickUntilAnswered([&] {
    routes().getDeviceMapController()->getDeviceMap()->onTimer();
    return shown("Manu Model ID") == model;
  })) << shown("Manu Model ID")
      << ", database " << shown("Database Version");
}

// The firmware change of a rebooted node, which reads the node's configuration first.
TEST_F(ExampleNetworkProgram, ARebootedNodesFirmwareIsChangedOnceItIsBack) {
  ASSERT_NO_FATAL_FAILURE(rebootPanelUntilBack(10005));
  // The change waits for the new firmware's start-up report on the program's real clock, as the
  // firmware test above does: the node's bootloader goes back to the steady clock.
  gateway.withNodeBootloader(35, [](Simulator::BootloaderCore& core) {
    core.setClock([] {
      return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::steady_clock::now().time_since_epoch())
                                       .count());
    });
  });
  std::string change;
  std::vector<std::string> logged;
  changeFirmware(change, logged, "firmware-change-rebooted");
  EXPECT_NE(change.find("from version '2.031' to version '2.100'"), std::string::npos) << change;
  EXPECT_NE(
      std::find(logged.begin(), logged.end(), "Programming operation completed with no errors "),
      logged.end())
      << ::testing::PrintToString(logged);
  EXPECT_EQ(gateway.nodeFirmwareVersion(35), Pelorvane::Testing::kExampleNewerFirmware);
  EXPECT_EQ(boxes.shown.size(), 1u) << "only the reboot's question: " << boxes.lastText();
}

// With traffic in the message list and none of it chosen, the details show nothing, also once
// Hex Values redraws them.
TEST_F(ExampleNetworkProgram, NoMessageChosenShowsNoDetailsAsHexValuesToggles) {
  DataViewPane* dataView = docking().dataViewPane();
  ASSERT_NE(dataView, nullptr);
  WindowsLib::GridTableListCtrlMFC* details = dataView->detailHalf()->list();
  const auto shown = [&] {
    std::string text = std::to_string(details->GetNumberRows()) + " rows:";
    for (int column = 0; column < details->GetNumberCols(); ++column) {
      text += " " + details->GetColLabelValue(column).utf8_string();
    }
    return text;
  };
  for (int turn = 0; turn < 2; ++turn) {
    clickRibbon(kIdHexValues);
    Pelorvane::Testing::runPendingEvents();
    details->onRefreshTimer();
    Pelorvane::Testing::runPendingEvents();
    EXPECT_EQ(shown(), "0 rows:") << "turn " << turn;
  }
}

// The gateway is a PC gateway, whose firmware the program does not change: with a matching file
// in the firmware folder the change is still refused, and the gateway never leaves its firmware.
TEST_F(ExampleNetworkProgram, TheGatewaysFirmwareChangeIsRefusedEvenWithAMatchingFile) {
  ASSERT_NO_FATAL_FAILURE(selectGateway(10005));
  std::string change;
  std::vector<std::string> logged;
  changeFirmware(change, logged, "firmware-change-refused");
  EXPECT_NE(change.find("from version '2.031' to version '2.100'"), std::string::npos) << change;
  const std::string refusal =
      "has an unrecognised Model ID: Please contact Pelorvane Technical Support";
  EXPECT_TRUE(std::any_of(logged.begin(), logged.end(), [&](const std::string& line) {
    return line.find(refusal) != std::string::npos && line.find("(-4497)") != std::string::npos;
  })) << ::testing::PrintToString(logged);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_NE(boxes.shown.front().text.find(refusal), std::string::npos) << boxes.shown.front().text;
  EXPECT_TRUE(gateway.restartRequests().empty()) << "never asked into its bootloader";
  EXPECT_FALSE(gateway.inGatewayBootloader());
  EXPECT_EQ(gateway.hardwareInfo().applicationVersion, Simulator::kExampleGatewayFirmware);
}

// A configuration's lists kept by keys alone.
class ConfigListKeys : public ExampleNetworkProgram {
 protected:
  // The node's configuration loaded from it, its form showing.
  void loadPanel() {
    ASSERT_NO_FATAL_FAILURE(selectPanel(10001));
    {
      ModalScript script(kTransferLimitMs);
      transfer([&] { clickRibbon(10001); }, script);
    }
    ASSERT_EQ(activeDocument(), "Wheelhouse (SID 0035)") << boxes.lastText();
    document = program().getActiveConfigDocument();
    view = dynamic_cast<CPelorvaneQuaysetView*>(document->GetFirstView());
    ASSERT_NE(view, nullptr);
    form = dynamic_cast<HRBDeviceView*>(view->deviceView());
    ASSERT_NE(form, nullptr);
  }
  // The list's page in front, its rows in.
  WindowsLib::GridTableListCtrlMFC& showList(bool pgns) {
    form->tabs()->SetSelection(pgns ? 1 : 0);
    WindowsLib::GridTableListCtrlMFC& list = pgns ? *form->n2kGrid() : *form->n183Grid();
    EXPECT_TRUE(runUntil([&] {
      return list.IsShownOnScreen() && list.itemCount() > 0 &&
             list.itemCount() == list.currentTable()->getRowCount();
    }));
    return list;
  }
  // A click on the row's first cell, which takes nothing but the keyboard there (the pointer stays
  // over the list, where the keys go without a window manager); then Right until the cursor is in
  // the named column.
  void cursorTo(WindowsLib::GridTableListCtrlMFC& list, int row, const std::string& column) {
    const auto& titles = list.columnTitles();
    const int target =
        static_cast<int>(std::find(titles.begin(), titles.end(), column) - titles.begin());
    ASSERT_LT(target, static_cast<int>(titles.size())) << column;
    list.MakeCellVisible(row, 0);
    Pelorvane::Testing::runPendingEvents();
    const wxRect cell = list.CellToRect(row, 0);
    Pelorvane::Testing::clickAt(
        list.GetGridWindow(),
        list.CalcScrolledPosition(cell.GetPosition()) + wxPoint(cell.width / 2, cell.height / 2));
    ASSERT_TRUE(
        runUntil([&] { return list.selectedRow() == row && list.GetGridWindow()->HasFocus(); }));
    for (int step = 0; step < 8 && list.GetGridCursorCol() != target; ++step) press(WXK_RIGHT);
    ASSERT_EQ(list.GetGridCursorCol(), target);
    ASSERT_EQ(list.GetGridCursorRow(), row);
  }
  // The key pressed where the keyboard is; back once its release was handled.
  void press(int keyCode, int modifiers = wxMOD_NONE) {
    Pelorvane::Testing::KeyReleases releases(keyCode);
    Pelorvane::Testing::pressKey(keyCode, modifiers);
    ASSERT_TRUE(runUntil([&] { return releases.seen > 0; }));
    Pelorvane::Testing::runPendingEvents();
  }
  static bool ticked(WindowsLib::GridTableListCtrlMFC& list, int row, const char* column) {
    int value = -1;
    list.currentTable()->getCellCheck(static_cast<uint64_t>(row), column, &value);
    return value == 1;
  }
  // The first row whose box in the column is `tickedNow`.
  static int firstRow(WindowsLib::GridTableListCtrlMFC& list, const char* column, bool tickedNow) {
    for (int row = 0; row < static_cast<int>(list.itemCount()); ++row) {
      if (ticked(list, row, column) == tickedNow) return row;
    }
    return -1;
  }
  // The document changed and out of step with the node, or neither.
  ::testing::AssertionResult changed(bool expected) {
    Pelorvane::Testing::runPendingEvents();
    const bool modified = document->IsModified();
    const std::optional<bool> inStep = view->inStepShown();
    if (modified == expected && inStep.has_value() && *inStep == !expected) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "modified " << modified << ", in step "
           << (inStep ? std::to_string(*inStep) : std::string("not shown")) << ", "
           << view->syncText()->GetLabel().utf8_string();
  }
  // The place of the item highlighted in the drop-down list the toolkit shows: -1 for none
  // highlighted, -2 with no list shown.
  static int highlightedChoice() {
    int found = -2;
    GList* windows = gtk_window_list_toplevels();
    for (GList* each = windows; each != nullptr; each = each->next) {
      GtkWidget* child = gtk_bin_get_child(GTK_BIN(each->data));
      if (child == nullptr || !GTK_IS_MENU(child) || !gtk_widget_get_mapped(child)) continue;
      GtkWidget* selected = gtk_menu_shell_get_selected_item(GTK_MENU_SHELL(child));
      GList* items = gtk_container_get_children(GTK_CONTAINER(child));
      found = selected != nullptr ? g_list_index(items, selected) : -1;
      g_list_free(items);
    }
    g_list_free(windows);
    return found;
  }
  Bytes panelSector() {
    Bytes bytes;
    gateway.withNodeStore(35, [&](Simulator::ProgramStore& store) {
      bytes = store.sector(Simulator::kExampleConfigSector).value_or(Bytes{});
    });
    return bytes;
  }

  CPelorvaneQuaysetDoc* document = nullptr;
  CPelorvaneQuaysetView* view = nullptr;
  HRBDeviceView* form = nullptr;
};

// On an Rx or Tx box of either list, Space and F2 flip it as a click does and Enter leaves it:
// each flip reaches the table and marks the document changed and out of step, a box flipped back
// leaves the document as it was, and what was ticked and unticked is what the node holds after
// Send to Device and what the report of the sent database lists.
TEST_F(ConfigListKeys, BoxesTickedAndUntickedByKeysAreWhatTheNodeGets) {
  ASSERT_NO_FATAL_FAILURE(loadPanel());
  const Bytes before = panelSector();
  struct Flipped {
    std::string entry;  // the node's entry, "PGN 127250" or "sentence HDT"
    bool receive;       // the Rx box, else the Tx box
    bool on;            // ticked at the end
  };
  std::vector<Flipped> flipped;
  for (const bool pgns : {true, false}) {
    SCOPED_TRACE(pgns ? "PGN list" : "sentence list");
    WindowsLib::GridTableListCtrlMFC& list = showList(pgns);
    const char* keyColumn = pgns ? "PGN" : "Formatter";
    const int rx = firstRow(list, "Rx", false);
    const int tx = firstRow(list, "Tx", true);
    ASSERT_GE(rx, 0) << "no Rx box to tick";
    ASSERT_GE(tx, 0) << "no Tx box to untick";
    const std::string entry = pgns ? "PGN " : "sentence ";

    ASSERT_NO_FATAL_FAILURE(cursorTo(list, rx, "Rx"));
    const bool changedBefore = !pgns;  // the PGN list's flips stand
    ASSERT_TRUE(changed(changedBefore));
    press(WXK_SPACE);
    EXPECT_TRUE(ticked(list, rx, "Rx")) << "Space ticks";
    EXPECT_TRUE(changed(true));
    press(WXK_F2);
    EXPECT_FALSE(ticked(list, rx, "Rx")) << "F2 unticks";
    EXPECT_TRUE(changed(changedBefore)) << "as before";
    press(WXK_F2);
    EXPECT_TRUE(ticked(list, rx, "Rx")) << "F2 ticks";
    EXPECT_TRUE(changed(true));
    flipped.push_back({entry + list.currentTable()->getCellText(rx, keyColumn), true, true});

    ASSERT_NO_FATAL_FAILURE(cursorTo(list, tx, "Tx"));
    press(WXK_F2);
    EXPECT_FALSE(ticked(list, tx, "Tx")) << "F2 unticks";
    press(WXK_RETURN);
    EXPECT_FALSE(ticked(list, tx, "Tx")) << "Enter leaves it";
    EXPECT_EQ(list.GetGridCursorRow(), tx);
    EXPECT_EQ(list.selectedRow(), tx);
    press(WXK_SPACE);
    EXPECT_TRUE(ticked(list, tx, "Tx")) << "Space ticks";
    press(WXK_SPACE);
    EXPECT_FALSE(ticked(list, tx, "Tx")) << "Space unticks";
    EXPECT_TRUE(changed(true));
    flipped.push_back({entry + list.currentTable()->getCellText(tx, keyColumn), false, false});
  }

  {
    ModalScript script(kTransferLimitMs);
    script.then<SendToDeviceDlg>([](SendToDeviceDlg& dialog) { dialog.onOk(); });
    transfer([&] { clickRibbon(10002); }, script);
  }
  EXPECT_TRUE(changed(false)) << "in step with the node once sent";
  const Bytes after = panelSector();
  const auto held = Simulator::readHeldDatabase(after);
  ASSERT_TRUE(held) << "no database on the node";
  const auto heldBefore = Simulator::readHeldDatabase(before);
  ASSERT_TRUE(heldBefore);
  // Only the flipped entries differ from what the node held before.
  std::vector<std::string> differing;
  const auto entriesBefore = Simulator::heldEntries(*heldBefore);
  for (const auto& [key, value] : Simulator::heldEntries(*held)) {
    const auto was = entriesBefore.find(key);
    if (was == entriesBefore.end() || was->second != value) differing.push_back(key);
  }
  std::vector<std::string> expectedDiffering;
  for (const Flipped& f : flipped) expectedDiffering.push_back(f.entry);
  std::sort(expectedDiffering.begin(), expectedDiffering.end());
  EXPECT_EQ(differing, expectedDiffering);

  const std::string report = Pelorvane::Testing::readFile(DBBuilder::reportPath(
      document->getDocumentControls()->getBuilder().getDatabaseName(), "_written"));
  for (const Flipped& f : flipped) {
    SCOPED_TRACE(f.entry);
    const bool pgn = f.entry.rfind("PGN ", 0) == 0;
    const std::string key = f.entry.substr(f.entry.find(' ') + 1);
    uint8_t flags = 0;
    if (pgn) {
      const auto found = held->pgns.find(static_cast<uint32_t>(std::stoul(key)));
      ASSERT_NE(found, held->pgns.end());
      flags = found->second.flags;
    } else {
      const auto found = held->sentences.find(key);
      ASSERT_NE(found, held->sentences.end());
      ASSERT_GE(found->second.record.size(), 12u);
      flags = found->second.record[11];
    }
    EXPECT_EQ((flags & (f.receive ? 0x40 : 0x80)) != 0, f.on) << "flags " << int(flags);
    // The report's details: tx enable, then rx enable, last on the entry's line.
    const std::string section =
        pgn ? "Database NMEA 2000 PGN details list" : "Database NMEA 0183 Sentence details List";
    const size_t from = report.find(section);
    ASSERT_NE(from, std::string::npos) << "no details list in the report";
    const size_t line = report.find("\r\n" + key + (pgn ? " [" : ","), from);
    ASSERT_NE(line, std::string::npos) << "no line in the report";
    const std::string text = report.substr(line + 2, report.find("\r\n", line + 2) - line - 2);
    const size_t last = text.rfind(',');
    const size_t beforeLast = text.rfind(',', last - 1);
    const std::string tx = text.substr(beforeLast + 1, last - beforeLast - 1);
    const std::string rx = text.substr(last + 1);
    EXPECT_EQ(f.receive ? rx : tx, f.on ? "true" : "false") << text;
  }
}

// A send that fails leaves the document out of step until a send completes and changed until it
// is saved or sent: the node may hold half a database, and the document may be the only whole
// copy. A box ticked and unticked since, which leaves the lists as they were loaded, changes
// neither mark.
TEST_F(ConfigListKeys, AFailedSendsMarksLastUntilASaveOrACompletedSend) {
  ASSERT_NO_FATAL_FAILURE(loadPanel());
  WindowsLib::GridTableListCtrlMFC& list = showList(true);
  const int row = firstRow(list, "Rx", false);
  ASSERT_GE(row, 0) << "no Rx box to tick";
  const auto marks = [&] {
    Pelorvane::Testing::runPendingEvents();
    const std::optional<bool> inStep = view->inStepShown();
    std::string step = "no step shown";
    if (inStep) step = *inStep ? "in step" : "out of step";
    return std::string(document->IsModified() ? "changed, " : "unchanged, ") + step;
  };
  const auto tickAndUntick = [&] {
    ASSERT_NO_FATAL_FAILURE(cursorTo(list, row, "Rx"));
    press(WXK_SPACE);
    ASSERT_TRUE(ticked(list, row, "Rx"));
    press(WXK_SPACE);
    ASSERT_FALSE(ticked(list, row, "Rx"));
  };
  const auto send = [&](bool completes) {
    ModalScript script(kTransferLimitMs);
    script.then<SendToDeviceDlg>([](SendToDeviceDlg& dialog) { dialog.onOk(); });
    if (completes) {
      transfer([&] { clickRibbon(10002); }, script);
      return;
    }
    script.then<DeviceConfigProgressDlg>([&](DeviceConfigProgressDlg& progress) {
      ASSERT_TRUE(runUntil([&] { return progress.okButton()->IsEnabled(); }, kTransferLimitMs));
      progress.onOk();
    });
    clickRibbon(10002);
    EXPECT_TRUE(script.done());
  };
  ASSERT_EQ(marks(), "unchanged, in step");

  gateway.withNodeStore(35, [](Simulator::ProgramStore& store) {
    store.setProgramDBFault(Simulator::ProgramStore::kWriteVerify,
                            Simulator::ProgramDBFault::kDeviceError);
  });
  ASSERT_NO_FATAL_FAILURE(send(false));
  EXPECT_EQ(marks(), "changed, out of step") << "as the send failed";
  ASSERT_NO_FATAL_FAILURE(tickAndUntick());
  EXPECT_EQ(marks(), "changed, out of step") << "a box ticked and unticked since";

  ASSERT_TRUE(document->DoSave((home.root() / "Wheelhouse.pvnc").string())) << boxes.lastText();
  EXPECT_EQ(marks(), "unchanged, out of step") << "saved";
  ASSERT_NO_FATAL_FAILURE(tickAndUntick());
  EXPECT_EQ(marks(), "unchanged, out of step") << "saved, then a box ticked and unticked";

  gateway.withNodeStore(35, [](Simulator::ProgramStore& store) {
    store.setProgramDBFault(Simulator::ProgramStore::kWriteVerify,
                            Simulator::ProgramDBFault::kNone);
  });
  ASSERT_NO_FATAL_FAILURE(send(true));
  EXPECT_EQ(marks(), "unchanged, in step") << "sent";
  ASSERT_NO_FATAL_FAILURE(tickAndUntick());
  EXPECT_EQ(marks(), "unchanged, in step") << "sent, then a box ticked and unticked";
}

// In the Tx Period column the cell the keys act on is framed; F2 edits it, Alt+Down opens its
// choices with the cell's own highlighted, the arrows move the highlight, and Enter chooses the
// highlighted one, which the table then holds; the keyboard stays in the list.
TEST_F(ConfigListKeys, TheTxPeriodCellShowsItsCursorAndItsChoicesTheOneEnterTakes) {
  ASSERT_NO_FATAL_FAILURE(loadPanel());
  WindowsLib::GridTableListCtrlMFC& list = showList(true);
  const char* period = "Tx Period (ms)";
  const int column = static_cast<int>(list.columnTitles().size()) - 1;
  ASSERT_EQ(list.columnTitles()[static_cast<size_t>(column)], period);
  // A row with two choices below its own.
  int row = -1;
  std::vector<std::string> choices;
  int current = -1;
  for (int r = 0; r < static_cast<int>(list.itemCount()) && row < 0; ++r) {
    choices = list.currentTable()->getCellChoices(static_cast<uint64_t>(r), column);
    const auto found =
        std::find(choices.begin(), choices.end(),
                  list.currentTable()->getCellText(static_cast<uint64_t>(r), period));
    current = static_cast<int>(found - choices.begin());
    if (found != choices.end() && current + 2 < static_cast<int>(choices.size())) row = r;
  }
  ASSERT_GE(row, 0) << "no row with a period to change";
  ASSERT_NO_FATAL_FAILURE(cursorTo(list, row, period));

  // The period cell as drawn now.
  const auto picture = [&] {
    const wxRect rect = list.CellToRect(row, column);
    return Pelorvane::Testing::captureWindow(list.GetGridWindow())
        .GetSubImage(wxRect(list.CalcScrolledPosition(rect.GetPosition()), rect.GetSize()));
  };
  const wxImage cursorIn = picture();
  press(WXK_LEFT);
  const wxImage cursorOut = picture();
  press(WXK_RIGHT);
  ASSERT_EQ(list.GetGridCursorCol(), column);
  EXPECT_FALSE(cursorIn.GetSize() == cursorOut.GetSize() &&
               std::equal(cursorIn.GetData(),
                          cursorIn.GetData() + 3 * cursorIn.GetWidth() * cursorIn.GetHeight(),
                          cursorOut.GetData()))
      << "the cursor's cell shows no frame";
  Pelorvane::Testing::saveScreenshot(&frame(), "tx-period-cursor");

  press(WXK_F2);
  ASSERT_TRUE(runUntil([&] { return list.IsCellEditControlShown(); }));
  // The open list has the keys: they reach no window of the program.
  Pelorvane::Testing::pressKey(WXK_DOWN, wxMOD_ALT);
  ASSERT_TRUE(runUntil([&] { return highlightedChoice() == current; }))
      << "highlighted " << highlightedChoice() << ", the cell's " << current;
  Pelorvane::Testing::pressKey(WXK_DOWN);
  EXPECT_TRUE(runUntil([&] { return highlightedChoice() == current + 1; }))
      << "highlighted " << highlightedChoice();
  Pelorvane::Testing::pressKey(WXK_DOWN);
  EXPECT_TRUE(runUntil([&] { return highlightedChoice() == current + 2; }))
      << "highlighted " << highlightedChoice();
  Pelorvane::Testing::pressKey(WXK_RETURN);
  ASSERT_TRUE(runUntil([&] { return !list.IsCellEditControlShown(); }));
  EXPECT_EQ(list.currentTable()->getCellText(static_cast<uint64_t>(row), period),
            choices[static_cast<size_t>(current + 2)]);
  EXPECT_TRUE(changed(true));
  EXPECT_TRUE(runUntil([&] { return list.GetGridWindow()->HasFocus(); }));
  EXPECT_EQ(list.GetGridCursorRow(), row);
  EXPECT_EQ(list.GetGridCursorCol(), column);
}

// Node 35's configuration open, an instance written to the node in the properties: the document
// follows the node to its new NAME, says so in the Output, and is worked out against what the
// node holds as before: a box ticked and unticked again leaves it in step and unchanged.
TEST_F(ConfigListKeys, ADocumentThatFollowsItsRenamedNodeIsInStepWithWhatTheNodeHolds) {
  ASSERT_NO_FATAL_FAILURE(loadPanel());
  WindowsLib::GridTableListCtrlMFC& list = showList(true);
  const int row = firstRow(list, "Rx", false);
  ASSERT_GE(row, 0) << "no Rx box to tick";
  ASSERT_TRUE(changed(false));
  const uint64_t after = (kPanelName & ~(uint64_t{0xFF} << 32)) | uint64_t{5} << 32;
  showDeviceList();
  ASSERT_NO_FATAL_FAILURE(typeIntoProperty("Device Instance", "5"));
  ASSERT_TRUE(tickUntilAnswered([&] {
    routes().getDeviceMapController()->getDeviceMap()->onTimer();
    Pelorvane::Testing::runPendingEvents();
    return document->getDocumentControls()->getDeviceNameKey() == after;
  })) << "the document did not follow its node";
  const auto follows = outputLines("'Wheelhouse (SID 0035)' now follows device '" +
                                   runtime().findDevice(after, "N2K")->getDisplayName() + "'");
  EXPECT_EQ(follows.size(), 1u);
  EXPECT_TRUE(changed(false)) << "following the node changed the document";

  WindowsLib::GridTableListCtrlMFC& again = showList(true);
  ASSERT_NO_FATAL_FAILURE(cursorTo(again, row, "Rx"));
  press(WXK_SPACE);
  EXPECT_TRUE(ticked(again, row, "Rx"));
  EXPECT_TRUE(changed(true));
  press(WXK_SPACE);
  EXPECT_FALSE(ticked(again, row, "Rx"));
  EXPECT_TRUE(changed(false)) << "what the node holds is what was loaded";
}

// A period typed into a sentence's Tx Period cell and ended with Enter is what the list then
// holds and shows, also one the choices do not offer; a text that is no period is refused in the
// Output pane, by the sentence it was typed for, and the cell keeps the period it had.
TEST_F(ConfigListKeys, APeriodTypedIntoTheTxPeriodCellIsTakenOrRefusedInWords) {
  ASSERT_NO_FATAL_FAILURE(loadPanel());
  WindowsLib::GridTableListCtrlMFC& list = showList(false);
  const char* period = "Tx Period (ms)";
  const int column = static_cast<int>(list.columnTitles().size()) - 1;
  ASSERT_EQ(list.columnTitles()[static_cast<size_t>(column)], period);
  struct Case {
    const char* formatter;
    const char* typed;
    const char* held;  // empty: refused, the period it had kept
  };
  const Case cases[] = {
      {"AAM", "500", "500"},
      {"ABK", "750", "750"},
      {"AAM", "fast", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.formatter) + " " + c.typed);
    int row = -1;
    for (int r = 0; r < static_cast<int>(list.itemCount()) && row < 0; ++r) {
      if (list.currentTable()->getCellText(static_cast<uint64_t>(r), "Formatter") == c.formatter) {
        row = r;
      }
    }
    ASSERT_GE(row, 0) << "no row " << c.formatter;
    const std::string before = list.currentTable()->getCellText(static_cast<uint64_t>(row), period);
    ASSERT_NE(before, c.typed);
    const std::string refusal = "Change 'Tx Period (ms)' of " + std::string(c.formatter) +
                                " to '" + c.typed + "' refused: ";
    const size_t refusals = outputLines(refusal).size();
    ASSERT_NO_FATAL_FAILURE(cursorTo(list, row, period));

    press(WXK_F2);
    ASSERT_TRUE(runUntil([&] { return list.IsCellEditControlShown(); }));
    wxGridCellEditor* editor = list.GetCellEditor(row, column);
    auto* box = dynamic_cast<wxComboBox*>(editor->GetWindow());
    editor->DecRef();
    ASSERT_NE(box, nullptr) << "the cell takes no typed period";
    box->SelectAll();
    Pelorvane::Testing::typeText(c.typed);
    ASSERT_TRUE(runUntil([&] { return box->GetValue() == c.typed; })) << box->GetValue();
    Pelorvane::Testing::pressKey(WXK_RETURN);
    ASSERT_TRUE(runUntil([&] { return !list.IsCellEditControlShown(); }));
    Pelorvane::Testing::runPendingEvents();

    const std::string held = *c.held ? c.held : before;
    EXPECT_EQ(list.currentTable()->getCellText(static_cast<uint64_t>(row), period), held);
    EXPECT_TRUE(runUntil([&] { return list.GetCellValue(row, column).utf8_string() == held; }))
        << "on show: " << list.GetCellValue(row, column);
    EXPECT_EQ(outputLines(refusal).size(), refusals + (*c.held ? 0u : 1u)) << "the refusal";
  }
}

// The port lost with node 35's configuration open: the document names the node as gone and is out
// of step with it, and a box ticked then stays ticked, the document changed. The node back on the
// port chosen again, the document is worked out again as at a load: out of step while it holds that
// tick, in step and unchanged once the box is unticked.
TEST_F(ConfigListKeys, ADocumentWhoseNodeWentWithThePortSaysSoAndKeepsWhatIsTicked) {
  ASSERT_NO_FATAL_FAILURE(loadPanel());
  WindowsLib::GridTableListCtrlMFC& list = showList(true);
  const int row = firstRow(list, "Rx", false);
  ASSERT_GE(row, 0) << "no Rx box to tick";
  const std::string attached = "This configuration is attached to device '" +
                               runtime().findDevice(kPanelName, "N2K")->getDisplayName() + "'";
  // The header, the light and the changed mark.
  const auto shown = [&] {
    Pelorvane::Testing::runPendingEvents();
    const std::optional<bool> inStep = view->inStepShown();
    const std::string light = !inStep ? "no light" : std::string(*inStep ? "green" : "red");
    wxString description = view->descriptionText()->GetLabel();
    description.Replace("\n", " ");  // wrapped where the form is narrow
    return description.utf8_string() + " / " + view->syncText()->GetLabel().utf8_string() + " / " +
           light + " / " + (document->IsModified() ? "changed" : "unchanged");
  };
  const auto listedUntil = [&](const std::string& wanted) {
    return tickUntilAnswered([&] {
      routes().getDeviceMapController()->getDeviceMap()->onTimer();
      return shown() == wanted;
    });
  };
  const std::string gone = attached +
                           ", which is no longer on the network / Configuration and Device not "
                           "synchronized / red / ";
  ASSERT_EQ(shown(), attached + " / Configuration and Device synchronized / green / unchanged");

  const std::string lostPort = gateway.portPath();
  struct Unregistered {
    std::string path;
    ~Unregistered() { unregisterComPortPath(path); }
  } lostPortGoes{lostPort};
  gateway.hangUp();
  wxOwnerDrawnComboBox* ports = frame().getRibbon()->comPortList();
  ASSERT_TRUE(runUntil([&] { return ports->GetString(ports->GetSelection()) == "Offline"; },
                       kTransferLimitMs))
      << "the program has not let the port go";
  EXPECT_TRUE(runUntil([&] {
    routes().getDeviceMapController()->getDeviceMap()->onTimer();
    return shown() == gone + "unchanged";
  })) << shown();
  // The light stays in view beside the longer description, on a laptop's screen too.
  EXPECT_TRUE(wxRect(view->form()->GetClientSize()).Contains(view->inStepImage()->GetRect()))
      << view->inStepImage()->GetRect().x << " in " << view->form()->GetClientSize().x;
  ASSERT_NO_FATAL_FAILURE(cursorTo(list, row, "Rx"));
  press(WXK_SPACE);
  EXPECT_TRUE(ticked(list, row, "Rx")) << "the tick is kept";
  EXPECT_EQ(shown(), gone + "changed");

  // Plugged in again the gateway is another pseudo-terminal, chosen in the ribbon as a user does.
  gateway.replug();
  registerComPortPath(gateway.portPath());
  routes().getAppDataController()->emitComPortList();
  Pelorvane::Testing::runPendingEvents();
  const int back = ports->FindString(wxString::FromUTF8(gateway.portPath()), true);
  ASSERT_NE(back, wxNOT_FOUND);
  ports->SetSelection(back);
  wxCommandEvent chosen(wxEVT_COMBOBOX, kIdComPortList);
  chosen.SetEventObject(ports);
  ports->ProcessWindowEvent(chosen);
  ASSERT_NO_FATAL_FAILURE(waitUntilListedAndRead(kPanelKey));
  EXPECT_TRUE(
      listedUntil(attached + " / Configuration and Device not synchronized / red / changed"))
      << shown();
  EXPECT_TRUE(ticked(list, row, "Rx"));
  ASSERT_NO_FATAL_FAILURE(cursorTo(list, row, "Rx"));
  press(WXK_SPACE);
  EXPECT_FALSE(ticked(list, row, "Rx"));
  EXPECT_EQ(shown(), attached + " / Configuration and Device synchronized / green / unchanged")
      << "what was loaded";
}

}  // namespace example_network_gui_test
}  // namespace Pelorvane::Quayset

// Every command the running program offers, sent as the ribbon, its drop-down menus and the
// device list's context menu send it, against the simulated gateway, each with what the user then
// sees: the dialog that opens, the pane shown, the message box, the request the gateway receives,
// or the disabled state with its reason. The commands come from the program itself (the ribbon's
// buttons and lists, their drop-down items, the menu model and the context menu), so a command
// added without a row in the table fails the test.
#include <gtest/gtest.h>
#include <wx/aui/auibook.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/odcombo.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "controllers/DeviceMapController.h"
#include "controllers/testing/SectorImage.h"
#include "controllers/testing/UpgradeRig.h"
#include "controls/CMFCRibbonColorComboBox.h"
#include "controls/DeviceGridCtrlMFC.h"
#include "controls/GridPaneMFC.h"
#include "controls/ModalPrompts.h"
#include "controls/testing/ModalScript.h"
#include "datamodel/DeviceMap.h"
#include "foundation/AppFolders.h"
#include "foundation/HexDisplayFlag.h"
#include "gauges/custom/CustomGauge.h"
#include "gauges/ui/CustomGaugeManDlg.h"
#include "shell/app/CAboutDlg.h"
#include "shell/dialogs/DeviceConfigProgressDlg.h"
#include "shell/dialogs/DiagnosticsSheet.h"
#include "shell/dialogs/FirmwarePatchDlg.h"
#include "shell/dialogs/SendToDeviceDlg.h"
#include "shell/dialogs/SourceAddressDlg.h"
#include "shell/document/CPelorvaneQuaysetDoc.h"
#include "shell/document/NewConfigWizard.h"
#include "shell/frame/MainStatusBar.h"
#include "shell/frame/RibbonIds.h"
#include "shell/frame/StatusLight.h"
#include "shell/menus/DeviceRepresentation.h"
#include "shell/menus/OpenInBrowser.h"
#include "shell/panes/DataViewPane.h"
#include "shell/panes/DeviceListPane.h"
#include "shell/testing/ProgramFixture.h"

namespace Pelorvane::Quayset {
namespace {

namespace fs = std::filesystem;
using Pelorvane::Testing::ModalScript;
using Pelorvane::Testing::readFile;
using Pelorvane::Testing::runPendingEvents;
using Pelorvane::Testing::runUntil;
using Testing::kGatewayName;

// Built from the gateway's name, this key finds it three ways: waiting until it is listed,
// checking that it is the selected device, and looking up its row for the context menu.
const std::string kGatewayKey = Testing::key(kGatewayName, "Local");
constexpr uint16_t kGatewayModel = 7;      // a converting gateway: configurable, upgradable
constexpr uint16_t kNewerFirmware = 2600;  // in the firmware folder
// The sector holds an image named "Bridge" from prepare() on; the row of command 10001 expects a
// document whose title starts with that name.
constexpr uint32_t kConfigSector = 0x100001;
// The firmware here, 2.500, stays below kNewerFirmware, whose 2600 is shown as '2.600';
// expectFirmwareChange looks for that text, so the two constants change together.
constexpr const char* kRunningFirmware = "1.950,2.500";  // bootloader, firmware

// Holds the table of commands and the helpers its checks are built from. The rows share one
// running program, one simulated gateway and one list of message boxes, so what a row leaves
// behind is what the next one starts with.
class ProgramCommands : public Testing::ProgramFixture {
 protected:
  // The id is matched against the offered commands in both directions; the check sends the command
  // and tests the result. Checks work on the fixture through its pointer, so a table must not
  // outlive it.
  struct Row {
    int id;
    std::function<void()> check;
  };

  // Sets up what later rows look for: the gateway's identity and stored configuration, a newer
  // firmware product for its model, the program text and one custom gauge. The settings passed in
  // are not touched.
  void prepare(FileAppSettings&) override {
    gateway.setIdentity(kGatewayModel, Discovery::testing::kGatewaySerial);
    Simulator::GatewayProductInfo product;
    product.modelId = "HRB-1";
    product.softwareVersion = kRunningFirmware;
    gateway.setProductInfo(product);
    gateway.withStore([](Simulator::ProgramStore& store) {
      store.setSector(kConfigSector, Testing::sectorImage("Bridge"));
    });
    Testing::writeProduct(kNewerFirmware, kGatewayModel, 3);
    // The About row expects exactly this text after the application's version, line break
    // included, so a change here has to be made there too.
    Pelorvane::Testing::writeFile(fs::path(getFirmwareFolder()) / programTextFileName(),
                                  "Build notes\n");
    fs::create_directories(getCustomGaugesFolder());
    // The gauge manager's row expects its list to be exactly {"Oil"}: a second gauge written here
    // would fail it.
    CustomGauge oil(31);
    oil.setName("Oil");
    oil.getTable().addPoint(0.5, 0);
    oil.getTable().addPoint(4.5, 1000000);
    ASSERT_EQ(oil.writeFile(), 0);
  }

  // Every command the program offers now: ribbon buttons and lists, their drop-down items, the
  // menu model and the device list's context menu with its sub-entries.
  std::map<int, std::string> offeredCommands() {
    // The text beside each id is used in the failure message alone, to say where a command without
    // a row was found. An id met in several places is kept once.
    std::map<int, std::string> offered;
    forEachButton([&](wxRibbonButtonBar*, int id) {
      offered[id] = "ribbon button";
      wxMenu menu;
      // Filled afresh for each button; a button that puts nothing in the menu adds just its own
      // id.
      frame().fillDropdownMenu(id, menu);
      for (size_t i = 0; i < menu.GetMenuItemCount(); ++i) {
        offered[menu.FindItemByPosition(i)->GetId()] = "drop-down item of " + std::to_string(id);
      }
    });
    for (wxWindow* control : ribbonControls()) offered[control->GetId()] = "ribbon list";
    offered[kIdAbout] = "the ribbon's tab row";
    for (const auto& [id, menu] : ui().getMenusObserver().getAppMenus()) {
      // Does not replace an entry already there, so a command that is also on the ribbon keeps its
      // ribbon description. The context menu's entries below are added in the same way.
      offered.try_emplace(id, "menu model");
    }
    for (const Pelorvane::ContextMenu& entry : ui().getMenusObserver().getContextMenus()) {
      offered.try_emplace(entry.commandId, "context menu");
      for (const Pelorvane::ContextMenu& child : entry.children) {
        offered.try_emplace(child.commandId, "context sub-entry");
      }
    }
    return offered;
  }

  void selectGateway() {
    ASSERT_TRUE(tickUntilListed(kGatewayKey));
    docking().deviceListPane()->selectDeviceRow(kGatewayKey);
    // Identified and with its commands: the firmware versions come with the product record.
    ASSERT_TRUE(tickUntil([&] {
      // Read anew on each try, because the selection may still be empty or be another device; the
      // null test must come before the key is asked for.
      auto selected = ui().getDeviceRegistry().getSelectedDevice();
      return selected && selected->getDeviceKey() == kGatewayKey && enabled(10021) &&
             enabled(10005);
    }));
  }
  // The user picks an item of a ribbon list.
  void choose(wxOwnerDrawnComboBox* list, const std::string& text) {
    // False when the list has no such item, which stops here rather than sending an event for a
    // choice that was not made.
    ASSERT_TRUE(list->SetStringSelection(wxString::FromUTF8(text))) << text;
    // Setting the selection from code sends no event, unlike a user's pick, so the event is made
    // by hand, with the list as its source, and sent through the list's own handlers.
    wxCommandEvent chosen(wxEVT_COMBOBOX, list->GetId());
    chosen.SetEventObject(list);
    list->ProcessWindowEvent(chosen);
    runPendingEvents();
  }
  // The page's close button: the dock hides the page.
  void closePage(wxWindow* page) {
    // The page is named to the handler by its index, which has to be read while the page is still
    // in the dock. Its window must survive the close, since expectShown goes on using the same
    // pointer.
    wxAuiNotebook* dock = docking().notebook();
    wxAuiNotebookEvent close(wxEVT_AUINOTEBOOK_PAGE_CLOSE, dock->GetId());
    close.SetSelection(dock->GetPageIndex(page));
    close.SetEventObject(dock);
    dock->GetEventHandler()->ProcessEvent(close);
    ASSERT_EQ(dock->GetPageIndex(page), wxNOT_FOUND);
  }
  // A show command brings the closed page back in front.
  void expectShown(int id, wxWindow* page) {
    // Closed first so that the command has something to do: with the page already in front, a
    // command that did nothing would pass. The page ends up back in the dock, as later rows need
    // it.
    closePage(page);
    clickRibbon(id);
    wxAuiNotebook* dock = docking().notebook();
    ASSERT_NE(dock->GetPageIndex(page), wxNOT_FOUND);
    EXPECT_EQ(dock->GetSelection(), dock->GetPageIndex(page));
    EXPECT_TRUE(page->IsShownOnScreen());
  }
  // Disabled with the reason the ribbon shows under the tooltip.
  void expectDisabled(int id, const std::string& reason) {
    // The reason must be the whole of the hint but may be a part of the tooltip, which can carry
    // other text around it.
    EXPECT_FALSE(enabled(id));
    EXPECT_EQ(ui().getUnavailableHint(id), reason);
    const std::string tooltip = frame().getRibbon()->tooltipOf(id);
    EXPECT_NE(tooltip.find(reason), std::string::npos) << tooltip;
  }
  // The command runs and nothing else happens: no box, no dialog, no document.
  void expectQuiet(std::function<void()> send) {
    // Both counts are taken before the command and compared after pending events have run, so that
    // a box or document that comes from a queued event is caught too.
    const size_t boxesBefore = boxes.shown.size();
    const size_t documentsBefore = documents().GetDocumentsVector().size();
    send();
    runPendingEvents();
    EXPECT_EQ(boxes.shown.size(), boxesBefore);
    EXPECT_EQ(documents().GetDocumentsVector().size(), documentsBefore);
    EXPECT_EQ(ModalScript::innermostModal(), nullptr);
  }
  // The firmware change to the newer version opens its patch dialog, cancelled there.
  void expectFirmwareChange(const std::function<void()>& send) {
    // The modal dialog holds up send() until it ends, so the script that reads and cancels it must
    // be in place before. If no dialog opens, the script is not done and the text stays empty, and
    // both checks fail. Cancelling leaves the firmware as it was, so rows 10005 and 10007 can
    // expect the same change.
    std::string change;
    ModalScript script;
    script.then<FirmwarePatchDlg>([&](FirmwarePatchDlg& dialog) {
      change = dialog.getChangeText();
      dialog.onCancel();
    });
    send();
    EXPECT_TRUE(script.done());
    EXPECT_NE(change.find("to version '2.600'"), std::string::npos) << change;
  }
  // Gives the newest box of the whole run, which may be from an earlier row; a check that a box
  // has just come compares the number of boxes as well.
  std::string lastBox() const { return boxes.shown.empty() ? "<none>" : boxes.shown.back().text; }
  std::string statusText(MainStatusBar::Field pane) {
    return frame().getStatusBar()->fieldText(pane);
  }

  // The device list's context menu on the gateway's row: the entries it shows, one chosen.
  std::vector<int> contextMenu(int choose = 0) {
    std::vector<int> shown;
    WindowsLib::PromptOverrides prompts;
    // Stands in for the popup: it notes the ids in the menu's order and answers with the id to be
    // chosen. It uses this method's variables by reference, so it must be cleared before the
    // method returns.
    prompts.popupMenu = [&](wxWindow*, wxMenu& menu, const wxPoint&) {
      for (size_t i = 0; i < menu.GetMenuItemCount(); ++i) {
        shown.push_back(menu.FindItemByPosition(i)->GetId());
      }
      return choose;
    };
    WindowsLib::setPromptOverrides(prompts);
    WindowsLib::DeviceGridCtrlMFC* grid = docking().deviceListPane()->deviceGrid();
    // The list's page is brought to the front first, as the right click below goes to a place in
    // its grid window and the page may lie behind another.
    clickTab(docking().notebook(), docking().deviceListPane());
    const int row = static_cast<int>(grid->currentTable()->findRow(kGatewayKey));
    // The cell's rectangle is in the grid's unscrolled coordinates, and the click needs those of
    // the window. With a cell at y 200, 20 high, in a grid scrolled down by 50, the click goes to
    // y 200 - 50 + 10 = 160.
    const wxRect cell = grid->CellToRect(row, 1);
    const wxPoint onRow =
        grid->CalcScrolledPosition(cell.GetPosition()) + wxPoint(10, cell.height / 2);
    Pelorvane::Testing::clickAt(grid->GetGridWindow(), onRow, wxMOUSE_BTN_RIGHT);
    WindowsLib::clearPromptOverrides();
    runPendingEvents();
    return shown;
  }
  static void clickTab(wxAuiNotebook* notebook, wxWindow* page) {
    // The page must be in the notebook: the index of one that is not is -1, which the cast would
    // turn into a huge number.
    notebook->SetSelection(static_cast<size_t>(notebook->GetPageIndex(page)));
    runPendingEvents();
  }
  std::vector<Row> commandTable();
  fs::path savedConfig() const { return home.root() / "Mast.pvnc"; }
};

// The checks run after this method has returned, so their [&] may reach members of the fixture but
// no local variable declared here, which would be gone by then.
std::vector<ProgramCommands::Row> ProgramCommands::commandTable() {
  // The order of the rows is the order they run in, and many depend on it: a configuration is
  // made, saved, offered for sending, closed and opened again, the restart comes after the
  // gateway's other commands, and the exit comes last.
  std::vector<Row> table = {
      // The File page.
      {kIdShowDevices, [&] { expectShown(kIdShowDevices, docking().deviceListPane()); }},
      {kIdShowOutput, [&] { expectShown(kIdShowOutput, docking().outputPane()); }},
      {kIdShowDataView, [&] { expectShown(kIdShowDataView, docking().dataViewPane()); }},
      {kIdShowProperties, [&] { EXPECT_FALSE(enabled(kIdShowProperties)); }},

      // View, Window, Network, Comms, Logging.
      {kIdStatusBar,
       [&] {
         // Clicked twice, to test both states and to leave the bar shown as it was before.
         wxWindow* bar = frame().getStatusBar()->window();
         clickRibbon(kIdStatusBar);
         EXPECT_FALSE(bar->IsShown());
         EXPECT_EQ(frame().getRibbon()->largeImage(kIdStatusBar), kImageOff);
         clickRibbon(kIdStatusBar);
         EXPECT_TRUE(bar->IsShown());
         EXPECT_EQ(frame().getRibbon()->largeImage(kIdStatusBar), kImageOn);
       }},
      {kIdHexValues,
       [&] {
         clickRibbon(kIdHexValues);
         EXPECT_TRUE(loadBoolFlag(hexDisplayFlag()));
         // Read through a new settings object, to show that the click stored the value and did not
         // just change the flag in memory. The default of 0 makes a missing entry fail.
         EXPECT_EQ(FileAppSettings().file().readInt(FileAppSettings::kSection, "hex_display", 0),
                   1);
         clickRibbon(kIdHexValues);
         EXPECT_FALSE(loadBoolFlag(hexDisplayFlag()));
       }},
      {kIdRefresh,
       [&] {
         clickRibbon(kIdRefresh);
         EXPECT_EQ(statusText(MainStatusBar::kPortStatus), "Open");
         EXPECT_EQ(frame().getRibbon()->comPortList()->backgroundColour(),
                   WindowsLib::CMFCRibbonColorComboBox::kLightGreen);
       }},
      {kIdBaudList,
       [&] {
         choose(frame().getRibbon()->baudList(), "115200");
         EXPECT_EQ(ui().getSettings().baudRate(), "115200");
         EXPECT_EQ(statusText(MainStatusBar::kBaudRate), "115200");
       }},
      {kIdNetworkList,
       [&] {
         choose(frame().getRibbon()->networkList(), "None");
         EXPECT_EQ(ui().getSettings().adapter(), "None");
       }},
      {kIdStatus,
       [&] {
         // An indicator: a click on it does nothing.
         StatusLight* light = frame().getRibbon()->statusLight();
         ASSERT_TRUE(light->IsShownOnScreen());
         const wxSize size = light->GetSize();
         expectQuiet([&] { Pelorvane::Testing::clickAt(light, wxPoint(size.x / 2, size.y / 2)); });
       }},
      {kIdEnableLogging,
       [&] {
         // The starting state is not assumed. With logging on, the first click must empty the
         // status field; with it off, the field must read "Logging". The second click brings the
         // starting state back, and the image is checked against that.
         const bool before = ui().getSettings().vorLoggingEnabled();
         clickRibbon(kIdEnableLogging);
         EXPECT_NE(ui().getSettings().vorLoggingEnabled(), before);
         EXPECT_EQ(statusText(MainStatusBar::kLogging), before ? "" : "Logging");
         clickRibbon(kIdEnableLogging);
         EXPECT_EQ(ui().getSettings().vorLoggingEnabled(), before);
         EXPECT_EQ(frame().getRibbon()->largeImage(kIdEnableLogging),
                   before ? kImageOn : kImageOff);
       }},
      {kIdSaveLocation,
       [&] {
         const fs::path chosen = home.root() / "vor logs";
         fs::create_directories(chosen);
         std::string openedAt;
         WindowsLib::PromptOverrides prompts;
         prompts.folderPath = [&](wxWindow*, const std::string&, const std::string& start) {
           openedAt = start;
           return chosen.string();
         };
         WindowsLib::setPromptOverrides(prompts);
         const std::string before = ui().getSettings().vorLogPath();
         clickRibbon(kIdSaveLocation);
         WindowsLib::clearPromptOverrides();
         EXPECT_EQ(openedAt, before);
         // Joining an empty name adds a closing separator, so the stored path has to be ".../vor
         // logs/"; the path without it would compare as different.
         EXPECT_EQ(fs::path(ui().getSettings().vorLogPath()), chosen / "");
       }},

      // Gauges, Web View, Help, Style and the tab row.
      {kIdGaugeManager,
       [&] {
         std::vector<std::string> listed;
         ModalScript script;
         script.then<CustomGaugeManDlg>([&](CustomGaugeManDlg& manager) {
           for (const wxString& name : manager.gaugeList()->GetStrings()) {
             listed.push_back(name.utf8_string());
           }
           // Its questions are the program's own boxes.
           manager.onEdit();
           // Ends the dialog from inside the script; without it the ribbon click that opened the
           // dialog would not return.
           manager.EndModal(wxID_CANCEL);
         });
         clickRibbon(kIdGaugeManager);
         EXPECT_TRUE(script.done());
         EXPECT_EQ(listed, std::vector<std::string>{"Oil"});
         EXPECT_EQ(lastBox(), "Select a gauge to 'Edit' first");
       }},
      {kIdOpenInBrowser,
       [&] {
         ASSERT_TRUE(program().getDataViewUrl().has_value());
         clickRibbon(kIdOpenInBrowser);
         // The stand-in browser is another process, slow to start on busy cores: only a hang
         // fails.
         EXPECT_TRUE(runUntil(
             [&] { return readFile(opened()) == *program().getDataViewUrl() + "\n"; }, 60000))
             << readFile(opened());
         // No start of the browser is being watched any more, so a box about a failed start would
         // have been raised or queued by now; the count is compared after that.
         ASSERT_TRUE(runUntil([] { return browserStartsWatched() == 0; }, 60000));
         const size_t boxesBefore = boxes.shown.size();
         runPendingEvents();
         EXPECT_EQ(boxes.shown.size(), boxesBefore) << "the browser opened: " << lastBox();
         // A browser that would not run: the user is told, and given the address.
         const fs::path handler = home.root() / "bin" / "xdg-open";
         // Kept so that it can be put back at the end of the row: the user guide's row opens its
         // page through the same handler.
         const std::string opening = readFile(handler);
         Pelorvane::Testing::writeFile(handler, "#!/bin/sh\nexit 4\n");
         clickRibbon(kIdOpenInBrowser);
         EXPECT_TRUE(runUntil([&] { return boxes.shown.size() > boxesBefore; }, 60000));
         EXPECT_NE(lastBox().find(*program().getDataViewUrl()), std::string::npos) << lastBox();
         Pelorvane::Testing::writeFile(handler, opening);
       }},
      {kIdHelp,
       [&] {
         wxMenu items;
         frame().fillDropdownMenu(kIdHelp, items);
         ASSERT_EQ(items.GetMenuItemCount(), 2u);
         EXPECT_EQ(items.FindItemByPosition(0)->GetId(), kIdUserGuide);
         EXPECT_EQ(items.FindItemByPosition(1)->GetId(), kIdDiagnostics);
       }},
      {kIdUserGuide,
       [&] {
         chooseMenuItem(barOf(kIdHelp), kIdUserGuide);
         // Holds while the help page is in none of the places searched, so this half must come
         // before the file is written below.
         EXPECT_EQ(lastBox(), "Cannot find help file:'quayset-help.html'");
         // Not beside this test program, but in the folder it runs in: opened from there.
         const fs::path was = fs::current_path();
         // The working folder belongs to the whole process, so it is put back at the row's end;
         // the checks in between do not leave the row when they fail.
         fs::current_path(home.root());
         Pelorvane::Testing::writeFile(home.root() / "quayset-help.html", "<html></html>\n");
         const size_t boxesBefore = boxes.shown.size();
         // The browser's row has left its address in this file. With it removed, what is read
         // below can come only from the start made here.
         fs::remove(opened());
         chooseMenuItem(barOf(kIdHelp), kIdUserGuide);
         EXPECT_TRUE(runUntil(
             [&] { return readFile(opened()) == (home.root() / "quayset-help.html").string() + "\n"; },
             60000))
             << readFile(opened());
         EXPECT_TRUE(runUntil([] { return browserStartsWatched() == 0; }, 60000));
         runPendingEvents();
         EXPECT_EQ(boxes.shown.size(), boxesBefore) << lastBox();
         fs::current_path(was);
       }},
      {kIdDiagnostics,
       [&] {
         ModalScript script;
         script.then<DiagnosticsSheet>(
             [](DiagnosticsSheet& sheet) { sheet.EndModal(wxID_CANCEL); });
         chooseMenuItem(barOf(kIdHelp), kIdDiagnostics);
         EXPECT_TRUE(script.done());
       }},
      {kIdStyleMenu,
       [&] {
         wxMenu looks;
         frame().fillDropdownMenu(kIdStyleMenu, looks);
         EXPECT_EQ(looks.GetMenuItemCount(), 4u);
       }},
      {kIdAbout,
       [&] {
         std::string title;
         std::string version;
         ModalScript script;
         script.then<CAboutDlg>([&](CAboutDlg& about) {
           title = about.GetTitle().utf8_string();
           version = about.versionText()->GetLabel().utf8_string();
           about.EndModal(wxID_OK);
         });
         wxRibbonBar* ribbon = frame().getRibbon()->bar();
         wxRibbonBarEvent help(wxEVT_RIBBONBAR_HELP_CLICK, ribbon->GetId());
         help.SetEventObject(ribbon);
         ribbon->ProcessWindowEvent(help);
         EXPECT_TRUE(script.done());
         EXPECT_EQ(title, "About PelorvaneQuayset");
         EXPECT_EQ(version, ui().getSettings().applicationVersion() + "Build notes\n");
       }},
      {10020,
       [&] {
         EXPECT_TRUE(enabled(10020));
         expectQuiet([&] { chooseMenuItem(&frame(), 10020); });
       }},

      // The selected gateway's commands (the reconnections above rediscovered it).
      {10022,
       [&] {
         selectGateway();
         expectDisabled(10022, "Select a connected device that has a web interface.");
       }},
      {10023,
       [&] {
         EXPECT_FALSE(enabled(10023));
         EXPECT_EQ(ui().getUnavailableHint(10023),
                   "Select a connected device that has a web interface.");
         const std::vector<int> shown = contextMenu();
         // Shows that the menu really came up and was read; without this, an empty list would
         // satisfy the next check as well.
         EXPECT_NE(std::find(shown.begin(), shown.end(), 10024), shown.end());
         EXPECT_EQ(std::find(shown.begin(), shown.end(), 10023), shown.end())
             << "disabled entries are left out";
       }},
      {10021,
       [&] {
         std::string opensAt;
         ModalScript script;
         script.then<SourceAddressDlg>([&](SourceAddressDlg& dialog) {
           opensAt = dialog.addressBox()->GetValue().utf8_string();
           // Picks by position in the list: position 17 has to be address 17, as the gateway's
           // state is expected to hold afterwards.
           dialog.addressBox()->SetSelection(17);
           dialog.onOk();
         });
         clickRibbon(10021);
         EXPECT_TRUE(script.done());
         EXPECT_EQ(opensAt, std::to_string(Discovery::testing::kGatewayAddress))
             << "the address the device holds";
         EXPECT_EQ(gateway.state().preferredAddress, 17);
       }},
      {10005, [&] { expectFirmwareChange([&] { clickRibbon(10005); }); }},
      {10007, [&] { expectFirmwareChange([&] { chooseMenuItem(barOf(10005), 10007); }); }},
      {10001,
       [&] {
         ModalScript script(120000);
         script.then<DeviceConfigProgressDlg>([&](DeviceConfigProgressDlg& progress) {
           // Waits for either outcome, the dialog ending by itself or its OK button coming alive,
           // and presses OK below just when the dialog is still open.
           EXPECT_TRUE(runUntil(
               [&] { return !progress.IsModal() || progress.okButton()->IsEnabled(); }, 120000));
           if (progress.IsModal()) progress.onOk();
         });
         clickRibbon(10001);
         EXPECT_TRUE(script.done());
         // A test for how the title begins: searching backwards from position 0 can match there
         // alone, so "Bridge (SID 5)" gives 0 and "My Bridge (SID 5)" gives no match. What follows
         // is left open.
         EXPECT_EQ(activeDocument().rfind("Bridge (SID ", 0), 0u) << activeDocument();
         closeDocument();
       }},

      // Documents: made, saved, sent, closed, opened again.
      {10000,
       [&] {
         // Both reasons need that no configuration is open, which the closing in the row before
         // sees to. The one made afterwards stays open for the rows that save, send and close it.
         expectDisabled(10004,
                        "No configuration is open. Open or create a configuration before saving it "
                        "to a file.");
         expectDisabled(10002,
                        "No configuration is open. Open or load a configuration before sending it "
                        "to the device.");
         newConfig("Mast");
       }},
      {10004,
       [&] {
         // Answers in place of the file dialog and is not taken away afterwards; row 10003 sets no
         // answer of its own and expects the configuration saved here to open.
         documents().setFileDialogRunner([&](const CDocManagerEx::FileDialogRequest&) {
           return CDocManagerEx::FileDialogAnswer{true, savedConfig().string()};
         });
         clickRibbon(10004);
         EXPECT_TRUE(fs::exists(savedConfig())) << lastBox();
       }},
      {10002,
       [&] {
         ModalScript script;
         script.then<SendToDeviceDlg>(
             [](SendToDeviceDlg& dialog) { dialog.EndModal(wxID_CANCEL); });
         clickRibbon(10002);
         EXPECT_TRUE(script.done());
       }},
      {kIdClose, [&] { closeDocument(); }},
      {10003,
       [&] {
         clickRibbon(10003);
         EXPECT_EQ(activeDocument(), "Mast (Offline)");
         closeDocument();
       }},

      // The gateway restarts: its commands wait until it is back.
      {10024,
       [&] {
         // The answer stays in force until it is changed, so it goes back to OK right after the
         // command; later boxes would otherwise be answered with Yes.
         boxes.answerWith(kIdYes);
         contextMenu(10024);
         boxes.answerWith(kIdOk);
         EXPECT_EQ(boxes.shown.back().caption, "Reboot Device");
         // Counts the requests of the whole run, so no earlier row may restart the gateway.
         EXPECT_EQ(gateway.restartRequests().size(), 1u);
         expectDisabled(
             10024,
             "The device is restarting. Wait a few seconds for it to come back online, then try "
             "again.");
       }},

      // The views rebuilt, the port switched.
      {kIdResetViews,
       [&] {
         DeviceListPane* list = docking().deviceListPane();
         boxes.answerWith(kIdNo);
         clickRibbon(kIdResetViews);
         EXPECT_EQ(boxes.shown.back().caption, "Reset views");
         EXPECT_EQ(docking().deviceListPane(), list);
         boxes.answerWith(kIdYes);
         // Once the views are rebuilt the old pointer must not be used. It is not compared with
         // the new one either, since a new pane may be given the old one's address.
         clickRibbon(kIdResetViews);
         boxes.answerWith(kIdOk);
         EXPECT_NE(docking().deviceListPane(), nullptr);
         EXPECT_EQ(docking().notebook()->GetPageCount(), 3u);
       }},
      {kIdComPortList,
       [&] {
         choose(frame().getRibbon()->comPortList(), CMainFrame::kOffline);
         EXPECT_EQ(statusText(MainStatusBar::kPortStatus), "Closed");
         EXPECT_EQ(ui().getSettings().comPortFriendly(), CMainFrame::kOffline);
         choose(frame().getRibbon()->comPortList(), gateway.portPath());
         EXPECT_EQ(statusText(MainStatusBar::kPortStatus), "Open");
       }},
      {kIdExit,
       [&] {
         // Has to be the last row: once the frame is closed, the ribbon, the docks and the status
         // bar that the other checks use are gone.
         clickRibbon(kIdExit);
         frameClosed();
         EXPECT_TRUE(runUntil([&] { return wxTopLevelWindows.IsEmpty(); }));
       }},
  };
  // Each look of the Style menu: the ribbon takes it at once and the settings keep it.
  std::vector<Row> looks;
  for (int look = 215; look <= kIdLastLook; ++look) {
    // The id is captured by value, as the loop variable is gone when the check runs. The same
    // number is the menu item's id, the ribbon's current look and the value stored in the
    // settings.
    looks.push_back({look, [this, look] {
                       chooseMenuItem(barOf(kIdStyleMenu), look);
                       EXPECT_EQ(frame().getRibbon()->currentLook(), look);
                       EXPECT_EQ(FileAppSettings().file().readInt(FileAppSettings::kSection,
                                                                  "ApplicationLook", 0),
                                 look);
                     }});
  }
  // The Style menu's own row must be in the table: the looks go in right after it, and a search
  // that found nothing would give no valid place for them.
  const auto style = std::find_if(table.begin(), table.end(),
                                  [](const Row& row) { return row.id == kIdStyleMenu; });
  table.insert(style + 1, looks.begin(), looks.end());
  return table;
}

TEST_F(ProgramCommands, EveryOfferedCommandDoesWhatItsButtonSays) {
  selectGateway();
  const std::vector<Row> table = commandTable();
  std::set<int> rows;
  for (const Row& row : table) rows.insert(row.id);
  // Collected once, before any check runs, since the checks change the program and the last one
  // closes it.
  const std::map<int, std::string> offered = offeredCommands();
  for (const auto& [id, where] : offered) {
    EXPECT_TRUE(rows.count(id)) << "command " << id << " (" << where << ") has no row";
  }
  for (const Row& row : table) {
    // The other direction of the comparison: a row whose command has been removed from the program
    // fails as well, so the table cannot keep stale entries.
    EXPECT_TRUE(offered.count(row.id)) << "row " << row.id << " is offered nowhere";
    SCOPED_TRACE("command " + std::to_string(row.id));
    row.check();
    // A fatal check leaves just the function it stands in, here a row's lambda or a helper, so the
    // loop has to ask. It stops because later rows build on the state this one should have left;
    // other failures let it go on.
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace Pelorvane::Quayset

/*
 * Drives the diagnostics sheet with real controls over a UIManager and stored settings. The
 * fixture stores a trace level, loads the settings and opens the sheet; the tests then work the
 * readout and settings pages directly and compare controls, in-memory settings and stored
 * settings. A last test opens the sheet without a manager.
 */
#include "shell/dialogs/DiagnosticsSheet.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/textctrl.h>

#include <algorithm>

#include "controls/testing/GuiTest.h"
#include "foundation/AppFolders.h"
#include "foundation/FileAppSettings.h"
#include "foundation/testing/TempHome.h"
#include "shell/app/UIManager.h"
#include "shell/dialogs/DiagnosticsSheetReadout.h"

namespace Pelorvane::Quayset {
namespace {

class DiagnosticsSheetTest : public ::testing::Test {
 protected:
  // Settings as stored before the program starts, then read as at start-up.
  void start(int traceLevel) {
    // Must come before loadSettings, which would otherwise not see this level.
    FileAppSettings().setTraceLevel(traceLevel);
    ui = std::make_unique<UIManager>();
    ui->loadSettings();
    sheet = new DiagnosticsSheet(ui.get(), frame.get());
    sheet->Show();
    Pelorvane::Testing::runPendingEvents();
  }
  void TearDown() override {
    // The pointer is still null if start was never called. A top-level window's Destroy defers the
    // deletion, so the pending events are run here, while the manager the sheet was given still
    // exists.
    if (sheet) sheet->Destroy();
    Pelorvane::Testing::runPendingEvents();
    setLogFolderOverride("");  // process-wide; the next test starts at the default
  }

  // Declared first, so it is set up before the other members and torn down after them.
  Pelorvane::Testing::TempHome home;
  Pelorvane::Testing::TestFrame frame;
  std::unique_ptr<UIManager> ui;
  DiagnosticsSheet* sheet = nullptr;
};

TEST_F(DiagnosticsSheetTest, AClosedPortReadsClosedWithDashesAndCopyPutsTheSameText) {
  start(1);
  DiagnosticsReadoutPage& readout = *sheet->readoutPage();
  readout.refresh();
  const std::string text = readout.text();
  EXPECT_EQ(readout.textBox()->GetValue().utf8_string(), text);
  DiagnosticsSnapshot snapshot;
  // Takes a second snapshot from the manager, so the page has to show what the builder makes of
  // the manager's current state.
  EXPECT_EQ(text, buildDiagnosticsReadout(ui->diagnosticsSnapshot(snapshot)));
  EXPECT_NE(text.find("  Port state           : Closed\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  NMEA 2000 bus load   : -\r\n"), std::string::npos);
  EXPECT_NE(text.find("  PC receive load      : -\r\n"), std::string::npos);
  EXPECT_NE(text.find("  Local device              : -\r\n"), std::string::npos);
  EXPECT_NE(text.find("  Trace level              : 1 - Error\r\n"), std::string::npos);
  readout.onCopyToClipboard();
  EXPECT_EQ(Pelorvane::Testing::clipboardText(), text);
}

TEST_F(DiagnosticsSheetTest, AnUnknownTraceLevelLeavesTheChoiceEmptyAndOkKeepsIt) {
  start(7);
  DiagnosticsSettingsPage& page = *sheet->settingsPage();
  // Level 7 has no entry among the six names, so nothing is selected. Applying must not store that
  // "not found" index in place of the 7, in memory or on disk.
  EXPECT_EQ(page.traceLevel()->GetSelection(), wxNOT_FOUND);
  EXPECT_EQ(page.traceLevel()->GetCount(), 6u);
  page.apply();
  EXPECT_EQ(ui->getSettings().traceLevel(), 7);
  EXPECT_EQ(FileAppSettings().getTraceLevel(), 7);
}

TEST_F(DiagnosticsSheetTest, OkStoresChangedSettingsAndAFolderDifferingOnlyInCase) {
  start(2);
  DiagnosticsSettingsPage& page = *sheet->settingsPage();
  EXPECT_EQ(page.traceLevel()->GetSelection(), 2);
  EXPECT_EQ(page.logFolder()->GetValue().utf8_string(), ui->getSettings().logFolder());
  // For "/a/Logs/" the search starts at index 6, skipping the closing slash, and finds the one at
  // 2; upper-casing from 3 gives "/a/LOGS/".
  std::string upper = ui->getSettings().logFolder();
  // The folder's last name in other letters: the comparison is exact.
  const size_t last = upper.find_last_of('/', upper.size() - 2) + 1;
  std::transform(upper.begin() + static_cast<long>(last), upper.end(), upper.begin() + static_cast<long>(last),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  // If the last name had no lower-case letters the path would be unchanged and the test would
  // prove nothing.
  ASSERT_NE(upper, ui->getSettings().logFolder());
  page.logFolder()->SetValue(wxString::FromUTF8(upper));
  page.traceLevel()->SetSelection(4);
  page.mirror()->SetValue(true);
  page.apply();
  EXPECT_EQ(ui->getSettings().logFolder(), upper);
  EXPECT_EQ(ui->getSettings().traceLevel(), 4);
  EXPECT_TRUE(ui->getSettings().traceMirrorDebugger());
  // Read through a new FileAppSettings object, so the level must have been stored as well as
  // changed in the manager's settings.
  EXPECT_EQ(FileAppSettings().getTraceLevel(), 4);

  // The box holds the upper-case path at this point, and the default has to replace it.
  page.onDefault();
  EXPECT_EQ(page.logFolder()->GetValue().utf8_string(), ui->getSettings().defaultLogFolder());
}

// Uses no fixture, because with a null manager there are no settings to prepare.
TEST(DiagnosticsSheetWithoutManager, TheReadoutSaysItIsNotAvailable) {
  Pelorvane::Testing::TestFrame frame;
  auto* sheet = new DiagnosticsSheet(nullptr, frame.get());
  EXPECT_EQ(sheet->readoutPage()->text(), "Diagnostics are not available.\r\n");
  sheet->Destroy();
  Pelorvane::Testing::runPendingEvents();
}

}  // namespace
}  // namespace Pelorvane::Quayset

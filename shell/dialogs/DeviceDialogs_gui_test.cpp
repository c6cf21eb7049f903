// The send-to-device and source-address dialogs as a user drives them.
#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/textctrl.h>

#include "controls/testing/GuiTest.h"
#include "controls/testing/ModalScript.h"
#include "foundation/testing/TempHome.h"
#include "shell/app/UIManager.h"
#include "shell/dialogs/SendToDeviceDlg.h"
#include "shell/dialogs/SourceAddressDlg.h"
#include "shell/menus/DocumentHost.h"
#include "shell/testing/MessageBoxRecorder.h"

namespace Pelorvane::Quayset {
namespace {

using Pelorvane::Testing::ModalScript;

// The result a test ends a dialog with when onOk left it open, so that a refused input can be told
// from wxID_OK.
constexpr int kStayedOpen = 4242;

// Documents as titles by device NAME, the active one among them.
class TitleHost : public IDocumentHost {
 public:
  // Registers itself as the document host for as long as it lives; the destructor clears the
  // registration so that no pointer to a dead host stays behind.
  TitleHost() { setDocumentHost(this); }
  ~TitleHost() override { setDocumentHost(nullptr); }
  void newDocument() override {}
  void openDocument() override {}
  bool hasActiveConfigDocument() override { return active.has_value(); }
  void saveActiveDocument() override {}
  std::optional<std::string> documentTitleForDevice(const NMEADeviceInfo&) override { return {}; }
  std::string deviceDisplayName(const NMEADeviceInfo&) override { return {}; }
  std::optional<std::string> activeConfigDocumentTitle() override { return active; }
  std::optional<std::string> documentAttachedTo(uint64_t name) override {
    auto found = attached.find(name);
    return found != attached.end() ? std::optional(found->second) : std::nullopt;
  }
  std::optional<std::string> active;
  std::map<uint64_t, std::string> attached;
};

// Shows the dialog and runs `act` in its modal loop. `act` has to bring the dialog to an end, or
// ShowModal does not return.
template <class Dialog>
int run(Dialog& dialog, std::function<void(Dialog&)> act) {
  ModalScript script;
  script.then<Dialog>(std::move(act));
  return dialog.ShowModal();
}

TEST(SourceAddressDialog, ListsEveryAddressAndTakesAChosenOrTypedOne) {
  Pelorvane::Testing::TempHome home;
  Quayset::Testing::MessageBoxRecorder boxes;
  struct Case {
    const char* typed;  // null: choose the list entry "17"
    int result;
    int address;
  };
  // The accepted range ends at 251: " 251 " passes with its blanks ignored, while 252 is the first
  // number too high. A negative number, letters and an empty box are refused as well.
  const Case cases[] = {
      {nullptr, wxID_OK, 17}, {"200", wxID_OK, 200}, {" 251 ", wxID_OK, 251},
      {"252", kStayedOpen, 0}, {"-1", kStayedOpen, 0}, {"abc", kStayedOpen, 0},
      {"", kStayedOpen, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed != nullptr ? c.typed : "17 chosen");
    boxes.shown.clear();
    SourceAddressDlg dialog(nullptr);
    wxComboBox* box = dialog.addressBox();
    // The 252 entries are the addresses 0 to 251 in order, so an entry's index is its address;
    // choosing index 17 below gives address 17.
    ASSERT_EQ(box->GetCount(), 252u);
    EXPECT_EQ(box->GetString(251), "251");
    EXPECT_EQ(box->GetSelection(), 0);
    const int answer = run<SourceAddressDlg>(dialog, [&](SourceAddressDlg& d) {
      if (c.typed == nullptr) {
        d.addressBox()->SetSelection(17);
      } else {
        d.addressBox()->SetValue(c.typed);
      }
      d.onOk();
      // A refused input leaves the dialog modal, and it has to be ended here for ShowModal to
      // return. After an accepted one it is no longer modal and must not be ended twice.
      if (d.IsModal()) d.EndModal(kStayedOpen);
    });
    EXPECT_EQ(answer, c.result);
    if (answer == wxID_OK) {
      EXPECT_EQ(dialog.getAddress(), c.address);
      EXPECT_TRUE(boxes.shown.empty());
    } else {
      ASSERT_EQ(boxes.shown.size(), 1u);
      EXPECT_EQ(boxes.shown[0].caption, "Preferred Source Address");
    }
  }
}

// Fixture for the send dialog, with no route handler behind the UI manager. Members are destroyed
// in reverse order, so the UI manager goes before the document host and the message box recorder.
class SendDialog : public ::testing::Test {
 protected:
  void SetUp() override { ui.initControllers(nullptr); }
  Pelorvane::Testing::TempHome home;
  Quayset::Testing::MessageBoxRecorder boxes;
  TitleHost host;
  UIManager ui;
  // Neither sorted nor in one case, on purpose: sorted without regard to case the list is a, B, C
  // with ids 1, 2, 3, while a plain byte order would put "a" last.
  const std::vector<std::pair<uint64_t, std::string>> devices{{2, "B"}, {1, "a"}, {3, "C"}};
};

TEST_F(SendDialog, ListsTheDevicesSortedAndPreselectsOnlyTheExactName) {
  struct Case {
    std::vector<std::pair<uint64_t, std::string>> devices;
    std::string preselect;
    int selected;
  };
  // `selected` is the position after sorting, so "C" is 2. "Gate" begins both gate names but
  // equals neither and selects nothing. "c" fails too: the preselection respects case although the
  // sorting does not.
  const Case cases[] = {
      {devices, "", 0},
      {devices, "C", 2},
      {{{5, "Gate 1"}, {6, "Gateway"}}, "Gate", wxNOT_FOUND},
      {{{5, "Gate 1"}, {6, "Gateway"}}, "Gateway", 1},
      {devices, "c", wxNOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.preselect);
    SendToDeviceDlg dialog(c.devices, c.preselect, "Engine", nullptr);
    EXPECT_EQ(dialog.deviceChoice()->GetSelection(), c.selected);
  }
  SendToDeviceDlg dialog(devices, "", "Engine", nullptr);
  ASSERT_EQ(dialog.deviceChoice()->GetCount(), 3u);
  EXPECT_EQ(dialog.deviceChoice()->GetString(0), "a");
  EXPECT_EQ(dialog.deviceChoice()->GetString(2), "C");
  // Positions must lead back to the right device after sorting: "a" was second in the input,
  // stands at 0 and still gives its own id, 1.
  EXPECT_EQ(dialog.nameAt(0), 1u);
  EXPECT_EQ(dialog.nameAt(1), 2u);
  EXPECT_EQ(dialog.nameEdit()->GetValue(), "Engine");
}

TEST_F(SendDialog, OkNeedsAChosenDeviceAndAName) {
  // No device is called "nobody", so the dialog opens with nothing chosen and the first OK meets
  // the missing device.
  SendToDeviceDlg dialog(devices, "nobody", "Engine", nullptr);
  EXPECT_EQ(run<SendToDeviceDlg>(dialog,
                                 [&](SendToDeviceDlg& d) {
                                   d.onOk();  // nothing chosen
                                   d.deviceChoice()->SetSelection(1);
                                   d.nameEdit()->ChangeValue("");
                                   d.onOk();
                                   EXPECT_TRUE(d.IsModal());
                                   d.nameEdit()->SetFocus();
                                   // Typed as keystrokes because a text control's length limit
                                   // holds for what the user enters: of 31 characters 30 are kept.
                                   Pelorvane::Testing::typeText(std::string(31, 'x'));
                                   EXPECT_EQ(d.nameEdit()->GetValue().length(), 30u);
                                   d.onOk();
                                 }),
            wxID_OK);
  // Two refusals give two boxes, the device's first and then the name's; the last OK shows none.
  ASSERT_EQ(boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.shown[0].text, "Please select the device to send the configuration to.");
  EXPECT_EQ(boxes.shown[1].text, "Please enter valid device label");
  EXPECT_EQ(dialog.getChosenDeviceId(), 2u);
  EXPECT_EQ(dialog.getConfigName(), std::string(30, 'x'));
}

TEST_F(SendDialog, ADeviceOfAnotherOpenDocumentAsksBeforeTakingIt) {
  // Gives device 3 the display name "Port gateway". The question below must use that name and not
  // "C", the one in the list.
  ui.applyDeviceMenuData({false, 3, "N2K", "Port gateway", {}});
  host.active = "Mine";
  host.attached = {{1, "Mine"}, {3, "Theirs"}};
  {
    // The active document's own device: nothing to ask.
    SendToDeviceDlg dialog(devices, "a", "Engine", nullptr);
    EXPECT_EQ(run<SendToDeviceDlg>(dialog, [](SendToDeviceDlg& d) { d.onOk(); }), wxID_OK);
    EXPECT_TRUE(boxes.shown.empty());
  }
  SendToDeviceDlg dialog(devices, "C", "Engine", nullptr);
  // The answer is set before the dialog runs because the question comes up inside onOk. No keeps
  // the dialog open with the device still selected; the second OK is answered with Yes and closes
  // it.
  boxes.answerWith(kIdNo);
  EXPECT_EQ(run<SendToDeviceDlg>(dialog,
                                 [&](SendToDeviceDlg& d) {
                                   d.onOk();
                                   EXPECT_EQ(d.deviceChoice()->GetSelection(), 2);
                                   boxes.answerWith(kIdYes);
                                   d.onOk();
                                 }),
            wxID_OK);
  ASSERT_EQ(boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.shown[0],
            (MessageBoxRequest{"Send to Device",
                               "Device: 'Port gateway' is already attached to configuration "
                               "'Theirs'. Do you wish to disconnect that configuration and "
                               "attach this new one instead?",
                               kMbIconQuestion | kMbYesNo}));
  EXPECT_EQ(dialog.getChosenDeviceId(), 3u);
}

}  // namespace
}  // namespace Pelorvane::Quayset

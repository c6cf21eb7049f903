/*
 * Drives a real dialog with simulated clicks and keys to show that Enter and Escape neither close
 * it nor press a button. OK is the default and Cancel has the standard id, so both keys have a
 * button they would normally press.
 */
#include "controls/PeloDialogMFC.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "controls/testing/GuiTest.h"

namespace WindowsLib {
namespace {

using namespace Pelorvane::Testing;

TEST(PeloDialogMFCTest, EnterAndEscapeLeaveTheDialogOpen) {
  TestFrame frame;
  frame.show();
  auto* dialog =
      new PeloDialogMFC(frame.get(), wxID_ANY, "Progress", wxPoint(20, 20), wxSize(300, 200));
  auto* text = new wxTextCtrl(dialog, wxID_ANY, "");
  auto* ok = new wxButton(dialog, wxID_OK, "OK");
  auto* cancel = new wxButton(dialog, wxID_CANCEL, "Cancel");
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(text, 0, wxEXPAND);
  sizer->Add(ok);
  sizer->Add(cancel);
  dialog->SetSizer(sizer);
  dialog->Layout();
  ok->SetDefault();
  int buttons = 0;
  // Button events travel up to the parent, so one handler counts both buttons.
  dialog->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) { ++buttons; });
  dialog->Show();
  ASSERT_TRUE(runUntil([&] { return dialog->IsShownOnScreen(); }));
  dialog->Raise();
  text->SetFocus();
  runPendingEvents();
  clickAt(text, wxPoint(5, 5));
  typeText("a");
  // Without this proof that keys arrive, the test would pass even if none did.
  ASSERT_TRUE(runUntil([&] { return text->GetValue() == "a"; })) << "keys reach the dialog";

  pressKey(WXK_RETURN);
  pressKey(WXK_ESCAPE);
  // Typed after the two keys as a marker: once "b" shows, they have been handled and the checks
  // are not too early.
  typeText("b");
  ASSERT_TRUE(runUntil([&] { return text->GetValue() == "ab"; }));
  EXPECT_TRUE(dialog->IsShown());
  EXPECT_EQ(buttons, 0);
  EXPECT_EQ(dialog->GetEscapeId(), wxID_NONE);
  EXPECT_EQ(dialog->GetAffirmativeId(), wxID_NONE);
  dialog->Destroy();
}

}  // namespace
}  // namespace WindowsLib

// SIGTERM ends the program in order from wherever it waits: the dialogs that are up end as Cancel
// ends them, innermost first, a popup menu as Escape closes it, and the main window closes as the
// user closes it, asking about documents as ever. The signal is sent for real: to the program's
// own start-up inside the test (its dialogs and menus are the real ones) and to the program
// itself, which then ends with 0.
#include "shell/app/EndOnSignal.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/filedlg.h>
#include <wx/modalhook.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "controls/testing/GuiTest.h"
#include "controls/testing/ModalScript.h"
#include "foundation/testing/TempHome.h"
#include "gauges/ui/CustomGaugeManDlg.h"
#include "gauges/ui/CustomGaugeTemplateDlg.h"
#include "shell/app/CAboutDlg.h"
#include "shell/document/NewConfigWizard.h"
#include "shell/menus/BusyWork.h"
#include "shell/testing/ProgramFixture.h"

// Last: Xlib defines macros (Status, None, Bool) that other headers would meet.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace Pelorvane::Quayset {
namespace end_on_signal_test {

namespace fs = std::filesystem;
using Pelorvane::Testing::ModalScript;
using Pelorvane::Testing::runPendingEvents;
using Pelorvane::Testing::runUntil;

// Sends SIGTERM to this process as the first dialog that `matches` is about to show, and keeps
// what opened and what closed again.
class SignalOnDialog : public wxModalDialogHook {
 public:
  explicit SignalOnDialog(std::function<bool(wxDialog&)> matches) : matches_(std::move(matches)) {
    Register();
  }
  int Enter(wxDialog* dialog) override {
    if (!sent && matches_(*dialog)) {
      sent = true;
      // Taken by the main loop's signal source, inside the dialog's own loop.
      ::kill(::getpid(), SIGTERM);
    }
    ++entered;
    return wxID_NONE;
  }
  void Exit(wxDialog*) override { ++exited; }

  bool sent = false;
  int entered = 0;
  int exited = 0;

 private:
  std::function<bool(wxDialog&)> matches_;
};

template <class Dialog>
std::function<bool(wxDialog&)> isA() {
  return [](wxDialog& dialog) { return dynamic_cast<Dialog*>(&dialog) != nullptr; };
}

class EndsOnSignal : public Testing::ProgramFixture {
 public:
  // The frame's command, as from the ribbon.
  void command(int id) { frame().runCommand(id); }
  void click(int id) { clickRibbon(id); }

 protected:
  // The program ended as closing its main window ends it.
  void expectEnded(const SignalOnDialog& signal) {
    EXPECT_TRUE(signal.sent) << "no dialog of that kind opened";
    EXPECT_EQ(ModalScript::innermostModal(), nullptr);
    EXPECT_TRUE(runUntil([&] { return program().getMainFrame() == nullptr; }))
        << "the main window stayed";
    EXPECT_EQ(program().getEndOnSignal()->openDialogs(), 0u);
  }
};

struct DialogCase {
  const char* name;
  std::function<bool(wxDialog&)> signalAt;
  // Opens the dialog as the user does; returns once its loop has ended.
  std::function<void(EndsOnSignal&)> open;
};

void PrintTo(const DialogCase& c, std::ostream* out) { *out << c.name; }

class EveryDialog : public EndsOnSignal, public ::testing::WithParamInterface<DialogCase> {};

TEST_P(EveryDialog, EndsAndTheMainWindowCloses) {
  SignalOnDialog signal(GetParam().signalAt);
  GetParam().open(*this);
  EXPECT_EQ(signal.exited, signal.entered) << "a dialog stayed open";
  expectEnded(signal);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, EveryDialog,
    ::testing::Values(DialogCase{"MessageBox", [](wxDialog&) { return true; },
                                 [](EndsOnSignal& test) {
                                   // The window system's own box, not the recorder.
                                   setMessageBoxSink({});
                                   test.command(kIdResetViews);
                                 }},
                      DialogCase{"About", isA<CAboutDlg>(),
                                 [](EndsOnSignal& test) { test.command(kIdAbout); }},
                      DialogCase{"GaugeManager", isA<CustomGaugeManDlg>(),
                                 [](EndsOnSignal& test) { test.command(kIdGaugeManager); }},
                      DialogCase{"GaugeTemplatesOverTheManager", isA<CustomGaugeTemplateDlg>(),
                                 [](EndsOnSignal& test) {
                                   ModalScript script;
                                   script.then<CustomGaugeManDlg>(
                                       [](CustomGaugeManDlg& manager) { manager.onCreateNew(); });
                                   test.command(kIdGaugeManager);
                                 }},
                      DialogCase{"NewConfigWizard", isA<NewConfigWizard>(),
                                 [](EndsOnSignal& test) { test.click(10000); }},
                      DialogCase{"LoadFromFilePrompt", isA<wxFileDialog>(),
                                 [](EndsOnSignal& test) { test.click(10003); }}),
    [](const ::testing::TestParamInfo<DialogCase>& info) { return std::string(info.param.name); });

// Sends SIGTERM to this process as the first popup menu opens, and counts the menus that opened
// and closed.
class SignalOnMenu : public wxEventFilter {
 public:
  SignalOnMenu() { wxEvtHandler::AddFilter(this); }
  ~SignalOnMenu() override { wxEvtHandler::RemoveFilter(this); }
  int FilterEvent(wxEvent& event) override {
    if (event.GetEventType() == wxEVT_MENU_OPEN) {
      ++opened;
      if (!sent) {
        sent = true;
        ::kill(::getpid(), SIGTERM);
      }
    } else if (event.GetEventType() == wxEVT_MENU_CLOSE) {
      ++closed;
    }
    return Event_Skip;
  }

  bool sent = false;
  int opened = 0;
  int closed = 0;
};

// A ribbon button's drop-down menu is up: it closes as Escape closes it, then the main window.
TEST_F(EndsOnSignal, APopupMenuClosesAndThenTheMainWindow) {
  SignalOnMenu signal;
  clickRibbon(kIdHelp, wxEVT_RIBBONBUTTONBAR_DROPDOWN_CLICKED);
  EXPECT_TRUE(signal.sent) << "no menu opened";
  EXPECT_EQ(signal.closed, signal.opened) << "a menu stayed open";
  EXPECT_TRUE(runUntil([&] { return program().getMainFrame() == nullptr; }))
      << "the main window stayed";
}

// After the dialogs, the main window closes as the user closes it: an edited document is asked
// about as ever.
TEST_F(EndsOnSignal, AnEditedDocumentIsAskedAboutAsTheWindowCloses) {
  newConfig("Mast");
  program().getActiveConfigDocument()->Modify(true);
  boxes.answerWith(kIdNo);
  SignalOnDialog signal(isA<CAboutDlg>());
  frame().runCommand(kIdAbout);
  expectEnded(signal);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "Save changes to Mast (Offline)?");
}

// A dialog whose work must not be cut short is waited for; the end goes on once it may.
class Writing : public wxDialog, public IMustFinish {
 public:
  Writing() : wxDialog(nullptr, wxID_ANY, "Writing") {}
  bool mustFinish() const override {
    EXPECT_TRUE(IsModal()) << "ended while its work ran";
    return ++asked <= 3;
  }
  mutable int asked = 0;
};

TEST_F(EndsOnSignal, WorkThatMustFinishIsWaitedFor) {
  SignalOnDialog signal(isA<Writing>());
  Writing writing;
  EXPECT_EQ(writing.ShowModal(), wxID_CANCEL);
  EXPECT_GT(writing.asked, 3);
  expectEnded(signal);
}

// Sending SIGTERM to the real program while the box about a broken file on its command line is
// up: it ends with 0. The box is found on the X server by its title.
// The program's windows may go while they are walked: the server's error for one gone is no fault.
int ignoreGoneWindow(Display*, XErrorEvent*) { return 0; }

bool boxShown(Display* display, Window window, const std::string& title) {
  char* name = nullptr;
  if (XFetchName(display, window, &name) != 0 && name != nullptr) {
    const bool same = title == name;
    XFree(name);
    XWindowAttributes attributes{};
    if (same && XGetWindowAttributes(display, window, &attributes) != 0 &&
        attributes.map_state == IsViewable) {
      return true;
    }
  }
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) return false;
  bool found = false;
  for (unsigned i = 0; i < count && !found; ++i) found = boxShown(display, children[i], title);
  if (children != nullptr) XFree(children);
  return found;
}

bool waitFor(const std::function<bool()>& done) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (!done()) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

TEST(QuaysetEndsOnSigterm, WithTheStartUpBoxUpTheProgramEndsWithZero) {
  Pelorvane::Testing::TempHome home;
  const fs::path file = home.root() / "Truncated.pvnc";
  Pelorvane::Testing::writeFile(file, R"({"base_model_id":1,"transl)");
  std::string path = file.string();
  char* argv[] = {const_cast<char*>(QUAYSET_EXECUTABLE), path.data(), nullptr};
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, QUAYSET_EXECUTABLE, nullptr, nullptr, argv, environ), 0);
  int status = 0;
  auto running = [&] { return waitpid(pid, &status, WNOHANG) == 0; };

  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  const XErrorHandler before = XSetErrorHandler(&ignoreGoneWindow);
  const bool shown = waitFor(
      [&] { return boxShown(display, DefaultRootWindow(display), "Open document") || !running(); });
  XSync(display, False);
  XSetErrorHandler(before);
  XCloseDisplay(display);
  ASSERT_TRUE(shown);
  ASSERT_TRUE(running()) << "the program ended on its own";

  ASSERT_EQ(kill(pid, SIGTERM), 0);
  ASSERT_TRUE(waitFor([&] { return !running(); }));
  EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace end_on_signal_test
}  // namespace Pelorvane::Quayset

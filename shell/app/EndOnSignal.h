// SIGTERM and SIGINT end the program as closing its main window ends it, from wherever it waits.
// The signal is taken in whichever event loop runs: the main loop, a dialog's, a native message
// box's, a popup menu's, or the start-up's before the main loop. Every popup menu and modal
// dialog is then ended as Cancel ends it, innermost first, and a dialog that would open meanwhile
// is answered Cancel without showing; work that must not be cut short (a dialog that says so, a
// device command waiting for its device) is waited for. Then the main window is closed as the
// user closes it, the documents asked about as ever; a further signal ends those questions too.
// User-interface thread only; the signals take their default action again once it is gone.
#pragma once

#include <wx/event.h>
#include <wx/timer.h>

#include <functional>
#include <memory>
#include <vector>

class wxTopLevelWindow;

namespace Pelorvane::Quayset {

class EndOnSignal : public wxEvtHandler {
 public:
  // How often the end looks again at what still runs.
  static constexpr int kStepMs = 50;

  // `mainWindow` gives the window to close at the end; null while there is none.
  explicit EndOnSignal(std::function<wxTopLevelWindow*()> mainWindow);
  ~EndOnSignal() override;
  EndOnSignal(const EndOnSignal&) = delete;
  EndOnSignal& operator=(const EndOnSignal&) = delete;

  // While the program starts up its main window is left alone: the end waits for the start.
  void setStartingUp(bool startingUp) { startingUp_ = startingUp; }
  // What the signals do.
  void request();
  // True from a signal until the main window was asked to close.
  bool isEnding() const { return ending_; }
  // The modal dialogs shown now, innermost last.
  size_t openDialogs() const;

 private:
  class DialogWatch;

  void step();
  // Ends the innermost popup menu or dialog; false when none is left to wait for.
  bool endInnermost();

  std::function<wxTopLevelWindow*()> mainWindow_;
  bool ending_ = false;
  bool startingUp_ = false;
  bool closeSent_ = false;
  std::unique_ptr<DialogWatch> dialogs_;
  wxTimer timer_;
  std::vector<unsigned> watches_;  // the main loop's signal sources
};

}  // namespace Pelorvane::Quayset

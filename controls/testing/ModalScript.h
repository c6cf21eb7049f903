// Acts on modal dialogs while they run, as a user would. Each step waits for a modal dialog of
// its type to be the innermost one shown, then runs its action on it; the action ends the dialog
// through its own commands or with EndModal. A timer that ticks inside every modal loop drives
// the steps, so an action may itself open the next modal dialog. A dialog is also looked at in
// its first turn of events, so one that ends itself within a tick (a transfer that is done at
// once) is met all the same. When the time runs out with steps left, the test fails and every
// modal dialog is ended with wxID_CANCEL, so no test hangs.
// User-interface thread only.
#pragma once

#include <wx/dialog.h>
#include <wx/timer.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>

namespace Pelorvane::Testing {

class ModalScript {
 public:
  explicit ModalScript(int timeoutMs = 30000);
  // A test that ends with steps left fails.
  ~ModalScript();
  ModalScript(const ModalScript&) = delete;
  ModalScript& operator=(const ModalScript&) = delete;

  template <class Dialog>
  ModalScript& then(std::function<void(Dialog&)> action) {
    steps_.push_back({typeid(Dialog).name(),
                      []([[maybe_unused]] wxDialog& dialog) {
                        if constexpr (std::is_same_v<Dialog, wxDialog>) {
                          return true;
                        } else {
                          return dynamic_cast<Dialog*>(&dialog) != nullptr;
                        }
                      },
                      [action](wxDialog& dialog) { action(dynamic_cast<Dialog&>(dialog)); }});
    return *this;
  }
  bool done() const { return steps_.empty(); }

  // The innermost modal dialog shown, or null.
  static wxDialog* innermostModal();

 private:
  struct Step {
    std::string what;
    std::function<bool(wxDialog&)> matches;
    std::function<void(wxDialog&)> run;
  };
  class Opening;
  void onTick();

  std::deque<Step> steps_;
  wxTimer timer_;
  std::chrono::steady_clock::time_point deadline_;
  bool unwinding_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::unique_ptr<Opening> opening_;
};

}  // namespace Pelorvane::Testing

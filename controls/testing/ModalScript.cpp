#include "controls/testing/ModalScript.h"

#include <gtest/gtest.h>
#include <wx/modalhook.h>
#include <wx/toplevel.h>

namespace Pelorvane::Testing {

namespace {
constexpr int kTickMs = 20;
}

// The look is queued behind what the dialog queued as it opened, so its own start has run, and
// ahead of anything that start makes it do later.
class ModalScript::Opening : public wxModalDialogHook {
 public:
  explicit Opening(ModalScript& script) : script_(script) { Register(); }

 protected:
  int Enter(wxDialog* dialog) override {
    dialog->CallAfter([&script = script_, alive = script_.alive_] {
      if (*alive) script.onTick();
    });
    return wxID_NONE;
  }

 private:
  ModalScript& script_;
};

ModalScript::ModalScript(int timeoutMs)
    : deadline_(std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs)),
      opening_(std::make_unique<Opening>(*this)) {
  timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { onTick(); });
  timer_.Start(kTickMs);
}

ModalScript::~ModalScript() {
  *alive_ = false;
  opening_.reset();
  timer_.Stop();
  for (const Step& step : steps_) ADD_FAILURE() << "no modal dialog of type " << step.what;
}

wxDialog* ModalScript::innermostModal() {
  wxDialog* found = nullptr;
  for (wxWindow* window : wxTopLevelWindows) {
    auto* dialog = dynamic_cast<wxDialog*>(window);
    if (dialog && dialog->IsModal() && dialog->IsShown()) found = dialog;
  }
  return found;
}

void ModalScript::onTick() {
  if (!unwinding_ && !steps_.empty() && std::chrono::steady_clock::now() > deadline_) {
    ADD_FAILURE() << "timed out waiting for a modal dialog of type " << steps_.front().what;
    steps_.clear();
    unwinding_ = true;
  }
  if (unwinding_) {
    // One dialog a tick, innermost first, until none is left.
    if (wxDialog* dialog = innermostModal()) {
      timer_.Start(kTickMs);
      dialog->EndModal(wxID_CANCEL);
    }
    return;
  }
  if (steps_.empty()) return;
  wxDialog* dialog = innermostModal();
  if (dialog == nullptr || !steps_.front().matches(*dialog)) return;
  // Taken off first and the timer re-armed: an action that opens a modal dialog runs that
  // dialog's loop inside this tick, and the steps for it need ticks and a queue of their own.
  const Step step = steps_.front();
  steps_.pop_front();
  timer_.Start(kTickMs);
  step.run(*dialog);
}

}  // namespace Pelorvane::Testing

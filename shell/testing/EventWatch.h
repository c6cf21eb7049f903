// Looks from the user-interface thread's event queue until a condition holds, then acts once, so
// a test can show that events are handled while a command waits for a device. A look still queued
// when the watch has gone does nothing.
#pragma once

#include <wx/app.h>

#include <functional>
#include <memory>
#include <utility>

namespace Pelorvane::Quayset::Testing {

class EventWatch {
 public:
  EventWatch(std::function<bool()> ready, std::function<void()> act)
      : ready_(std::move(ready)), act_(std::move(act)) {}
  ~EventWatch() { *gone_ = true; }
  EventWatch(const EventWatch&) = delete;
  EventWatch& operator=(const EventWatch&) = delete;

  void start() {
    wxTheApp->CallAfter([gone = gone_, this] {
      if (*gone) return;
      if (!ready_()) {
        start();
        return;
      }
      acted_ = true;
      act_();
    });
  }
  bool acted() const { return acted_; }

 private:
  std::function<bool()> ready_;
  std::function<void()> act_;
  bool acted_ = false;
  std::shared_ptr<bool> gone_ = std::make_shared<bool>(false);
};

}  // namespace Pelorvane::Quayset::Testing

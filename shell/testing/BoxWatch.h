// Watches the window system's message boxes while it lives, for tests that need the real box
// rather than the recorder: when one opens, `whileShown` runs from inside the box's own loop, as
// the program's other work would. A box still shown after the limit is closed as its close button
// closes it and counted, so a box that never goes fails the test instead of hanging it.
// User-interface thread only.
#pragma once

#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>

#include <functional>
#include <string>
#include <utility>

namespace Pelorvane::Quayset::Testing {

class BoxWatch : public wxModalDialogHook {
 public:
  explicit BoxWatch(std::function<void()> whileShown, int limitMs = 60000)
      : whileShown_(std::move(whileShown)), limit_(*this), limitMs_(limitMs) {
    Register();
  }
  ~BoxWatch() override { Unregister(); }
  BoxWatch(const BoxWatch&) = delete;
  BoxWatch& operator=(const BoxWatch&) = delete;

  int shown = 0;
  int leftStanding = 0;  // boxes only the limit took away
  std::string lastText;
  // The box open now, or null.
  wxMessageDialog* box() const { return open_; }

 protected:
  int Enter(wxDialog* dialog) override {
    auto* box = dynamic_cast<wxMessageDialog*>(dialog);
    if (box == nullptr) return wxID_NONE;
    ++shown;
    lastText = box->GetMessage().utf8_string();
    open_ = box;
    limit_.StartOnce(limitMs_);
    if (whileShown_) wxTheApp->CallAfter(whileShown_);
    return wxID_NONE;
  }
  void Exit(wxDialog* dialog) override {
    if (dialog != open_) return;
    open_ = nullptr;
    limit_.Stop();
  }

 private:
  class Limit : public wxTimer {
   public:
    explicit Limit(BoxWatch& watch) : watch_(watch) {}
    void Notify() override {
      if (watch_.open_ == nullptr) return;
      ++watch_.leftStanding;
      if (GtkWidget* box = watch_.open_->GetHandle(); box != nullptr && GTK_IS_DIALOG(box)) {
        gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_DELETE_EVENT);
      }
    }

   private:
    BoxWatch& watch_;
  };

  std::function<void()> whileShown_;
  wxMessageDialog* open_ = nullptr;
  Limit limit_;
  int limitMs_;
};

}  // namespace Pelorvane::Quayset::Testing

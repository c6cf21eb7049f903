#include "shell/app/EndOnSignal.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/toplevel.h>

#include <algorithm>
#include <csignal>

#include "foundation/TraceLogFile.h"
#include "shell/menus/BusyWork.h"

namespace Pelorvane::Quayset {

namespace {

constexpr const char* kChannel = "App";

gboolean onSignal(gpointer end) {
  static_cast<EndOnSignal*>(end)->request();
  return G_SOURCE_CONTINUE;
}

// Cancels a popup menu still shown, as Escape does; false when none is. One at a time: the
// toolkit shows each menu, submenus too, in a popup window of its own.
bool cancelShownMenu() {
  GList* windows = gtk_window_list_toplevels();
  GtkWidget* shown = nullptr;
  for (GList* each = windows; each != nullptr && shown == nullptr; each = each->next) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(each->data));
    if (child != nullptr && GTK_IS_MENU(child) && gtk_widget_get_visible(GTK_WIDGET(each->data)) &&
        gtk_widget_get_visible(child)) {
      shown = child;
    }
  }
  g_list_free(windows);
  if (shown == nullptr) return false;
  gtk_menu_shell_cancel(GTK_MENU_SHELL(shown));
  return true;
}

}  // namespace

// The modal dialogs as they open and close. While the program ends, a dialog about to open is
// answered Cancel without being shown.
class EndOnSignal::DialogWatch : public wxModalDialogHook {
 public:
  explicit DialogWatch(const bool& ending) : ending_(ending) { Register(); }

  std::vector<wxDialog*> open;  // innermost last

 protected:
  int Enter(wxDialog* dialog) override {
    if (ending_) return wxID_CANCEL;
    open.push_back(dialog);
    return wxID_NONE;
  }
  void Exit(wxDialog* dialog) override {
    const auto found = std::find(open.rbegin(), open.rend(), dialog);
    if (found != open.rend()) open.erase(std::next(found).base());
  }

 private:
  const bool& ending_;
};

EndOnSignal::EndOnSignal(std::function<wxTopLevelWindow*()> mainWindow)
    : mainWindow_(std::move(mainWindow)),
      dialogs_(std::make_unique<DialogWatch>(ending_)),
      timer_(this) {
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { step(); });
  for (int signal : {SIGTERM, SIGINT})
    watches_.push_back(g_unix_signal_add(signal, &onSignal, this));
}

EndOnSignal::~EndOnSignal() {
  timer_.Stop();
  for (unsigned watch : watches_) g_source_remove(watch);
}

size_t EndOnSignal::openDialogs() const { return dialogs_->open.size(); }

void EndOnSignal::request() {
  trace(TraceLogFile::kInfo, kChannel, "ending on a signal: {} dialog(s) open",
        dialogs_->open.size());
  ending_ = true;
  timer_.Start(kStepMs);
}

bool EndOnSignal::endInnermost() {
  if (cancelShownMenu()) return true;
  if (dialogs_->open.empty()) return false;
  wxDialog* dialog = dialogs_->open.back();
  if (const auto* work = dynamic_cast<const IMustFinish*>(dialog); work && work->mustFinish()) {
    return true;
  }
  if (dialog->IsModal()) {
    dialog->EndModal(wxID_CANCEL);
    return true;
  }
  // A native box runs a loop of the toolkit's own, which ends on the box's answer: the one its
  // window's close button gives.
  if (GtkWidget* box = dialog->GetHandle(); box != nullptr && GTK_IS_DIALOG(box)) {
    gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_DELETE_EVENT);
  }
  return true;
}

void EndOnSignal::step() {
  if (endInnermost() || startingUp_ || busyWorkRunning()) return;
  timer_.Stop();
  // The main window's own close may ask about documents, as it always does.
  ending_ = false;
  if (closeSent_) return;
  wxTopLevelWindow* window = mainWindow_ ? mainWindow_() : nullptr;
  if (window == nullptr || window->IsBeingDeleted()) return;
  closeSent_ = true;
  window->Close(true);
  // The closed window goes, and the program with it, at the next idle time.
  wxWakeUpIdle();
}

}  // namespace Pelorvane::Quayset

#include "shell/app/EndOnSignal.h"

#include <glib-object.h>
#include <glib-unix.h>
#include <wx/dialog.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/toplevel.h>

#include <algorithm>
#include <csignal>
#include <list>

#include "foundation/TraceLogFile.h"
#include "shell/menus/BusyWork.h"

namespace Pelorvane::Quayset {

namespace {

constexpr const char* kChannel = "App";
// The answer a native dialog gives when its window is closed.
constexpr int kResponseDeleteEvent = -4;

gboolean onSignal(gpointer end) {
  static_cast<EndOnSignal*>(end)->request();
  return G_SOURCE_CONTINUE;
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

// The popup menus shown now, as the toolkit's own menus: a menu may go without telling, so each
// is held by a pointer that the toolkit clears when the menu is destroyed.
class EndOnSignal::MenuWatch : public wxEventFilter {
 public:
  MenuWatch() { wxEvtHandler::AddFilter(this); }
  ~MenuWatch() override {
    wxEvtHandler::RemoveFilter(this);
    for (gpointer& menu : shown_) forget(menu);
  }

  int FilterEvent(wxEvent& event) override {
    const wxEventType type = event.GetEventType();
    if (type != wxEVT_MENU_OPEN && type != wxEVT_MENU_CLOSE) return Event_Skip;
    wxMenu* menu = static_cast<wxMenuEvent&>(event).GetMenu();
#ifdef __WXGTK__
    gpointer widget = menu != nullptr ? menu->m_menu : nullptr;
#else
    gpointer widget = nullptr;
#endif
    if (widget == nullptr) return Event_Skip;
    const auto same = [widget](gpointer each) { return each == widget; };
    if (type == wxEVT_MENU_OPEN) {
      if (std::none_of(shown_.begin(), shown_.end(), same)) {
        shown_.push_back(widget);
        g_object_add_weak_pointer(G_OBJECT(widget), &shown_.back());
      }
    } else {
      for (auto it = shown_.begin(); it != shown_.end();) {
        if (*it != widget) {
          ++it;
          continue;
        }
        forget(*it);
        it = shown_.erase(it);
      }
    }
    return Event_Skip;
  }

  // Cancels a menu still shown, as Escape does; false when none is. One at a time: a menu that
  // goes tells this watch at once.
  bool cancelShown() {
    shown_.remove(nullptr);
    for (gpointer menu : shown_) {
      gboolean visible = FALSE;
      g_object_get(menu, "visible", &visible, nullptr);
      if (!visible) continue;
      g_object_ref(menu);
      g_signal_emit_by_name(menu, "cancel");
      g_object_unref(menu);
      return true;
    }
    return false;
  }

 private:
  static void forget(gpointer& menu) {
    if (menu != nullptr) g_object_remove_weak_pointer(G_OBJECT(menu), &menu);
    menu = nullptr;
  }

  std::list<gpointer> shown_;  // a list: the toolkit holds the address of each entry
};

EndOnSignal::EndOnSignal(std::function<wxTopLevelWindow*()> mainWindow)
    : mainWindow_(std::move(mainWindow)),
      dialogs_(std::make_unique<DialogWatch>(ending_)),
      menus_(std::make_unique<MenuWatch>()),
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
  if (menus_->cancelShown()) return true;
  if (dialogs_->open.empty()) return false;
  wxDialog* dialog = dialogs_->open.back();
  if (const auto* work = dynamic_cast<const IMustFinish*>(dialog); work && work->mustFinish()) {
    return true;
  }
  if (dialog->IsModal()) {
    dialog->EndModal(wxID_CANCEL);
    return true;
  }
  // A native box runs a loop of the toolkit's own, which its answer ends.
  auto* widget = static_cast<GObject*>(static_cast<gpointer>(dialog->GetHandle()));
  if (widget != nullptr && G_IS_OBJECT(widget) &&
      g_signal_lookup("response", G_OBJECT_TYPE(widget)) != 0) {
    g_signal_emit_by_name(widget, "response", kResponseDeleteEvent);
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

#include "shell/frame/PaneSlideOut.h"

#include <gtk/gtk.h>
#include <wx/aui/dockart.h>
#include <wx/aui/framemanager.h>
#include <wx/dcbuffer.h>
#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/textentry.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "shell/frame/DockingManager.h"

namespace Pelorvane::Quayset {

namespace {

class ToolkitDelay : public SlideDelay, private wxTimer {
 public:
  void start(int ms, std::function<void()> due) override {
    due_ = std::move(due);
    StartOnce(ms);
  }
  void stop() override { Stop(); }

 private:
  void Notify() override {
    // The call may start the next delay.
    auto due = std::move(due_);
    if (due) due();
  }

  std::function<void()> due_;
};

bool insideOf(const wxWindow* window, const wxWindow* outer) {
  for (; window != nullptr && outer != nullptr; window = window->GetParent()) {
    if (window == outer) return true;
  }
  return false;
}

// The toolkit draws a window's children in the order they joined it, whatever their stacking: a
// pane given back to the frame after `window` was made is drawn over it.
bool drawnLast(const wxWindow* frame, const wxWindow* window) {
  for (auto node = frame->GetChildren().GetLast(); node != nullptr; node = node->GetPrevious()) {
    if (!node->GetData()->IsTopLevel()) return node->GetData() == window;
  }
  return false;
}

}  // namespace

// The frame the page shows in while it is out: the pane manager's border and caption, drawn by
// its own art, with the pin and the close box.
class SlideWindow : public wxWindow {
 public:
  SlideWindow(wxWindow* frame, FrameAuiManager& aui, PaneSlideOut& owner)
      : aui_(aui), owner_(owner) {
    // Made hidden: shown, it would stand over the documents before it has a page.
    Hide();
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Create(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize,
           wxBORDER_NONE | wxCLIP_CHILDREN | wxFULL_REPAINT_ON_RESIZE | wxTAB_TRAVERSAL);
    SetCanFocus(false);
    Bind(wxEVT_PAINT, &SlideWindow::onPaint, this);
    Bind(wxEVT_SIZE, [this](wxSizeEvent&) { placePage(); });
    Bind(wxEVT_LEFT_DOWN, &SlideWindow::onLeftDown, this);
    Bind(wxEVT_LEFT_UP, &SlideWindow::onLeftUp, this);
    Bind(wxEVT_MOTION, [this](wxMouseEvent& event) {
      event.Skip();
      setHover(buttonAt(event.GetPosition()));
    });
    Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& event) {
      event.Skip();
      setHover(0);
    });
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { pressed_ = 0; });
    // A round of Tab stays in the pane, as in a pane window of its own: past the page's last
    // window the keyboard comes back to its first (Shift+Tab the other way). The toolkit moved it
    // on to the frame's next window, which took it out of the pane, and the pane went back.
    g_signal_connect_after(GetHandle(), "focus", G_CALLBACK(&SlideWindow::onFocusLeaving), this);
  }

  // Tab goes through the page's controls: the frame itself is no stop. Taking the keyboard, it
  // showed none, and the next Tab left the pane, which then went back.
  bool AcceptsFocus() const override { return false; }
  bool AcceptsFocusRecursively() const override { return true; }
  bool AcceptsFocusFromKeyboard() const override { return true; }

  void setPage(wxWindow* page, const wxString& caption) {
    page_ = page;
    caption_ = caption;
    pressed_ = 0;
    hover_ = 0;
  }
  void setActive(bool active) {
    if (active == active_) return;
    active_ = active;
    RefreshRect(captionRect(), false);
  }
  void placePage() {
    if (page_ != nullptr) page_->SetSize(bodyRect());
    Refresh(false);
  }

  int border() { return aui_.GetArtProvider()->GetMetric(wxAUI_DOCKART_PANE_BORDER_SIZE); }
  wxRect captionRect() {
    const int edge = border();
    const wxSize client = GetClientSize();
    return wxRect(edge, edge, std::max(0, client.x - 2 * edge),
                  aui_.GetArtProvider()->GetMetric(wxAUI_DOCKART_CAPTION_SIZE));
  }
  wxRect bodyRect() {
    const int edge = border();
    const wxRect caption = captionRect();
    const wxSize client = GetClientSize();
    return wxRect(edge, caption.GetBottom() + 1, std::max(0, client.x - 2 * edge),
                  std::max(0, client.y - caption.GetBottom() - 1 - edge));
  }
  // In client coordinates; the close box is the rightmost, the pin left of it, as on a docked
  // pane's caption.
  wxRect buttonRect(int button) {
    const wxRect caption = captionRect();
    const int size = aui_.GetArtProvider()->GetMetric(wxAUI_DOCKART_PANE_BUTTON_SIZE);
    const int place = button == wxAUI_BUTTON_CLOSE ? 1 : 2;
    return wxRect(caption.GetRight() + 1 - place * size, caption.y, size, caption.height);
  }

 private:
  static constexpr int kButtons[] = {wxAUI_BUTTON_PIN, wxAUI_BUTTON_CLOSE};

  // After the toolkit found no window to move to inside.
  static gboolean onFocusLeaving(GtkWidget*, GtkDirectionType direction, SlideWindow* self) {
    if (self->page_ == nullptr ||
        (direction != GTK_DIR_TAB_FORWARD && direction != GTK_DIR_TAB_BACKWARD)) {
      return FALSE;
    }
    wxWindow* stop = self->endStop(direction == GTK_DIR_TAB_FORWARD);
    if (stop == nullptr) return FALSE;
    stop->SetFocus();
    return TRUE;
  }
  // The page's first window Tab stops at, or its last.
  wxWindow* endStop(bool first) const {
    const wxWindowList& children = page_->GetChildren();
    const auto stops = [](const wxWindow* child) {
      return !child->IsTopLevel() && child->IsShown() && child->IsEnabled() &&
             child->AcceptsFocusFromKeyboard();
    };
    if (first) {
      for (wxWindow* child : children) {
        if (stops(child)) return child;
      }
    } else {
      for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (stops(*it)) return *it;
      }
    }
    return page_->AcceptsFocusFromKeyboard() ? page_ : nullptr;
  }
  int buttonAt(const wxPoint& at) {
    for (int button : kButtons) {
      if (buttonRect(button).Contains(at)) return button;
    }
    return 0;
  }
  void setHover(int button) {
    if (button == hover_) return;
    hover_ = button;
    RefreshRect(captionRect(), false);
  }
  void onLeftDown(wxMouseEvent& event) {
    pressed_ = buttonAt(event.GetPosition());
    if (pressed_ != 0 && !HasCapture()) CaptureMouse();
    RefreshRect(captionRect(), false);
  }
  void onLeftUp(wxMouseEvent& event) {
    const int pressed = std::exchange(pressed_, 0);
    if (HasCapture()) ReleaseMouse();
    RefreshRect(captionRect(), false);
    if (pressed != 0 && buttonAt(event.GetPosition()) == pressed) owner_.captionButton(pressed);
  }
  void onPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    wxAuiDockArt* art = aui_.GetArtProvider();
    wxAuiPaneInfo pane;
    pane.Caption(caption_).CaptionVisible(true).PinButton(true).CloseButton(true);
    pane.SetFlag(wxAuiPaneInfo::optionActive, active_);
    const wxRect whole(GetClientSize());
    dc.SetBackground(wxBrush(art->GetColour(wxAUI_DOCKART_BACKGROUND_COLOUR)));
    dc.Clear();
    art->DrawBorder(dc, this, whole, pane);
    art->DrawCaption(dc, this, caption_, captionRect(), pane);
    for (int button : kButtons) {
      const int state = button == pressed_ ? wxAUI_BUTTON_STATE_PRESSED
                        : button == hover_ ? wxAUI_BUTTON_STATE_HOVER
                                           : wxAUI_BUTTON_STATE_NORMAL;
      art->DrawPaneButton(dc, this, button, state, buttonRect(button), pane);
    }
  }

  FrameAuiManager& aui_;
  PaneSlideOut& owner_;
  wxWindow* page_ = nullptr;
  wxString caption_;
  bool active_ = false;
  int pressed_ = 0;
  int hover_ = 0;
};

// The program's modal dialogs as they open and end, innermost last. One that another hook kept
// from opening never ends: it goes with the dialog it opened over, or once it is destroyed.
class PaneSlideOut::Dialogs : public wxModalDialogHook {
 public:
  Dialogs() { Register(); }
  ~Dialogs() override { Unregister(); }
  Dialogs(const Dialogs&) = delete;
  Dialogs& operator=(const Dialogs&) = delete;

  bool stand() const {
    return std::any_of(open_.begin(), open_.end(),
                       [](const auto& each) { return each.get() != nullptr; });
  }

 protected:
  int Enter(wxDialog* dialog) override {
    open_.emplace_back(dialog);
    return wxID_NONE;
  }
  void Exit(wxDialog* dialog) override {
    const auto it = std::find_if(open_.begin(), open_.end(),
                                 [&](const auto& each) { return each.get() == dialog; });
    open_.erase(it, open_.end());
  }

 private:
  std::vector<wxWeakRef<wxWindow>> open_;
};

PaneSlideOut::PaneSlideOut(wxWindow* frame, FrameAuiManager& aui, Hooks hooks)
    : frame_(frame),
      aui_(aui),
      hooks_(std::move(hooks)),
      delay_(new ToolkitDelay),
      dialogs_(std::make_unique<Dialogs>()) {
  wxEvtHandler::AddFilter(this);
}

PaneSlideOut::~PaneSlideOut() {
  wxEvtHandler::RemoveFilter(this);
  delay_->stop();
  slideBack();
  if (window_ != nullptr) window_->Destroy();
}

void PaneSlideOut::setDelay(std::unique_ptr<SlideDelay> delay) {
  delay_->stop();
  delay_ = std::move(delay);
  due_ = Due::kNothing;
}

wxWindow* PaneSlideOut::window() const { return page_ != nullptr ? window_ : nullptr; }

bool PaneSlideOut::contains(const wxWindow* window) const { return insideOf(window, window_); }

bool PaneSlideOut::holdsKeyboard() const {
  return page_ != nullptr && contains(wxWindow::FindFocus());
}

bool PaneSlideOut::inUse() const { return holdsKeyboard() || dialogs_->stand(); }

wxRect PaneSlideOut::buttonRect(int button) const {
  if (page_ == nullptr) return {};
  const wxRect rect = window_->buttonRect(button);
  return wxRect(window_->ClientToScreen(rect.GetPosition()), rect.GetSize());
}

wxRect PaneSlideOut::outRect(const Place& place) const {
  const wxSize client = frame_->GetClientSize();
  const wxRect& dock = place.stripDock;
  // However wide its dock was, it leaves the far side of the frame in view.
  const int least = frame_->FromDIP(FrameAuiManager::kLeastPaneRoom);
  const auto fit = [&](int room) { return std::max(std::min(place.across, room - least), least); };
  switch (place.direction) {
    case wxAUI_DOCK_LEFT: {
      const int x = dock.GetRight() + 1;
      return wxRect(x, dock.y, fit(client.x - x), dock.height);
    }
    case wxAUI_DOCK_RIGHT: {
      const int width = fit(dock.x);
      return wxRect(dock.x - width, dock.y, width, dock.height);
    }
    case wxAUI_DOCK_TOP: {
      const int y = dock.GetBottom() + 1;
      return wxRect(dock.x, y, dock.width, fit(client.y - y));
    }
    default: {
      const int height = fit(dock.y);
      return wxRect(dock.x, dock.y - height, dock.width, height);
    }
  }
}

bool PaneSlideOut::slideOut(wxWindow* page, bool keyboard) {
  stopDelay();
  if (page == nullptr) return false;
  if (page == page_) {
    if (keyboard) takeKeyboard();
    return true;
  }
  const std::optional<Place> place = hooks_.placeOf ? hooks_.placeOf(page) : std::nullopt;
  if (!place) return false;
  slideBack();
  moving_ = true;
  if (window_ != nullptr && !drawnLast(frame_, window_)) {
    window_->Destroy();
    window_ = nullptr;
  }
  if (window_ == nullptr) window_ = new SlideWindow(frame_, aui_, *this);
  hooks_.lend(page);
  page->Reparent(window_);
  window_->setPage(page, place->caption);
  // Drawn whole, its caption with it: the frame is sized and the page placed before either shows.
  window_->SetSize(outRect(*place));
  window_->placePage();
  page->Show();
  window_->Show();
  window_->Raise();
  page_ = page;
  frameAt_ = frame_->GetScreenRect();
  page->Bind(wxEVT_SHOW, &PaneSlideOut::onPageShown, this);
  window_->Bind(wxEVT_CHAR_HOOK, &PaneSlideOut::onCharHook, this);
  moving_ = false;
  // Drawn with the frame's next paint, all of it at once: painted now, each document beneath it
  // would be drawn again first.
  if (keyboard) takeKeyboard();
  return true;
}

void PaneSlideOut::takeKeyboard() {
  wxWindow* focus = wxWindow::FindFocus();
  if (!contains(focus)) focusBefore_ = focus;
  moving_ = true;
  page_->SetFocus();
  moving_ = false;
  window_->setActive(true);
}

void PaneSlideOut::slideBack() {
  stopDelay();
  if (page_ == nullptr) return;
  moving_ = true;
  wxWindow* page = std::exchange(page_, nullptr);
  page->Unbind(wxEVT_SHOW, &PaneSlideOut::onPageShown, this);
  window_->Unbind(wxEVT_CHAR_HOOK, &PaneSlideOut::onCharHook, this);
  // The keyboard leaves before its window is hidden: the toolkit would leave it nowhere.
  if (contains(wxWindow::FindFocus())) {
    wxWindow* before = focusBefore_.get();
    if (before != nullptr && !contains(before) && before->IsShownOnScreen()) before->SetFocus();
  }
  focusBefore_ = nullptr;
  window_->Hide();
  window_->setActive(false);
  page->Hide();
  window_->setPage(nullptr, wxString());
  hooks_.giveBack(page);
  moving_ = false;
}

void PaneSlideOut::captionButton(int button) {
  wxWindow* page = page_;
  if (page == nullptr) return;
  // Not from inside the slide window's own mouse handler: it hides, and its page leaves it.
  frame_->CallAfter([this, page, button] {
    if (page_ != page) return;
    slideBack();
    if (button == wxAUI_BUTTON_PIN) {
      hooks_.dock(page);
    } else {
      hooks_.close(page);
    }
  });
}

void PaneSlideOut::startDelay(Due due, wxWindow* page, int ms) {
  due_ = due;
  duePage_ = page;
  delay_->start(ms, [this] { onDelay(); });
}

void PaneSlideOut::stopDelay() {
  if (due_ == Due::kNothing) return;
  due_ = Due::kNothing;
  duePage_ = nullptr;
  delay_->stop();
}

void PaneSlideOut::onDelay() {
  const Due due = std::exchange(due_, Due::kNothing);
  wxWindow* page = std::exchange(duePage_, nullptr);
  if (due == Due::kShow) {
    slideOut(page, false);
  } else if (due == Due::kHide && !inUse()) {
    slideBack();
  }
}

void PaneSlideOut::pointerAt(wxWindow* window, const wxPoint& at) {
  if (wxWindow* button = hooks_.pageAt(window, at)) {
    if (button == page_) {
      stopDelay();
    } else if (due_ != Due::kShow || duePage_ != button) {
      startDelay(Due::kShow, button, kShowDelayMs);
    }
    return;
  }
  if (page_ == nullptr) {
    stopDelay();
    return;
  }
  const wxPoint screen = window->ClientToScreen(at);
  if (window_->GetScreenRect().Contains(screen) || hooks_.buttonRect(page_).Contains(screen)) {
    stopDelay();
  } else if (inUse()) {
    // It stays while it holds the keyboard or a dialog stands over it; a button the pointer only
    // passed shows nothing.
    stopDelay();
  } else if (due_ != Due::kHide) {
    startDelay(Due::kHide, nullptr, kHideDelayMs);
  }
}

void PaneSlideOut::onPageShown(wxShowEvent& event) {
  event.Skip();
  // The pane manager hides the windows of the panes it holds hidden as it lays the frame out
  // again: the page goes back with it, rather than staying out as an empty frame.
  if (event.IsShown() || moving_) return;
  wxWindow* page = page_;
  frame_->CallAfter([this, page] {
    if (page_ == page) slideBack();
  });
}

void PaneSlideOut::onCharHook(wxKeyEvent& event) {
  wxWindow* focus = wxWindow::FindFocus();
  // Escape in a value's editor ends the edit first.
  if (event.GetKeyCode() != WXK_ESCAPE || event.HasAnyModifiers() ||
      dynamic_cast<wxTextEntry*>(focus) != nullptr) {
    event.Skip();
    return;
  }
  slideBack();
}

int PaneSlideOut::FilterEvent(wxEvent& event) {
  const wxEventType type = event.GetEventType();
  auto* window = dynamic_cast<wxWindow*>(event.GetEventObject());
  if (type == wxEVT_MOTION || type == wxEVT_ENTER_WINDOW || type == wxEVT_LEAVE_WINDOW) {
    if (window != nullptr && !moving_ && wxGetTopLevelParent(window) == frame_) {
      pointerAt(window, static_cast<wxMouseEvent&>(event).GetPosition());
    }
    return Event_Skip;
  }
  if (page_ == nullptr || moving_) return Event_Skip;
  // A modal dialog of the program takes the keyboard, the presses and the main window's
  // activation while it stands, and the window system gives them back as it ends: the user has
  // not left.
  const bool dialog = dialogs_->stand();
  const bool press = type == wxEVT_LEFT_DOWN || type == wxEVT_RIGHT_DOWN ||
                     type == wxEVT_MIDDLE_DOWN || type == wxEVT_LEFT_DCLICK;
  if (press) {
    // Its own button's press comes out as the strip's click.
    if (!dialog && window != nullptr && !contains(window) &&
        hooks_.pageAt(window, static_cast<wxMouseEvent&>(event).GetPosition()) == nullptr) {
      slideBack();
    }
    return Event_Skip;
  }
  if (type == wxEVT_SET_FOCUS) {
    // Its caption shows it has the keyboard however the keyboard came, a click into a page that
    // came out under the pointer as much as a show command.
    if (window != nullptr && contains(window)) {
      window_->setActive(true);
    } else if (window != nullptr && !dialog) {
      wxWindow* page = page_;
      // Once the toolkit has settled where the keyboard went.
      frame_->CallAfter([this, page] {
        if (page_ == page && !inUse()) slideBack();
      });
    }
    return Event_Skip;
  }
  const bool leftProgram =
      !dialog && (type == wxEVT_ACTIVATE_APP || (type == wxEVT_ACTIVATE && window == frame_)) &&
      !static_cast<wxActivateEvent&>(event).GetActive();
  // The toolkit sends the frame size events when nothing changed, as the window system confirms
  // its place: only a real change ends it.
  const bool frameChange =
      window == frame_ &&
      (((type == wxEVT_SIZE || type == wxEVT_MOVE) && frame_->GetScreenRect() != frameAt_) ||
       type == wxEVT_ICONIZE || type == wxEVT_MAXIMIZE || type == wxEVT_CLOSE_WINDOW);
  if (leftProgram || frameChange) slideBack();
  return Event_Skip;
}

}  // namespace Pelorvane::Quayset

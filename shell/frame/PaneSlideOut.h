// A pane pinned to an edge of the main frame comes out over the documents, as an auto-hide pane
// of a docking framework does, without the documents or the other docks moving: at once when its
// strip button is clicked or a show command asks for it (the keyboard then goes into it), or once
// the pointer has rested on its button for a short delay (the keyboard stays where it was). It
// goes back when the pointer has left it and its button for a short delay while it does not hold
// the keyboard; at once on Escape inside it, on a press anywhere in the program outside it, when
// the keyboard goes elsewhere, when the user turns to another program, and when the main window
// moves, changes size or closes. A modal dialog of the program is no leaving of it: it stays out
// while the dialog stands. Its caption has the pin, which docks it again, and the close box. It
// shows at the width (height) its dock had.
// The pane's window is lent to it while it is out, and given back as it goes back. One for the
// frame's life, owned by the pane layout; user-interface thread only.
#pragma once

#include <wx/eventfilter.h>
#include <wx/gdicmn.h>
#include <wx/string.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include <functional>
#include <memory>
#include <optional>

namespace Pelorvane::Quayset {

class FrameAuiManager;
class SlideWindow;

// A one-shot delay the slide-out waits on: the program's is a toolkit timer; a test's is due when
// the test says.
class SlideDelay {
 public:
  virtual ~SlideDelay() = default;
  // Replaces any delay running; `due` is called once, on the user-interface thread.
  virtual void start(int ms, std::function<void()> due) = 0;
  virtual void stop() = 0;
};

class PaneSlideOut : public wxEventFilter {
 public:
  // The pointer rests on a button this long before its pane comes out, and leaves the pane this
  // long before it goes back.
  static constexpr int kShowDelayMs = 400;
  static constexpr int kHideDelayMs = 700;

  // Where a page comes out: beside the dock of its strip (a frame client rectangle), on the side
  // away from the frame's edge, `across` wide (tall) across that edge.
  struct Place {
    wxString caption;
    int direction = 0;  // wxAUI_DOCK_LEFT ...
    wxRect stripDock;
    int across = 0;
  };

  // What the pane layout does for it.
  struct Hooks {
    // The pinned page whose strip button is at this point of `window` (client coordinates), or
    // null: `window` is no strip, or the point is on none of its buttons.
    std::function<wxWindow*(const wxWindow* window, const wxPoint& at)> pageAt;
    // The strip button's screen rectangle; empty when the page has none.
    std::function<wxRect(wxWindow* page)> buttonRect;
    // Where the page comes out; nullopt when it is not pinned.
    std::function<std::optional<Place>(wxWindow* page)> placeOf;
    // Lends the page (out of its group, shown nowhere), or takes it back as it was lent.
    std::function<void(wxWindow* page)> lend;
    std::function<void(wxWindow* page)> giveBack;
    // Its caption's pin and close box, once it is back.
    std::function<void(wxWindow* page)> dock;
    std::function<void(wxWindow* page)> close;
  };

  PaneSlideOut(wxWindow* frame, FrameAuiManager& aui, Hooks hooks);
  ~PaneSlideOut() override;
  PaneSlideOut(const PaneSlideOut&) = delete;
  PaneSlideOut& operator=(const PaneSlideOut&) = delete;

  // Brings `page` out (another page out goes back first), with the keyboard in it when
  // `keyboard`; false when it is not pinned.
  bool slideOut(wxWindow* page, bool keyboard);
  // The page out goes back; the keyboard, when it held it, to where it was before.
  void slideBack();
  wxWindow* page() const { return page_; }
  bool holdsKeyboard() const;
  // The window it shows the page in, while it does.
  wxWindow* window() const;
  // Where the caption's pin (wxAUI_BUTTON_PIN) or close box (wxAUI_BUTTON_CLOSE) is on the screen.
  wxRect buttonRect(int button) const;
  // A test's delay in place of the toolkit's timer.
  void setDelay(std::unique_ptr<SlideDelay> delay);
  // Whether `window` is the slide-out's window or inside it.
  bool contains(const wxWindow* window) const;

  int FilterEvent(wxEvent& event) override;

  // The slide window's caption button pressed (SlideWindow calls it).
  void captionButton(int button);

 private:
  enum class Due { kNothing, kShow, kHide };

  class Dialogs;

  // It holds the keyboard, or a modal dialog of the program stands.
  bool inUse() const;
  void pointerAt(wxWindow* window, const wxPoint& at);
  void takeKeyboard();
  void startDelay(Due due, wxWindow* page, int ms);
  void stopDelay();
  void onDelay();
  // Where the slide window stands in the frame's client.
  wxRect outRect(const Place& place) const;
  void onPageShown(wxShowEvent& event);
  void onCharHook(wxKeyEvent& event);

  wxWindow* frame_;
  FrameAuiManager& aui_;
  Hooks hooks_;
  std::unique_ptr<SlideDelay> delay_;
  SlideWindow* window_ = nullptr;
  wxWindow* page_ = nullptr;
  Due due_ = Due::kNothing;
  wxWindow* duePage_ = nullptr;  // the page a due show brings out
  wxWeakRef<wxWindow> focusBefore_;
  wxRect frameAt_;       // the main window's place on the screen as the page came out
  bool moving_ = false;  // while it lends, shows, hides or gives back the page itself
  std::unique_ptr<Dialogs> dialogs_;
};

}  // namespace Pelorvane::Quayset

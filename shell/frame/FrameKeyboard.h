// The main window by keyboard, as the framework gives it: the standard keys of the file and
// document commands (Ctrl+N, Ctrl+O, Ctrl+S, Ctrl+F4, and Ctrl+Tab or Ctrl+F6 to the next
// document, with Shift to the one before), and the ribbon's key tips. Alt or F10 shows a tip on
// each page tab and on the about button; a tip's key opens its page, which shows the tips of its
// buttons and lists (a folded panel first opens), or uses its command. Once the ribbon has the
// keyboard the arrow keys move between its tabs and controls with a visible focus, Enter or Space
// uses the one focused (a folded panel opens, its controls then go round), and Escape steps back
// a level: from a folded panel's controls to its page, from a page's tips to the tabs' tips, then
// out. Alt, F10 or a click gives the keyboard back at once. A tip stands only on a control in view,
// and the arrows scroll the page to the control they reach.
// Keys reach it before the focused window, and only those of the main window: a dialog keeps its
// own. One for the frame's life; user-interface thread only.
#pragma once

#include <wx/eventfilter.h>
#include <wx/gdicmn.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class wxAuiMDIParentFrame;
class wxMenu;
class wxRibbonButtonBar;
class wxRibbonPage;
class wxRibbonPanel;
class wxWindow;
class wxKeyEvent;

namespace Pelorvane::Quayset {

class RibbonBuilder;
class KeyTipWindow;

class FrameKeyboard : public wxEventFilter {
 public:
  struct Hooks {
    std::function<void(int id)> runCommand;               // as a click on the ribbon runs it
    std::function<void(int id, wxMenu& menu)> fillItems;  // a drop-down button's items
    std::function<bool(int id)> enabled;
  };

  // What a key tip or the keyboard's focus stands on.
  struct Target {
    enum Kind { kPage, kButton, kList, kFoldedPanel, kAbout } kind = kButton;
    wxRibbonPage* page = nullptr;
    wxRibbonButtonBar* bar = nullptr;
    int id = 0;
    wxWindow* list = nullptr;
    wxRibbonPanel* panel = nullptr;
    std::string caption;
    std::string tip;
    bool enabled = true;
  };

  FrameKeyboard(wxAuiMDIParentFrame& frame, RibbonBuilder& ribbon, Hooks hooks);
  ~FrameKeyboard() override;
  FrameKeyboard(const FrameKeyboard&) = delete;
  FrameKeyboard& operator=(const FrameKeyboard&) = delete;

  int FilterEvent(wxEvent& event) override;

  // For tests and the status of the user's keys: the tips shown now, and the focused target.
  std::vector<Target> shownTips() const;
  bool ribbonHasKeyboard() const { return mode_ != Mode::kIdle; }
  const Target* focused() const;
  // The tips drawn now, each with where its box stands on the screen: a tip of a control out
  // of view is listed by shownTips, not here.
  std::vector<std::pair<Target, wxRect>> standingTips() const;
  // The screen rectangle of a target as drawn now.
  wxRect screenRect(const Target& target) const;

 private:
  enum class Mode { kIdle, kTips, kNavigation };
  // How deep the keys went: Escape steps back one level.
  enum class Level { kTop, kPage, kPanel };

  bool isOurs(const wxEvent& event) const;
  bool standardKey(const wxKeyEvent& key);
  // The keyboard, when it is nowhere or in a window out of view, goes to the document in front,
  // else a control of the window, else the ribbon.
  void keepKeyboardInWindow();
  bool modeKey(const wxKeyEvent& key);
  void showTopTips();
  void showTipsOf(const std::vector<Target>& targets);
  // Where the tip of `size` for the target drawn at `rect` stands on the screen.
  wxPoint tipPlace(const Target& target, const wxRect& rect, const wxSize& size) const;
  // Below this a button is one the ribbon made smaller, its picture this wide at its left.
  static constexpr int kLargeButtonHeight = 40;
  static constexpr int kSmallPictureWidth = 20;
  // A large button's picture, this far under its top, with its label under it.
  static constexpr int kPictureTop = 2;
  static constexpr int kLargePictureHeight = 32;
  void hideTips();
  void enter();
  void leave(bool giveFocusBack = true);
  void use(const Target& target);
  void startNavigation();
  void moveFocus(int step);
  void moveRow(bool down);
  void showFocus();
  // Escape: one level back, or out at the top.
  void stepBack();
  // The folded panel the keys opened, while its window is open.
  wxRibbonPanel* openPanel() const;
  // Where on the screen the ribbon shows the target's kind of control now; a tip stands only
  // where its control is in view.
  bool inView(const Target& target, const wxRect& rect) const;
  // Scrolls the page so that the control is in view.
  void bringIntoView(const Target& target);
  std::vector<Target> topTargets() const;
  std::vector<Target> pageTargets(wxRibbonPage* page) const;
  std::vector<Target> openedPanelTargets(wxRibbonPanel* panel) const;
  std::vector<Target> pageLetters(wxRibbonPage* page) const;
  std::vector<Target> panelItems(wxRibbonPanel* panel, wxRibbonPanel* holder) const;
  std::vector<Target> navigationRing() const;

  wxAuiMDIParentFrame& frame_;
  RibbonBuilder& ribbon_;
  Hooks hooks_;
  Mode mode_ = Mode::kIdle;
  Level level_ = Level::kTop;
  wxRibbonPanel* openPanel_ = nullptr;
  bool altAlone_ = false;
  bool homeAsked_ = false;  // a look for the keyboard's place is waiting
  std::vector<Target> tips_;
  std::vector<KeyTipWindow*> tipWindows_;
  std::vector<size_t> standing_;  // for each tip window, its target's place in tips_
  std::string typed_;             // the first letter of a two-letter tip
  std::vector<Target> ring_;
  size_t focusIndex_ = 0;
  wxWindow* focusBefore_ = nullptr;
  wxRect frameRect_;  // where the window was when the ribbon took the keyboard
};

// Key tips for a list of targets: the given tip where there is one, else a letter of the caption
// (the first letters of its words first) or, when those are taken, a digit; a folded panel's tip
// is "Z" and such a letter.
void assignKeyTips(std::vector<FrameKeyboard::Target>& targets);

}  // namespace Pelorvane::Quayset

#include "shell/frame/FrameKeyboard.h"

#include <gtk/gtk.h>
#include <wx/aui/auibook.h>
#include <wx/aui/tabmdi.h>
#include <wx/dcclient.h>
#include <wx/menu.h>
#include <wx/odcombo.h>
#include <wx/popupwin.h>
#include <wx/ribbon/art.h>
#include <wx/ribbon/bar.h>
#include <wx/ribbon/buttonbar.h>
#include <wx/ribbon/page.h>
#include <wx/ribbon/panel.h>
#include <wx/settings.h>

#include <algorithm>
#include <cctype>
#include <set>

#include "controls/DisplayText.h"
#include "controls/ModalPrompts.h"
#include "shell/frame/RibbonArt.h"
#include "shell/frame/RibbonBuilder.h"
#include "shell/frame/RibbonIds.h"

namespace Pelorvane::Quayset {

namespace {

constexpr int kNewConfig = 10000;
constexpr int kLoadFromFile = 10003;
constexpr int kSaveToFile = 10004;

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The tips the ribbon names itself: the application's File page, the device page, the about
// button and the Window panel.
std::string givenTip(const FrameKeyboard::Target& target) {
  if (target.kind == FrameKeyboard::Target::kAbout) return "A";
  if (target.kind == FrameKeyboard::Target::kPage) {
    return target.caption == "File" ? "F" : target.caption == "Device Configuration" ? "D" : "";
  }
  if (target.kind == FrameKeyboard::Target::kFoldedPanel && target.caption == "Window") return "W";
  return {};
}

// The art draws the keyboard's focus in the bars, each a window of its own.
void refreshAll(wxWindow* window) {
  window->Refresh();
  for (wxWindow* child : window->GetChildren()) refreshAll(child);
}

bool isInside(const wxWindow* window, const wxWindow* outer) {
  for (; window != nullptr; window = window->GetParent()) {
    if (window == outer) return true;
  }
  return false;
}

// The first shown, enabled control under `window` that takes the keyboard, outside `skip`.
wxWindow* firstControl(wxWindow* window, const std::vector<const wxWindow*>& skip) {
  for (wxWindow* child : window->GetChildren()) {
    if (std::find(skip.begin(), skip.end(), child) != skip.end() || child->IsTopLevel() ||
        !child->IsShownOnScreen() || !child->IsEnabled()) {
      continue;
    }
    if (wxWindow* inner = firstControl(child, skip)) return inner;
    if (child->AcceptsFocusFromKeyboard()) return child;
  }
  return nullptr;
}

}  // namespace

// A small box with a key tip's letters, standing over the ribbon.
class KeyTipWindow : public wxPopupWindow {
 public:
  KeyTipWindow(wxWindow* parent, const std::string& tip) : wxPopupWindow(parent, wxBORDER_SIMPLE) {
    SetBackgroundColour(wxColour(255, 255, 225));
    SetForegroundColour(*wxBLACK);
    // Smaller than the labels, as the framework draws its tips: it stands between the lines.
    SetFont(GetFont().Smaller());
    label_ = WindowsLib::displayText(tip);
    const wxSize text = GetTextExtent(label_);
    SetClientSize(wxSize(text.x + FromDIP(8), text.y + FromDIP(2)));
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
      wxPaintDC dc(this);
      dc.SetTextForeground(*wxBLACK);
      dc.SetFont(GetFont());
      const wxSize extent = dc.GetTextExtent(label_);
      const wxSize area = GetClientSize();
      dc.DrawText(label_, (area.x - extent.x) / 2, (area.y - extent.y) / 2);
    });
  }

 private:
  wxString label_;
};

void assignKeyTips(std::vector<FrameKeyboard::Target>& targets) {
  // A folded panel's tip is the panel prefix and a letter, so that the controls, the most of a
  // page, have the single letters to themselves.
  constexpr char kPanelPrefix = 'Z';
  std::set<std::string> used{std::string(1, kPanelPrefix)};
  for (auto& target : targets) {
    target.tip = givenTip(target);
    if (!target.tip.empty()) used.insert(target.tip);
  }
  auto isPanel = [](const FrameKeyboard::Target& target) {
    return target.kind == FrameKeyboard::Target::kFoldedPanel;
  };
  // The first letters of the caption's words for everyone first, then its other letters, then
  // digits, so that one caption's letter does not take another's initial.
  const auto passes = {
      +[](const std::string& caption) {
        std::string letters;
        bool wordStart = true;
        for (char c : caption) {
          if (std::isalpha(static_cast<unsigned char>(c)) && wordStart) letters += c;
          wordStart = !std::isalnum(static_cast<unsigned char>(c));
        }
        return letters;
      },
      +[](const std::string& caption) {
        std::string letters;
        for (char c : caption) {
          if (std::isalpha(static_cast<unsigned char>(c))) letters += c;
        }
        return letters;
      },
      +[](const std::string&) { return std::string("123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"); }};
  for (const auto& candidates : passes) {
    for (auto& target : targets) {
      if (!target.tip.empty()) continue;
      for (char c : candidates(upper(target.caption))) {
        const std::string tip = isPanel(target) ? std::string{kPanelPrefix, c} : std::string(1, c);
        if (used.insert(tip).second) {
          target.tip = tip;
          break;
        }
      }
    }
  }
}

FrameKeyboard::FrameKeyboard(wxAuiMDIParentFrame& frame, RibbonBuilder& ribbon, Hooks hooks)
    : frame_(frame), ribbon_(ribbon), hooks_(std::move(hooks)) {
  wxEvtHandler::AddFilter(this);
}

FrameKeyboard::~FrameKeyboard() {
  wxEvtHandler::RemoveFilter(this);
  for (KeyTipWindow* window : tipWindows_) window->Destroy();
}

bool FrameKeyboard::isOurs(const wxEvent& event) const {
  auto* window = dynamic_cast<wxWindow*>(event.GetEventObject());
  if (window == nullptr) return false;
  // A key that reaches a tip (the window under the pointer, where no window manager gives the
  // focus) is the main window's too.
  // So is one that reaches an open folded panel, a window of its own.
  wxWindow* top = wxGetTopLevelParent(window);
  wxRibbonPanel* open = ribbon_.openFoldedPanel();
  return top == &frame_ || dynamic_cast<KeyTipWindow*>(top) != nullptr ||
         (open != nullptr && top == wxGetTopLevelParent(open));
}

int FrameKeyboard::FilterEvent(wxEvent& event) {
  const wxEventType type = event.GetEventType();
  // A window that had the keyboard was hidden or destroyed (a pane pinned or closed, a slide-out
  // gone back, a document closed): the toolkit leaves the keyboard nowhere, where not even F10
  // arrives. Once things settle it goes where a user would look for it.
  if ((type == wxEVT_KILL_FOCUS || type == wxEVT_DESTROY) && isOurs(event) && !homeAsked_) {
    homeAsked_ = true;
    frame_.CallAfter([this] {
      homeAsked_ = false;
      if (!frame_.IsBeingDeleted()) keepKeyboardInWindow();
    });
  }
  if (type == wxEVT_KEY_DOWN && isOurs(event)) {
    // Alt pressed and released with nothing between shows the tips.
    const auto& key = static_cast<const wxKeyEvent&>(event);
    altAlone_ = mode_ == Mode::kIdle && key.GetKeyCode() == WXK_ALT &&
                (key.GetModifiers() & ~wxMOD_ALT) == 0;
    return Event_Skip;
  }
  if (type == wxEVT_CHAR_HOOK && isOurs(event)) {
    const auto& key = static_cast<const wxKeyEvent&>(event);
    if (key.GetKeyCode() != WXK_ALT) altAlone_ = false;
    if (mode_ != Mode::kIdle) return modeKey(key) ? Event_Processed : Event_Skip;
    if (key.GetModifiers() == wxMOD_ALT && key.GetKeyCode() < 128 &&
        std::isalnum(key.GetKeyCode())) {
      // Alt with a tip's key: the tips, and that key at once.
      enter();
      modeKey(key);
      return Event_Processed;
    }
    return standardKey(key) ? Event_Processed : Event_Skip;
  }
  if (type == wxEVT_KEY_UP && isOurs(event)) {
    const auto& key = static_cast<const wxKeyEvent&>(event);
    if (key.GetKeyCode() == WXK_ALT && altAlone_ && mode_ == Mode::kIdle) {
      altAlone_ = false;
      enter();
      return Event_Processed;
    }
    altAlone_ = false;
    return Event_Skip;
  }
  if (mode_ == Mode::kIdle) return Event_Skip;
  const bool press =
      type == wxEVT_LEFT_DOWN || type == wxEVT_RIGHT_DOWN || type == wxEVT_MIDDLE_DOWN;
  // The window system also reports a window raised or restacked as moved, sometimes well after
  // the fact: only a real change of place or size counts.
  const bool frameChange = event.GetEventObject() == &frame_ &&
                           (type == wxEVT_ICONIZE || ((type == wxEVT_SIZE || type == wxEVT_MOVE) &&
                                                      frame_.GetRect() != frameRect_));
  const bool leftProgram =
      type == wxEVT_ACTIVATE_APP && !static_cast<wxActivateEvent&>(event).GetActive();
  // The user took the mouse, or the window changed under the tips: the keyboard goes back.
  if (press || frameChange || leftProgram) leave(!press);
  return Event_Skip;
}

bool FrameKeyboard::standardKey(const wxKeyEvent& key) {
  const int code = key.GetKeyCode();
  const int modifiers = key.GetModifiers();
  if (modifiers == wxMOD_NONE && code == WXK_F10) {
    enter();
    return true;
  }
  if (modifiers != wxMOD_CONTROL && modifiers != (wxMOD_CONTROL | wxMOD_SHIFT)) return false;
  const bool shift = (modifiers & wxMOD_SHIFT) != 0;
  if (code == WXK_TAB || code == WXK_F6) {
    wxAuiNotebook* documents = frame_.GetNotebook();
    if (documents != nullptr && documents->GetPageCount() > 1) documents->AdvanceSelection(!shift);
    return true;
  }
  if (shift) return false;
  int command = 0;
  switch (code) {
    case 'N':
      command = kNewConfig;
      break;
    case 'O':
      command = kLoadFromFile;
      break;
    case 'S':
      command = kSaveToFile;
      break;
    case WXK_F4:
      command = kIdClose;
      break;
    default:
      return false;
  }
  if (hooks_.enabled && !hooks_.enabled(command)) return true;
  wxWindow* page = command == kIdClose ? frame_.GetActiveChild() : nullptr;
  if (page != nullptr && isInside(wxWindow::FindFocus(), page)) {
    // The last page goes only once the close is over, and takes the keyboard with it.
    page->Bind(wxEVT_DESTROY, [this, page](wxWindowDestroyEvent& event) {
      event.Skip();
      if (event.GetEventObject() != page || frame_.IsBeingDeleted()) return;
      frame_.CallAfter([this] { keepKeyboardInWindow(); });
    });
  }
  hooks_.runCommand(command);
  if (command == kIdClose) frame_.CallAfter([this] { keepKeyboardInWindow(); });
  return true;
}

void FrameKeyboard::keepKeyboardInWindow() {
  // The keyboard is nowhere, in a window out of view, or in the documents' notebook once it is
  // empty, where no key arrives: it goes to the document now in front, or into the main window.
  // The frame itself cannot hold it: a control of the window takes it, and the ribbon when no
  // other is in view. The toolkit's own record keeps the keyboard's place while another program
  // has it; a window given the keyboard before it could take it is its place already.
  GtkWidget* held = gtk_window_get_focus(GTK_WINDOW(frame_.GetHandle()));
  wxWindow* focus = wxWindow::FindFocus();
  wxAuiMDIChildFrame* child = frame_.GetActiveChild();
  wxWindow* documents = frame_.GetClientWindow();
  const bool inView = (held != nullptr && gtk_widget_is_drawable(held)) ||
                      (focus != nullptr && focus->IsShownOnScreen());
  const bool inEmptyDocuments =
      child == nullptr &&
      ((held != nullptr &&
        (held == documents->GetHandle() || gtk_widget_is_ancestor(held, documents->GetHandle()))) ||
       (focus != nullptr && isInside(focus, documents)));
  if (inView && !inEmptyDocuments) return;
  if (child != nullptr && child->IsShownOnScreen()) {
    child->SetFocus();
    return;
  }
  const std::vector<const wxWindow*> skip{ribbon_.bar(), documents};
  if (wxWindow* control = firstControl(&frame_, skip)) {
    control->SetFocus();
  } else {
    ribbon_.bar()->SetFocus();
  }
}

void FrameKeyboard::enter() {
  focusBefore_ = wxWindow::FindFocus();
  frameRect_ = frame_.GetRect();
  mode_ = Mode::kTips;
  level_ = Level::kTop;
  openPanel_ = nullptr;
  typed_.clear();
  showTopTips();
}

void FrameKeyboard::leave(bool giveFocusBack) {
  hideTips();
  ribbon_.keyboardView()->clearFocus();
  refreshAll(ribbon_.bar());
  ring_.clear();
  const Mode was = mode_;
  mode_ = Mode::kIdle;
  level_ = Level::kTop;
  openPanel_ = nullptr;
  if (giveFocusBack && was != Mode::kIdle && focusBefore_ != nullptr &&
      wxGetTopLevelParent(focusBefore_) == &frame_ && focusBefore_->IsShownOnScreen()) {
    focusBefore_->SetFocus();
  }
  focusBefore_ = nullptr;
}

bool FrameKeyboard::modeKey(const wxKeyEvent& key) {
  const int code = key.GetKeyCode();
  if (code == WXK_ESCAPE) {
    stepBack();
    return true;
  }
  if (code == WXK_F10 || code == WXK_ALT) {
    // A folded panel the keys opened goes with them, as it goes on Escape after a click.
    ribbon_.closeFoldedPanel();
    leave();
    return true;
  }
  if (code == WXK_SHIFT || code == WXK_CONTROL) return false;
  if (mode_ == Mode::kTips) {
    if (code == WXK_LEFT || code == WXK_RIGHT || code == WXK_UP || code == WXK_DOWN ||
        code == WXK_TAB) {
      startNavigation();
      return true;
    }
    if (code >= 0 && code < 128 && std::isalnum(code)) {
      typed_ += static_cast<char>(std::toupper(code));
      for (const Target& target : tips_) {
        if (target.tip == typed_) {
          typed_.clear();
          use(target);
          return true;
        }
      }
      const bool begins = std::any_of(tips_.begin(), tips_.end(), [&](const Target& target) {
        return target.tip.rfind(typed_, 0) == 0;
      });
      if (!begins) typed_.clear();
      return true;
    }
    return true;
  }
  // Navigation.
  switch (code) {
    case WXK_LEFT:
      moveFocus(-1);
      break;
    case WXK_RIGHT:
      moveFocus(1);
      break;
    case WXK_TAB:
      moveFocus(key.ShiftDown() ? -1 : 1);
      break;
    case WXK_UP:
      moveRow(false);
      break;
    case WXK_DOWN:
      moveRow(true);
      break;
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
    case WXK_SPACE:
      if (const Target* target = focused()) {
        const Target chosen = *target;
        use(chosen);
      }
      break;
    default:
      break;
  }
  return true;
}

std::vector<FrameKeyboard::Target> FrameKeyboard::topTargets() const {
  std::vector<Target> targets;
  wxRibbonBar* bar = ribbon_.bar();
  for (size_t p = 0; p < bar->GetPageCount(); ++p) {
    Target target;
    target.kind = Target::kPage;
    target.page = bar->GetPage(static_cast<int>(p));
    target.caption = target.page->GetLabel().utf8_string();
    targets.push_back(target);
  }
  Target about;
  about.kind = Target::kAbout;
  about.id = kIdAbout;
  about.caption = "About";
  targets.push_back(about);
  assignKeyTips(targets);
  return targets;
}

std::vector<FrameKeyboard::Target> FrameKeyboard::panelItems(wxRibbonPanel* panel,
                                                             wxRibbonPanel* holder) const {
  std::vector<Target> targets;
  for (wxWindow* child : holder->GetChildren()) {
    Target target;
    target.page = dynamic_cast<wxRibbonPage*>(panel->GetParent());
    target.panel = panel;
    if (auto* bar = dynamic_cast<wxRibbonButtonBar*>(child)) {
      for (size_t i = 0; i < bar->GetButtonCount(); ++i) {
        target.kind = Target::kButton;
        target.bar = bar;
        target.id = bar->GetItemId(bar->GetItem(i));
        target.caption = ribbon_.captionOf(target.id);
        target.enabled = !hooks_.enabled || hooks_.enabled(target.id);
        targets.push_back(target);
      }
    } else if (auto* list = dynamic_cast<wxOwnerDrawnComboBox*>(child)) {
      target.kind = Target::kList;
      target.list = list;
      target.id = list->GetId();
      target.enabled = list->IsEnabled();
      switch (target.id) {
        case kIdComPortList:
          target.caption = "COM port";
          break;
        case kIdBaudList:
          target.caption = "Baud rate";
          break;
        case kIdNetworkList:
          target.caption = "IP Network";
          break;
        default:
          target.caption = list->GetName().utf8_string();
          break;
      }
      targets.push_back(target);
    }
  }
  return targets;
}

std::vector<FrameKeyboard::Target> FrameKeyboard::pageLetters(wxRibbonPage* page) const {
  std::vector<Target> all;
  for (wxWindow* child : page->GetChildren()) {
    auto* panel = dynamic_cast<wxRibbonPanel*>(child);
    if (panel == nullptr || !panel->IsShown()) continue;
    // An opened folded panel holds its controls in a window of its own meanwhile.
    wxRibbonPanel* holder =
        panel->GetExpandedPanel() != nullptr ? panel->GetExpandedPanel() : panel;
    const std::vector<Target> inside = panelItems(panel, holder);
    all.insert(all.end(), inside.begin(), inside.end());
    Target folded;
    folded.kind = Target::kFoldedPanel;
    folded.page = page;
    folded.panel = panel;
    folded.caption = panel->GetLabel().utf8_string();
    all.push_back(folded);
  }
  // Every button and list of the page has its letter whether enabled or folded or not: a command
  // keeps it whatever is enabled and whatever the window's size folds.
  assignKeyTips(all);
  return all;
}

std::vector<FrameKeyboard::Target> FrameKeyboard::pageTargets(wxRibbonPage* page) const {
  std::vector<Target> targets;
  for (const Target& target : pageLetters(page)) {
    const bool folded = target.panel->IsMinimised();
    if (target.kind == Target::kFoldedPanel ? folded : !folded && target.enabled) {
      targets.push_back(target);
    }
  }
  return targets;
}

std::vector<FrameKeyboard::Target> FrameKeyboard::openedPanelTargets(wxRibbonPanel* panel) const {
  std::vector<Target> targets;
  auto* page = dynamic_cast<wxRibbonPage*>(panel->GetParent());
  if (page == nullptr) return targets;
  for (const Target& target : pageLetters(page)) {
    if (target.panel == panel && target.kind != Target::kFoldedPanel && target.enabled) {
      targets.push_back(target);
    }
  }
  return targets;
}

wxRect FrameKeyboard::screenRect(const Target& target) const {
  wxRibbonBar* bar = ribbon_.bar();
  const RibbonKeyboardView& view = *ribbon_.keyboardView();
  switch (target.kind) {
    case Target::kPage: {
      auto found = view.tabRects.find(target.page);
      if (found == view.tabRects.end()) return {};
      return wxRect(bar->ClientToScreen(found->second.GetPosition()), found->second.GetSize());
    }
    case Target::kAbout:
      return wxRect(bar->ClientToScreen(view.helpRect.GetPosition()), view.helpRect.GetSize());
    case Target::kButton: {
      wxWindow* top = wxGetTopLevelParent(target.bar);
      if (!top->IsShown()) return {};
      const wxRect rect = target.bar->GetItemRect(target.id);
      if (top == &frame_) {
        return wxRect(target.bar->ClientToScreen(rect.GetPosition()), rect.GetSize());
      }
      // An opened folded panel's window is not yet where the window manager puts it when its
      // tips are shown: its place is reckoned from where it was asked to be.
      wxPoint at = rect.GetPosition();
      for (wxWindow* window = target.bar; window != top; window = window->GetParent()) {
        at += window->GetPosition();
      }
      return wxRect(top->GetPosition() + top->GetClientAreaOrigin() + at, rect.GetSize());
    }
    case Target::kList:
      return target.list->GetScreenRect();
    case Target::kFoldedPanel:
      return target.panel->GetScreenRect();
  }
  return {};
}

void FrameKeyboard::showTopTips() {
  // The tab strip is drawn by now: its tabs' places are known.
  ribbon_.bar()->Update();
  showTipsOf(topTargets());
}

void FrameKeyboard::showTipsOf(const std::vector<Target>& targets) {
  hideTips();
  tips_ = targets;
  for (size_t index = 0; index < tips_.size(); ++index) {
    const Target& target = tips_[index];
    const wxRect rect = screenRect(target);
    // A control the ribbon has scrolled out of view keeps its letter, and comes into view when
    // it is used; its tip would stand beside the window.
    if (rect.IsEmpty() || !inView(target, rect)) continue;
    auto* window = new KeyTipWindow(&frame_, target.tip);
    window->Position(tipPlace(target, rect, window->GetSize()), wxSize(0, 0));
    window->Show();
    tipWindows_.push_back(window);
    standing_.push_back(index);
  }
}

wxPoint FrameKeyboard::tipPlace(const Target& target, const wxRect& rect,
                                const wxSize& size) const {
  // Under the middle of what it names: a tab's over the page's top edge, a large button's in the
  // room its bar leaves above the panel's caption, as the framework places them, so no label's
  // text is hidden.
  wxPoint at(rect.x + (rect.width - size.x) / 2, rect.GetBottom() + 1);
  switch (target.kind) {
    case Target::kPage:
    case Target::kAbout: {
      // From the foot of the tab's caption: the page's top edge may hold labels.
      const wxRibbonArtProvider* art = ribbon_.bar()->GetArtProvider();
      wxClientDC dc(ribbon_.bar());
      if (art != nullptr) dc.SetFont(art->GetFont(wxRIBBON_ART_TAB_LABEL_FONT));
      const int caption = dc.GetTextExtent("Ag").y;
      at.y = std::min(at.y, rect.y + (rect.height + caption) / 2);
      break;
    }
    case Target::kButton: {
      // A button the ribbon made smaller has its label beside its picture and another button
      // under it: the tip stands on the picture.
      if (rect.height < frame_.FromDIP(kLargeButtonHeight)) {
        at = wxPoint(rect.x + (frame_.FromDIP(kSmallPictureWidth) - size.x) / 2,
                     rect.y + (rect.height - size.y) / 2);
        break;
      }
      // A bar as tall as its buttons, as in a folded panel's own window, ends where the caption
      // begins: the tip stands on the button's picture, over no text.
      const int under =
          target.bar->GetClientSize().y - target.bar->GetItemRect(target.id).GetBottom() - 1;
      if (under < size.y) {
        at.y = rect.y + frame_.FromDIP(kPictureTop) +
               (frame_.FromDIP(kLargePictureHeight) - size.y) / 2;
      }
      break;
    }
    case Target::kList: {
      // Over the left end of the list's field, under the line its value is centred on: the arrow,
      // the value and the list below, whose value stands a field's margin lower, are left clear.
      auto* list = static_cast<wxOwnerDrawnComboBox*>(target.list);
      const wxRect field = list->GetTextRect();
      at = list->ClientToScreen(
          wxPoint(field.x, field.y + (field.height + list->GetCharHeight()) / 2));
      break;
    }
    case Target::kFoldedPanel:
      // On the panel's own caption band, not over what is docked under the ribbon.
      at.y = rect.GetBottom() + 1 - size.y;
      break;
  }
  // Inside the window, and inside the opened panel that holds the control.
  std::vector<wxRect> bounds{wxRect(frame_.ClientToScreen(wxPoint(0, 0)), frame_.GetClientSize())};
  if (target.kind == Target::kButton) {
    if (wxWindow* top = wxGetTopLevelParent(target.bar); top != &frame_) {
      bounds.emplace_back(top->GetPosition(), top->GetSize());
    }
  }
  for (const wxRect& within : bounds) {
    at.x = std::max(within.x, std::min(at.x, within.GetRight() + 1 - size.x));
    at.y = std::max(within.y, std::min(at.y, within.GetBottom() + 1 - size.y));
  }
  return at;
}

void FrameKeyboard::hideTips() {
  for (KeyTipWindow* window : tipWindows_) window->Destroy();
  tipWindows_.clear();
  standing_.clear();
  tips_.clear();
  typed_.clear();
}

std::vector<FrameKeyboard::Target> FrameKeyboard::shownTips() const { return tips_; }

std::vector<std::pair<FrameKeyboard::Target, wxRect>> FrameKeyboard::standingTips() const {
  std::vector<std::pair<Target, wxRect>> standing;
  for (size_t i = 0; i < tipWindows_.size(); ++i) {
    standing.emplace_back(tips_[standing_[i]], tipWindows_[i]->GetScreenRect());
  }
  return standing;
}

const FrameKeyboard::Target* FrameKeyboard::focused() const {
  if (mode_ != Mode::kNavigation || focusIndex_ >= ring_.size()) return nullptr;
  return &ring_[focusIndex_];
}

void FrameKeyboard::use(const Target& target) {
  switch (target.kind) {
    case Target::kPage:
      ribbon_.bar()->SetActivePage(target.page);
      if (!ribbon_.bar()->ArePanelsShown()) ribbon_.bar()->ShowPanels(true);
      if (mode_ == Mode::kNavigation) return;
      level_ = Level::kPage;
      ribbon_.bar()->Update();
      showTipsOf(pageTargets(target.page));
      return;
    case Target::kFoldedPanel:
      bringIntoView(target);
      target.panel->ShowExpanded();
      if (target.panel->GetExpandedPanel() != nullptr) {
        openPanel_ = target.panel;
        level_ = Level::kPanel;
        if (mode_ == Mode::kNavigation) {
          // The arrows go round the opened panel's controls until Escape closes it.
          ring_ = openedPanelTargets(target.panel);
          focusIndex_ = 0;
          showFocus();
          // Its window is drawn once shown.
          frame_.CallAfter([this] {
            if (mode_ == Mode::kNavigation && openPanel() != nullptr) showFocus();
          });
          return;
        }
        hideTips();
        mode_ = Mode::kTips;
        // Its buttons have their places once its window is shown.
        frame_.CallAfter([this, panel = target.panel] {
          if (mode_ != Mode::kTips || panel->GetExpandedPanel() == nullptr) return;
          showTipsOf(openedPanelTargets(panel));
        });
      }
      return;
    case Target::kList: {
      bringIntoView(target);
      leave(false);
      auto* list = static_cast<wxOwnerDrawnComboBox*>(target.list);
      list->SetFocus();
      list->Popup();
      return;
    }
    case Target::kAbout:
    case Target::kButton: {
      bringIntoView(target);
      leave();
      if (ribbon_.opensItems(target.id)) {
        wxMenu menu;
        hooks_.fillItems(target.id, menu);
        const wxRect rect = screenRect(target);
        wxWindow* owner = target.bar != nullptr ? static_cast<wxWindow*>(target.bar) : &frame_;
        const int chosen =
            WindowsLib::popupMenuSelection(owner, menu, wxPoint(rect.x, rect.GetBottom()));
        ribbon_.closeFoldedPanel();
        if (chosen > 0) hooks_.runCommand(chosen);
        return;
      }
      ribbon_.closeFoldedPanel();
      if (!hooks_.enabled || hooks_.enabled(target.id)) hooks_.runCommand(target.id);
      return;
    }
  }
}

std::vector<FrameKeyboard::Target> FrameKeyboard::navigationRing() const {
  std::vector<Target> ring = topTargets();
  // The about button ends the tab row; the active page's controls follow.
  if (wxRibbonPage* page = ribbon_.bar()->GetPage(ribbon_.bar()->GetActivePage())) {
    const std::vector<Target> controls = pageTargets(page);
    ring.insert(ring.end(), controls.begin(), controls.end());
  }
  return ring;
}

void FrameKeyboard::startNavigation() {
  hideTips();
  mode_ = Mode::kNavigation;
  focusIndex_ = 0;
  if (wxRibbonPanel* panel = openPanel()) {
    ring_ = openedPanelTargets(panel);
    showFocus();
    return;
  }
  ring_ = navigationRing();
  // The active page's tab first.
  for (size_t i = 0; i < ring_.size(); ++i) {
    if (ring_[i].kind == Target::kPage &&
        ring_[i].page == ribbon_.bar()->GetPage(ribbon_.bar()->GetActivePage())) {
      focusIndex_ = i;
    }
  }
  showFocus();
}

void FrameKeyboard::moveFocus(int step) {
  if (ring_.empty()) return;
  const Target before = ring_[focusIndex_];
  const int count = static_cast<int>(ring_.size());
  focusIndex_ = static_cast<size_t>((static_cast<int>(focusIndex_) + step % count + count) % count);
  // A tab reached shows its page, and the ring takes that page's controls.
  if (ring_[focusIndex_].kind == Target::kPage && ring_[focusIndex_].page != before.page) {
    wxRibbonPage* page = ring_[focusIndex_].page;
    ribbon_.bar()->SetActivePage(page);
    ring_ = navigationRing();
    for (size_t i = 0; i < ring_.size(); ++i) {
      if (ring_[i].kind == Target::kPage && ring_[i].page == page) focusIndex_ = i;
    }
  }
  showFocus();
}

void FrameKeyboard::moveRow(bool down) {
  if (ring_.empty()) return;
  // An opened panel's controls are one row, whatever their places.
  if (openPanel() != nullptr) {
    moveFocus(down ? 1 : -1);
    return;
  }
  const bool onTabs =
      ring_[focusIndex_].kind == Target::kPage || ring_[focusIndex_].kind == Target::kAbout;
  if (down && onTabs) {
    for (size_t i = 0; i < ring_.size(); ++i) {
      if (ring_[i].kind != Target::kPage && ring_[i].kind != Target::kAbout) {
        focusIndex_ = i;
        break;
      }
    }
  } else if (!down && !onTabs) {
    for (size_t i = 0; i < ring_.size(); ++i) {
      if (ring_[i].kind == Target::kPage &&
          ring_[i].page == ribbon_.bar()->GetPage(ribbon_.bar()->GetActivePage())) {
        focusIndex_ = i;
      }
    }
  } else {
    moveFocus(down ? 1 : -1);
    return;
  }
  showFocus();
}

void FrameKeyboard::showFocus() {
  RibbonKeyboardView& view = *ribbon_.keyboardView();
  view.clearFocus();
  if (const Target* target = focused()) {
    switch (target->kind) {
      case Target::kPage:
        view.focusedTab = target->page;
        break;
      case Target::kAbout:
        view.focusedHelp = true;
        break;
      case Target::kButton:
        view.focusedBar = target->bar;
        view.focusedButton = target->id;
        break;
      case Target::kList:
        // A list shows the toolkit's own focus; the keys stay the ribbon's.
        target->list->SetFocus();
        break;
      case Target::kFoldedPanel:
        view.focusedPanel = target->panel;
        break;
    }
    // A list the arrows passed keeps the toolkit's focus, which goes nowhere once its page is
    // hidden: the window system then takes the next arrow for itself, and it never reaches here.
    wxWindow* focus = wxWindow::FindFocus();
    if (target->kind != Target::kList && focus != nullptr && isInside(focus, ribbon_.bar())) {
      if (focusBefore_ != nullptr && focusBefore_->IsShownOnScreen()) {
        focusBefore_->SetFocus();
      } else {
        ribbon_.bar()->SetFocus();
      }
    }
    bringIntoView(*target);
  }
  refreshAll(ribbon_.bar());
  if (wxRibbonPanel* panel = openPanel()) refreshAll(panel->GetExpandedPanel());
}

wxRibbonPanel* FrameKeyboard::openPanel() const {
  return openPanel_ != nullptr && openPanel_->GetExpandedPanel() != nullptr ? openPanel_ : nullptr;
}

void FrameKeyboard::stepBack() {
  if (wxRibbonPanel* panel = openPanel()) {
    ribbon_.closeFoldedPanel();
    openPanel_ = nullptr;
    level_ = Level::kPage;
    if (mode_ == Mode::kNavigation) {
      ring_ = navigationRing();
      for (size_t i = 0; i < ring_.size(); ++i) {
        if (ring_[i].kind == Target::kFoldedPanel && ring_[i].panel == panel) focusIndex_ = i;
      }
      showFocus();
    } else if (auto* page = dynamic_cast<wxRibbonPage*>(panel->GetParent())) {
      showTipsOf(pageTargets(page));
    }
    return;
  }
  if (mode_ == Mode::kTips && level_ != Level::kTop) {
    level_ = Level::kTop;
    showTopTips();
    return;
  }
  ribbon_.closeFoldedPanel();
  leave();
}

bool FrameKeyboard::inView(const Target& target, const wxRect& rect) const {
  const wxPoint middle(rect.x + rect.width / 2, rect.y + rect.height / 2);
  const wxRect frame = frame_.GetScreenRect();
  switch (target.kind) {
    case Target::kPage:
    case Target::kAbout:
      return ribbon_.bar()->GetScreenRect().Intersect(frame).Contains(middle);
    case Target::kButton:
      // A button of an opened panel's own window is wherever that window is.
      if (wxGetTopLevelParent(target.bar) != &frame_) return true;
      if (!target.bar->IsShownOnScreen()) return false;
      break;
    case Target::kList:
      if (!target.list->IsShownOnScreen()) return false;
      break;
    case Target::kFoldedPanel:
      if (!target.panel->IsShownOnScreen()) return false;
      break;
  }
  return target.page != nullptr && target.page->GetScreenRect().Intersect(frame).Contains(middle);
}

void FrameKeyboard::bringIntoView(const Target& target) {
  if (target.page == nullptr || target.kind == Target::kPage || target.kind == Target::kAbout) {
    return;
  }
  if (target.kind == Target::kButton && wxGetTopLevelParent(target.bar) != &frame_) return;
  const wxRect rect = screenRect(target);
  const wxRect shown = target.page->GetScreenRect();
  if (rect.IsEmpty() || shown.IsEmpty()) return;
  if (rect.x < shown.x) {
    target.page->ScrollPixels(rect.x - shown.x);
  } else if (rect.GetRight() > shown.GetRight()) {
    target.page->ScrollPixels(std::min(rect.GetRight() - shown.GetRight(), rect.x - shown.x));
  }
}

}  // namespace Pelorvane::Quayset

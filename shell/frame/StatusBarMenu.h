// The status bar's own menu: a right-click on the bar lists its elements by label, each checked
// while it is shown; unchecking one hides it and the elements after it close up. The elements
// hidden are kept in the settings file ([Workspace] "StatusBarHidden", by label), so the bar
// comes back as the user left it. User-interface thread only.
#pragma once

#include <set>
#include <string>

#include "shell/frame/MainStatusBar.h"

class wxContextMenuEvent;

namespace Pelorvane::Quayset {

class StatusBarMenu {
 public:
  static constexpr const char* kSection = "Workspace";
  static constexpr const char* kHiddenKey = "StatusBarHidden";

  // The element's label, empty for the help field, which has no place in the menu.
  static std::string label(MainStatusBar::Field field);

  // Hides what the settings say, and opens on a right-click on the bar or its load bars. Lives
  // as long as the bar's window.
  explicit StatusBarMenu(MainStatusBar& bar);
  StatusBarMenu(const StatusBarMenu&) = delete;
  StatusBarMenu& operator=(const StatusBarMenu&) = delete;

  // The menu at that point of the screen; the element chosen is shown or hidden.
  void open(const wxPoint& screenPoint);

 private:
  void onContextMenu(wxContextMenuEvent& event);
  void save() const;

  MainStatusBar& bar_;
};

}  // namespace Pelorvane::Quayset

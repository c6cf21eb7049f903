/*
 * Keeps which status bar elements are hidden as a comma-separated list of labels in the settings.
 * The constructor reads that list and hides the elements named; later a context menu event leads
 * to open(), which flips one element and calls save(). No copy of the state is held here: the
 * menu's checks and the saved list are both taken from the bar.
 */
#include "shell/frame/StatusBarMenu.h"

#include <wx/menu.h>
#include <wx/statusbr.h>

#include <sstream>

#include "controls/ModalPrompts.h"
#include "foundation/FileAppSettings.h"

namespace Pelorvane::Quayset {

namespace {

// An element's menu item: this id plus its field.
constexpr int kFirstElementItem = 1;

}  // namespace

// Serves as menu text and as stored name, so after a rewording an element saved under the old
// label is no longer hidden at start, and a comma inside a label would split it on reading.
std::string StatusBarMenu::label(MainStatusBar::Field field) {
  switch (field) {
    case MainStatusBar::kComPort:
      return "COM Port";
    case MainStatusBar::kBaudRate:
      return "Baud Rate";
    case MainStatusBar::kPortStatus:
      return "Port Status";
    case MainStatusBar::kPcLoadBar:
      return "PC Receive Load Bar";
    case MainStatusBar::kPcLoadText:
      return "PC Receive Load %";
    case MainStatusBar::kLogging:
      return "Logging";
    case MainStatusBar::kBusLoadBar:
      return "NMEA 2000 Bus Load Bar";
    case MainStatusBar::kBusLoadText:
      return "NMEA 2000 Bus Load %";
    case MainStatusBar::kTotalLen:
      return "Total LEN";
    case MainStatusBar::kDeviceCount:
      return "Total LEN Device Count";
    default:
      return {};
  }
}

StatusBarMenu::StatusBarMenu(MainStatusBar& bar) : bar_(bar) {
  FileAppSettings settings;
  std::stringstream hidden(settings.file().readText(kSection, kHiddenKey).value_or(""));
  for (std::string name; std::getline(hidden, name, ',');) {
    for (int field = 0; field < MainStatusBar::kFieldCount; ++field) {
      const auto each = static_cast<MainStatusBar::Field>(field);
      // An empty name, as between two commas, would equal the empty label of an unlisted field and
      // hide it. A name that matches no label is ignored.
      if (!name.empty() && label(each) == name) bar_.showElement(each, false);
    }
  }
  // The load bars are windows of their own; their right-clicks come up to the bar.
  bar_.window()->Bind(wxEVT_CONTEXT_MENU, &StatusBarMenu::onContextMenu, this);
}

void StatusBarMenu::onContextMenu(wxContextMenuEvent& event) {
  wxPoint at = event.GetPosition();
  // From the keyboard: under the bar's left end.
  if (at == wxDefaultPosition) at = bar_.window()->ClientToScreen(wxPoint(0, 0));
  open(at);
}

void StatusBarMenu::open(const wxPoint& screenPoint) {
  wxMenu menu;
  for (int field = 0; field < MainStatusBar::kFieldCount; ++field) {
    const auto each = static_cast<MainStatusBar::Field>(field);
    if (label(each).empty()) continue;
    menu.AppendCheckItem(kFirstElementItem + field, wxString::FromUTF8(label(each)))
        ->Check(bar_.elementShown(each));
  }
  // Item ids start at 1, so a result of 0 becomes -1 and is dropped below, while id 4 gives field
  // 3.
  const int chosen =
      WindowsLib::popupMenuSelection(bar_.window(), menu, screenPoint) - kFirstElementItem;
  if (chosen < 0 || chosen >= MainStatusBar::kFieldCount) return;
  const auto field = static_cast<MainStatusBar::Field>(chosen);
  bar_.showElement(field, !bar_.elementShown(field));
  save();
}

void StatusBarMenu::save() const {
  std::string hidden;
  for (int field = 0; field < MainStatusBar::kFieldCount; ++field) {
    const auto each = static_cast<MainStatusBar::Field>(field);
    if (label(each).empty() || bar_.elementShown(each)) continue;
    if (!hidden.empty()) hidden += ',';
    hidden += label(each);
  }
  FileAppSettings settings;
  // With nothing hidden an empty text replaces the earlier list, and the constructor then finds no
  // names.
  settings.file().writeText(kSection, kHiddenKey, hidden);
}

}  // namespace Pelorvane::Quayset

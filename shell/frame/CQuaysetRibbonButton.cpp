/*
 * Keeps one menu command's button in a ribbon button bar, found there by its command ID, and
 * rebuilds it when it changes between plain and drop-down.
 */
#include "shell/frame/CQuaysetRibbonButton.h"

#include "shell/frame/RibbonImages.h"

namespace Pelorvane::Quayset {

CQuaysetRibbonButton::CQuaysetRibbonButton(wxRibbonButtonBar* bar, MenuButtonSpec spec)
    : bar_(bar), spec_(std::move(spec)) {
  insert(false);
}

void CQuaysetRibbonButton::insert(bool dropDown) {
  const wxString label = wxString::FromUTF8(spec_.caption);
  const wxString help = wxString::FromUTF8(spec_.tooltip);
  const wxBitmap large = ribbonImage(spec_.image, true);
  const wxBitmap small = ribbonImage(spec_.image, false);
  // Starts as the end of the bar, for a command not there yet. In a bar of five with the button at
  // 2, deletion leaves four and insertion at 2 restores the order.
  size_t position = bar_->GetButtonCount();
  for (size_t i = 0; i < bar_->GetButtonCount(); ++i) {
    if (bar_->GetItemId(bar_->GetItem(i)) == spec_.commandId) {
      position = i;
      bar_->DeleteButton(spec_.commandId);
      break;
    }
  }
  bar_->InsertButton(position, spec_.commandId, label, large, small, wxNullBitmap, wxNullBitmap,
                     dropDown ? wxRIBBON_BUTTON_DROPDOWN : wxRIBBON_BUTTON_NORMAL, help);
}

void CQuaysetRibbonButton::setSubItems(const std::vector<std::pair<int, std::string>>& items,
                                       bool runsCommand) {
  items_ = items;
  // The flag starts true, matching the constructor's plain button, so a change of items alone
  // rebuilds nothing.
  if (runsCommand != runsCommand_) {
    runsCommand_ = runsCommand;
    // A button bar cannot change a button's kind: the button is made again in its place.
    insert(!runsCommand);
    // The bar lays out an inserted button only when realized.
    bar_->Realize();
  }
  bar_->Refresh();
}

std::string CQuaysetRibbonButton::hint() const {
  // Asked anew on each call, so the reason follows the command's current state.
  return spec_.hint ? spec_.hint(spec_.commandId) : std::string();
}

std::string CQuaysetRibbonButton::tooltipText() const {
  const std::string reason = hint();
  return reason.empty() ? spec_.tooltip : spec_.tooltip + "\n\n" + reason;
}

}  // namespace Pelorvane::Quayset

#include "controls/PeloComboBoxMFC.h"

#include <nlohmann/json.hpp>
#include <wx/dc.h>
#include <wx/settings.h>

#include <algorithm>

#include "foundation/TraceLogFile.h"

namespace WindowsLib {

using Pelorvane::TraceLogFile;

namespace {

// Lets the window draw again however an update ends.
class FreezeGuard {
 public:
  explicit FreezeGuard(wxWindow& window) : window_(window) { window_.Freeze(); }
  ~FreezeGuard() { window_.Thaw(); }
  FreezeGuard(const FreezeGuard&) = delete;
  FreezeGuard& operator=(const FreezeGuard&) = delete;

 private:
  wxWindow& window_;
};

}  // namespace

PeloComboBoxMFC::PeloComboBoxMFC() {
  Bind(wxEVT_COMBOBOX, [this](wxCommandEvent& event) {
    event.Skip();
    notifyHost(this, kNotifyComboSelection);
  });
}

bool PeloComboBoxMFC::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                             const wxSize& size) {
  if (!wxOwnerDrawnComboBox::Create(parent, id, wxEmptyString, pos, size, 0, nullptr,
                                    windowStyle())) {
    return false;
  }
  // Hidden once made, not before: the toolkit never lets a window hidden while it is made take
  // the focus by Tab, even once shown.
  Hide();  // shown by the first update
  return true;
}

bool PeloComboBoxMFC::ProcessEvent(wxEvent& event) {
  if (event.GetEventType() == wxEVT_MOUSEWHEEL && !IsPopupShown()) return false;
  return wxOwnerDrawnComboBox::ProcessEvent(event);
}

bool PeloComboBoxMFC::acceptsNotification(unsigned, unsigned code) {
  if (code != kNotifyComboSelection) return false;
  // Selecting the same item again redraws the selection field.
  if (const int selection = GetSelection(); selection != wxNOT_FOUND) SetSelection(selection);
  return true;
}

void PeloComboBoxMFC::update(const nlohmann::json& item) {
  FreezeGuard frozen(*this);
  strings_.clear();
  Clear();
  for (const nlohmann::json& entry : jsonKey(item, "values")) {
    std::string text = jsonKey(entry, "value").get<std::string>();
    Append(wxString::FromUTF8(text));
    strings_.push_back(std::move(text));
  }
  const std::string selection = jsonKey(item, "cur_selection").get<std::string>();
  selectByText(selection);
  setWarnings(jsonKey(item, "warnings").get<int>());
  const bool visible = jsonKey(item, "visible").get<bool>();
  Pelorvane::trace(TraceLogFile::kDebug, "Controls",
                   "      ComboBox update: values={} sel={} visible={}", strings_.size(),
                   selection, visible ? "true" : "false");
  Show(visible);
  Refresh();
}

void PeloComboBoxMFC::selectByText(const std::string& text) {
  if (strings_.empty()) return;
  const auto found = std::find(strings_.begin(), strings_.end(), text);
  SetSelection(found == strings_.end() ? 0 : static_cast<int>(found - strings_.begin()));
}

wxSize PeloComboBoxMFC::DoGetBestSize() const {
  // Without a choice the field shows nothing.
  const int selection = GetSelection();
  const int text = validItem(selection)
                       ? GetTextExtent(wxString::FromUTF8(strings_[static_cast<size_t>(selection)])).x
                       : 0;
  // The item is drawn in the text area with a margin on each side.
  return GetSizeFromTextSize(text + 2 * FromDIP(kItemMargin));
}

void PeloComboBoxMFC::OnDrawBackground(wxDC& dc, const wxRect& rect, int item, int flags) const {
  if (!validItem(item)) return;
  const bool selected = (flags & wxODCB_PAINTING_SELECTED) != 0;
  // Without warnings an item that is not selected keeps the list's own background.
  if (warnings() == 0 && !selected) return;
  dc.SetBrush(wxBrush(warnings() != 0 ? kWarningColour
                                      : wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT)));
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.DrawRectangle(rect);
}

void PeloComboBoxMFC::OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const {
  if (!validItem(item)) return;
  const wxColour before = dc.GetTextForeground();
  if (flags & wxODCB_PAINTING_SELECTED) {
    dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT));
  }
  wxDCClipper clip(dc, rect);
  dc.DrawLabel(wxString::FromUTF8(strings_[static_cast<size_t>(item)]), rect,
               wxALIGN_CENTRE_HORIZONTAL | wxALIGN_CENTRE_VERTICAL);
  dc.SetTextForeground(before);
}

wxCoord PeloComboBoxMFC::OnMeasureItem(size_t item) const {
  if (item >= strings_.size()) return wxOwnerDrawnComboBox::OnMeasureItem(item);
  return GetTextExtent(wxString::FromUTF8(strings_[item])).GetHeight();
}

}  // namespace WindowsLib

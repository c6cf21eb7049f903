// The drop-down list of a configuration view: read-only, items drawn centred, every item on light
// red while the last update reported warnings. Hidden until an update shows it. It reports a
// choice the user made (kNotifyComboSelection). User-interface thread only.
#pragma once

#include <wx/odcombo.h>

#include <string>
#include <vector>

#include "controls/DynamicControlJSON.h"

namespace WindowsLib {

class PeloComboBoxMFC : public wxOwnerDrawnComboBox, public DynamicControlJSON {
 public:
  // RGB(255,128,128), the background of every item while there are warnings.
  static inline const wxColour kWarningColour{255, 128, 128};

  PeloComboBoxMFC();

  static long windowStyle() { return wxCB_READONLY; }
  bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize);

  // wxComboCtrl turns the wheel over a closed list into the arrow keys, which choose the next
  // item, so an installer scrolling the form would change a setting. There the wheel is left
  // unhandled, and the toolkit passes it on to the window the list sits in, which scrolls.
  bool ProcessEvent(wxEvent& event) override;
  bool acceptsNotification(unsigned id, unsigned code) override;
  // Reads "values" (objects with a "value" text), "cur_selection", "warnings" and "visible".
  // Drawing is held off during the update and restored however it ends.
  void update(const nlohmann::json& item) override;
  // Selects the first item whose text is exactly `text`, else the first item.
  void selectByText(const std::string& text);
  const std::vector<std::string>& strings() const { return strings_; }

 protected:
  // Room for the chosen item's text; the drop-down list is as wide as its widest item.
  wxSize DoGetBestSize() const override;
  void OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const override;
  void OnDrawBackground(wxDC& dc, const wxRect& rect, int item, int flags) const override;
  wxCoord OnMeasureItem(size_t item) const override;

 private:
  static constexpr int kItemMargin = 2;  // around the chosen item's text, device-independent

  bool validItem(int item) const { return item >= 0 && static_cast<size_t>(item) < strings_.size(); }

  std::vector<std::string> strings_;
};

}  // namespace WindowsLib

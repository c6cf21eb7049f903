/*
 * Walks the children of a window and reports layout faults as readable lines, one per finding; an
 * empty result means none was found. overlappingChildren compares only the direct children of its
 * parent, while cutTexts descends through the whole tree and measures each kind of control in its
 * own way. Both skip hidden and top-level windows, and both name windows through describeWindow.
 */
#include "controls/testing/LayoutChecks.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combo.h>
#include <wx/dcclient.h>
#include <wx/grid.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <sstream>

namespace Pelorvane::Testing {

namespace {

std::string rectText(const wxRect& rect) {
  std::ostringstream text;
  text << "(" << rect.x << "," << rect.y << " " << rect.width << "x" << rect.height << ")";
  return text.str();
}

// An exact fit passes.
bool fits(const wxSize& needed, const wxSize& has) {
  return needed.x <= has.x && needed.y <= has.y;
}

// Measures each shown column's title in the label font and its cells in their own fonts, since
// either can be the wider. At most one title and one cell are reported per column.
void gridCuts(wxGrid* grid, std::vector<std::string>& found) {
  wxClientDC dc(grid->GetGridWindow());
  for (int column = 0; column < grid->GetNumberCols(); ++column) {
    if (!grid->IsColShown(column)) continue;
    const int width = grid->GetColSize(column);
    dc.SetFont(grid->GetLabelFont());
    const wxString title = grid->GetColLabelValue(column);
    if (dc.GetTextExtent(title).x > width) {
      found.push_back(describeWindow(grid) + ": the title \"" + title.utf8_string() +
                      "\" is wider than its column (" + std::to_string(width) + ")");
    }
    for (int row = 0; row < grid->GetNumberRows(); ++row) {
      // A cell draws its text inside a one-pixel margin, cut at its edges.
      dc.SetFont(grid->GetCellFont(row, column));
      // Text 40 pixels wide needs 42, one pixel of margin on either side.
      const int needed = dc.GetTextExtent(grid->GetCellValue(row, column)).x + 2;
      if (needed > width) {
        found.push_back(describeWindow(grid) + ": the cell \"" +
                        grid->GetCellValue(row, column).utf8_string() + "\" (row " +
                        std::to_string(row) + ") needs " + std::to_string(needed) +
                        " of its column's " + std::to_string(width));
        break;  // one cell names the column
      }
    }
  }
}

void collectCuts(wxWindow* window, std::vector<std::string>& found) {
  for (wxWindow* child : window->GetChildren()) {
    if (!child->IsShown() || child->IsTopLevel()) continue;
    const wxSize has = child->GetSize();
    if (auto* grid = dynamic_cast<wxGrid*>(child)) {
      gridCuts(grid, found);
      continue;  // its own windows are the grid's parts
    }
    if (auto* edit = dynamic_cast<wxTextCtrl*>(child)) {
      // The size is worked out from the current value, not from the control's best size, and only
      // the width is compared.
      const wxSize needed = edit->GetSizeFromTextSize(edit->GetTextExtent(edit->GetValue()).x);
      if (needed.x > has.x) found.push_back(describeWindow(child) + " is too narrow for its value");
      continue;
    }
    if (dynamic_cast<wxStaticText*>(child) != nullptr || dynamic_cast<wxButton*>(child) != nullptr ||
        dynamic_cast<wxCheckBox*>(child) != nullptr || dynamic_cast<wxChoice*>(child) != nullptr ||
        dynamic_cast<wxComboCtrl*>(child) != nullptr) {
      // The best size is cached; dropping it makes the next line measure the control as it is now.
      child->InvalidateBestSize();
      const wxSize needed = child->GetBestSize();
      if (!fits(needed, has)) {
        found.push_back(describeWindow(child) + " needs " + rectText(wxRect(needed)));
      }
      if (dynamic_cast<wxComboCtrl*>(child) != nullptr) continue;  // its parts are its own
    }
    // Panels and other containers come here directly, so controls nested at any depth are
    // measured.
    collectCuts(child, found);
  }
}

}  // namespace

std::string describeWindow(wxWindow* window) {
  std::string text = window->GetClassInfo() != nullptr
                         ? wxString(window->GetClassInfo()->GetClassName()).utf8_string()
                         : std::string("window");
  wxString label = window->GetLabel();
  // For combo and text controls the value is what the user sees, so it replaces the label.
  if (auto* combo = dynamic_cast<wxComboCtrl*>(window)) label = combo->GetValue();
  if (auto* edit = dynamic_cast<wxTextCtrl*>(window)) label = edit->GetValue();
  if (!label.empty()) text += " \"" + label.utf8_string() + "\"";
  return text + " " + rectText(window->GetRect());
}

std::vector<std::string> overlappingChildren(wxWindow* parent) {
  std::vector<wxWindow*> shown;
  for (wxWindow* child : parent->GetChildren()) {
    if (child->IsShown() && !child->IsTopLevel()) shown.push_back(child);
  }
  std::vector<std::string> found;
  for (size_t i = 0; i < shown.size(); ++i) {
    // Starting after i visits each pair once and never compares a window with itself.
    for (size_t j = i + 1; j < shown.size(); ++j) {
      // Windows that merely touch do not intersect: one at x = 0, 10 wide, and a neighbour at x =
      // 10 pass.
      if (shown[i]->GetRect().Intersects(shown[j]->GetRect())) {
        found.push_back(describeWindow(shown[i]) + " overlaps " + describeWindow(shown[j]));
      }
    }
  }
  return found;
}

std::vector<std::string> cutTexts(wxWindow* parent) {
  std::vector<std::string> found;
  collectCuts(parent, found);
  return found;
}

}  // namespace Pelorvane::Testing

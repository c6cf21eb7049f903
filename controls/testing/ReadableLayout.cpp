/*
 * Walks the window tree from a given window down and gathers faults as lines of text. Both public
 * functions start a list, hand it by reference to a recursive collector and return it, so lines
 * come in tree order, a child's own faults before those of its descendants. Both collectors get
 * children from shownChildren(), so a skipped window hides its whole subtree from them. The
 * starting window itself is not tested for being shown.
 */
#include "controls/testing/ReadableLayout.h"

#include <wx/anybutton.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/grid.h>
#include <wx/stattext.h>
#include <wx/toplevel.h>

namespace Pelorvane::Testing {

namespace {

// Gives, for example, wxButton "OK" at 10,20 80x30. The place is in screen coordinates, so windows
// with different parents can be compared.
std::string describe(const wxWindow* window) {
  std::string text = wxString(window->GetClassInfo()->GetClassName()).utf8_string();
  const wxString label = window->GetLabel();
  if (!label.empty()) text += " \"" + label.utf8_string() + "\"";
  const wxRect rect = window->GetScreenRect();
  return text + " at " + std::to_string(rect.x) + "," + std::to_string(rect.y) + " " +
         std::to_string(rect.width) + "x" + std::to_string(rect.height);
}

// The shown children of `parent` that are controls of its own layout (no top-level windows).
std::vector<wxWindow*> shownChildren(wxWindow* parent) {
  std::vector<wxWindow*> children;
  for (wxWindow* child : parent->GetChildren()) {
    if (child->IsTopLevel() || !child->IsShown()) continue;
    const wxSize size = child->GetSize();
    // A child without area covers no pixel, so it is left out, and its descendants with it.
    if (size.x <= 0 || size.y <= 0) continue;
    children.push_back(child);
  }
  return children;
}

void collectOverlaps(wxWindow* parent, std::vector<std::string>& faults) {
  const std::vector<wxWindow*> children = shownChildren(parent);
  // Built from a size alone, so it starts at 0,0, the origin the children's GetRect() is measured
  // from.
  const wxRect inside(parent->GetClientSize());
  for (size_t i = 0; i < children.size(); ++i) {
    const wxRect rect = children[i]->GetRect();
    // Scrolled windows move their children out of view on purpose.
    if (!parent->HasScrollbar(wxHORIZONTAL) && !parent->HasScrollbar(wxVERTICAL) &&
        !inside.Contains(rect)) {
      faults.push_back(describe(children[i]) + " reaches outside " + describe(parent));
    }
    // Starting at i + 1 reports each pair once and never compares a child with itself.
    for (size_t j = i + 1; j < children.size(); ++j) {
      if (rect.Intersects(children[j]->GetRect())) {
        faults.push_back(describe(children[i]) + " overlaps " + describe(children[j]));
      }
    }
    // A grid places its own parts.
    if (dynamic_cast<wxGrid*>(children[i]) == nullptr) collectOverlaps(children[i], faults);
  }
}

bool holdsText(const wxWindow* window) {
  return dynamic_cast<const wxStaticText*>(window) != nullptr ||
         dynamic_cast<const wxAnyButton*>(window) != nullptr ||
         dynamic_cast<const wxCheckBox*>(window) != nullptr ||
         dynamic_cast<const wxChoice*>(window) != nullptr ||
         dynamic_cast<const wxComboBox*>(window) != nullptr;
}

void collectCuts(wxWindow* parent, std::vector<std::string>& faults) {
  for (wxWindow* child : shownChildren(parent)) {
    if (holdsText(child)) {
      const wxSize best = child->GetBestSize();
      const wxSize size = child->GetSize();
      // One short side is enough: an 80x20 label whose best size is 95x20 is reported as needing
      // 95x20.
      if (size.x < best.x || size.y < best.y) {
        faults.push_back(describe(child) + " needs " + std::to_string(best.x) + "x" +
                         std::to_string(best.y));
      }
    }
    collectCuts(child, faults);
  }
}

}  // namespace

std::vector<std::string> overlappingControls(wxWindow* top) {
  std::vector<std::string> faults;
  collectOverlaps(top, faults);
  return faults;
}

std::vector<std::string> cutTexts(wxWindow* top) {
  std::vector<std::string> faults;
  collectCuts(top, faults);
  return faults;
}

}  // namespace Pelorvane::Testing

// How the ribbon is drawn for each look: the toolkit's flat or shaded art provider in the look's
// colours, every text readable against what it is drawn on, each panel at least as wide as its
// title, and the keyboard's place in the ribbon shown. User-interface thread only.
#pragma once

#include <wx/colour.h>
#include <wx/gdicmn.h>

#include <map>
#include <memory>

class wxRibbonArtProvider;
class wxRibbonPage;
class wxRibbonPanel;
class wxWindow;

namespace Pelorvane::Quayset {

// Where the keyboard is in the ribbon, for the art to draw, and what the art saw of the tab strip
// as it drew it, for the key tips to stand beside.
struct RibbonKeyboardView {
  // The element with the keyboard's focus: a page tab, a button of a bar, a folded panel or the
  // about button.
  wxRibbonPage* focusedTab = nullptr;
  wxWindow* focusedBar = nullptr;
  int focusedButton = 0;
  bool focusedHelp = false;
  wxRibbonPanel* focusedPanel = nullptr;  // a folded panel
  // As last drawn, in the ribbon bar's coordinates.
  std::map<const wxRibbonPage*, wxRect> tabRects;
  wxRect helpRect;

  void clearFocus() {
    focusedTab = nullptr;
    focusedBar = nullptr;
    focusedButton = 0;
    focusedHelp = false;
    focusedPanel = nullptr;
  }
};

// The art of look `lookId` (210 to 218; any other is the blue shaded one).
wxRibbonArtProvider* makeRibbonArt(int lookId, std::shared_ptr<RibbonKeyboardView> view);

// WCAG's contrast ratio of two colours, 1 to 21.
double contrastRatio(const wxColour& a, const wxColour& b);
inline constexpr double kReadableContrast = 4.5;

// The colour that the art draws button and list labels in, for labels the art does not draw.
wxColour ribbonLabelColour(const wxRibbonArtProvider& art);

}  // namespace Pelorvane::Quayset

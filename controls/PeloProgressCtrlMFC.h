// The progress bar of a configuration view (a load figure): an update sets the range and the
// position, colours the bar by the position (green up to 95, yellow to 110, red above) and shows
// the percentage in black. It reports what the edit box reports. User-interface thread only.
#pragma once

#include "controls/CTextProgressCtrl.h"
#include "controls/DynamicControlJSON.h"

namespace WindowsLib {

class PeloProgressCtrlMFC : public CTextProgressCtrl, public DynamicControlJSON {
 public:
  static inline const wxColour kGreen{0, 255, 0};
  static inline const wxColour kYellow{255, 255, 51};
  static inline const wxColour kRed{255, 0, 0};

  PeloProgressCtrlMFC() = default;

  static long windowStyle() { return wxBORDER_NONE; }  // the bar draws its own edge
  bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize);

  bool acceptsNotification(unsigned id, unsigned code) override;
  // Reads "min", "max", "value" (a decimal text; std::invalid_argument or std::out_of_range when
  // it holds no number that fits) and "visible". A value below the range shows the minimum,
  // above it the maximum.
  void update(const nlohmann::json& item) override;
};

}  // namespace WindowsLib

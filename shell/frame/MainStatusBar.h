// The main frame's status bar: connection, PC receive load and NMEA 2000 bus load as text and
// bars, logging, the network's total load equivalency with the device count, and last a field for
// help texts (a hovered ribbon button's help, or why it is disabled; a form field's description).
// Help texts go to that field whoever writes them: a control that writes its help into the first
// field (the property grid does) lands there too, so the port's field always names the port. Fed
// by the frame's one-second timer and its system status messages. A right-click opens the menu of
// its elements (StatusBarMenu), which hides and shows them. User-interface thread only.
#pragma once

#include <wx/gauge.h>
#include <wx/statusbr.h>

#include <array>
#include <memory>
#include <string>

#include "controllers/SignalRecords.h"

class wxFrame;

namespace Pelorvane::Quayset {

class UIManager;
class RibbonBuilder;
class StatusBarMenu;

class MainStatusBar {
 public:
  enum Field {
    kComPort,
    kBaudRate,
    kPortStatus,
    kPcLoadBar,
    kPcLoadText,
    kLogging,
    kBusLoadBar,
    kBusLoadText,
    kTotalLen,
    kDeviceCount,
    kHelp,
    kFieldCount
  };

  MainStatusBar(wxFrame* frame, UIManager* uiManager, RibbonBuilder* ribbon);
  ~MainStatusBar();

  // 0, or -1 when the bar window cannot be made.
  int create();
  void refreshLoads();
  void showSystemStatus(const SystemStatusData& record);
  void setComStatus(const std::string& port, const std::string& baud, const std::string& status);
  void resetBusLoadText();
  void clearTotals();
  void updateLoggingPane();
  void syncStatusBarButton();
  // The help field's text; empty clears it.
  void showHelp(const std::string& text);

  // A hidden element takes no room: the ones after it close up. The help field is always shown.
  void showElement(Field field, bool shown);
  bool elementShown(Field field) const { return shown_[field]; }

  std::string fieldText(Field field) const;
  int busLoadBar() const { return busLoad_ != nullptr ? busLoad_->GetValue() : 0; }
  wxStatusBar* window() const;

 private:
  void setText(Field field, const std::string& text);
  void applyWidths();
  void placeGauges();

  wxFrame* frame_;
  UIManager* uiManager_;
  RibbonBuilder* ribbon_;
  class HelpRoutingBar;
  HelpRoutingBar* bar_ = nullptr;  // owned by the frame
  wxGauge* pcLoad_ = nullptr;
  wxGauge* busLoad_ = nullptr;
  std::array<bool, kFieldCount> shown_;
  int leastBarHeight_ = 0;               // the theme's, last read while a bar showed
  std::unique_ptr<StatusBarMenu> menu_;  // the bar's right-click menu
};

}  // namespace Pelorvane::Quayset

// "Extrapolate": asks for a new output range of the gauge plot. Minimum and Maximum start at the
// plot's X limits; OK is enabled only while both are numbers (within the plot's range) and one
// of them reaches past the gauge's outermost outputs. OK stores them as the plot's X limits and
// ends with wxID_OK; Escape or the close box end with wxID_CANCEL. User-interface thread only.
#pragma once

#include <wx/dialog.h>

#include <memory>

#include "controls/CLinePlot.h"
#include "gauges/ui/CustomGaugeGridTable.h"

class wxButton;
class wxTextCtrl;

namespace Pelorvane {

class CustomGaugeExtrapolateDlg : public wxDialog {
 public:
  enum Id { kMinimumId = 439, kMaximumId = 440 };

  // `firstOutput` and `lastOutput`: the gauge's outermost outputs, stored (SI) values.
  CustomGaugeExtrapolateDlg(wxWindow* parent, WindowsLib::CLinePlot* plot,
                            std::shared_ptr<CustomGaugeGridTable> table, double firstOutput,
                            double lastOutput);

  void onRangeChanged();
  void onOk();

  wxTextCtrl* minimumBox() const { return minimum_; }
  wxTextCtrl* maximumBox() const { return maximum_; }
  wxButton* okButton() const { return ok_; }

 private:
  wxTextCtrl* minimum_ = nullptr;
  wxTextCtrl* maximum_ = nullptr;
  wxButton* ok_ = nullptr;
  WindowsLib::CLinePlot* plot_;
  std::shared_ptr<CustomGaugeGridTable> table_;
  double firstOutput_;
  double lastOutput_;
};

}  // namespace Pelorvane

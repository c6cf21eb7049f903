/*
 * Asks for a wider output range and hands it back through the plot's X limits; no point is added
 * here. Typed limits are in the shown unit while the outermost outputs are in SI, so they are
 * converted through the grid table before they are compared. Every text change decides anew
 * whether OK is enabled, and OK reads both boxes again before it touches the plot.
 */
#include "gauges/ui/CustomGaugeExtrapolateDlg.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cfloat>
#include <cmath>

#include "controls/NumberText.h"
#include "controls/PeloDialogMFC.h"
#include "gauges/ui/CustomGaugeDlg.h"
#include "gauges/ui/CustomGaugeRules.h"

namespace Pelorvane {

namespace {

// A limit the plot can take: a whole finite number within the range of a float.
bool plotLimit(const wxTextCtrl* box, float& value) {
  double parsed = 0;
  // "Whole" means that the entire text must be a number, not that it must be an integer: "10.00"
  // passes and "abc" fails. The bound has to be checked before the cast, because a double such as
  // 1e39 does not fit a float.
  if (!WindowsLib::parseWholeNumber(box->GetValue().utf8_string(), parsed) ||
      std::fabs(parsed) > FLT_MAX) {
    return false;
  }
  value = static_cast<float>(parsed);
  return true;
}

}  // namespace

CustomGaugeExtrapolateDlg::CustomGaugeExtrapolateDlg(wxWindow* parent, WindowsLib::CLinePlot* plot,
                                                     std::shared_ptr<CustomGaugeGridTable> table,
                                                     double firstOutput, double lastOutput)
    : wxDialog(parent, wxID_ANY, "Extrapolate"),
      plot_(plot),
      table_(std::move(table)),
      firstOutput_(firstOutput),
      lastOutput_(lastOutput) {
  const int gap = ConvertDialogToPixels(wxSize(4, 0)).x;
  auto* explanation = new wxStaticText(
      this, wxID_ANY,
      "Enter a minimum value less than the current Output minimum and/or a maximum value greater "
      "than the current Output maximum.");
  // Wrapped before the sizer measures the window, so the fitted height has room for the broken
  // lines.
  explanation->Wrap(ConvertDialogToPixels(wxSize(171, 0)).x);
  minimum_ = new wxTextCtrl(this, kMinimumId);
  maximum_ = new wxTextCtrl(this, kMaximumId);
  ok_ = new wxButton(this, wxID_OK, "OK");
  ok_->SetDefault();

  auto* range = new wxBoxSizer(wxHORIZONTAL);
  range->Add(new wxStaticText(this, wxID_ANY, "Minimum"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT,
             gap);
  range->Add(minimum_, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4 * gap);
  range->Add(new wxStaticText(this, wxID_ANY, "Maximum"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT,
             gap);
  range->Add(maximum_, 1, wxALIGN_CENTER_VERTICAL);
  auto* all = new wxBoxSizer(wxVERTICAL);
  all->Add(explanation, 0, wxALL, 2 * gap);
  all->Add(range, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 2 * gap);
  all->Add(ok_, 0, wxALIGN_CENTER_HORIZONTAL | wxBOTTOM, 2 * gap);
  SetSizerAndFit(all);
  // Over its parent, or mid-screen where it has none (a window manager may do this too).
  Centre();

  // ChangeValue sends no text event, so the explicit onRangeChanged at the end sets the first
  // state of OK.
  minimum_->ChangeValue(formatFixed2(plot_->GetXMin()));
  maximum_->ChangeValue(formatFixed2(plot_->GetXMax()));
  minimum_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { onRangeChanged(); });
  maximum_->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { onRangeChanged(); });
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { onOk(); }, wxID_OK);
  // Escape cancels: the toolkit would press OK, the one button there is.
  WindowsLib::cancelOnEscape(*this);
  onRangeChanged();
}

void CustomGaugeExtrapolateDlg::onRangeChanged() {
  float minimum = 0, maximum = 0;
  const bool numbers = plotLimit(minimum_, minimum) && plotLimit(maximum_, maximum);
  // Both boxes must hold numbers, but one limit beyond the outputs is enough. With outputs from 10
  // to 100, the range 10 to 100 keeps OK disabled and 10 to 190 enables it.
  ok_->Enable(numbers &&
              (table_->toSi(minimum) < firstOutput_ || table_->toSi(maximum) > lastOutput_));
}

void CustomGaugeExtrapolateDlg::onOk() {
  float minimum = 0, maximum = 0;
  // Returning here leaves the dialog open and the plot unchanged.
  if (!plotLimit(minimum_, minimum) || !plotLimit(maximum_, maximum)) return;
  setPlotRange(*plot_, true, minimum, maximum);
  EndModal(wxID_OK);
}

}  // namespace Pelorvane

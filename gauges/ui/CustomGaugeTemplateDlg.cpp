#include "gauges/ui/CustomGaugeTemplateDlg.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/sizer.h>

#include "controls/PeloDialogMFC.h"
#include "gauges/ui/CustomGaugeRules.h"

namespace Pelorvane {

CustomGaugeTemplateDlg::CustomGaugeTemplateDlg(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Custom Gauge Template") {
  list_ = new wxListBox(this, kListId, wxDefaultPosition, ConvertDialogToPixels(wxSize(247, 169)),
                        0, nullptr, wxLB_SINGLE | wxLB_NEEDED_SB);
  list_->Append(kBlankEntry);
  list_->SetSelection(0);
  auto* ok = new wxButton(this, wxID_OK, "OK");
  ok->SetDefault();
  const int gap = ConvertDialogToPixels(wxSize(7, 0)).x;
  auto* all = new wxBoxSizer(wxVERTICAL);
  all->Add(list_, 1, wxEXPAND | wxALL, gap);
  all->Add(ok, 0, wxALIGN_CENTER_HORIZONTAL | wxBOTTOM, gap);
  SetSizerAndFit(all);
  // Over its parent, or mid-screen where it has none (a window manager may do this too).
  Centre();
  // OK is its one button; Escape and the close box cancel.
  WindowsLib::cancelOnEscape(*this);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { onOk(); }, wxID_OK);
}

void CustomGaugeTemplateDlg::addTemplate(const IGauge* gauge) {
  if (gauge == nullptr) return;
  templates_.push_back(gauge);
  list_->Append(wxString::FromUTF8(gaugeListLabel(*gauge)));
}

void CustomGaugeTemplateDlg::onOk() {
  const std::string text = list_->GetStringSelection().utf8_string();
  chosen_ = nullptr;
  for (const IGauge* gauge : templates_) {
    if (gaugeListLabel(*gauge) == text) chosen_ = gauge;
  }
  EndModal(wxID_OK);
}

}  // namespace Pelorvane

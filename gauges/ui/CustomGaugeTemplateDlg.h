// "Custom Gauge Template": the user picks what a new custom gauge starts from, "--blank--" (first
// and selected at the start) or one of the templates the caller appended, each under its
// gaugeListLabel. OK chooses every template whose label equals the selected text (the last such
// wins; none for "--blank--") and ends with wxID_OK; Escape or the close box end with wxID_CANCEL.
// The templates are not owned. User-interface thread only.
#pragma once

#include <wx/dialog.h>

#include <vector>

#include "gauges/catalogue/IGauge.h"

class wxListBox;

namespace Pelorvane {

class CustomGaugeTemplateDlg : public wxDialog {
 public:
  static constexpr int kListId = 437;
  static constexpr const char* kBlankEntry = "--blank--";

  explicit CustomGaugeTemplateDlg(wxWindow* parent);

  void addTemplate(const IGauge* gauge);
  void onOk();
  // The template chosen by OK; null for none.
  const IGauge* chosenTemplate() const { return chosen_; }
  wxListBox* templateList() const { return list_; }

 private:
  std::vector<const IGauge*> templates_;
  const IGauge* chosen_ = nullptr;
  wxListBox* list_ = nullptr;
};

}  // namespace Pelorvane

#include "shell/dialogs/TransferLogView.h"

#include <wx/dialog.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>

#include "controls/GridTableListCtrlMFC.h"
#include "controls/PeloProgressCtrl.h"
#include "datamodel/LoggerAdvanced.h"
#include "shell/menus/MessageBoxes.h"

namespace Pelorvane::Quayset {

namespace {
constexpr int kProgressId = 324;
const WindowsLib::ColumnWidths kColumnWidths{{1, 58}, {2, 300}, {3, 233}};
}  // namespace

void DialogMailbox::showError(wxWindow* owner) {
  std::string text;
  {
    std::lock_guard lock(mutex_);
    text = errorText_;
  }
  std::string caption;
  std::string description;
  parseErrorJson(text, caption, description);
  showErrorMessage(owner, caption, description);
}

TransferLogView::TransferLogView(wxWindow* parent, const std::string& gridName, int titleId,
                                 int listId, int widthDu, int titleHeightDu)
    : log_(std::make_shared<LoggerAdvanced>()) {
  title_ = new wxStaticText(parent, titleId, "Static", wxDefaultPosition,
                            parent->ConvertDialogToPixels(wxSize(widthDu, titleHeightDu)));
  list_ = new WindowsLib::GridTableListCtrlMFC(gridName, kColumnWidths);
  list_->createListWindow(
      wxRect(wxPoint(0, 0), parent->ConvertDialogToPixels(wxSize(widthDu, 101))), listId,
      parent);
  list_->onTableChanged(log_);
  log_->addObserver(list_);
  list_->setupColumns(kColumnWidths, {0});  // the level is shown by the row colour
  // Each line's time and result whole: the columns take the width of their texts, and why a line
  // failed, which is what the user reads there, the room they leave; a text still cut shows whole
  // in the list's tooltip.
  list_->setFitColumnsToText(true);
  list_->setRoomColumn("Error", true);
  progress_ = new WindowsLib::PeloProgressCtrl(
      parent, kProgressId, wxDefaultPosition, parent->ConvertDialogToPixels(wxSize(widthDu, 14)));
}

TransferLogView::~TransferLogView() { log_->removeObserver(list_); }

void TransferLogView::onCloseBox(wxDialog& dialog, std::function<void()> asButton) {
  dialog.Bind(wxEVT_CLOSE_WINDOW, [&dialog, asButton = std::move(asButton)](wxCloseEvent& event) {
    if (!event.CanVeto() || !dialog.IsModal()) {
      event.Skip();
      return;
    }
    event.Veto();
    asButton();
  });
}

void TransferLogView::layOut(wxWindow* dialog, const std::vector<wxWindow*>& buttons) {
  const int gap = dialog->ConvertDialogToPixels(wxSize(7, 0)).x;
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  for (wxWindow* button : buttons) row->Add(button, 0, wxLEFT, gap);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(title_, 0, wxALL | wxEXPAND, gap);
  sizer->Add(list_, 1, wxLEFT | wxRIGHT | wxEXPAND, gap);
  sizer->Add(progress_, 0, wxALL | wxEXPAND, gap);
  sizer->Add(row, 0, wxRIGHT | wxBOTTOM | wxALIGN_RIGHT, gap);
  dialog->SetSizerAndFit(sizer);
  // Until the first lines come, the Error column takes the room the others leave, a scroll bar's
  // width kept free.
  const std::vector<std::string>& titles = list_->columnTitles();
  const auto error = std::find(titles.begin(), titles.end(), "Error");
  if (error == titles.end()) return;
  const int column = static_cast<int>(error - titles.begin());
  int used = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, list_);
  for (int c = 0; c < list_->GetNumberCols(); ++c) {
    if (c != column) used += list_->GetColSize(c);
  }
  const int room = list_->GetGridWindow()->GetClientSize().x - used;
  if (room > list_->GetColSize(column)) list_->SetColSize(column, room);
}

}  // namespace Pelorvane::Quayset

/*
 * Gives the notebook's tabs a drop-down of open documents and runs the dialog reached from it.
 * ShowDropDown builds the menu from the pages and returns the index to switch to, or -1 for no
 * switch; the dialog is opened by a deferred callback. In the dialog, fill rebuilds the rows and
 * windows_ together, so that a row leads to its page, and activate and closeChosen look that page
 * up in the notebook again before acting on it.
 */
#include "shell/frame/WindowsList.h"

#include <wx/aui/auibook.h>
#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/sizer.h>

#include "controls/ModalPrompts.h"

namespace Pelorvane::Quayset {

namespace {

// A document's row of the drop-down: these ids and up.
constexpr int kFirstDocumentItem = 1000;

// The screen point under the left end of the strip's window list button, where the drop-down
// opens; under the strip's right end when the button is not found.
wxPoint underTheButton(wxWindow* tabs) {
  const wxRect area = tabs->GetClientRect();
  if (auto* strip = dynamic_cast<wxAuiTabCtrl*>(tabs)) {
    const int y = area.GetHeight() / 2;
    // Walks leftwards along the strip's middle line, hit-testing each pixel, until the window list
    // button answers.
    for (int x = area.GetRight(); x >= 0; --x) {
      wxAuiTabContainerButton* hit = nullptr;
      if (strip->ButtonHitTest(x, y, &hit) && hit->id == wxAUI_BUTTON_WINDOWLIST) {
        return tabs->ClientToScreen(wxPoint(hit->rect.GetLeft(), area.GetBottom()));
      }
    }
  }
  return tabs->ClientToScreen(wxPoint(area.GetRight(), area.GetBottom()));
}

// The generic tab look with its own drop-down menu.
class DocumentTabArt : public wxAuiGenericTabArt {
 public:
  explicit DocumentTabArt(std::function<void()> openDialog) : openDialog_(std::move(openDialog)) {}

  // The notebook gives its tab strips clones of the art, so a clone must keep this type and the
  // callback, or the strip would lose this menu.
  wxAuiTabArt* Clone() override { return new DocumentTabArt(*this); }

  int ShowDropDown(wxWindow* tabs, const wxAuiNotebookPageArray& pages, int active) override {
    wxMenu menu;
    for (size_t i = 0; i < pages.GetCount(); ++i) {
      // A menu item needs a text.
      const wxString caption = pages.Item(i).caption.empty() ? " " : pages.Item(i).caption;
      menu.AppendCheckItem(kFirstDocumentItem + static_cast<int>(i), caption)
          ->Check(static_cast<int>(i) == active);
    }
    menu.AppendSeparator();
    menu.Append(kIdWindowsDialog, "&Windows...");
    const int chosen = WindowsLib::popupMenuSelection(tabs, menu, underTheButton(tabs));
    if (chosen == kIdWindowsDialog) {
      // Deferred to the event loop, so the dialog does not start while the strip is still inside
      // this call.
      if (openDialog_) tabs->CallAfter(openDialog_);
      return -1;
    }
    // Rows were numbered in page order, so 1002 gives page 2. A result that is no row, such as 0,
    // gives -1000 and is returned as -1.
    const int index = chosen - kFirstDocumentItem;
    return index >= 0 && index < static_cast<int>(pages.GetCount()) ? index : -1;
  }

 private:
  std::function<void()> openDialog_;
};

}  // namespace

void attachWindowsList(wxAuiNotebook& documents, std::function<void()> openDialog) {
  // The notebook takes ownership of the art and deletes it.
  documents.SetArtProvider(new DocumentTabArt(std::move(openDialog)));
  documents.SetWindowStyleFlag(documents.GetWindowStyleFlag() | wxAUI_NB_WINDOWLIST_BUTTON);
}

WindowsDialog::WindowsDialog(wxWindow* parent, wxAuiNotebook& documents)
    : wxDialog(parent, wxID_ANY, "Windows", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      documents_(documents) {
  list_ = new wxListBox(this, wxID_ANY, wxDefaultPosition, FromDIP(wxSize(320, 200)), 0, nullptr,
                        wxLB_EXTENDED | wxLB_NEEDED_SB);
  auto* activateButton = new wxButton(this, kIdActivate, "&Activate");
  auto* close = new wxButton(this, kIdCloseWindows, "&Close Window(s)");
  auto* ok = new wxButton(this, wxID_OK, "OK");
  auto* buttons = new wxBoxSizer(wxVERTICAL);
  for (wxButton* button : {activateButton, close, ok}) {
    buttons->Add(button, wxSizerFlags().Expand().Border(wxBOTTOM));
  }
  auto* sizer = new wxBoxSizer(wxHORIZONTAL);
  sizer->Add(list_, wxSizerFlags(1).Expand().Border());
  sizer->Add(buttons, wxSizerFlags().Border());
  SetSizerAndFit(sizer);
  activateButton->SetDefault();
  // There is no Cancel button, so Escape ends the dialog as OK does.
  SetEscapeId(wxID_OK);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { activate(); }, kIdActivate);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { closeChosen(); }, kIdCloseWindows);
  list_->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { activate(); });
  list_->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { enableButtons(); });
  // Has to follow the creation of the buttons, since it ends in enableButtons, which finds them by
  // id.
  fill();
  CentreOnParent();
}

void WindowsDialog::fill() {
  list_->Clear();
  windows_.clear();
  const int active = documents_.GetSelection();
  for (size_t i = 0; i < documents_.GetPageCount(); ++i) {
    wxWindow* page = documents_.GetPage(i);
    // Such a page is still in the notebook but on its way out. Skipping it makes rows and page
    // indexes differ: with page 0 skipped, page 1 is row 0, hence the selection by the size of
    // windows_.
    if (page->IsBeingDeleted()) continue;
    list_->Append(documents_.GetPageText(i));
    windows_.push_back(page);
    if (static_cast<int>(i) == active) list_->SetSelection(static_cast<int>(windows_.size()) - 1);
  }
  enableButtons();
}

// Activate needs exactly one row, Close Window(s) at least one; with an empty list both are
// disabled.
void WindowsDialog::enableButtons() {
  wxArrayInt chosen;
  const int count = list_->GetSelections(chosen);
  FindWindow(kIdActivate)->Enable(count == 1);
  FindWindow(kIdCloseWindows)->Enable(count > 0);
}

void WindowsDialog::activate() {
  wxArrayInt chosen;
  // A double-click arrives here without passing the Activate button, so the count is checked
  // again.
  if (list_->GetSelections(chosen) != 1) return;
  // The index is asked for now because the row number may not match it; a page that has gone
  // switches nothing, and the dialog still ends.
  const int index = documents_.GetPageIndex(windows_[static_cast<size_t>(chosen[0])]);
  if (index != wxNOT_FOUND) documents_.SetSelection(static_cast<size_t>(index));
  EndModal(wxID_OK);
}

void WindowsDialog::closeChosen() {
  wxArrayInt chosen;
  list_->GetSelections(chosen);
  // The pages are gathered before the first one closes, so the loop depends on neither row numbers
  // nor windows_ while documents go.
  std::vector<wxWindow*> closing;
  for (int row : chosen) closing.push_back(windows_[static_cast<size_t>(row)]);
  for (wxWindow* page : closing) {
    // Still a page: an earlier close in this row may have taken it.
    if (documents_.GetPageIndex(page) != wxNOT_FOUND) page->Close();
  }
  fill();
  // A page the document manager lets go of at idle time leaves the list then.
  CallAfter(&WindowsDialog::fill);
}

}  // namespace Pelorvane::Quayset

/*
 * Runs the modal manager for the custom gauge folder. The list box shows names and collection_
 * holds the gauges behind them; handlers go from one to the other by the selected name, so both
 * must change together. Creating and editing pass a gauge to CustomGaugeDlg and update the list
 * and collection after it returns OK. Saving and loading copy whole files without reading the
 * gauge, and a load then rebuilds both from the folder. Questions, messages and file choices go
 * through prompts_.
 */
#include "gauges/ui/CustomGaugeManDlg.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/sizer.h>

#include <filesystem>
#include <system_error>

#include "foundation/AppFolders.h"
#include "gauges/ui/CustomGaugeDlg.h"
#include "gauges/ui/CustomGaugeTemplateDlg.h"
#include "gauges/ui/GaugeFileCopy.h"

namespace Pelorvane {

// Without wxDIALOG_NO_PARENT, wxWidgets would pick a parent of its own, normally the application's
// top window, when given a null one.
CustomGaugeManDlg::CustomGaugeManDlg(WindowsLib::ColumnWidths columnWidths, wxWindow* parent,
                                     GaugePrompts prompts)
    : PeloDialogMFC(parent, wxID_ANY, "Custom Gauge Manager", wxDefaultPosition, wxDefaultSize,
                    wxDEFAULT_DIALOG_STYLE | (parent ? 0 : wxDIALOG_NO_PARENT)),
      columnWidths_(std::move(columnWidths)),
      prompts_(std::move(prompts)) {
  // The controls are children of the dialog, which destroys them, so the raw pointers stay valid
  // for its lifetime.
  list_ = new wxListBox(this, kListId, wxDefaultPosition, ConvertDialogToPixels(wxSize(223, 111)),
                        0, nullptr, wxLB_SINGLE | wxLB_ALWAYS_SB);
  auto* create = new wxButton(this, kCreateNewId, "Create New");
  edit_ = new wxButton(this, kEditId, "Edit");
  delete_ = new wxButton(this, kDeleteId, "Delete");
  save_ = new wxButton(this, kSaveId, "Save");
  auto* load = new wxButton(this, kLoadId, "Load");
  // These three act on a selection, and there is none yet; onListSelectionChanged enables them.
  edit_->Disable();
  delete_->Disable();
  save_->Disable();

  const int gap = ConvertDialogToPixels(wxSize(4, 0)).x;
  auto* buttons = new wxBoxSizer(wxVERTICAL);
  buttons->Add(create, 0, wxEXPAND | wxBOTTOM, gap);
  buttons->Add(edit_, 0, wxEXPAND | wxBOTTOM, gap);
  buttons->Add(delete_, 0, wxEXPAND);
  buttons->AddStretchSpacer();
  buttons->Add(save_, 0, wxEXPAND | wxBOTTOM, gap);
  buttons->Add(load, 0, wxEXPAND);
  auto* all = new wxBoxSizer(wxHORIZONTAL);
  all->Add(buttons, 0, wxEXPAND | wxALL, 3 * gap);
  all->Add(list_, 1, wxEXPAND | wxTOP | wxRIGHT | wxBOTTOM, 3 * gap);
  SetSizerAndFit(all);
  // Over its parent, or mid-screen where it has none (a window manager may do this too).
  Centre();

  create->SetToolTip("Create and edit a new custom gauge");
  edit_->SetToolTip("Edit the selected custom gauge");
  delete_->SetToolTip("Delete the selected custom gauge");
  save_->SetToolTip("Save the selected custom gauge to a file");
  load->SetToolTip("Load a custom gauge from a file");

  // Command events travel up from the control to its parent, so they can be bound on the dialog
  // and told apart by id.
  Bind(
      wxEVT_LISTBOX, [this](wxCommandEvent&) { onListSelectionChanged(); }, kListId);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { onCreateNew(); }, kCreateNewId);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { onEdit(); }, kEditId);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { onDelete(); }, kDeleteId);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { onSaveToFile(); }, kSaveId);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { onLoadFromFile(); }, kLoadId);
  // Bound after the base's hook, so it runs first: this dialog closes on Escape and Enter.
  Bind(wxEVT_CHAR_HOOK, &CustomGaugeManDlg::onKey, this);
  // Comes last because it fills list_, which must exist by now.
  reloadList();
}

void CustomGaugeManDlg::onKey(wxKeyEvent& event) {
  switch (event.GetKeyCode()) {
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
      // On a button, Enter presses that button, as in any dialog.
      if (auto* button = dynamic_cast<wxButton*>(wxWindow::FindFocus())) {
        // Sent from the focused button, the event climbs to the dialog's own handlers just as a
        // mouse click would.
        wxCommandEvent click(wxEVT_BUTTON, button->GetId());
        click.SetEventObject(button);
        button->ProcessWindowEvent(click);
        return;
      }
      EndModal(wxID_CANCEL);
      return;
    case WXK_ESCAPE:
      EndModal(wxID_CANCEL);
      return;
    default:
      // Skipping passes other keys on to the base's hook and to normal handling; without it,
      // typing and arrow keys would be swallowed.
      event.Skip();
  }
}

void CustomGaugeManDlg::say(const std::string& text, long icon) {
  prompts_.ask(this, text, applicationTitle(), wxOK | icon);
}

// Appends without clearing, so a caller with a filled list must empty it first, as onLoadFromFile
// does, or the names would appear twice.
void CustomGaugeManDlg::reloadList() {
  collection_ = std::make_shared<CustomGauges>();
  for (const auto& [name, gauge] : collection_->gauges()) list_->Append(wxString::FromUTF8(name));
}

// Looks the gauge up by the entry's text, not its index, since a created or renamed gauge need not
// sit at its sorted position in the list. Empty when nothing is selected or the collection lacks
// the name.
std::shared_ptr<CustomGauge> CustomGaugeManDlg::selectedGauge() const {
  if (!collection_ || list_->GetSelection() == wxNOT_FOUND) return nullptr;
  const auto it = collection_->gauges().find(list_->GetStringSelection().utf8_string());
  return it == collection_->gauges().end() ? nullptr : it->second;
}

void CustomGaugeManDlg::onListSelectionChanged() {
  edit_->Enable();
  delete_->Enable();
  save_->Enable();
}

void CustomGaugeManDlg::onCreateNew() {
  CustomGaugeTemplateDlg templates(this);
  // The templates are plain pointers into collection_, which stays unchanged while the template
  // dialog is open.
  for (const auto& [name, gauge] : collection_->gauges()) templates.addTemplate(gauge.get());
  if (templates.ShowModal() != wxID_OK) return;

  auto gauge = std::make_shared<CustomGauge>(0);
  bool blank = true;
  // The template is read from its file into a separate object, found by name, so editing the new
  // gauge cannot alter the template. A choice that is not a custom gauge leaves the blank one in
  // place.
  if (const IGauge* chosen = templates.chosenTemplate(); chosen && chosen->isCustom()) {
    gauge->setName(chosen->getDisplayName());
    if (gauge->readFile() == 0) {
      blank = false;
    } else {
      say("The selected template gauge file could not be read. It may be corrupt or from an older "
          "incompatible version. Starting from a blank gauge instead.");
      // The failed object already carries the template's name, so a new one is needed for a really
      // blank start.
      gauge = std::make_shared<CustomGauge>(0);
    }
  }
  CustomGaugeDlg dialog(gauge.get(), collection_, columnWidths_, blank, this, prompts_);
  if (dialog.ShowModal() != wxID_OK) return;
  // The new name goes to the end of the list; a later reload puts it in the collection's order.
  if (collection_->addGauge(gauge->getName(), gauge)) {
    list_->Append(wxString::FromUTF8(gauge->getName()));
  } else {
    say("A custom gauge with that name already exists");
  }
}

void CustomGaugeManDlg::onEdit() {
  const int entry = list_->GetSelection();
  if (entry == wxNOT_FOUND) {
    say("Select a gauge to 'Edit' first");
    return;
  }
  const std::shared_ptr<CustomGauge> gauge = selectedGauge();
  if (!gauge) {
    say("Invalid gauge");
    return;
  }
  // Every edit starts from the stored file, whatever an earlier dialog left in the object.
  if (gauge->readFile() != 0) {
    say("Invalid gauge file");
    return;
  }
  // Name and path are taken before the dialog opens, because it can rename this same object and
  // the old file must still be found afterwards.
  const std::string oldName = gauge->getName();
  const std::string oldPath = gauge->filePath();
  CustomGaugeDlg dialog(gauge.get(), collection_, columnWidths_, false, this, prompts_);
  if (dialog.ShowModal() != wxID_OK || gauge->getName() == oldName) return;
  // An OK with an unchanged name has already returned above. From here the collection must accept
  // the new name before the old file is removed and the list entry replaced.
  if (!collection_->renameGauge(oldName, gauge->getName())) {
    gauge->setName(oldName);
    say("A custom gauge with that name already exists");
    return;
  }
  std::error_code ignored;  // a file that cannot be removed is left, as before
  std::filesystem::remove(oldPath, ignored);
  // Replaces the text in place: renaming B in A, B, C to Zed gives A, Zed, C. Deleting the entry
  // drops the selection, so it is set again.
  list_->Delete(static_cast<unsigned>(entry));
  list_->Insert(wxString::FromUTF8(gauge->getName()), static_cast<unsigned>(entry));
  list_->SetSelection(entry);
}

void CustomGaugeManDlg::onDelete() {
  const int entry = list_->GetSelection();
  if (entry == wxNOT_FOUND) {
    say("Select a gauge to 'Delete' first");
    return;
  }
  if (prompts_.ask(this, "Are you sure you want to delete selected gauge ?", "Custom Gauge",
                   wxYES_NO | wxICON_QUESTION) != wxYES) {
    return;
  }
  // This shared pointer keeps the gauge alive until the method ends, even after the collection has
  // let go of it.
  const std::shared_ptr<CustomGauge> gauge = selectedGauge();
  if (!gauge) return;
  // Read before the entry is deleted; afterwards the same index would mean the next gauge, or
  // none.
  const std::string name = list_->GetString(static_cast<unsigned>(entry)).utf8_string();
  list_->Delete(static_cast<unsigned>(entry));
  // The selection went with the entry, and onSaveToFile returns silently without one, while onEdit
  // and onDelete show a message.
  save_->Disable();
  gauge->deleteFile();
  collection_->removeByName(name);
}

void CustomGaugeManDlg::onSaveToFile() {
  const std::shared_ptr<CustomGauge> gauge = selectedGauge();
  if (!gauge) return;
  std::string path = prompts_.askSavePath(this, gauge->getName(), getDocumentsFolder());
  if (path.empty()) return;
  // "plain" becomes "plain.pvnj"; a typed extension is kept.
  if (!std::filesystem::path(path).has_extension()) path += ".pvnj";
  // An empty text from the copy means success; otherwise it is the reason shown to the user.
  if (const std::string error = copyFileOver(gauge->filePath(), path); !error.empty()) {
    say("The gauge could not be saved to the file. " + error, wxICON_ERROR);
  }
}

void CustomGaugeManDlg::onLoadFromFile() {
  const std::string path = prompts_.askOpenPath(this, getDocumentsFolder());
  if (path.empty()) return;
  // With an error code the file checks do not throw; a path that cannot be examined counts as not
  // existing.
  std::error_code error;
  if (!std::filesystem::exists(path, error)) {
    say("File does not exist");
    return;
  }
  // The target gets the gauge file extension whatever the source had: Boost.json arrives as
  // Boost.pvnj. An existing target is refused, so an import does not replace a gauge.
  const std::string target = getCustomGaugesFolder() + importedGaugeFileName(path);
  if (std::filesystem::exists(target, error)) {
    say("Gauge already exists");
    return;
  }
  if (const std::string failure = copyFileOver(path, target); !failure.empty()) {
    say("The gauge file could not be loaded. " + failure, wxICON_ERROR);
    return;
  }
  // The list must be emptied before reloadList appends to it. This also drops the selection, hence
  // the disabled Save button.
  list_->Clear();
  save_->Disable();
  reloadList();
}

void openCustomGaugeManager(const GaugePrompts& prompts, const std::function<void()>& afterClose) {
  {
    // The inner block destroys the manager before afterClose runs, so the callback never meets a
    // half-closed dialog. ShowModal blocks until the user closes it.
    CustomGaugeManDlg manager({{0, 75}, {1, 95}}, nullptr, prompts);
    manager.ShowModal();
  }
  if (afterClose) afterClose();
}

}  // namespace Pelorvane

// "Custom Gauge Manager": the custom gauge folder as a list of names, from which the user creates
// (from a blank or a copy of another gauge, through the template dialog), edits, renames,
// deletes, exports and imports custom gauges. Every change reaches the folder at once; a failed
// file operation is shown and the manager stays usable. Modal, with no result of its own; Escape,
// Enter and the close box close it. User-interface thread only.
#pragma once

#include <functional>
#include <memory>

#include "controls/GridColumnSetup.h"
#include "controls/PeloDialogMFC.h"
#include "gauges/custom/CustomGauges.h"
#include "gauges/ui/GaugePrompts.h"

class wxButton;
class wxListBox;

namespace Pelorvane {

class CustomGaugeManDlg : public WindowsLib::PeloDialogMFC {
 public:
  enum Id {
    kListId = 410,
    kEditId = 411,
    kCreateNewId = 412,
    kDeleteId = 413,
    kSaveId = 414,
    kLoadId = 416,
  };

  // `columnWidths` go to every gauge dialog's points list.
  CustomGaugeManDlg(WindowsLib::ColumnWidths columnWidths, wxWindow* parent,
                    GaugePrompts prompts = {});

  void onListSelectionChanged();
  void onCreateNew();
  void onEdit();
  void onDelete();
  // Export: the selected gauge's file copied to a chosen path.
  void onSaveToFile();
  // Import: a chosen file copied into the gauge folder.
  void onLoadFromFile();
  // A fresh collection of the folder's gauges (unread), each name appended to the list.
  void reloadList();
  // The collection's gauge of the selected entry, or empty.
  std::shared_ptr<CustomGauge> selectedGauge() const;

  wxListBox* gaugeList() const { return list_; }
  wxButton* editButton() const { return edit_; }
  wxButton* deleteButton() const { return delete_; }
  wxButton* saveButton() const { return save_; }
  const std::shared_ptr<CustomGauges>& collection() const { return collection_; }

 private:
  void say(const std::string& text, long icon = 0);
  void onKey(wxKeyEvent& event);

  wxListBox* list_ = nullptr;
  std::shared_ptr<CustomGauges> collection_;
  WindowsLib::ColumnWidths columnWidths_;
  wxButton* delete_ = nullptr;
  wxButton* edit_ = nullptr;
  wxButton* save_ = nullptr;
  GaugePrompts prompts_;
};

// The Gauges command: the manager, modal and without a parent, with points lists of 75 and 95
// pixels; then `afterClose` (the configuration documents refresh their gauge choices).
void openCustomGaugeManager(const GaugePrompts& prompts, const std::function<void()>& afterClose);

}  // namespace Pelorvane

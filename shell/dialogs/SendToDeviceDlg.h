// Asks which device a configuration is sent to and under which name. The list is sorted by
// display name; the device to preselect is given by its exact name, and a note under the
// information text may say why the device the user had in mind is not offered.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "controls/PeloDialogMFC.h"

class wxChoice;
class wxTextCtrl;

namespace Pelorvane::Quayset {

class SendToDeviceDlg : public WindowsLib::PeloDialogMFC {
 public:
  static constexpr int kNameLength = 30;

  SendToDeviceDlg(std::vector<std::pair<uint64_t, std::string>> devices, std::string selectedName,
                  std::string configName, wxWindow* parent, const std::string& note = {});

  // After OK.
  uint64_t getChosenDeviceId() const { return chosenDeviceId_; }
  const std::string& getConfigName() const { return configName_; }

  void onOk();
  wxChoice* deviceChoice() const { return choice_; }
  wxTextCtrl* nameEdit() const { return name_; }
  // The information text with the note, as shown (before wrapping).
  const std::string& infoText() const { return infoText_; }
  // The NAME of the list entry at the index.
  uint64_t nameAt(int index) const { return sorted_.at(static_cast<size_t>(index)).first; }

 private:
  std::vector<std::pair<uint64_t, std::string>> sorted_;
  std::string configName_;
  uint64_t chosenDeviceId_ = 0;
  wxChoice* choice_ = nullptr;
  wxTextCtrl* name_ = nullptr;
  std::string infoText_;
};

}  // namespace Pelorvane::Quayset

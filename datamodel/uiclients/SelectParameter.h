// What one analogue input channel measures: a repository data type (engine oil pressure, fluid
// level...), one bit of an engine or transmission status word, or "Channel Off". The entries
// depend on the channel number. The channel's gauge, instance and reference clients follow this
// one. Selections are matched by exact text, the first entry winning.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "datamodel/uiclients/UiClientBase.h"
#include "datamodel/uiclients/UiReflect.h"

namespace Pelorvane {

class SelectParameter : public UiClientConcreteBase, public UiReflect {
 public:
  static constexpr uint8_t kNoBit = 255;

  struct Entry {
    int32_t id;   // repository data type; 0 is "Channel Off"
    uint8_t bit;  // status bit, kNoBit for a plain data type
    std::string text;
  };

  // Control name = name, "_", channel; starts on the channel's initial entry (acknowledged).
  SelectParameter(std::string name, int32_t channel, IUiClient* parent);

  // "Channel Off", a status bit's name, or the data type's description.
  static std::string parameterName(int32_t id, uint8_t bit);

  uint64_t itemCount() const override { return entries_.size(); }
  std::string itemText(uint64_t index) const override;
  std::string getName() const override { return name_; }
  std::string getControlName() const override { return controlName_; }
  void reflect() override { notifyListeners(); }

  // Of the entry whose text is the value; 0 (and bit 0) when none is.
  int32_t getSelectedParameterId() const;
  uint8_t getSelectedParameterSub() const;
  bool sameSelection(const SelectParameter& other) const;
  // The first entry of that id, not acknowledged; an id not offered changes nothing.
  void selectById(int32_t id);
  // The entry of that id and bit, acknowledged; none changes nothing.
  void selectByIdAndSub(int32_t id, uint8_t bit);

  int32_t channel() const { return channel_; }
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  const Entry* selectedEntry() const;

  std::string name_;
  int32_t channel_;
  std::string controlName_;
  std::vector<Entry> entries_;
};

}  // namespace Pelorvane

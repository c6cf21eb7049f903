// The sender gauge that converts one analogue channel's raw reading: the built-in catalogue's
// gauges for the selected parameter's data type, then the user's custom gauges of that type.
// Owns its catalogue and custom-gauge collection; follows the channel's parameter client, which
// must outlive it. Selections are matched by exact display name, the first match winning.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "datamodel/uiclients/SelectParameter.h"
#include "datamodel/uiclients/UiClientBase.h"
#include "datamodel/uiclients/UiReflect.h"
#include "gauges/catalogue/Gauges.h"
#include "gauges/custom/CustomGauges.h"

namespace Pelorvane {

class SelectGauge : public UiClientConcreteBase, public UiReflect {
 public:
  // Reads every custom gauge file; a file that does not read is left out. Starts on the
  // catalogue's first gauge for the parameter's data type.
  SelectGauge(std::string name, int32_t channel, SelectParameter* parameter);

  uint64_t itemCount() const override;
  // Catalogue gauges first, then custom gauges, then the missing gauge when there is one, so the
  // list shows what the configuration names; "No Gauge Defined" past them.
  std::string itemText(uint64_t index) const override;
  std::string getName() const override { return name_; }
  // The longest catalogue name (whole catalogue), or the longest custom name when longer.
  size_t maxStringLength() const override;
  std::string getControlName() const override { return controlName_; }
  // The parameter changed: both lists follow its data type and the value becomes the
  // catalogue's first gauge for it ("No Gauge Defined" when it has none, even with custom ones).
  void reflect() override;

  // The gauge whose display name is the value, catalogue first; null when none. Owned here.
  const IGauge* getSelectedGauge() const;
  // The catalogue key, or else the custom gauge's name, of the value; empty when neither.
  std::string selectedGaugeKey() const;
  // Selects the catalogue gauge of that key, else the custom gauge of that name (acknowledged);
  // neither changes nothing and gives false.
  bool selectByGaugeKey(const std::string& key);
  // The value when it names a gauge of neither list (a custom gauge whose file is not on this
  // computer, or does not read): nothing would be sent for it. Empty otherwise.
  std::string missingGauge() const;
  // Reloads the custom gauges (reading every file) for the current data type; the value stays,
  // even when its gauge is gone.
  void reloadCustomGauges();

  // The gauge key kept in a stored analogue parameter record: empty when the record measures
  // nothing (byte 1), keeps no name (byte 26), or the name would not lie inside `record`.
  static std::string gaugeNameFromRecord(std::span<const uint8_t> record);

  const Gauges& catalogue() const { return catalogue_; }
  const CustomGauges& customGauges() const { return custom_; }

 private:
  Gauges catalogue_;
  CustomGauges custom_;
  std::string controlName_;
  std::string name_;
  SelectParameter* parameter_;
};

}  // namespace Pelorvane

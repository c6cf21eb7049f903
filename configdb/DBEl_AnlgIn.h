// One analogue input channel of an engine-monitoring unit: the group of UI clients through which
// the user picks what the channel measures (parameter, instance, reference), how its raw input is
// scaled (pulse ratio, trigger level, sender gauge) and the sender current feed, and the channel
// and parameter records those choices become. Owns its clients.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "configdb/DBComponent.h"
#include "configdb/DBElementUiClient.h"
#include "datamodel/uiclients/SelectDouble.h"
#include "datamodel/uiclients/SelectGauge.h"
#include "datamodel/uiclients/SelectInstance.h"
#include "datamodel/uiclients/SelectListGeneric.h"
#include "datamodel/uiclients/SelectParameter.h"
#include "datamodel/uiclients/SelectRefVal.h"

namespace Pelorvane {

class DBEl_AnlgIns;

class DBEl_AnlgIn : public DBComposite, public DBElementUiClient {
 public:
  // The clients of the channel id: every channel below 1000 a parameter and an instance; 4 and 5
  // a pulse ratio; 6 to 9 a trigger and a level; 14 to 19 a reference, a gauge and a current
  // feed. `list` is the owning list; its UI client is this channel's parent.
  DBEl_AnlgIn(uint32_t id, std::string name, DBEl_AnlgIns* list);
  ~DBEl_AnlgIn() override;

  void collectRepositoryTypes(std::set<int>& types) const override;
  // The channel record for key 0x11000, the parameter records for key 0x11100; every call then
  // moves the list's parameter-record counter on by the channel's record types.
  uint32_t writeOwnRecord(DBMemImage& image, uint32_t key) override;
  void describe(TreeNode& node) const override;
  virtual uint32_t channelId() const { return getId(); }

  // Re-evaluates every channel of the list.
  void acknowledgeWarnings() override;
  bool isGroup() const override { return true; }

  // One parameter record per record type: 8-byte header, then the type's data.
  uint32_t writeParameterRecords(DBMemImage& image);
  // Sets the clients from a stored parameter record (the bytes it may span; empty when missing)
  // and its channel record (8 bytes). Nothing is read outside `parameter`.
  void applyRecords(std::span<const uint8_t> parameter, const uint8_t* channel);
  // Counts the other channels reporting the same value and publishes the count as warnings.
  void updateWarnings();

  SelectInstance* instance() const { return instance_.get(); }
  SelectParameter* parameter() const { return parameter_.get(); }
  SelectRefVal* reference() const { return reference_.get(); }
  SelectDouble* number() const { return number_.get(); }
  SelectGauge* gauge() const { return gauge_.get(); }
  SelectListGeneric* trigger() const { return trigger_.get(); }
  SelectListGeneric* currentFeed() const { return currentFeed_.get(); }
  const std::vector<uint32_t>& recordTypes() const { return recordTypes_; }

 protected:
  std::string uiName() const override;

 private:
  void writeChannelRecord(DBMemImage& image);
  void appendTypeData(std::vector<uint8_t>& data, uint32_t type) const;

  DBEl_AnlgIns* list_;
  std::unique_ptr<SelectInstance> instance_;
  uint8_t enabled_ = 0;
  std::unique_ptr<SelectParameter> parameter_;
  std::unique_ptr<SelectRefVal> reference_;
  std::unique_ptr<SelectDouble> number_;
  std::unique_ptr<SelectGauge> gauge_;
  std::unique_ptr<SelectListGeneric> trigger_;
  std::unique_ptr<SelectListGeneric> currentFeed_;
  std::vector<uint32_t> recordTypes_;
};

}  // namespace Pelorvane

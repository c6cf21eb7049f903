// The "AnlgIns" list of an engine-monitoring unit's database: channels 0, 4 to 9 and 14 to 19.
// It writes the channel and parameter records in ascending channel id (the UI lists them in the
// unit's own order), applies them back from an image read from a device, tells when two channels
// report the same value, whether any channel uses a custom gauge, and which channels name a gauge
// this computer lacks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "configdb/DBComponent.h"
#include "configdb/DBElementUiClient.h"
#include "configdb/IDBBuilder.h"

namespace Pelorvane {

class DBEl_AnlgIn;

class DBEl_AnlgIns : public DBComposite, public DBElementUiClient {
 public:
  DBEl_AnlgIns(uint32_t id, std::string name, DBComposite* parent);

  // Starts a write pass: the parameter-record counter back to 0; writes nothing itself.
  uint32_t writeOwnRecord(DBMemImage& image, uint32_t key) override;
  void describe(TreeNode& node) const override;
  virtual bool usesCustomGauge() const;
  // The channels whose gauge selector names a gauge of neither of its lists, in child order.
  std::vector<MissingGauge> missingGauges() const;

  // Re-evaluates the duplicate-value warnings of every channel.
  void acknowledgeWarnings() override;
  // The channels' warnings summed.
  int32_t getWarnings() const override;

  // Fresh channels with their clients' initial values; a list not named "AnlgIns" stays empty.
  void populate();
  // The new channel, or null when one with that id is present.
  DBEl_AnlgIn* addChannel(uint32_t id);
  // Sets the channels from the analogue records of an image read from a device; records for no
  // channel of the list, or whose channel byte does not match, are ignored.
  void applyImage(const uint8_t* bytes, size_t size);

  uint8_t parameterCounter() const { return parameterCounter_; }
  void advanceParameterCounter(size_t recordTypes) {
    parameterCounter_ = static_cast<uint8_t>(parameterCounter_ + recordTypes);
  }
  // The channels in child order (ascending id).
  std::vector<DBEl_AnlgIn*> channels() const;

 private:
  uint8_t parameterCounter_ = 0;
};

}  // namespace Pelorvane

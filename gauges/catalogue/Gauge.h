// One gauge of the built-in catalogue: a sender model offered under one data type. Its record
// carries the named equation and interpolation table from the registries. Unchanged after
// construction.
#pragma once

#include <string>
#include <string_view>

#include "gauges/catalogue/IGauge.h"

namespace Pelorvane {

class Gauge final : public IGauge {
 public:
  Gauge(std::string equationName, std::string tableName, int32_t rdt, std::string maker,
        std::string description);

  // Null when the equation or the table is not registered (construct `Equations` and
  // `Interpolations` first, as the catalogue does).
  std::unique_ptr<uint8_t[]> toDeviceRecord(const std::string& name,
                                            uint32_t& length) const override;
  bool isCustom() const override { return false; }
  // Maker, ", " and description.
  std::string getDisplayName() const override;
  int32_t getRdt() const override { return rdt_; }

  // Compares with the display name without building it.
  bool hasDisplayName(std::string_view text) const;
  size_t displayNameLength() const { return maker_.size() + 2 + description_.size(); }

  const std::string& getEquationName() const { return equationName_; }
  const std::string& getTableName() const { return tableName_; }
  const std::string& getMaker() const { return maker_; }
  const std::string& getDescription() const { return description_; }

 private:
  std::string equationName_;
  std::string tableName_;
  int32_t rdt_;
  std::string maker_;
  std::string description_;
};

}  // namespace Pelorvane

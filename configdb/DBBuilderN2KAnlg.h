// The builder of the engine-monitoring units (database kind 0x10003): the PGN list without the
// PGNs such a unit never carries, and the analogue-input list. It has no clients or listeners of
// its own; a new translate type is only stored.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "configdb/DBBuilder.h"

namespace Pelorvane {

class DBBuilderN2KAnlg : public DBBuilder {
 public:
  DBBuilderN2KAnlg(uint32_t type, const std::string& name);
  ~DBBuilderN2KAnlg() override;

  // Whether any analogue input's selected gauge is a custom one; -3196 without the list.
  bool usesCustomGauge() const override;
  // -3196 without the list.
  std::vector<MissingGauge> missingGauges() const override;
  const std::set<uint32_t>& exclusions() const { return exclusions_; }

 private:
  std::set<uint32_t> exclusions_;
};

}  // namespace Pelorvane

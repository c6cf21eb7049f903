// Test support: what a builder's lists hold, item by item, so that tests compare whole
// configurations (after a preset, a load, an edit) in one expression.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "configdb/DBBuilder.h"

namespace Pelorvane::Testing {

struct ItemSetting {
  std::string key;  // the formatter, or the PGN in decimal
  bool rx;
  bool tx;
  uint32_t period;
  std::string talker;  // sentences only

  bool operator==(const ItemSetting&) const = default;
};
std::ostream& operator<<(std::ostream& out, const ItemSetting& s);

// Every sentence, then every PGN, in list order.
std::vector<ItemSetting> listSettings(const DBBuilder& builder);
// The keys of the items received or transmitted.
std::vector<std::string> enabledKeys(const DBBuilder& builder);

// An exported image's bytes; `withoutStamp` blanks the time stamp and the check value, the two
// parts that differ between two exports of the same configuration.
std::vector<uint8_t> imageBytes(DBBuilder& builder, bool withoutStamp = false);
inline constexpr size_t kTimestampOffset = 64;

}  // namespace Pelorvane::Testing

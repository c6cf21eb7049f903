/*
 * Reads a builder back into plain values that tests can compare. listSettings walks the two lists
 * the builder may hold and flattens their items, enabledKeys filters that result, and imageBytes
 * copies an exported image, on request with its changing parts zeroed.
 */
#include "configdb/testing/BuilderSettings.h"

#include <algorithm>

#include "configdb/DBElementN2KPGN.h"
#include "configdb/DBElementN2KPGNs.h"
#include "configdb/DBN183Sentence.h"
#include "configdb/DBN183Sentences.h"

namespace Pelorvane::Testing {

std::ostream& operator<<(std::ostream& out, const ItemSetting& s) {
  return out << s.key << (s.rx ? " R" : " -") << (s.tx ? "T " : "- ") << s.talker << " "
             << s.period;
}

std::vector<ItemSetting> listSettings(const DBBuilder& builder) {
  std::vector<ItemSetting> items;
  // A list the builder does not hold adds nothing, so a builder with neither list gives an empty
  // result.
  if (const DBN183Sentences* sentences = builder.findN183sOrNull()) {
    for (const auto& child : sentences->childNodes()) {
      // Children of another type are skipped.
      if (auto* s = dynamic_cast<const DBN183Sentence*>(child.get())) {
        items.push_back({s->formatterText(), s->rxEnabled, s->txEnabled, s->txPeriod, s->talker()});
      }
    }
  }
  if (const DBElementN2KPGNs* pgns = builder.findN2KsOrNull()) {
    for (const auto& child : pgns->childNodes()) {
      if (auto* p = dynamic_cast<const DBElementN2KPGN*>(child.get())) {
        items.push_back(
            {std::to_string(p->pgn()), p->rxEnabled(), p->txEnabled(), p->getTxPeriod(), ""});
      }
    }
  }
  return items;
}

std::vector<std::string> enabledKeys(const DBBuilder& builder) {
  std::vector<std::string> keys;
  for (const ItemSetting& s : listSettings(builder)) {
    if (s.rx || s.tx) keys.push_back(s.key);
  }
  return keys;
}

std::vector<uint8_t> imageBytes(DBBuilder& builder, bool withoutStamp) {
  const auto image = builder.getImage(0);
  std::vector<uint8_t> bytes(image->data(), image->data() + image->size());
  // Both ranges are zeroed in the copy, not in the builder's image. The image must reach past byte
  // 71, the last one of the time stamp.
  if (withoutStamp) {
    std::fill_n(bytes.begin() + kTimestampOffset, 8, 0);
    std::fill_n(bytes.end() - 4, 4, 0);
  }
  return bytes;
}

}  // namespace Pelorvane::Testing

/*
 * Holds the analogue channels, both as tree children that write records and as a UI list, and
 * carries the record counter they share while writing. Reading an image goes the other way: each
 * channel record is matched to a channel by id, and the index in it leads to the parameter record
 * handed to that channel. Warnings, custom gauges and missing gauges are gathered by walking the
 * channels afresh on each call.
 */
#include "configdb/DBEl_AnlgIns.h"

#include "configdb/DBAnlg.h"
#include "configdb/DBEl_AnlgIn.h"
#include "configdb/DBRecordKeys.h"
#include "configdb/JqaChannels.h"
#include "configdb/TreeNode.h"

namespace Pelorvane {

DBEl_AnlgIns::DBEl_AnlgIns(uint32_t id, std::string name, DBComposite* parent)
    : DBComposite(id, std::move(name), parent), DBElementUiClient(nullptr) {
  populate();
}

std::vector<DBEl_AnlgIn*> DBEl_AnlgIns::channels() const {
  std::vector<DBEl_AnlgIn*> out;
  for (const auto& child : childNodes()) {
    if (auto* channel = dynamic_cast<DBEl_AnlgIn*>(child.get())) out.push_back(channel);
  }
  return out;
}

void DBEl_AnlgIns::populate() {
  // The UI list names the channels about to go; it must not outlive them.
  children().clear();
  clearChildren();
  if (name() != "AnlgIns") return;
  // This is the order the UI list keeps; the tree children are in ascending id.
  for (uint32_t id : {0u, 14u, 15u, 16u, 17u, 18u, 19u, 6u, 7u, 8u, 9u, 4u, 5u}) {
    if (DBEl_AnlgIn* channel = addChannel(id)) children().add(channel->uiClient());
  }
}

DBEl_AnlgIn* DBEl_AnlgIns::addChannel(uint32_t id) {
  // Relies on the lookup giving a node with an empty name when the id is absent. Channels carry
  // the list's own name, so a present one is recognised.
  if (!findChildById(static_cast<int>(id))->name().empty()) return nullptr;
  auto channel = std::make_shared<DBEl_AnlgIn>(id, name(), this);
  addChild(channel);
  return channel.get();
}

uint32_t DBEl_AnlgIns::writeOwnRecord(DBMemImage&, uint32_t) {
  // Must run before the channels write, for each key, or their indexes would carry on from the
  // previous pass.
  parameterCounter_ = 0;
  return 0;
}

void DBEl_AnlgIns::applyImage(const uint8_t* bytes, size_t size) {
  const DBAnlg image(bytes, size, kDbKindAnalogue);
  const std::vector<DBEl_AnlgIn*> all = channels();
  for (uint32_t i = 0; i < image.channelCount(); ++i) {
    const uint8_t* record = image.channelRecord(i);
    if (record == nullptr) continue;
    for (DBEl_AnlgIn* channel : all) {
      const uint32_t id = channel->getId();
      // From id 12 on the second byte must agree as well: channel 14 accepts only 22.
      if (id != record[0] || (id >= 12 && id + 8 != record[1])) continue;
      channel->applyRecords(image.parameterRecordBytes(record[7]), record);
    }
  }
  // Done once after the loop, since a comparison means something only when all channels have their
  // new values.
  acknowledgeWarnings();
  notifyListeners();
}

bool DBEl_AnlgIns::usesCustomGauge() const {
  for (const DBEl_AnlgIn* channel : channels()) {
    const SelectGauge* gauge = channel->gauge();
    const IGauge* selected = gauge != nullptr ? gauge->getSelectedGauge() : nullptr;
    if (selected != nullptr && selected->isCustom()) return true;
  }
  return false;
}

std::vector<MissingGauge> DBEl_AnlgIns::missingGauges() const {
  std::vector<MissingGauge> missing;
  for (const DBEl_AnlgIn* channel : channels()) {
    const SelectGauge* gauge = channel->gauge();
    if (gauge == nullptr) continue;
    if (std::string name = gauge->missingGauge(); !name.empty()) {
      missing.push_back({jqaChannelName(channel->getId()), std::move(name)});
    }
  }
  return missing;
}

void DBEl_AnlgIns::acknowledgeWarnings() {
  for (DBEl_AnlgIn* channel : channels()) channel->updateWarnings();
}

int32_t DBEl_AnlgIns::getWarnings() const {
  int32_t total = 0;
  for (const DBEl_AnlgIn* channel : channels()) total += channel->getWarnings();
  return total;
}

void DBEl_AnlgIns::describe(TreeNode& node) const {
  node.setText("NMEA 2000 PGNs %s", name().c_str());
  node.setHeading(true);
}

}  // namespace Pelorvane

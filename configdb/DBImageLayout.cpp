/*
 * Builds the device image as nested records. composeDatabaseImage opens a top record for the kind
 * and, while it is open, adds the name, the version and the list blocks as its children. Each
 * beginRecord here is matched by one moveBlock, which takes the count of records written in
 * between.
 */
#include "configdb/DBImageLayout.h"

#include "configdb/DBComponent.h"
#include "configdb/DBMemImage.h"
#include "configdb/DBRecordKeys.h"
#include "configdb/ImageBytes.h"

namespace Pelorvane {

void writeComponentRecords(DBMemImage& image, DBComponent& root, uint32_t id,
                           const std::string& name, uint32_t key, bool offsetTable) {
  DBLeaf* node = root.find(static_cast<int>(id), name);
  // Leaves before beginRecord, so an absent list adds no empty block and the open and close calls
  // stay balanced.
  if (node == nullptr) return;
  image.beginRecord(key, offsetTable);
  const uint32_t count = node->writeRecords(image, key);
  image.moveBlock(count);
}

void composeDatabaseImage(DBMemImage& image, DBComponent& root, uint32_t kind,
                          const DBVersionInfo& version) {
  root.refreshIndices();
  // A composition that threw halfway can leave records open; they must go before a new top record
  // is begun.
  image.discardOpenBlocks();
  image.fill(0xFF);
  image.setAlignment(4);
  image.beginRecord(kind, false);

  image.beginRecord(kDbKeyName, false);
  image.putString(root.getName());
  image.moveBlock(1);

  uint8_t info[kDbVersionBytes];
  writeLe32(info, static_cast<uint32_t>(version.timestamp));
  // The high half follows the low one, so the eight bytes read as one little-endian 64-bit number.
  writeLe32(info + 4, static_cast<uint32_t>(version.timestamp >> 32));
  writeLe32(info + 8, version.n2kBuildNumber);
  writeLe32(info + 12, version.n2kVersionSupported);
  writeLe32(info + 16, version.n183BuildNumber);
  writeLe32(info + 20, version.n183VersionSupported);
  image.beginRecord(kDbKeyVersion, false);
  image.putBytes(info, kDbVersionBytes);
  image.moveBlock(1);

  if (kind == kDbKindTranslate) {
    writeComponentRecords(image, root, 0, "N183s", kDbKeySentences, false);
    writeComponentRecords(image, root, 0, "N183s", kDbKeySentenceFields, false);
  }
  if (kind == kDbKindTranslate || kind == kDbKindN2k || kind == kDbKindAnalogue) {
    writeComponentRecords(image, root, 0, "N2Ks", kDbKeyPgns, false);
    writeComponentRecords(image, root, 0, "N2Ks", kDbKeyPgnFields, false);
  }
  if (kind == kDbKindAnalogue) {
    writeComponentRecords(image, root, 0, "AnlgIns", kDbKeyAnalogueChannels, true);
    writeComponentRecords(image, root, 0, "AnlgIns", kDbKeyAnalogueParameters, true);
    writeComponentRecords(image, root, 0, "AnlgIns", kDbKeyAnalogueExtras, true);
  }
  // Closes the top record, so it must stay last.
  image.moveBlock(1);
}

}  // namespace Pelorvane

#include "configdb/testing/TreeImage.h"

#include "configdb/DBRecordKeys.h"
#include "configdb/ImageBytes.h"

namespace Pelorvane::Testing {
namespace {

void writeBlock(DBMemImage& image, DBComponent& root, const char* list, uint32_t key,
                bool offsetTable) {
  DBLeaf* node = root.find(0, list);
  if (node == nullptr) return;
  image.beginRecord(key, offsetTable);
  const uint32_t count = node->writeRecords(image, key);
  image.moveBlock(count);
}

}  // namespace

void composeImage(DBMemImage& image, DBComponent& root, uint32_t kind, const std::string& name,
                  uint32_t capacity) {
  const uint32_t version = image.structureVersion();
  image.fill(0xFF);
  image.setFixedImageCapacity(capacity);
  image.setAlignment(4);
  root.refreshIndices();
  image.beginRecord(kind, false);
  image.beginRecord(kDbKeyName, false);
  image.putString(name);
  image.moveBlock(1);
  uint8_t info[kDbVersionBytes];
  writeLe32(info, static_cast<uint32_t>(kTestTimestamp));
  writeLe32(info + 4, static_cast<uint32_t>(kTestTimestamp >> 32));
  writeLe32(info + 8, 1174);
  writeLe32(info + 12, version != 0 ? version : 30030);
  writeLe32(info + 16, 1174);
  writeLe32(info + 20, 4100);
  image.beginRecord(kDbKeyVersion, false);
  image.putBytes(info, kDbVersionBytes);
  image.moveBlock(1);
  if (kind == kDbKindTranslate) {
    writeBlock(image, root, "N183s", kDbKeySentences, false);
    writeBlock(image, root, "N183s", kDbKeySentenceFields, false);
  }
  writeBlock(image, root, "N2Ks", kDbKeyPgns, false);
  writeBlock(image, root, "N2Ks", kDbKeyPgnFields, false);
  if (kind == kDbKindAnalogue) {
    writeBlock(image, root, "AnlgIns", kDbKeyAnalogueChannels, true);
    writeBlock(image, root, "AnlgIns", kDbKeyAnalogueParameters, true);
    writeBlock(image, root, "AnlgIns", kDbKeyAnalogueExtras, true);
  }
  image.moveBlock(1);
}

}  // namespace Pelorvane::Testing

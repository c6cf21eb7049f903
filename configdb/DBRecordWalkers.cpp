/*
 * Steps through a configuration image from header to header and turns the blocks it finds into
 * views that point into the caller's bytes. A view function locates the top record of the wanted
 * kind, measures what is left of the image from there, and looks up child blocks within that span.
 * A typed record array is then checked for count and alignment as well. Views own nothing, so the
 * image must outlive them and stay unchanged.
 */
#include "configdb/DBRecordWalkers.h"

#include <algorithm>
#include <cstring>

#include "configdb/DBRecordKeys.h"
#include "configdb/ImageBytes.h"

namespace Pelorvane {
namespace {

bool isDatabaseKind(uint32_t key) {
  return key == kDbKindTranslate || key == kDbKindN2k || key == kDbKindAnalogue;
}

// The block's records, when `count` of `bytes` each lie inside it at their type's alignment.
template <class Record>
const Record* recordsOf(const DBSubRecord& block, size_t bytes) {
  // The count comes straight from the image, so the product is taken in 64 bits: 0x10000000
  // records of 16 bytes would come to 0 in 32 bits. A count of 0 passes and gives a non-null
  // pointer to no records.
  if (block.data == nullptr || uint64_t{block.count} * bytes > block.size) return nullptr;
  if (reinterpret_cast<uintptr_t>(block.data) % alignof(Record) != 0) return nullptr;
  return reinterpret_cast<const Record*>(block.data);
}

// Fills a view's records or field part from the child with that key; false, leaving them as
// they were, when the image has no usable such block.
template <class Record>
bool takeBlock(const uint8_t* top, size_t size, uint32_t key, size_t recordBytes,
               const Record** records, uint32_t* count, const uint8_t** offsets) {
  DBSubRecord block;
  if (findSubRecord(top, block, key, size) != 0) return false;
  const Record* first = recordsOf<Record>(block, recordBytes);
  if (first == nullptr) return false;
  *records = first;
  *count = block.count;
  *offsets = block.offsets;
  return true;
}

// Bytes left from `at` to the image's end; `at` must point into the image or the subtraction
// wraps. A record 48 bytes into a 128-byte image leaves 80.
size_t bytesFrom(const uint8_t* bytes, size_t size, const uint8_t* at) {
  return size - static_cast<size_t>(at - bytes);
}

}  // namespace

const uint8_t* findTopRecord(const uint8_t* bytes, size_t size, uint32_t key, int occurrence) {
  if (bytes == nullptr || size < kDbHeaderBytes) return nullptr;
  const uint32_t records = readLe32(bytes + 8);
  if (records == 0xFFFFFFFF) return nullptr;  // erased flash
  size_t offset = 0;
  // Only the header is known to fit; the body may run past the image, which is why findSubRecord
  // is also given the remaining size.
  for (uint32_t i = 0; i < records && offset + kDbHeaderBytes <= size; ++i) {
    const uint8_t* record = bytes + offset;
    // The decrement runs only on a key match, so occurrence counts matches rather than records.
    if (readLe32(record) == key && occurrence-- == 0) return record;
    const uint32_t length = readLe32(record + 4);
    if (length < kDbHeaderBytes) break;  // a step that cannot reach the next header
    offset += length;
  }
  return nullptr;
}

uint32_t recordKey(const uint8_t* record) {
  return record == nullptr ? 0x7FFFFFFF : readLe32(record);
}

int findSubRecord(const uint8_t* top, DBSubRecord& out, uint32_t key, size_t size) {
  out = DBSubRecord{};
  if (top == nullptr || size < kDbHeaderBytes) return kDbErrNotFound;
  const uint32_t topLength = readLe32(top + 4);
  if (topLength > 0x8000 || !isDatabaseKind(readLe32(top))) return kDbErrNotFound;
  // The nearer end rules: a top record that claims 500 bytes with 300 left in the image is walked
  // for 300.
  const size_t limit = std::min<size_t>(size, topLength);
  size_t position = kDbHeaderBytes;
  while (position + kDbHeaderBytes <= limit) {
    const uint8_t* child = top + position;
    const uint32_t length = readLe32(child + 4);
    if (length < kDbHeaderBytes) break;  // 0 ends the walk; shorter cannot be stepped over
    if (readLe32(child) == key) {
      // The first child of the key decides; one that does not lie whole inside the top record
      // and the image, or whose table runs past it, counts as absent.
      if (position + length > limit) return kDbErrNotFound;
      const uint32_t count = readLe32(child + 8);
      const bool table = (readLe32(child + 12) & kDbFlagOffsetTable) != 0;
      const uint64_t dataStart = kDbHeaderBytes + (table ? offsetTableBytes(count) : 0);
      // The table sits between header and data, so a count too large for the block shows up here.
      // Without a table the count is not weighed against the size, and whoever reads the data has
      // to do that.
      if (dataStart > length) return kDbErrNotFound;
      out.count = count;
      out.offsets = table ? child + kDbHeaderBytes : nullptr;
      out.data = child + dataStart;
      out.size = length - static_cast<size_t>(dataStart);
      return 0;
    }
    position += length;
  }
  return kDbErrNotFound;
}

std::string imageDatabaseName(const uint8_t* bytes, size_t size, uint32_t kind) {
  const uint8_t* top = findTopRecord(bytes, size, kind, 0);
  DBSubRecord name;
  if (top == nullptr || findSubRecord(top, name, kDbKeyName, bytesFrom(bytes, size, top)) != 0) {
    return {};
  }
  // The name need not end in a null; the block's size bounds the search.
  const auto* text = reinterpret_cast<const char*>(name.data);
  return std::string(text, strnlen(text, name.size));
}

uint32_t imageStructureVersion(const uint8_t* bytes, size_t size) {
  constexpr size_t kVersionSupportedAt = 12;  // after the time stamp and the build number
  for (uint32_t kind : {kDbKindTranslate, kDbKindN2k, kDbKindAnalogue}) {
    const uint8_t* top = findTopRecord(bytes, size, kind, 0);
    DBSubRecord version;
    // A version block with under 16 bytes of data is passed over and the next kind tried.
    if (top == nullptr ||
        findSubRecord(top, version, kDbKeyVersion, bytesFrom(bytes, size, top)) != 0 ||
        version.size < kVersionSupportedAt + 4) {
      continue;
    }
    return readLe32(version.data + kVersionSupportedAt);
  }
  return 0;
}

void pgnViewOf(PgnRecordView& view, const uint8_t* bytes, size_t size, uint32_t kind) {
  clearRecordView(view);
  const uint8_t* top = findTopRecord(bytes, size, kind, 0);
  if (top == nullptr) return;
  const size_t available = bytesFrom(bytes, size, top);
  DBPgnView& r = view.records;
  // Failing here returns before the field block is looked at, so an invalid view has zero records
  // and zero fields. A PGN block that counts 0 records still makes a valid view.
  if (!takeBlock(top, available, kDbKeyPgns, kPgnRecordBytes, &r.records, &r.recordCount,
                 &view.offsets)) {
    return;
  }
  // Without a usable field block the PGN records stand alone.
  takeBlock(top, available, kDbKeyPgnFields, kPgnFieldRecordBytes, &r.fields, &r.fieldCount,
            &view.fieldOffsets);
  view.valid = true;
}

void sentenceViewOf(SentenceRecordView& view, const uint8_t* bytes, size_t size, uint32_t kind) {
  clearRecordView(view);
  const uint8_t* top = findTopRecord(bytes, size, kind, 0);
  if (top == nullptr) return;
  const size_t available = bytesFrom(bytes, size, top);
  DBSentenceView& r = view.records;
  // Both blocks are taken whatever the other gives, so a view that is not valid can still hold the
  // records of one.
  takeBlock(top, available, kDbKeySentences, kSentenceRecordBytes, &r.records, &r.recordCount,
            &view.offsets);
  takeBlock(top, available, kDbKeySentenceFields, kSentenceFieldRecordBytes, &r.fields,
            &r.fieldCount, &view.fieldOffsets);
  view.valid = r.recordCount != 0 && r.fieldCount != 0;
}

void analogueViewOf(DBAnlgAccess_s& view, const uint8_t* bytes, size_t size, uint32_t kind) {
  view = DBAnlgAccess_s{};
  view.valid = bytes != nullptr;
  const uint8_t* top = findTopRecord(bytes, size, kind, 0);
  if (top == nullptr) return;
  const size_t available = bytesFrom(bytes, size, top);
  // The results can be ignored because a failed lookup leaves its block zeroed, with count 0.
  findSubRecord(top, view.channels, kDbKeyAnalogueChannels, available);
  findSubRecord(top, view.parameters, kDbKeyAnalogueParameters, available);
  findSubRecord(top, view.extras, kDbKeyAnalogueExtras, available);
}

const DBPgnRecord* pgnRecordAt(const PgnRecordView& view, int i) {
  const DBPgnView& r = view.records;
  // The bounds decide, not view.valid. Null past the end lets a caller loop on i until it gets
  // null.
  if (r.records == nullptr || i < 0 || static_cast<uint32_t>(i) >= r.recordCount) return nullptr;
  return r.records + i;
}

const DBSentenceRecord* sentenceRecordAt(const SentenceRecordView& view, int i) {
  const DBSentenceView& r = view.records;
  if (r.records == nullptr || i < 0 || static_cast<uint32_t>(i) >= r.recordCount) return nullptr;
  return r.records + i;
}

bool pgnRecordReceived(const DBPgnRecord* record) {
  return record != nullptr && (record->flags & kPgnReceive) != 0;
}

bool pgnRecordTransmitted(const DBPgnRecord* record) {
  return record != nullptr && (record->flags & kPgnTransmit) != 0;
}

bool sentenceRecordReceived(const DBSentenceRecord* record) {
  return record != nullptr && (record->flags & 0x40) != 0;
}

bool sentenceRecordTransmitted(const DBSentenceRecord* record) {
  return record != nullptr && (record->flags & 0x80) != 0;
}

}  // namespace Pelorvane

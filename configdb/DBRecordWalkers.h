// The plain walkers through which the builder, the translation engine and the transmit-load
// estimate read a configuration image without a tree: find the top record, find a child block,
// and make views of the PGN, sentence and analogue blocks. Images come from devices and files,
// so nothing read from one is trusted: a count, length, offset table or record that does not lie
// inside its block and the image gives an empty view or no record, never a read outside the
// bytes given. Record arrays are handed out only where their type's alignment holds.
// None allocates, none throws; any thread may walk an image that does not change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "nmea/translate/DBRecordView.h"

namespace Pelorvane {

// One child block of the top record.
struct DBSubRecord {
  const uint8_t* data = nullptr;     // its first element
  uint32_t count = 0;                // elements, as its header says
  const uint8_t* offsets = nullptr;  // its offset table (u16 little-endian), null without one
  size_t size = 0;                   // bytes from data to the end of the block
};

// A PGN or sentence view: the records the engine reads, plus the blocks' offset tables and
// whether the image held the blocks.
template <class Records>
struct DBImageRecordView {
  Records records;  // records, count, field records, field count
  const uint8_t* offsets = nullptr;
  const uint8_t* fieldOffsets = nullptr;
  bool valid = false;
};
using PgnRecordView = DBImageRecordView<DBPgnView>;
using SentenceRecordView = DBImageRecordView<DBSentenceView>;

// The three analogue blocks of an image; valid when an image was given at all.
struct DBAnlgAccess_s {
  DBSubRecord channels;    // 0x11000
  DBSubRecord parameters;  // 0x11100
  DBSubRecord extras;      // 0x12000
  bool valid = false;
};

// The occurrence-th top-level record (0 the first) with that key, or null. Erased flash (count
// 0xFFFFFFFF at offset 0) holds none.
const uint8_t* findTopRecord(const uint8_t* bytes, size_t size, uint32_t key, int occurrence);
// The record's key; 0x7FFFFFFF for null.
uint32_t recordKey(const uint8_t* record);
// The top record's child block with that key: 0, or -3196 with `out` zeroed when the top record
// is missing, longer than 0x8000, of no database kind, or has no such whole child. `size` is the
// number of bytes from the top record to the end of the image.
int findSubRecord(const uint8_t* top, DBSubRecord& out, uint32_t key, size_t size);
// The database name of the image's top record of that kind; empty when there is none.
std::string imageDatabaseName(const uint8_t* bytes, size_t size, uint32_t kind);
// The NMEA 2000 structure version the image's version record names (its top record of any
// database kind); 0 when it has no such record.
uint32_t imageStructureVersion(const uint8_t* bytes, size_t size);

void pgnViewOf(PgnRecordView& view, const uint8_t* bytes, size_t size, uint32_t kind);
// Valid only with both sentence records and sentence field records.
void sentenceViewOf(SentenceRecordView& view, const uint8_t* bytes, size_t size, uint32_t kind);
void analogueViewOf(DBAnlgAccess_s& view, const uint8_t* bytes, size_t size, uint32_t kind);

template <class Records>
void clearRecordView(DBImageRecordView<Records>& view) {
  view = DBImageRecordView<Records>{};
}

// Record i of a view, null outside it.
const DBPgnRecord* pgnRecordAt(const PgnRecordView& view, int i);
const DBSentenceRecord* sentenceRecordAt(const SentenceRecordView& view, int i);

// The receive (bit 6) and transmit (bit 7) flags of a record; false for null.
bool pgnRecordReceived(const DBPgnRecord* record);
bool pgnRecordTransmitted(const DBPgnRecord* record);
bool sentenceRecordReceived(const DBSentenceRecord* record);
bool sentenceRecordTransmitted(const DBSentenceRecord* record);

}  // namespace Pelorvane

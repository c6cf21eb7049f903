// Read-only views of the PGN and sentence records of a device's configuration image, in the
// layouts the device reads them: which PGNs and sentences the translation engine receives and
// transmits, how often, and where each field sits and which repository data type it feeds.
// The configuration database's access layer hands these views out; the engine and the value
// store only read through them. Records are plain little-endian structs; a view's arrays must
// be suitably aligned (the owner keeps them in aligned memory). Any thread may read a view
// whose image does not change.
#pragma once

#include <cstdint>

namespace Pelorvane {

// One NMEA 2000 PGN of the image (16 bytes).
struct DBPgnRecord {
  uint32_t pgn;
  uint16_t firstField;  // index of its first field record
  uint8_t fieldCount;
  uint8_t length;           // default message length in bytes; 255 variable
  uint8_t firstRepeating;   // index (within the PGN) of the first repeating field; 255 none
  uint8_t repeatingFields;  // number of repeating fields
  uint8_t repetitionBits;   // bits per repetition
  uint8_t countItem;        // repository data type holding the repetition count; 0 none
  uint8_t position;         // not read by the engine
  uint8_t flags;            // bit 7 transmit, bit 6 receive, bits 0-2 priority
  uint16_t period;          // transmit period in ms; 0xFFFE and 0xFFFF: not periodic
};
static_assert(sizeof(DBPgnRecord) == 16);

inline constexpr uint8_t kPgnTransmit = 0x80;
inline constexpr uint8_t kPgnReceive = 0x40;
inline constexpr uint16_t kNotPeriodic = 0xFFFE;

// One field of a PGN record (8 bytes).
struct DBPgnFieldRecord {
  uint16_t
      descriptor;  // bits 15-6 dictionary index, 4-3 kind, 2 range check, 1 counts, 0 mandatory
  uint16_t
      bitOffset;      // of the first repetition for repeating fields; 65535 behind a variable field
  uint16_t bitWidth;  // 65535 variable
  uint8_t fieldNumber;
  uint8_t item;  // data field: repository data type (255 none, 0xC0 skipped); key field: value set
};
static_assert(sizeof(DBPgnFieldRecord) == 8);

enum PgnFieldKind_e : uint8_t { kPgnFieldData = 0, kPgnFieldKey = 1, kPgnFieldInstance = 2 };
inline constexpr uint8_t kItemNone = 0xFF;
inline constexpr uint8_t kItemSkipped = 0xC0;
inline constexpr uint16_t kBitsNotFixed = 0xFFFF;

inline uint32_t fieldDictionaryIndex(const DBPgnFieldRecord& f) { return f.descriptor >> 6; }
inline uint8_t fieldKind(const DBPgnFieldRecord& f) { return (f.descriptor >> 3) & 3; }
inline bool fieldRangeCheck(const DBPgnFieldRecord& f) { return (f.descriptor & 4) != 0; }
inline bool fieldCounts(const DBPgnFieldRecord& f) { return (f.descriptor & 2) != 0; }
inline bool fieldMandatory(const DBPgnFieldRecord& f) { return (f.descriptor & 1) != 0; }

// One NMEA 0183 sentence of the image (20 bytes).
struct DBSentenceRecord {
  uint32_t formatter;  // c0<<24 | c1<<16 | c2<<8
  char talker[2];
  char transmitTalker[2];
  uint16_t firstField;
  uint8_t fieldCount;
  uint8_t flags;  // bit 7 transmit, 6 receive, 5 stream, 2 armoured, 1 sequential id, 0 multi
  uint8_t firstBlockField;  // 255 none
  uint8_t blockFields;      // 0 none
  uint8_t countItem;        // repository data type holding the element count; 0 none
  uint8_t maxBlocks;        // per sentence
  uint8_t countRule;        // 0xFF: the count item receives the number of elements received
  uint8_t source;           // written as the source of decoded values
  uint16_t period;          // transmit period in ms
};
static_assert(sizeof(DBSentenceRecord) == 20);

// One field of a sentence record (8 bytes).
struct DBSentenceFieldRecord {
  uint8_t position;       // in the sentence
  uint8_t type;           // NMEA 0183 field type (N183DataType_e)
  uint8_t chainStart;     // start entry in the unit-letter chain
  uint8_t unitsField;     // position of the units or key letter field; 255 none
  uint8_t item;           // repository data type; 255 none
  int8_t decimals;        // negative: zero-padded integer width; text types: character count
  uint8_t validityField;  // 255 none
  uint8_t flags;          // bits 0-2 validity check, 5 chain continues, 6 counts, 7 mandatory
};
static_assert(sizeof(DBSentenceFieldRecord) == 8);

// {records, count, field records, field count}; an index at or beyond a count is missing.
template <class Record, class FieldRecord>
struct DBRecordView {
  const Record* records = nullptr;
  uint32_t recordCount = 0;
  const FieldRecord* fields = nullptr;
  uint32_t fieldCount = 0;
};
using DBPgnView = DBRecordView<DBPgnRecord, DBPgnFieldRecord>;
using DBSentenceView = DBRecordView<DBSentenceRecord, DBSentenceFieldRecord>;

// Field record i of a record (0-based within the record); null when it lies outside the view.
const DBPgnFieldRecord* pgnFieldOf(const DBPgnView* view, const DBPgnRecord* record, uint32_t i);
const DBSentenceFieldRecord* sentenceFieldOf(const DBSentenceView* view,
                                             const DBSentenceRecord* record, uint32_t i);

// Read-only access to one configuration image, as the configuration database hands it out. The
// views stay valid while the access lives.
class IDBAccess {
 public:
  virtual ~IDBAccess() = default;
  virtual uint32_t imageSize() const = 0;
  virtual DBPgnView pgnView() const = 0;
  virtual DBSentenceView sentenceView() const = 0;
};

// Binary searches over records sorted by PGN / by packed formatter; null when absent.
const DBPgnRecord* findPgnRecord(const DBPgnView* view, uint32_t pgn);
const DBSentenceRecord* findSentenceRecord(const DBSentenceView* view, const char* formatter);
// The first three letters packed c0<<24 | c1<<16 | c2<<8 (missing letters count as 0).
uint32_t packFormatter(const char* formatter);

}  // namespace Pelorvane

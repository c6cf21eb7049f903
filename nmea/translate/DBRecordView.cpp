/*
 * Finds PGN and sentence records by key in a view's sorted array, and resolves a record's i-th
 * field in the view's shared field array. Both finders run one binary search and both field
 * accessors one bounds check, so a missing view, record or field comes back as null.
 */
#include "nmea/translate/DBRecordView.h"

namespace Pelorvane {
namespace {

template <class Record, class Key, class KeyOf>
const Record* searchSorted(const Record* records, uint32_t count, Key key, KeyOf keyOf) {
  if (records == nullptr) return nullptr;
  uint32_t lo = 0;
  // The range is half-open, so hi is never read; records must ascend by key or present ones can be
  // missed.
  uint32_t hi = count;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    const Key k = keyOf(records[mid]);
    if (k == key) return &records[mid];
    if (k < key) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return nullptr;
}

template <class View, class Record>
auto fieldOf(const View* view, const Record* record, uint32_t i) -> decltype(view->fields) {
  if (view == nullptr || record == nullptr || view->fields == nullptr || i >= record->fieldCount) {
    return nullptr;
  }
  // At most 65535 + 254, so the sum cannot wrap; a record that overruns the view loses only the
  // fields outside it.
  const uint32_t index = uint32_t{record->firstField} + i;
  return index < view->fieldCount ? &view->fields[index] : nullptr;
}

}  // namespace

const DBPgnFieldRecord* pgnFieldOf(const DBPgnView* view, const DBPgnRecord* record, uint32_t i) {
  return fieldOf(view, record, i);
}

const DBSentenceFieldRecord* sentenceFieldOf(const DBSentenceView* view,
                                             const DBSentenceRecord* record, uint32_t i) {
  return fieldOf(view, record, i);
}

const DBPgnRecord* findPgnRecord(const DBPgnView* view, uint32_t pgn) {
  if (view == nullptr) return nullptr;
  return searchSorted(view->records, view->recordCount, pgn,
                      [](const DBPgnRecord& r) { return r.pgn; });
}

uint32_t packFormatter(const char* formatter) {
  uint32_t code = 0;
  for (int i = 0; i < 3; ++i) {
    const uint8_t c = formatter != nullptr ? static_cast<uint8_t>(formatter[i]) : 0;
    // The first letter takes the top byte, so numeric order matches alphabetical order: "GGA"
    // packs to 0x47474100.
    code |= uint32_t{c} << (24 - 8 * i);
    // Stops at the terminator, so a shorter string is not read past its end.
    if (c == 0) break;
  }
  return code;
}

const DBSentenceRecord* findSentenceRecord(const DBSentenceView* view, const char* formatter) {
  if (view == nullptr || formatter == nullptr) return nullptr;
  return searchSorted(view->records, view->recordCount, packFormatter(formatter),
                      [](const DBSentenceRecord& r) { return r.formatter; });
}

}  // namespace Pelorvane

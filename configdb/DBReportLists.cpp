/*
 * Turns the sentence and PGN records of a database image into report text and feeds it to the
 * buffered writer. writeImageReport finds which kind of database the bytes hold, sets up record
 * views and hands them to writeReportLists, which writes the lists in a fixed order. For a
 * translation list, the item numbers of a received record are collected, and classify then judges
 * how far they fill each transmitted record of the other protocol. Matches travel as record
 * indexes in two sets and become names only when a row is written. The records are read in place,
 * so the image must stay alive and unchanged meanwhile.
 */
#include "configdb/DBReportLists.h"

#include <fmt/format.h>

#include "configdb/DBRecordKeys.h"
#include "configdb/DBReportFile.h"
#include "nmea/nmea0183/N183Tables.h"
#include "nmea/nmea2000/N2kDictionary.h"

namespace Pelorvane {
namespace {

constexpr uint8_t kFieldReference = 0x08;  // PGN field descriptor bits
constexpr uint8_t kFieldInstance = 0x10;
constexpr uint8_t kPgnFieldCounts = 0x02;
constexpr uint8_t kPgnFieldCritical = 0x01;
constexpr uint8_t kSentenceFieldCounts = 0x40;
constexpr uint8_t kSentenceFieldCritical = 0x80;

const char* boolText(bool b) { return b ? "true" : "false"; }

// The three letters sit in the upper bytes, the first one highest, and the lowest byte is left
// out: 0x44425400 gives "DBT".
std::string formatterText(const DBSentenceRecord& record) {
  const uint32_t f = record.formatter;
  return {static_cast<char>(f >> 24), static_cast<char>(f >> 16), static_cast<char>(f >> 8)};
}

// Descriptions may hold commas, as "Heading, True" does, so the column stands in double quotes. A
// double quote inside would end the column early and becomes an apostrophe. A null description
// gives an empty pair of quotes.
std::string quoted(const char* description) {
  std::string text(1, '"');
  text += replaceChar(description != nullptr ? description : "", '"', '\'');
  text += '"';
  return text;
}

std::string pgnText(uint32_t pgn) { return fmt::format("{} [{:X}]", pgn, pgn); }

// A reference or instance field counts as having no item even when its item number is set, so it
// neither supplies an item nor asks for one.
bool pgnFieldHasItem(const DBPgnFieldRecord& f) {
  return f.item != 0 && (f.descriptor & (kFieldReference | kFieldInstance)) == 0;
}

// The verdict of one transmitted record over the received items, by the walk of its fields.
enum class Match { kNone, kDefinite, kPartial };

// What classify needs to know of one field. The callers fill it from their own flag bits, which
// differ between PGN and sentence fields, so one walk serves both directions.
struct FieldFacts {
  bool hasItem;
  bool received;
  bool counts;
  bool critical;
};

// Definite needs at least one received field that counts and no missing critical one. With depth
// received, a counted depth field followed by a critical temperature field gives kPartial at once;
// in the reverse order the missing field is remembered until the end. Received fields that don't
// count give kPartial at best, and a missing field that is not critical changes nothing.
template <class NextField>
Match classify(uint32_t fieldCount, NextField next) {
  bool matched = false;
  bool matchedOther = false;
  bool criticalMissing = false;
  for (uint32_t j = 0; j < fieldCount; ++j) {
    FieldFacts f;
    // f is unset when next returns false, so the result has to be tested before f is read.
    if (!next(j, f) || !f.hasItem) continue;
    if (f.received) {
      (f.counts ? matched : matchedOther) = true;
    } else if (f.critical) {
      if (matched) return Match::kPartial;
      criticalMissing = true;
    }
  }
  if (matched) return criticalMissing ? Match::kPartial : Match::kDefinite;
  return matchedOther ? Match::kPartial : Match::kNone;
}

// The two list fields of a translation row; the partial list always stands in the last column.
template <class Name>
std::string listFields(const std::set<int>& definite, const std::set<int>& partial, Name name) {
  // The names are themselves separated by commas, so quotes keep the whole list in one column.
  // They follow the order of the record indexes, not of the names.
  auto field = [&](const std::set<int>& set) {
    std::string text = "\"";
    for (auto it = set.begin(); it != set.end(); ++it) {
      if (it != set.begin()) text += ", ";
      text += name(*it);
    }
    return text + "\",";
  };
  std::string out;
  // The empty definite column is written only when a partial one follows: definite {128267} alone
  // gives "128267", with its comma, and partial {129026} alone gives a bare comma before
  // "129026",.
  if (!definite.empty()) {
    out += field(definite);
  } else if (!partial.empty()) {
    out += ",";
  }
  if (!partial.empty()) out += field(partial);
  return out;
}

}  // namespace

DBReportLists::DBReportLists(const SentenceRecordView& sentences, const PgnRecordView& pgns)
    : sentences_(sentences), pgns_(pgns) {}

int DBReportLists::pgnCount() const { return static_cast<int>(pgns().recordCount); }

const DBSentenceFieldRecord* DBReportLists::sentenceField(const DBSentenceRecord& record,
                                                          uint32_t j) const {
  // A record names only its first field; the others follow it in the array shared by all records.
  // With firstField 11, j = 2 reads entry 13. The test is against the whole array, so keeping j
  // below the record's own fieldCount is up to the caller.
  const uint32_t n = uint32_t{record.firstField} + j;
  return n < sentences().fieldCount ? sentences().fields + n : nullptr;
}

const DBPgnFieldRecord* DBReportLists::pgnField(const DBPgnRecord& record, uint32_t j) const {
  const uint32_t n = uint32_t{record.firstField} + j;
  return n < pgns().fieldCount ? pgns().fields + n : nullptr;
}

std::string DBReportLists::sentenceDetails() const {
  std::string out =
      "Database NMEA 0183 Sentence details List\r\n"
      "Sentence,Description,Tx Rate,Talker Id, tx enable, rx enable";
  for (uint32_t i = 0; i < sentences().recordCount; ++i) {
    const DBSentenceRecord& r = sentences().records[i];
    // The talker is taken by length, not up to a NUL, so a blank one keeps its two NUL characters
    // and the writer can show them as "<0><0>".
    out += "\r\n" + formatterText(r) + "," + quoted(getN183SentenceName(r.formatter)) + "," +
           std::to_string(r.period) + "," + std::string(r.transmitTalker, 2) + "," +
           boolText(sentenceRecordTransmitted(&r)) + "," + boolText(sentenceRecordReceived(&r));
  }
  return out;
}

std::string DBReportLists::pgnDetails() const {
  std::string out =
      "Database NMEA 2000 PGN details list\r\n"
      "PGN,Description,Tx Rate, tx enable, rx enable";
  for (uint32_t i = 0; i < pgns().recordCount; ++i) {
    const DBPgnRecord& r = pgns().records[i];
    out += "\r\n" + pgnText(r.pgn) + "," + quoted(getPgnNameByNumber(r.pgn)) + "," +
           std::to_string(r.period) + "," + boolText(pgnRecordTransmitted(&r)) + "," +
           boolText(pgnRecordReceived(&r));
  }
  return out;
}

std::string DBReportLists::rxSentenceToTxPgn() const {
  std::string out =
      "Database NMEA 0183 Rx Sentence to NMEA 2000 Tx PGN List\r\n"
      "Received Sentence,Tx enable,Rx enable,Description,Definite,Partial";
  for (uint32_t i = 0; i < sentences().recordCount; ++i) {
    const DBSentenceRecord& r = sentences().records[i];
    std::set<int> definite, partial;
    pgnsForSentence(r, definite, partial);
    // A received record that fills nothing gets no row, and neither does one that is not received,
    // because its sets stay empty.
    if (definite.empty() && partial.empty()) continue;
    out += "\r\n" + formatterText(r) + "," + boolText(sentenceRecordTransmitted(&r)) + "," +
           boolText(sentenceRecordReceived(&r)) + "," + quoted(getN183SentenceName(r.formatter)) +
           "," + listFields(definite, partial, [this](int k) {
             return std::to_string(pgns().records[k].pgn);
           });
  }
  return out;
}

std::string DBReportLists::rxPgnToTxSentence() const {
  std::string out =
      "Database NMEA 2000 Rx PGN to NMEA 0183 Tx Formatter List\r\n"
      "Received PGN,Tx enable,Rx enable,Description,Definite,Partial";
  for (uint32_t i = 0; i < pgns().recordCount; ++i) {
    const DBPgnRecord& r = pgns().records[i];
    std::set<int> definite, partial;
    sentencesForPgn(r, definite, partial);
    if (definite.empty() && partial.empty()) continue;
    out += "\r\n" + pgnText(r.pgn) + "," + boolText(pgnRecordTransmitted(&r)) + "," +
           boolText(pgnRecordReceived(&r)) + "," + quoted(getPgnNameByNumber(r.pgn)) + "," +
           listFields(definite, partial,
                      [this](int k) { return formatterText(sentences().records[k]); });
  }
  return out;
}

// Results are added to the two sets, which are not cleared here; a caller reusing them must empty
// them first.
void DBReportLists::pgnsForSentence(const DBSentenceRecord& sentence, std::set<int>& definite,
                                    std::set<int>& partial) const {
  if (!sentenceRecordReceived(&sentence)) return;
  std::set<int> items;
  for (uint32_t j = 0; j < sentence.fieldCount; ++j) {
    const DBSentenceFieldRecord* f = sentenceField(sentence, j);
    if (f != nullptr && f->item != 0) items.insert(f->item);
  }
  matchPgns(items, definite, partial);
}

void DBReportLists::matchPgns(const std::set<int>& items, std::set<int>& definite,
                              std::set<int>& partial) const {
  for (uint32_t i = 0; i < pgns().recordCount; ++i) {
    const DBPgnRecord& r = pgns().records[i];
    // Only what the gateway sends can be a target. A record without fields could only come out as
    // kNone.
    if (!pgnRecordTransmitted(&r) || r.fieldCount == 0) continue;
    const Match m = classify(r.fieldCount, [&](uint32_t j, FieldFacts& facts) {
      const DBPgnFieldRecord* f = pgnField(r, j);
      if (f == nullptr) return false;
      // Looking up the item is harmless for a field without one, because classify tests hasItem
      // before it uses received.
      facts = {pgnFieldHasItem(*f), items.contains(f->item), (f->descriptor & kPgnFieldCounts) != 0,
               (f->descriptor & kPgnFieldCritical) != 0};
      return true;
    });
    if (m == Match::kDefinite) definite.insert(static_cast<int>(i));
    if (m == Match::kPartial) partial.insert(static_cast<int>(i));
  }
}

void DBReportLists::sentencesForPgn(const DBPgnRecord& pgn, std::set<int>& definite,
                                    std::set<int>& partial) const {
  if (!pgnRecordReceived(&pgn)) return;
  std::set<int> items;
  for (uint32_t j = 0; j < pgn.fieldCount; ++j) {
    const DBPgnFieldRecord* f = pgnField(pgn, j);
    // The same test as on the transmitting side, so reference and instance fields are left out of
    // both.
    if (f != nullptr && pgnFieldHasItem(*f)) items.insert(f->item);
  }
  matchSentences(items, definite, partial);
}

void DBReportLists::matchSentences(const std::set<int>& items, std::set<int>& definite,
                                   std::set<int>& partial) const {
  for (uint32_t i = 0; i < sentences().recordCount; ++i) {
    const DBSentenceRecord& r = sentences().records[i];
    if (!sentenceRecordTransmitted(&r) || r.fieldCount == 0) continue;
    const Match m = classify(r.fieldCount, [&](uint32_t j, FieldFacts& facts) {
      const DBSentenceFieldRecord* f = sentenceField(r, j);
      if (f == nullptr) return false;
      facts = {f->item != 0, items.contains(f->item), (f->flags & kSentenceFieldCounts) != 0,
               (f->flags & kSentenceFieldCritical) != 0};
      return true;
    });
    if (m == Match::kDefinite) definite.insert(static_cast<int>(i));
    if (m == Match::kPartial) partial.insert(static_cast<int>(i));
  }
}

void writeReportLists(DBReportFile& file, const DBReportLists& lists, bool full) {
  file.setIndent(0);
  if (full) {
    // The lists go through write, which takes no format, so a '%' in a description is plain text.
    file.write(lists.rxSentenceToTxPgn());
    // A list ends without a line end, so the first CR LF closes its last row and the second leaves
    // a blank line before the next title.
    file.printf("\r\n");
    file.printf("\r\n");
    file.write(lists.rxPgnToTxSentence());
    file.printf("\r\n");
    file.printf("\r\n");
  }
  file.write(lists.sentenceDetails());
  file.printf("\r\n");
  file.printf("\r\n");
  file.write(lists.pgnDetails());
  file.printf("\r\n");
}

void writeImageReport(DBReportFile& file, const uint8_t* bytes, size_t size, bool full) {
  // The value lies outside the kinds tried below and doubles as the printed type, 65536, of an
  // image that is no database.
  uint32_t type = 0x10000;  // no database
  // The first kind whose top record is found wins, and the same kind then selects the records for
  // both views.
  for (uint32_t kind : {kDbKindTranslate, kDbKindN2k, kDbKindAnalogue}) {
    if (findTopRecord(bytes, size, kind, 0) != nullptr) {
      type = kind;
      break;
    }
  }
  // The writer limits this to 200, its widest line; longer rows are still broken.
  file.setLineWidth(250);
  file.printf("Database report\r\n");
  file.printf("Database type = %u\r\n", type);
  file.printf("image_size = %lu\r\n", static_cast<unsigned long>(size));
  if (type != 0x10000) {
    file.printf("Database is valid\r\n");
    SentenceRecordView sentences;
    sentenceViewOf(sentences, bytes, size, type);
    PgnRecordView pgns;
    pgnViewOf(pgns, bytes, size, type);
    writeReportLists(file, DBReportLists(sentences, pgns), full);
    return;
  }
  file.printf("Database is invalid\r\n");
  file.printf("\r\n");
  file.printf("Contents:\r\n");
  file.printf("---------\r\n");
  // Reached only without a database, where full has no effect. Three erased bytes give "0,255",
  // "1,255" and "2,255"; an empty image ends after the heading.
  for (size_t i = 0; i < size; ++i) {
    file.printf("%u,%u\r\n", static_cast<unsigned>(i), static_cast<unsigned>(bytes[i]));
  }
}

}  // namespace Pelorvane

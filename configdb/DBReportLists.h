// The lists of a database report, read from an image's records rather than from the tree so they
// show exactly what the device holds: the sentence and PGN details, and for every received
// sentence (PGN) the transmitted PGNs (sentences) the gateway can fill from it completely
// ("Definite") or only in part ("Partial"). Each list is a title line, a header line, then one
// row per record, every row starting with CR LF. The views and their image must outlive it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "configdb/DBRecordWalkers.h"

namespace Pelorvane {

class DBReportFile;

class DBReportLists {
 public:
  DBReportLists(const SentenceRecordView& sentences, const PgnRecordView& pgns);

  int pgnCount() const;
  // Field record j of the record; null when its number is not below the view's field count.
  const DBSentenceFieldRecord* sentenceField(const DBSentenceRecord& record, uint32_t j) const;
  const DBPgnFieldRecord* pgnField(const DBPgnRecord& record, uint32_t j) const;

  std::string sentenceDetails() const;
  std::string pgnDetails() const;
  std::string rxSentenceToTxPgn() const;
  std::string rxPgnToTxSentence() const;

  // Record indexes of the transmitted PGNs a received sentence fills; nothing when the sentence
  // is not received.
  void pgnsForSentence(const DBSentenceRecord& sentence, std::set<int>& definite,
                       std::set<int>& partial) const;
  void matchPgns(const std::set<int>& items, std::set<int>& definite, std::set<int>& partial) const;
  // Record indexes of the transmitted sentences a received PGN fills.
  void sentencesForPgn(const DBPgnRecord& pgn, std::set<int>& definite,
                       std::set<int>& partial) const;
  void matchSentences(const std::set<int>& items, std::set<int>& definite,
                      std::set<int>& partial) const;

 private:
  const DBSentenceView& sentences() const { return sentences_.records; }
  const DBPgnView& pgns() const { return pgns_.records; }

  SentenceRecordView sentences_;
  PgnRecordView pgns_;
};

// The report body: the two translation lists when `full`, then the details lists.
void writeReportLists(DBReportFile& file, const DBReportLists& lists, bool full);

// A whole report of an exported image: the head lines, then for a database image its lists,
// for anything else every byte as "index,value".
void writeImageReport(DBReportFile& file, const uint8_t* bytes, size_t size, bool full);

}  // namespace Pelorvane

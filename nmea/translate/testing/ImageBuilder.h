// Test support: small configuration images built from hand-written records, or a PGN's or
// sentence's records made from the dictionary's field links the way the configuration database
// lays them out. A builder owns its records; the views it hands out stay valid while it lives
// and is not changed.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "nmea/translate/DBRecordView.h"

namespace Pelorvane::testing {

struct FieldFlags {
  bool rangeCheck = false;
  bool counts = true;
  bool mandatory = false;
};

DBPgnFieldRecord dataField(uint8_t number, uint16_t bitOffset, uint16_t bitWidth,
                           uint32_t dictionaryIndex, uint8_t dataType, FieldFlags flags = {});
DBPgnFieldRecord keyField(uint8_t number, uint16_t bitOffset, uint16_t bitWidth,
                          uint32_t dictionaryIndex, uint8_t valueSet, bool rangeCheck = false);
DBPgnFieldRecord instanceField(uint8_t number, uint16_t bitOffset, uint16_t bitWidth,
                               uint32_t dictionaryIndex, bool rangeCheck = false);
// A data field of a dictionary PGN field: its offset, width and dictionary index.
DBPgnFieldRecord dictionaryField(uint32_t pgn, uint8_t number, uint8_t dataType,
                                 FieldFlags flags = {});

struct Repetition {
  uint8_t firstRepeating = 255;
  uint8_t repeatingFields = 0;
  uint8_t repetitionBits = 0;
  uint8_t countItem = 0;
};

class PgnImageBuilder {
 public:
  // A PGN record with the given fields. `length` 0 takes the dictionary's length.
  PgnImageBuilder& pgn(uint32_t pgn, uint8_t flags, uint16_t period,
                       std::initializer_list<DBPgnFieldRecord> fields, Repetition repetition = {},
                       uint8_t length = 0);
  // The PGN as the configuration database builds it: each linked field, preceded by the field
  // giving its reference (a key field) and by its instance field; unlinked fields left out.
  PgnImageBuilder& linkedPgn(uint32_t pgn, uint8_t flags, uint16_t period);
  // Records sorted by PGN.
  DBPgnView view();

 private:
  void add(uint32_t pgn, uint8_t flags, uint16_t period, std::vector<DBPgnFieldRecord> fields,
           Repetition repetition, uint8_t length);

  struct Pending {
    DBPgnRecord record;
    std::vector<DBPgnFieldRecord> fields;
  };
  std::vector<Pending> pending_;
  std::vector<DBPgnRecord> records_;
  std::vector<DBPgnFieldRecord> fields_;
};

// The bytes of a sentence field record beyond its position, type and repository data type.
struct N183FieldOptions {
  uint8_t chain = 0;       // start entry in the unit-letter chain
  uint8_t units = 255;     // position of the units or reference letter
  int8_t decimals = 1;     // output decimals, or the character count of a text
  uint8_t validity = 255;  // position of the validity field
  uint8_t flags = 0x40;    // bits 0-2 validity check, 5 chain continues, 6 counts, 7 mandatory
};

class SentenceImageBuilder {
 public:
  // A sentence record (talker "GP", the given priority byte); fields follow with field().
  SentenceImageBuilder& sentence(const char* formatter, uint8_t flags, uint16_t period = 1000,
                                 uint8_t priority = 10, const char* talker = "GP");
  // A field of the last sentence; positions count the data fields from 0.
  SentenceImageBuilder& field(uint8_t position, uint8_t type, uint8_t item,
                              N183FieldOptions options = {});
  // The last sentence's repeated block: from its field record `first`, `fields` records a
  // block, at most `maxBlocks` per sentence, counted in `countItem`.
  SentenceImageBuilder& block(uint8_t first, uint8_t fields, uint8_t maxBlocks, uint8_t countItem,
                              uint8_t countRule = 0);
  // The sentence as the configuration database builds it from the sentence table: every field
  // that feeds a repository data type, its unit kind as the chain start (the chain continuing
  // for bearings, heading to steer, wind and the reference station), multi-sentence and
  // armoured flags from its counters and start character.
  SentenceImageBuilder& linkedSentence(const char* formatter, uint8_t flags, uint16_t period,
                                       uint8_t priority = 10);
  // Records sorted by formatter.
  DBSentenceView view();

 private:
  struct Pending {
    DBSentenceRecord record;
    std::vector<DBSentenceFieldRecord> fields;
  };
  std::vector<Pending> pending_;
  std::vector<DBSentenceRecord> records_;
  std::vector<DBSentenceFieldRecord> fields_;
};

// The DSC and DSE records of a gateway (streams, both with the given direction bits): DSC's
// eleven fields, DSE's address and its blocks of expansion symbol and data.
void addDscSentences(SentenceImageBuilder& image, uint8_t direction);

// A configuration image of both record kinds, as the harness takes it.
class ImageAccess : public IDBAccess {
 public:
  PgnImageBuilder pgns;
  SentenceImageBuilder sentences;

  // Takes the views; call after the last record is added.
  ImageAccess& build() {
    pgnView_ = pgns.view();
    sentenceView_ = sentences.view();
    return *this;
  }
  uint32_t imageSize() const override { return 8192; }
  DBPgnView pgnView() const override { return pgnView_; }
  DBSentenceView sentenceView() const override { return sentenceView_; }

 private:
  DBPgnView pgnView_;
  DBSentenceView sentenceView_;
};

}  // namespace Pelorvane::testing

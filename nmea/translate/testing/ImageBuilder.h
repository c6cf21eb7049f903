// Test support: small configuration images built from hand-written records, or a PGN's records
// made from the dictionary's field links the way the configuration database lays them out. The
// builder owns the records; the views it hands out stay valid while it lives and is not changed.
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

}  // namespace Pelorvane::testing

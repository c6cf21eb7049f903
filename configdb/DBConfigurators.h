// The base configurations a builder starts from, one per translate type: which sentences and
// PGNs the device receives and transmits, with which periods and talkers. Each preset first
// switches the whole database on (the full sets) or off (all others), then sets the items of its
// column of the preset tables, sentences in table order and PGNs in ascending PGN order. Items a
// preset does not list keep the first step's state. Presets are stateless; any thread.
#pragma once

#include <cstdint>
#include <span>

#include "configdb/IDBBuilder.h"

namespace Pelorvane {

// The columns of the preset tables.
enum class DBPresetColumn {
  kAis,  // HRBAIS, its QX1 variant and, for sentences, xQM
  kXqm,  // PGNs only: HRBAIS and seven more
  kQx2,
  kStandard,
  kTundrel,
  kFastHeading,
  kFull,
  kJqa,  // PGNs only
  kNone,
};

// One cell: R/T as "RT", "R-", "-T" or "--", then for sentences the talker, then the period.
struct DBPresetSentenceRow {
  const char* formatter;
  const char* cells[6];  // kAis, kQx2, kStandard, kTundrel, kFastHeading, kFull; null: not set
};
struct DBPresetPgnRow {
  uint32_t pgn;
  const char* cells[8];  // kAis ... kJqa; null: not set
};
std::span<const DBPresetSentenceRow> presetSentenceTable();
std::span<const DBPresetPgnRow> presetPgnTable();

// The cell of a column; null when the preset does not set the item or the column has none.
const char* presetSentenceCell(const DBPresetSentenceRow& row, DBPresetColumn column);
const char* presetPgnCell(const DBPresetPgnRow& row, DBPresetColumn column);

struct DBPresetSetting {
  bool rx = false;
  bool tx = false;
  char talker[3] = {};
  uint32_t periodMs = 0;
};
// Reads a cell; false for a cell that is not in the table's form.
bool parsePresetCell(const char* cell, bool withTalker, DBPresetSetting& out);

// Runs the first step and the two columns on a builder.
class DBPresetConfigurator : public IDBConfigurator {
 public:
  void configure(IDBBuilder* builder) const override;

 protected:
  // `talkerOverride`: the talker HDT and THS get instead of their column's (null: none).
  DBPresetConfigurator(bool enableFirst, DBPresetColumn sentences, DBPresetColumn pgns,
                       const char* talkerOverride = nullptr)
      : enableFirst_(enableFirst),
        sentences_(sentences),
        pgns_(pgns),
        talkerOverride_(talkerOverride) {}

 private:
  bool enableFirst_;
  DBPresetColumn sentences_;
  DBPresetColumn pgns_;
  const char* talkerOverride_;
};

class DBConfigurator_HRBFull : public DBPresetConfigurator {
 public:
  DBConfigurator_HRBFull()
      : DBPresetConfigurator(true, DBPresetColumn::kFull, DBPresetColumn::kFull) {}
};
// The test set is the full set.
class DBConfigurator_HRBTest : public DBConfigurator_HRBFull {};
class DBConfigurator_HRBStandard : public DBPresetConfigurator {
 public:
  DBConfigurator_HRBStandard()
      : DBPresetConfigurator(false, DBPresetColumn::kStandard, DBPresetColumn::kStandard) {}
};
class DBConfigurator_HRBAIS : public DBPresetConfigurator {
 public:
  DBConfigurator_HRBAIS()
      : DBPresetConfigurator(false, DBPresetColumn::kAis, DBPresetColumn::kAis) {}
};
// HRBAIS with the heading sentences HDT and THS sent under the talker "HC".
class DBConfigurator_HRBAIS_QX1 : public DBPresetConfigurator {
 public:
  DBConfigurator_HRBAIS_QX1()
      : DBPresetConfigurator(false, DBPresetColumn::kAis, DBPresetColumn::kAis, "HC") {}
};
class DBConfigurator_HRBAIS_QX2 : public DBPresetConfigurator {
 public:
  DBConfigurator_HRBAIS_QX2()
      : DBPresetConfigurator(false, DBPresetColumn::kQx2, DBPresetColumn::kQx2) {}
};
class DBConfigurator_HRBTundrel : public DBPresetConfigurator {
 public:
  DBConfigurator_HRBTundrel()
      : DBPresetConfigurator(false, DBPresetColumn::kTundrel, DBPresetColumn::kTundrel) {}
};
class DBConfigurator_HRBFastHeading : public DBPresetConfigurator {
 public:
  DBConfigurator_HRBFastHeading()
      : DBPresetConfigurator(false, DBPresetColumn::kFastHeading, DBPresetColumn::kFastHeading) {}
};
// The engine-monitoring unit: PGNs only.
class DBConfigurator_JQA : public DBPresetConfigurator {
 public:
  DBConfigurator_JQA() : DBPresetConfigurator(false, DBPresetColumn::kNone, DBPresetColumn::kJqa) {}
};
// The cross-over gateways: HRBAIS's sentences with the xQM PGN column.
class DBConfigurator_xQM : public DBPresetConfigurator {
 public:
  DBConfigurator_xQM() : DBPresetConfigurator(false, DBPresetColumn::kAis, DBPresetColumn::kXqm) {}
};

// The preset of a translate type (xQM for 0, 1, 10 and every unknown type).
const IDBConfigurator& presetForTranslateType(uint32_t type);

}  // namespace Pelorvane

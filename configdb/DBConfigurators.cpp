/*
 * Turns a translate type into a base configuration and writes it to a builder. The settings sit as
 * short text cells in two constant tables, one for sentences and one for PGNs, and a preset is
 * mainly a choice of one column in each. presetForTranslateType picks a shared preset object; its
 * configure puts the whole builder into one state, then walks both tables, parses each filled cell
 * and hands the result to setConversion. Empty cells are passed over, so the first step has to
 * come before the tables. A malformed cell ends the run with an exception.
 */
#include "configdb/DBConfigurators.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "foundation/DesktopErr.h"
#include "foundation/TraceLogFile.h"

namespace Pelorvane {
namespace {

// The DesktopErr code that configure takes to mean that the builder has no element for a PGN. It
// is the one code the PGN loop swallows; a DesktopErr with another code ends the preset.
constexpr int32_t kErrPgnNotInList = -2897;

// clang-format off
// Per item: the cell of each preset column. R and T: received and transmitted; then the talker
// (sentences) and the transmit period in ms (65535 non-periodic, 65534 passed on as it is).
constexpr DBPresetSentenceRow kSentences[] = {
    {"AAM", {"RT GP 1000", nullptr, "RT GP 1000", "R- GP 1000", nullptr, nullptr}},
    {"ABM", {"RT AI 65535", nullptr, nullptr, nullptr, nullptr, nullptr}},
    {"APB", {"RT GP 1000", "-T GP 1000", "RT GP 1000", "R- GP 1000", nullptr, nullptr}},
    {"BBM", {"RT AI 65535", nullptr, nullptr, nullptr, nullptr, nullptr}},
    {"BWC", {"RT GP 1000", nullptr, "RT GP 1000", nullptr, nullptr, nullptr}},
    {"BWR", {"RT GP 1000", nullptr, "RT GP 1000", nullptr, nullptr, nullptr}},
    {"DBT", {"RT SD 1000", nullptr, "RT SD 2000", "R- SD 2000", nullptr, nullptr}},
    {"DPT", {"RT SD 1000", nullptr, "RT SD 2000", "R- SD 2000", nullptr, nullptr}},
    {"DTM", {"-T GP 1000", "-T GP 1000", "-T GP 4000", "-- GP 4000", nullptr, nullptr}},
    {"DSC", {"RT CD 65535", "R- CD 65535", "R- CD 65535", "-- CD 65535", nullptr, nullptr}},
    {"DSE", {"RT CD 65535", "R- CD 65535", "R- CD 65535", "-- CD 65535", nullptr, nullptr}},
    {"GGA", {"RT GP 1000", nullptr, "RT GP 2000", "R- GP 2000", nullptr, nullptr}},
    {"GLL", {"RT GP 1000", nullptr, "RT GP 2000", "R- GP 2000", nullptr, nullptr}},
    {"GNS", {"RT GP 1000", nullptr, "R- GP 2000", "R- GP 2000", nullptr, nullptr}},
    {"GRS", {"RT GP 1000", nullptr, "R- GP 2000", "R- GP 2000", nullptr, nullptr}},
    {"GSA", {"RT GP 4000", nullptr, "RT GP 4000", "R- GP 4000", nullptr, nullptr}},
    {"GST", {"RT GP 65535", nullptr, "R- GP 65535", "R- GP 65535", nullptr, nullptr}},
    {"GSV", {"RT GP 4000", nullptr, "RT GP 4000", "R- GP 4000", nullptr, nullptr}},
    {"HDG", {"RT HC 1000", nullptr, "RT HC 2000", "R- HC 2000", nullptr, nullptr}},
    {"HDM", {"RT HC 1000", nullptr, "R- HC 2000", "R- HC 2000", nullptr, nullptr}},
    {"HDT", {"RT HE 1000", nullptr, "RT HE 2000", "R- HC 2000", "RT HE 100", nullptr}},
    {"HSC", {"R- II 1000", nullptr, "R- II 1000", "R- II 1000", nullptr, nullptr}},
    {"MDA", {"RT II 1000", nullptr, "RT II 2000", "R- II 2000", nullptr, nullptr}},
    {"MTW", {"RT II 1000", nullptr, "RT II 2000", "R- II 2000", nullptr, nullptr}},
    {"MWD", {"RT WI 1000", nullptr, "RT WI 2000", "R- WI 2000", nullptr, nullptr}},
    {"MWV", {"RT WI 1000", nullptr, "RT WI 2000", "R- WI 2000", nullptr, nullptr}},
    {"RMA", {"-- LC 1000", nullptr, "-- LC 2000", "-- LC 2000", nullptr, "-- LC 2000"}},
    {"RMB", {"RT GP 1000", "-T GP 1000", "RT GP 2000", "R- GP 2000", nullptr, nullptr}},
    {"RMC", {"RT GP 1000", "-T GP 1000", "RT GP 2000", "R- GP 2000", nullptr, nullptr}},
    {"ROT", {"RT TI 1000", nullptr, "RT TI 1000", "RT TI 1000", nullptr, nullptr}},
    {"RPM", {"RT ER 1000", nullptr, "RT ER 1000", "R- ER 1000", nullptr, nullptr}},
    {"RSA", {"RT II 1000", nullptr, "RT II 1000", "R- II 1000", nullptr, nullptr}},
    {"THS", {"RT HE 1000", nullptr, "RT HE 2000", "R- HC 2000", "RT HE 1000", nullptr}},
    {"VBW", {"RT II 1000", nullptr, "RT II 2000", "R- II 2000", nullptr, nullptr}},
    {"VDM", {"RT AI 65535", "R- AI 65535", nullptr, nullptr, nullptr, nullptr}},
    {"VDO", {"RT AI 65535", "R- AI 65535", nullptr, nullptr, nullptr, nullptr}},
    {"VDR", {"RT GP 1000", nullptr, "RT GP 2000", "R- GP 2000", nullptr, nullptr}},
    {"VHW", {"RT II 1000", nullptr, "RT II 2000", "R- II 2000", nullptr, nullptr}},
    {"VLW", {"RT II 1000", nullptr, "RT II 2000", "R- II 2000", nullptr, nullptr}},
    {"VTG", {"RT GP 1000", nullptr, "RT GP 2000", "R- GP 2000", nullptr, nullptr}},
    {"VWR", {"RT WI 1000", nullptr, "RT WI 2000", "R- WI 2000", nullptr, nullptr}},
    {"XTE", {"RT GP 1000", nullptr, "RT GP 2000", "R- GP 2000", nullptr, nullptr}},
    {"ZDA", {"RT GP 1000", nullptr, "RT GP 2000", "R- GP 2000", nullptr, nullptr}},
};
// Cells here have no talker, so they must be parsed with withTalker false. In the kFull column
// each filled cell is "-- 1000": the full presets enable everything first, and these rows then
// switch single PGNs off. A PGN left null there stays enabled, whereas in the other presets a null
// cell leaves it disabled.
constexpr DBPresetPgnRow kPgns[] = {
    {126992, {"RT 1000", "RT 1000", "R- 1000", "RT 1000", "-T 1000", nullptr, nullptr, nullptr}},
    {127233, {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "-- 1000", nullptr}},
    {127237, {"RT 250", "RT 250", "R- 250", "RT 250", "-T 250", nullptr, nullptr, nullptr}},
    {127245, {"RT 100", "RT 100", nullptr, "RT 100", "-T 100", nullptr, nullptr, nullptr}},
    {127250, {"RT 100", "RT 100", "R- 100", "RT 100", "-T 100", "RT 100", nullptr, nullptr}},
    {127251, {"RT 100", "RT 100", nullptr, "RT 100", "-T 100", nullptr, nullptr, nullptr}},
    {127257, {nullptr, "RT 1000", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}},
    {127258, {"RT 1000", "RT 1000", "R- 1000", "RT 1000", "-T 1000", nullptr, nullptr, nullptr}},
    {127488, {"RT 100", "RT 100", nullptr, "RT 100", "-T 100", nullptr, nullptr, "-T 100"}},
    {127489, {nullptr, "RT 100", nullptr, nullptr, nullptr, nullptr, nullptr, "-T 500"}},
    {127493, {nullptr, "RT 1000", nullptr, nullptr, nullptr, nullptr, nullptr, "-T 100"}},
    {127497, {nullptr, "RT 1000", nullptr, nullptr, nullptr, nullptr, nullptr, "-T 1000"}},
    {127498, {nullptr, "RT 1000", nullptr, nullptr, nullptr, nullptr, nullptr, "-T 65535"}},
    {127505, {nullptr, "RT 1000", nullptr, nullptr, nullptr, nullptr, nullptr, "-T 2500"}},
    {127508, {nullptr, "RT 1000", nullptr, nullptr, nullptr, nullptr, nullptr, "-T 1500"}},
    {127744, {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "-- 1000", nullptr}},
    {127745, {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "-- 1000", nullptr}},
    {127746, {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "-- 1000", nullptr}},
    {127747, {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "-- 1000", nullptr}},
    {127748, {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "-- 1000", nullptr}},
    {127749, {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "-- 1000", nullptr}},
    {128259, {"RT 1000", "RT 1000", nullptr, "RT 1000", "-T 1000", nullptr, nullptr, nullptr}},
    {128267, {"RT 1000", "RT 1000", nullptr, "RT 1000", "-T 1000", nullptr, nullptr, nullptr}},
    {128275, {"RT 1000", "RT 1000", nullptr, "RT 1000", "-T 1000", nullptr, nullptr, nullptr}},
    {129025, {"RT 100", "RT 100", "R- 100", "RT 100", "-T 100", nullptr, nullptr, nullptr}},
    {129026, {"RT 250", "RT 250", "R- 250", "RT 250", "-T 250", nullptr, nullptr, nullptr}},
    {129029, {"RT 1000", "RT 1000", "R- 1000", "RT 1000", "-T 1000", nullptr, nullptr, nullptr}},
    {129033, {"RT 1000", "RT 1000", "R- 1000", "RT 1000", "-T 1000", nullptr, nullptr, nullptr}},
    {129038, {"RT 65535", "RT 65535", "-T 65535", nullptr, nullptr, nullptr, nullptr, nullptr}},
    {129039, {"RT 65535", "RT 65535", "-T 65535", nullptr, nullptr, nullptr, nullptr, nullptr}},
    {129040, {"RT 65535", "RT 65535", "-T 65535", nullptr, nullptr, nullptr, nullptr, nullptr}},
    {129041, {"RT 65535", "RT 65535", "-T 65535", nullptr, nullptr, nullptr, nullptr, nullptr}},
    {129044, {"R- 65534", "R- 65534", "R- 65534", "R- 65534", "-- 65534", nullptr, nullptr, nullptr}},
    {129283, {"RT 1000", "RT 1000", "R- 1000", "RT 1000", "-T 1000", nullptr, nullptr, nullptr}},
    {129284, {"RT 1000", "RT 1000", "R- 1000", "RT 1000", "-T 1000", nullptr, nullptr, nullptr}},
    {129291, {"RT 1000", "RT 1000", nullptr, "RT 1000", "-T 1000", nullptr, nullptr, nullptr}},
    {129539, {"RT 1000", "RT 1000", nullptr, "RT 1000", "-T 1000", nullptr, nullptr, nullptr}},
    {129540, {"RT 1000", "RT 1000", nullptr, "RT 1000", "-T 1000", nullptr, nullptr, nullptr}},
    {129547, {"RT 65535", "RT 65535", nullptr, "RT 65535", "-T 65535", nullptr, nullptr, nullptr}},
    {129793, {"RT 65535", "RT 65535", "-T 65535", nullptr, nullptr, nullptr, nullptr, nullptr}},
    {129794, {"RT 65535", "RT 65535", "-T 65535", nullptr, nullptr, nullptr, nullptr, nullptr}},
    {129795, {"RT 65535", "RT 65535", "-T 65535", nullptr, nullptr, nullptr, nullptr, nullptr}},
    {129797, {"RT 65535", "RT 65535", "-T 65535", nullptr, nullptr, nullptr, nullptr, nullptr}},
    {129798, {"RT 65535", "RT 65535", "-T 65535", nullptr, nullptr, nullptr, nullptr, nullptr}},
    {129801, {"RT 65535", "RT 65535", "-T 65535", nullptr, nullptr, nullptr, nullptr, nullptr}},
    {129802, {"RT 65535", "RT 65535", "-T 65535", nullptr, nullptr, nullptr, nullptr, nullptr}},
    {129808, {"RT 65535", "RT 65535", "-T 65535", nullptr, nullptr, nullptr, nullptr, nullptr}},
    {129809, {"RT 65535", "RT 65535", "-T 65535", nullptr, nullptr, nullptr, nullptr, nullptr}},
    {129810, {"RT 65535", "RT 65535", "-T 65535", nullptr, nullptr, nullptr, nullptr, nullptr}},
    {129811, {"RT 65535", "RT 65535", "-T 65535", nullptr, nullptr, nullptr, nullptr, nullptr}},
    {129812, {"RT 65535", "RT 65535", "-T 65535", nullptr, nullptr, nullptr, nullptr, nullptr}},
    {130052, {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "-- 1000", nullptr}},
    {130053, {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "-- 1000", nullptr}},
    {130054, {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "-- 1000", nullptr}},
    {130064, {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "-- 1000", nullptr}},
    {130065, {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "-- 1000", nullptr}},
    {130066, {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "-- 1000", nullptr}},
    {130067, {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "-- 1000", nullptr}},
    {130068, {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "-- 1000", nullptr}},
    {130069, {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "-- 1000", nullptr}},
    {130070, {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "-- 1000", nullptr}},
    {130071, {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "-- 1000", nullptr}},
    {130072, {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "-- 1000", nullptr}},
    {130073, {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "-- 1000", nullptr}},
    {130074, {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "-- 1000", nullptr}},
    {130306, {"RT 100", "RT 100", nullptr, "RT 100", "-T 100", nullptr, nullptr, nullptr}},
    {130310, {"RT 500", "RT 500", nullptr, "RT 500", "-T 500", nullptr, nullptr, "-T 500"}},
    {130311, {"RT 500", "RT 500", nullptr, "RT 500", "-T 500", nullptr, nullptr, nullptr}},
    {130312, {"RT 2000", "RT 2000", nullptr, "RT 2000", "-T 2000", nullptr, nullptr, "-T 2000"}},
    {130316, {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "-T 65535"}},
    {130567, {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "-- 1000", nullptr}},
    {130576, {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "-T 200"}},
    {130577, {"RT 1000", "RT 1000", "R- 1000", "RT 1000", "-T 1000", "RT 1000", nullptr, nullptr}},
    {130578, {"RT 250", "RT 250", nullptr, "RT 250", "-T 250", nullptr, nullptr, nullptr}},
    {130581, {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "-- 1000", nullptr}},
};
// clang-format on

int sentenceColumn(DBPresetColumn column) {
  // Maps the column to an index into DBPresetSentenceRow::cells, so the numbers must follow the
  // cell order of kSentences. The enum value itself cannot serve as the index: kXqm stands second
  // in the enum but has no sentence cells, which moves the later columns down by one. kQx2, for
  // example, has the enum value 2 but the index 1.
  switch (column) {
    case DBPresetColumn::kAis:
      return 0;
    case DBPresetColumn::kQx2:
      return 1;
    case DBPresetColumn::kStandard:
      return 2;
    case DBPresetColumn::kTundrel:
      return 3;
    case DBPresetColumn::kFastHeading:
      return 4;
    case DBPresetColumn::kFull:
      return 5;
    // kXqm, kJqa and kNone end here. The -1 becomes a null cell in presetSentenceCell, so a preset
    // built with kNone, such as DBConfigurator_JQA, walks the sentence rows without setting one.
    default:
      return -1;
  }
}

// The PGN counterpart of sentenceColumn, with eight columns instead of six. The two mappings
// differ from kQx2 on, so an index from one must not be used on the rows of the other: kStandard
// is 2 for sentences but 3 for PGNs. A new column needs a case here as well as a cell in each row.
int pgnColumn(DBPresetColumn column) {
  switch (column) {
    case DBPresetColumn::kAis:
      return 0;
    case DBPresetColumn::kXqm:
      return 1;
    case DBPresetColumn::kQx2:
      return 2;
    case DBPresetColumn::kStandard:
      return 3;
    case DBPresetColumn::kTundrel:
      return 4;
    case DBPresetColumn::kFastHeading:
      return 5;
    case DBPresetColumn::kFull:
      return 6;
    case DBPresetColumn::kJqa:
      return 7;
    // kNone, or a value outside the enum, has no PGN cells; presetPgnCell turns the -1 into null.
    default:
      return -1;
  }
}

// Checks the two flag characters and the space after them, and writes to out once these three
// match. The tests run from left to right and stop at the first mismatch, so a string that ends
// early fails on its terminator before anything behind it is read. "R- " gives rx true and tx
// false; "RX " is refused because the second character must be T or a dash.
bool parseEnables(const char* p, DBPresetSetting& out) {
  if ((p[0] != 'R' && p[0] != '-') || (p[1] != 'T' && p[1] != '-') || p[2] != ' ') return false;
  out.rx = p[0] == 'R';
  out.tx = p[1] == 'T';
  return true;
}

// Parses a table cell that must be well formed. A failure here means a mistake in the tables
// rather than bad input, hence logic_error with the cell's text in the message. The cell must not
// be null, because the message is built from it; configure skips null cells before it calls this.
DBPresetSetting settingOf(const char* cell, bool withTalker) {
  DBPresetSetting s;
  if (!parsePresetCell(cell, withTalker, s)) {
    throw std::logic_error(std::string("preset cell not understood: ") + cell);
  }
  return s;
}

}  // namespace

// Both spans point at constant arrays with static storage, so callers may keep them, and the row
// and cell pointers in them, for as long as the program runs.
std::span<const DBPresetSentenceRow> presetSentenceTable() { return kSentences; }
std::span<const DBPresetPgnRow> presetPgnTable() { return kPgns; }

const char* presetSentenceCell(const DBPresetSentenceRow& row, DBPresetColumn column) {
  // The index check has to come before the array access, since -1 would read in front of the
  // cells. Callers get the same null for a column without sentences as for an empty cell and need
  // no separate test.
  const int i = sentenceColumn(column);
  return i < 0 ? nullptr : row.cells[i];
}

const char* presetPgnCell(const DBPresetPgnRow& row, DBPresetColumn column) {
  // Uses pgnColumn, not sentenceColumn, because the same DBPresetColumn can stand at another index
  // in a PGN row.
  const int i = pgnColumn(column);
  return i < 0 ? nullptr : row.cells[i];
}

// Works through the cell from the left: flags, optional talker, period. "RT GP 1000" with a talker
// gives rx and tx true, talker "GP" and 1000; "-T 250" without one gives tx alone and 250. The out
// value is cleared first but filled step by step, so after a false result it may hold the flags or
// talker of a half-read cell and must not be used.
bool parsePresetCell(const char* cell, bool withTalker, DBPresetSetting& out) {
  out = DBPresetSetting{};
  // Four characters are the least that can hold the flags, the space and one more character, so
  // cell + 3 below points at real text. Null gives false like a malformed cell, which lets a
  // caller pass an unset cell straight in.
  if (cell == nullptr || std::strlen(cell) < 4 || !parseEnables(cell, out)) return false;
  const char* p = cell + 3;
  if (withTalker) {
    // What is left must hold two talker characters, a space and at least one character of the
    // period. "RT 1000" read with withTalker true fails here, because the third character of
    // "1000" is not a space.
    if (std::strlen(p) < 4 || p[2] != ' ') return false;
    // Just two of the three characters are written; the third is still zero from the reset above,
    // so talker remains a terminated string.
    out.talker[0] = p[0];
    out.talker[1] = p[1];
    p += 3;
  }
  char* end = nullptr;
  const unsigned long period = std::strtoul(p, &end, 10);
  // Three cases are refused: no digits at all (end has not moved), text after the number as in
  // "1000x", and a value above 65535 such as 70000. The limit itself passes, since the tables use
  // 65535 and 65534 as special periods. A number too large for unsigned long comes back as its
  // maximum and so also fails the range test.
  if (end == p || *end != '\0' || period > 65535) return false;
  out.periodMs = static_cast<uint32_t>(period);
  return true;
}

// Applies the preset in three steps: the state of the whole builder, the sentence column, the PGN
// column. The order matters, because enabling or disabling everything after the loops would undo
// the flags they set. Nothing is rolled back here, so if an exception leaves this method the
// builder keeps the rows already applied.
void DBPresetConfigurator::configure(IDBBuilder* builder) const {
  enableFirst_ ? builder->enableAll() : builder->disableAll();
  for (const DBPresetSentenceRow& row : kSentences) {
    const char* cell = presetSentenceCell(row, sentences_);
    // An unset item is left as the first step put it: enabled for the full presets, disabled for
    // the others.
    if (cell == nullptr) continue;
    const DBPresetSetting s = settingOf(cell, true);
    // The length is given explicitly, so the string holds exactly the two talker characters.
    std::string talker(s.talker, 2);
    // The formatters are C strings, so they are compared by content; comparing the pointers would
    // not be reliable.
    const bool heading =
        std::strcmp(row.formatter, "HDT") == 0 || std::strcmp(row.formatter, "THS") == 0;
    // The override replaces the talker alone; flags and period still come from the cell. With "HC"
    // and the kAis cell "RT HE 1000", HDT is set to receive and transmit under HC every 1000 ms. A
    // heading sentence with a null cell has been skipped above, so an override does not switch it
    // on.
    if (talkerOverride_ != nullptr && heading) talker = talkerOverride_;
    // The same talker goes in twice, once beside the receive flag and once beside the transmit
    // flag, so an override changes both directions.
    builder->setConversion(row.formatter, s.rx, talker, s.tx, talker, s.periodMs);
  }
  for (const DBPresetPgnRow& row : kPgns) {
    const char* cell = presetPgnCell(row, pgns_);
    if (cell == nullptr) continue;
    // Parsed outside the try block, where a malformed cell is plainly not part of the tolerated
    // case.
    const DBPresetSetting s = settingOf(cell, false);
    try {
      builder->setConversion(row.pgn, s.rx, s.tx, s.periodMs);
    } catch (const DesktopErr& e) {
      // A PGN whose dictionary entry has no field the device needs has no element to set; the
      // rest of the preset still applies.
      if (e.code() != kErrPgnNotInList) throw;
      TraceLogFile::instance().write(
          TraceLogFile::kInfo, "ConfigDB",
          "Preset passes over PGN " + std::to_string(row.pgn) + ": not in the database");
    }
  }
}

// The ten presets are function-local statics, built together on the first call; C++ makes that
// initialisation safe when threads call at the same time. The caller gets a reference to a shared
// object that lasts until the program ends and must not delete it. Sharing works because configure
// is const and the presets keep no state from one run to the next.
const IDBConfigurator& presetForTranslateType(uint32_t type) {
  static const DBConfigurator_HRBFull full;
  static const DBConfigurator_HRBStandard standard;
  static const DBConfigurator_HRBAIS ais;
  static const DBConfigurator_HRBAIS_QX1 qx1;
  static const DBConfigurator_HRBAIS_QX2 qx2;
  static const DBConfigurator_HRBTundrel tundrel;
  static const DBConfigurator_HRBFastHeading fastHeading;
  static const DBConfigurator_JQA jqa;
  static const DBConfigurator_HRBTest test;
  static const DBConfigurator_xQM xqm;
  switch (type) {
    case 2:
      return full;
    case 3:
      return standard;
    case 4:
      return ais;
    case 5:
      return qx1;
    case 6:
      return qx2;
    case 7:
      return tundrel;
    case 8:
      return fastHeading;
    case 9:
      return jqa;
    case 11:
      return test;
    // An unknown type is not reported as an error: the caller gets the xQM preset and cannot tell
    // from the result that its number was not matched.
    default:
      return xqm;
  }
}

}  // namespace Pelorvane

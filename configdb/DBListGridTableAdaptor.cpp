/*
 * Implements one table template for both lists; the Traits class supplies what differs, such as
 * the element type, the key column, field access and the JSON key. The view reads cells from rows
 * collected out of the builder, and its edits enter through setCellText, which saves the row,
 * changes it, notifies, and then has the builder estimate the load. If the estimate throws, the
 * saved state goes back. rowFromJson is a separate way in that skips marks, notification and
 * estimate. A rebuild arrives through onDataChanged and replaces the rows.
 */
#include "configdb/DBListGridTableAdaptor.h"

#include <cctype>
#include <limits>
#include <stdexcept>

#include "configdb/DBBuilderTranslate.h"
#include "configdb/DBElementN2KPGN.h"
#include "configdb/DBElementN2KPGNsGridTableAdaptor.h"
#include "configdb/DBN183Sentence.h"
#include "configdb/DBN183SentencesGridTableAdaptor.h"
#include "foundation/BoundedJson.h"
#include "foundation/TraceLogFile.h"
#include "nmea/nmea2000/N2kDictionary.h"

namespace Pelorvane {

// find returns end() for a value that is no object, so an array or a number is reported as a
// missing key too. The result refers into the row and lives no longer than it does.
const nlohmann::json& rowMember(const nlohmann::json& row, const char* key) {
  const auto it = row.find(key);
  if (it == row.end()) {
    throw nlohmann::json::out_of_range::create(403, std::string("the row has no \"") + key + "\"",
                                               nullptr);
  }
  return *it;
}

std::string rowValueText(const nlohmann::json& value) { return jsonPreview(value, 60); }

namespace {

constexpr const char* kRx = "Rx";
constexpr const char* kTx = "Tx";
constexpr const char* kPeriod = "Tx Period (ms)";
constexpr const char* kName = "Name";
constexpr uint32_t kOff = 0;
constexpr uint32_t kNotPeriodic = 65535;
// Read as "Off" only where the Traits set kOffAt65534; in the other list 65534 is an ordinary
// number of milliseconds.
constexpr uint32_t kOffToo = 65534;

// The period a choice or a typed number names: leading blanks, then digits up to the first
// other character.
uint32_t parsePeriod(const std::string& text) {
  // The casts to unsigned char are needed because isspace and isdigit are undefined for negative
  // values, which bytes above 127 have where char is signed.
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  // A minus sign is no digit, so "-5" is refused here instead of wrapping to a huge period.
  if (i == text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) {
    throw std::invalid_argument("a period is a number of milliseconds, Off or Non-Periodic");
  }
  uint64_t value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    value = value * 10 + static_cast<uint64_t>(text[i] - '0');
    // Checked after each digit, so the 64-bit value cannot overflow: before the next step it is at
    // most 4294967295. "99999999999" throws at its tenth digit. The limit here is 32 bits, so
    // 70000 still passes.
    if (value > std::numeric_limits<uint32_t>::max()) {
      throw std::out_of_range("the number is too large for a period");
    }
  }
  return static_cast<uint32_t>(value);
}

// The period a row's record holds: 16 bits.
constexpr uint32_t kLongestPeriod = 0xFFFF;

// "tx_rate": any number (a fraction cut off) or a boolean, from 0 to the longest period a record
// holds; other types throw the JSON library's type error, other numbers std::out_of_range, each
// naming the key.
uint32_t periodFromJson(const nlohmann::json& value) {
  const std::string shown = "\"tx_rate\" " + rowValueText(value);
  const std::string range =
      shown + " is not a transmit period from 0 to " + std::to_string(kLongestPeriod) + " ms";
  // The library does not count booleans as numbers, so they need their own case: true becomes 1
  // ms, false 0.
  if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
  if (value.is_number_float()) {
    const double d = value.get<double>();
    // The bounds allow for the fraction being cut off: -0.5 gives 0 and 65535.9 gives 65535.
    // Written as a negated "inside" test it also refuses NaN, and it must come before the cast,
    // which is undefined for values that do not fit.
    if (!(d > -1.0 && d < kLongestPeriod + 1.0)) throw std::out_of_range(range);
    return static_cast<uint32_t>(d);
  }
  // is_number_integer is true for unsigned values as well, so the second test keeps this branch to
  // signed ones such as -1.
  if (value.is_number_integer() && !value.is_number_unsigned()) {
    const int64_t n = value.get<int64_t>();
    if (n < 0 || n > kLongestPeriod) throw std::out_of_range(range);
    return static_cast<uint32_t>(n);
  }
  if (value.is_number_unsigned()) {
    // Compared at 64 bits before narrowing; otherwise 4294967297 would slip through as 1.
    if (value.get<uint64_t>() > kLongestPeriod) throw std::out_of_range(range);
    return value.get<uint32_t>();
  }
  throw nlohmann::json::type_error::create(302, shown + " is not a number", nullptr);
}

// Stricter than the period: 0, 1 or "yes" is a type error, not a flag.
bool flagFromJson(const nlohmann::json& row, const char* key) {
  const nlohmann::json& value = rowMember(row, key);
  if (!value.is_boolean()) {
    throw nlohmann::json::type_error::create(
        302, std::string("\"") + key + "\" " + rowValueText(value) + " is not true or false",
        nullptr);
  }
  return value.get<bool>();
}

// The user's edit outranks a value from the list. With neither mark the traits keep the colours
// they came with.
void colourByMarks(GridCellTraits& traits, bool edited, bool fromList, int editedFg, int editedBg,
                   int listFg, int listBg) {
  if (edited) {
    traits.setForeground(editedFg);
    traits.setBackground(editedBg);
  } else if (fromList) {
    traits.setForeground(listFg);
    traits.setBackground(listBg);
  }
}

}  // namespace

// Keeps the order of txPeriodTable. getCellChoices depends on "Non-Periodic" being last.
std::vector<std::string> txPeriodChoices() {
  std::vector<std::string> choices;
  for (uint32_t ms : txPeriodTable()) {
    choices.push_back(ms == kOff           ? "Off"
                      : ms == kNotPeriodic ? "Non-Periodic"
                                           : std::to_string(ms));
  }
  return choices;
}

template <class Traits>
DBListGridTableAdaptor<Traits>::DBListGridTableAdaptor(DBBuilderTranslate* builder)
    : GridTable(Traits::kTableName, Traits::kTableName, true), builder_(builder) {
  // The order sets the column numbers: key 0, name 1, Rx 2, Tx 3, period 4. kPeriodColumn must
  // follow any change here.
  for (const char* column : {Traits::kKeyColumn, kName, kRx, kTx, kPeriod}) addColumn(column);
  collectRows();
}

template <class Traits>
void DBListGridTableAdaptor<Traits>::collectRows() {
  // Collected into a local first, so the mutex is not held while the Traits read the builder.
  // Without a builder the table is empty.
  std::vector<std::shared_ptr<Element>> rows;
  if (builder_ != nullptr) Traits::collect(*builder_, rows);
  std::lock_guard lock(mutex_);
  rows_ = std::move(rows);
}

// The caller must hold mutex_. A row past the end gives null, which callers treat as no row.
template <class Traits>
std::shared_ptr<typename Traits::Element> DBListGridTableAdaptor<Traits>::rowAt(
    uint64_t row) const {
  return row < rows_.size() ? rows_[row] : nullptr;
}

// Call it without mutex_: an observer may read cells straight away, and the mutex is not
// recursive. Until a shared pointer owns the adaptor, as during construction, there is no one to
// name as sender and nothing is sent.
template <class Traits>
void DBListGridTableAdaptor<Traits>::notifyChanged() {
  if (std::shared_ptr<IGrid> self = IGrid::weak_from_this().lock()) notifyGridChanged(self);
}

template <class Traits>
uint64_t DBListGridTableAdaptor<Traits>::getRowCount() const {
  std::lock_guard lock(mutex_);
  return rows_.size();
}

template <class Traits>
std::string DBListGridTableAdaptor<Traits>::getCellText(uint64_t row,
                                                        const std::string& column) const {
  std::lock_guard lock(mutex_);
  const std::shared_ptr<Element> e = rowAt(row);
  if (!e) return {};
  if (column == Traits::kKeyColumn) return Traits::keyText(*e);
  if (column == kName) return Traits::name(*e);
  // The check boxes have no text; their state comes from getCellCheck.
  if (column == kRx || column == kTx) return {};
  if (column == kPeriod) {
    const uint32_t ms = Traits::period(*e);
    if (ms == kNotPeriodic) return "Non-Periodic";
    if (ms == kOff || (Traits::kOffAt65534 && ms == kOffToo)) return "Off";
    return std::to_string(ms);
  }
  return "Column Out Of Range";
}

template <class Traits>
bool DBListGridTableAdaptor<Traits>::getCellCheck(uint64_t row, const std::string& column,
                                                  int* value) const {
  std::lock_guard lock(mutex_);
  const std::shared_ptr<Element> e = rowAt(row);
  if (!e || value == nullptr || (column != kRx && column != kTx)) return false;
  *value = (column == kRx ? Traits::rx(*e) : Traits::tx(*e)) ? 1 : 0;
  return true;
}

template <class Traits>
bool DBListGridTableAdaptor<Traits>::getCellTraits(uint64_t row, const std::string& column,
                                                   GridCellTraits& traits) const {
  std::lock_guard lock(mutex_);
  const std::shared_ptr<Element> e = rowAt(row);
  if (!e) return false;
  const DBChangeMarks& m = Traits::marks(*e);
  if (column == Traits::kKeyColumn) {
    traits.align = GridCellTraits::kLeft;
    return true;
  }
  // The name cell sums up the whole row, by foreground alone: one edited field outweighs list
  // marks on the others.
  if (column == kName) {
    traits.align = GridCellTraits::kLeft;
    if (m.rxEdited || m.txEdited || m.periodEdited) {
      traits.setForeground(kEditedForeground);
    } else if (m.rxFromList || m.txFromList || m.periodFromList) {
      traits.setForeground(kListForeground);
    }
    return true;
  }
  if (column == kRx || column == kTx) {
    traits.ctrl = GridCellTraits::kCheckBox;
    traits.align = GridCellTraits::kCentre;
    const bool rx = column == kRx;
    colourByMarks(traits, rx ? m.rxEdited : m.txEdited, rx ? m.rxFromList : m.txFromList,
                  kEditedForeground, kEditedBackground, kListForeground, kListBackground);
    return true;
  }
  if (column == kPeriod) {
    traits.align = GridCellTraits::kCentre;
    traits.ctrl = GridCellTraits::kChoiceList;
    colourByMarks(traits, m.periodEdited, m.periodFromList, kEditedForeground, kEditedBackground,
                  kListForeground, kListBackground);
    return true;
  }
  return false;
}

template <class Traits>
std::vector<std::string> DBListGridTableAdaptor<Traits>::getColumnChoices(int column) const {
  return column == kPeriodColumn ? txPeriodChoices() : std::vector<std::string>{};
}

template <class Traits>
std::vector<std::string> DBListGridTableAdaptor<Traits>::getCellChoices(uint64_t row,
                                                                        int column) const {
  if (column != kPeriodColumn) return {};
  bool notPeriodic = false;
  {
    std::lock_guard lock(mutex_);
    const std::shared_ptr<Element> e = rowAt(row);
    if (!e) return {};
    notPeriodic = Traits::period(*e) == kNotPeriodic;
  }
  // A non-periodic row can only stay so, and a periodic one is not offered "Non-Periodic". This
  // limits the view's list only; setCellText accepts either kind for any row.
  if (notPeriodic) return {"Non-Periodic"};
  std::vector<std::string> choices = txPeriodChoices();
  choices.pop_back();
  return choices;
}

template <class Traits>
uint64_t DBListGridTableAdaptor<Traits>::findRow(const std::string&) const {
  return 0;
}

template <class Traits>
typename DBListGridTableAdaptor<Traits>::RowState DBListGridTableAdaptor<Traits>::stateOf(
    const Element& e) {
  return {Traits::rx(e), Traits::tx(e), Traits::period(e), Traits::marks(e)};
}

// The caller must hold mutex_. The marks are written last, so they end as saved whatever the
// setters do.
template <class Traits>
void DBListGridTableAdaptor<Traits>::restore(Element& e, const RowState& state) {
  Traits::setRx(e, state.rx);
  Traits::setTx(e, state.tx);
  Traits::setPeriod(e, state.period);
  Traits::marks(e) = state.marks;
}

template <class Traits>
void DBListGridTableAdaptor<Traits>::setCellText(uint64_t row, const std::string& column,
                                                 const std::string& text) {
  std::shared_ptr<Element> e;
  RowState before{};
  bool changed = false;
  {
    std::lock_guard lock(mutex_);
    e = rowAt(row);
    if (e) {
      // Taken before the first change, marks included, since undo must also bring back marks from
      // earlier edits.
      before = stateOf(*e);
      DBChangeMarks& m = Traits::marks(*e);
      if (column == kRx) {
        Traits::setRx(*e, !Traits::rx(*e));
        m.rxEdited = true;
        changed = true;
      } else if (column == kTx) {
        Traits::setTx(*e, !Traits::tx(*e));
        m.txEdited = true;
        changed = true;
      } else if (column == kPeriod && !text.empty()) {
        // These defaults are the "Non-Periodic" case, so that text needs no branch of its own.
        uint32_t ms = kNotPeriodic;
        bool on = true;
        if (text == "Off") {
          ms = kOff;
          on = false;
        } else if (text != "Non-Periodic") {
          ms = parsePeriod(text);  // throws before anything changed
        }
        // The period column also switches transmission: "Off" stops it, other accepted text starts
        // it. Two fields change, hence two marks.
        Traits::setPeriod(*e, ms);
        Traits::setTx(*e, on);
        m.txEdited = true;
        m.periodEdited = true;
        changed = true;
      }
    }
  }
  // Sent even when nothing changed, and before the estimate, so an edit that is taken back
  // notifies twice.
  notifyChanged();
  if (!changed || builder_ == nullptr) return;
  // The estimate must describe what the lists hold: a failed one takes the edit back, the row
  // as it was.
  auto undo = [&](const char* reason) {
    {
      // The lock was released in the meantime and a rebuild may have replaced the rows; e still
      // keeps its element alive.
      std::lock_guard lock(mutex_);
      restore(*e, before);
    }
    TraceLogFile::instance().write(
        TraceLogFile::kWarn, "ConfigDB",
        std::string("List edit undone, transmit load failed: ") + reason);
    notifyChanged();
  };
  // A failure ends here: the caller gets no exception, only the log entry and the restored row
  // tell of it.
  try {
    builder_->updateTransmitLoad();
  } catch (const std::exception& error) {
    undo(error.what());
  } catch (...) {
    undo("unknown error");
  }
}

template <class Traits>
void DBListGridTableAdaptor<Traits>::rowToJson(uint64_t row, nlohmann::json& out) const {
  std::lock_guard lock(mutex_);
  const std::shared_ptr<Element> e = rowAt(row);
  if (!e) return;
  Traits::keyToJson(*e, out);
  out["is_rx"] = Traits::rx(*e);
  out["is_tx"] = Traits::tx(*e);
  // The raw number, not the cell's text: a non-periodic row gives 65535.
  out["tx_rate"] = Traits::period(*e);
}

template <class Traits>
void DBListGridTableAdaptor<Traits>::rowFromJson(const nlohmann::json& row) {
  // Read before the search, so a malformed key throws even if no row would match.
  const typename Traits::JsonKey key = Traits::jsonKey(row);
  std::lock_guard lock(mutex_);
  for (const std::shared_ptr<Element>& e : rows_) {
    if (!Traits::matches(*e, key)) continue;
    // All three members are read before the first setter runs, so a bad one leaves the element
    // whole. They are not looked at when no row has the key.
    const bool rx = flagFromJson(row, "is_rx");
    const bool tx = flagFromJson(row, "is_tx");
    const uint32_t ms = periodFromJson(rowMember(row, "tx_rate"));
    Traits::setRx(*e, rx);
    Traits::setTx(*e, tx);
    Traits::setPeriod(*e, ms);
    return;
  }
}

// The adaptor is the only table, whatever name is asked for. shared_from_this throws bad_weak_ptr
// unless a shared pointer owns the object.
template <class Traits>
std::shared_ptr<IGridTable> DBListGridTableAdaptor<Traits>::getTable(const std::string&) const {
  return std::const_pointer_cast<IGridTable>(IGridTable::shared_from_this());
}

template <class Traits>
std::shared_ptr<IGridTable> DBListGridTableAdaptor<Traits>::getTable(uint64_t) const {
  return std::const_pointer_cast<IGridTable>(IGridTable::shared_from_this());
}

template <class Traits>
void DBListGridTableAdaptor<Traits>::onDataChanged() {
  // Rows first: an observer that reads cells while being notified must find the new elements.
  collectRows();
  notifyChanged();
}

// The member bodies are in this source file, so a list with other Traits needs its own line here
// or it will not link.
template class DBListGridTableAdaptor<DBPgnRowTraits>;
template class DBListGridTableAdaptor<DBSentenceRowTraits>;

}  // namespace Pelorvane

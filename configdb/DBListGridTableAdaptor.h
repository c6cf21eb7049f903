// The gateway's PGN and sentence lists as editable grid tables: one row per element of the
// builder's list, in the list's order, with receive and transmit check boxes and a transmit-period
// choice. Every edit marks the element as edited by the user and has the builder recompute the
// transmit-load estimate; when that fails the edit is taken back exactly as the row was. The
// adaptor is its own one-table grid and listens to its builder, which tells it when the lists were
// rebuilt. Rows hold the elements shared, so a rebuild that has not been told yet never leaves a
// row on a freed element. Must be owned by a shared pointer.
// Threads: the view calls on the user-interface thread, onDataChanged may come from any thread
// that rebuilds the tree. The row mutex guards the rows and the element values between them; it
// is never held while observers or the builder are called.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "configdb/DBChangeMarks.h"
#include "datamodel/GridTable.h"
#include "datamodel/IGrid.h"
#include "datamodel/IGridObserver.h"

namespace Pelorvane {

class DBBuilderTranslate;

// The 20 transmit periods as the choice lists show them: "Off", "50", ... "60000", "Non-Periodic".
std::vector<std::string> txPeriodChoices();

// A member of a row's JSON; the JSON library's out_of_range error naming the key when the row has
// none (or is no object).
const nlohmann::json& rowMember(const nlohmann::json& row, const char* key);
// A row's value as an error shows it: its JSON text, shortened past 60 bytes.
std::string rowValueText(const nlohmann::json& value);

// An IGrid whose name differs from its table's.
class DBListGrid : public IGrid {
 public:
  std::string getName() const final { return gridName(); }

 protected:
  virtual std::string gridName() const = 0;
};

template <class Traits>
class DBListGridTableAdaptor : public GridTable, public DBListGrid, public IGridObserver {
 public:
  using Element = typename Traits::Element;

  static constexpr int kEditedForeground = 0x008CFF;
  static constexpr int kEditedBackground = 0xDDEEFF;
  static constexpr int kListForeground = 0xCC6600;
  static constexpr int kListBackground = 0xFFEEDD;
  static constexpr int kPeriodColumn = 4;

  // The builder must outlive the adaptor; its owner registers the adaptor as a listener.
  explicit DBListGridTableAdaptor(DBBuilderTranslate* builder);

  uint64_t getRowCount() const override;
  std::string getCellText(uint64_t row, const std::string& column) const override;
  bool getCellCheck(uint64_t row, const std::string& column, int* value) const override;
  bool getCellTraits(uint64_t row, const std::string& column,
                     GridCellTraits& traits) const override;
  std::vector<std::string> getColumnChoices(int column) const override;
  std::vector<std::string> getCellChoices(uint64_t row, int column) const override;
  uint64_t findRow(const std::string& key) const override;
  // "Rx"/"Tx" toggle, the period column takes a choice or a number ("250ms" gives 250). Text
  // without digits throws std::invalid_argument, a number above 32 bits std::out_of_range, and
  // nothing changes.
  void setCellText(uint64_t row, const std::string& column, const std::string& text) override;
  void rowToJson(uint64_t row, nlohmann::json& out) const override;
  // Sets the first row of the object's key; nothing for a key no row has. A missing member or a
  // wrong JSON type throws the JSON library's error, a "tx_rate" outside what a record holds
  // (0 to 65535 ms) std::out_of_range, each naming the key, before anything changes. Marks stay;
  // no one is told.
  void rowFromJson(const nlohmann::json& row) override;

  uint64_t getTableCount() const override { return 1; }
  std::shared_ptr<IGridTable> getTable(const std::string& name) const override;
  std::shared_ptr<IGridTable> getTable(uint64_t index) const override;

  // The builder rebuilt its lists: collect the rows again and tell the views.
  void onDataChanged() override;
  void onGridChanged(std::shared_ptr<IGrid>) override {}
  void onTableChanged(std::shared_ptr<IGridTable>) override {}

 protected:
  std::string gridName() const override { return Traits::kGridName; }

 private:
  struct RowState {
    bool rx;
    bool tx;
    uint32_t period;
    DBChangeMarks marks;
  };
  static RowState stateOf(const Element& e);
  static void restore(Element& e, const RowState& state);

  void collectRows();
  std::shared_ptr<Element> rowAt(uint64_t row) const;
  void notifyChanged();

  DBBuilderTranslate* builder_;
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<Element>> rows_;
};

}  // namespace Pelorvane

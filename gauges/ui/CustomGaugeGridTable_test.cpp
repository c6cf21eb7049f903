/*
 * Checks the points table through its public calls, with a real gauge behind it and a counting
 * observer attached. A Fixture builds the three in the order they need: the gauge, then the table
 * that points at it, then the observer. The tests write either through the table, which converts
 * units and notifies, or straight into the gauge's table, which takes SI values and tells nobody.
 * Comparing both sides shows the conversion, the entry row and the number of notifications.
 */
#include "gauges/ui/CustomGaugeGridTable.h"

#include <gtest/gtest.h>

#include "datamodel/IGridObserver.h"

namespace Pelorvane {
namespace {

class CountingObserver : public IGridObserver {
 public:
  // Keeps the grid as well as the count, so a test can check which object was announced.
  void onGridChanged(std::shared_ptr<IGrid> grid) override {
    ++changes;
    lastGrid = grid;
  }
  void onTableChanged(std::shared_ptr<IGridTable>) override {}
  int changes = 0;
  std::shared_ptr<IGrid> lastGrid;
};

// A gauge of the given data type and its table, observed.
struct Fixture {
  explicit Fixture(int32_t rdt, int32_t unit, uint8_t inputType = 0) : gauge(rdt) {
    gauge.setInputType(inputType);
    table = std::make_shared<CustomGaugeGridTable>(&gauge);
    // The unit is set before the observer is attached, so a test starts with a count of 0.
    table->setUnits(unit);
    table->addObserver(&observer);
  }
  // The destructor body runs before any member is destroyed, so the table and the observer both
  // still exist here.
  ~Fixture() { table->removeObserver(&observer); }
  std::string input() const { return gauge.inputColumnTitle(); }

  // Members are destroyed in reverse order: observer, table, gauge. The gauge must stay first,
  // because the table holds a plain pointer to it.
  CustomGauge gauge;
  std::shared_ptr<CustomGaugeGridTable> table;
  CountingObserver observer;
};

TEST(CustomGaugeGridTable, AnEmptyGaugeShowsOnlyTheEntryRow) {
  Fixture f(37, kUnitDegC);
  EXPECT_EQ(f.table->getRowCount(), 1u);
  EXPECT_EQ(f.table->getColumnCount(), 2u);
  EXPECT_EQ(f.table->getColumnName(0), "Input (V)");
  EXPECT_EQ(f.table->getColumnName(1), "Output");
  EXPECT_EQ(f.table->getCellText(0, "Output"), "");
  GridCellTraits traits;
  EXPECT_TRUE(f.table->getCellTraits(0, "Output", traits));
  EXPECT_EQ(traits.ctrl, GridCellTraits::kNumericEdit);
  // The limits fit together: "-12345.678" has a sign, five digits, a point and three decimals,
  // which makes exactly 10 characters.
  EXPECT_EQ(f.table->getColumnEditSettings(1),
            R"({"allow_negative_values":true,"num_of_digits_after_decimal":3,)"
            R"("num_of_digits_before_decimal":5,"text_limit":10})");
  // Its own one-table grid.
  EXPECT_EQ(static_cast<IGrid&>(*f.table).getName(), "Custom Gauge");
  EXPECT_EQ(f.table->getTableCount(), 1u);
  EXPECT_EQ(f.table->getTable(7), f.table->getTable("anything"));
  EXPECT_EQ(f.table->getTable(0).get(), static_cast<IGridTable*>(f.table.get()));
}

TEST(CustomGaugeGridTable, TypedValuesAreStoredInSiUnits) {
  // With "deg C", 2.5 typed into the entry row's input makes (2.5, 0 deg C).
  Fixture celsius(37, kUnitDegC);
  celsius.table->setCellText(0, "Input (V)", "2.5");
  ASSERT_EQ(celsius.gauge.getTable().size(), 1u);
  EXPECT_EQ(celsius.gauge.getTable().getPoint(0), InterpolationPoint(2.5, 273.15));
  EXPECT_EQ(celsius.table->getCellText(0, "Output"), "0");
  EXPECT_EQ(celsius.table->getCellText(0, "Input (V)"), "2.5");
  // Entering one value creates a whole point but sends a single notification.
  EXPECT_EQ(celsius.observer.changes, 1);
  EXPECT_EQ(celsius.observer.lastGrid.get(), static_cast<IGrid*>(celsius.table.get()));

  Fixture bar(31, kUnitBar);
  // Added directly to the gauge, so this value is already SI and no conversion applies.
  bar.gauge.getTable().addPoint(0.5, 0);
  bar.table->setCellText(0, "Output", "3");
  EXPECT_EQ(bar.gauge.getTable().getPoint(0).getY(), 300000);
  EXPECT_EQ(bar.table->getCellText(0, "Output"), "3");
  // With one point stored, row 1 is the entry row. A point started from its output gets input 0
  // and stays at index 1, although 0 is below the 0.5 of row 0: the edit itself does not sort.
  bar.table->setCellText(1, "Output", "4");
  EXPECT_EQ(bar.gauge.getTable().getPoint(1), InterpolationPoint(0, 400000));
  bar.table->setCellText(0, "Input (V)", "0.75");
  EXPECT_EQ(bar.gauge.getTable().getPoint(0), InterpolationPoint(0.75, 300000));

  // A new point from the input takes the last point's stored output, whatever the unit.
  Fixture psi(31, kUnitPsi);
  psi.gauge.getTable().addPoint(1, 500000);
  psi.table->setCellText(1, "Input (V)", "2");
  EXPECT_EQ(psi.gauge.getTable().getPoint(1), InterpolationPoint(2, 500000));
}

TEST(CustomGaugeGridTable, OutputsAreShownInTheChosenUnitWithSixDigits) {
  struct Case {
    double stored;
    int32_t unit;
    const char* shown;
  };
  // The last two cases reach the exponent form of "%g": 0.00001 has an exponent below -4, and
  // 1234567 needs seven digits, so it is rounded to six as 1.23457e+06.
  const Case cases[] = {{273.15, kUnitDegF, "32"},     {273.15, kUnitDegC, "0"},
                        {6894.7572932, kUnitPsi, "1"}, {50000, kUnitBar, "0.5"},
                        {1, kUnitKPa, "0.001"},        {1.5, kUnitPercent, "1.5"},
                        {0.00001, kUnitDegK, "1e-05"}, {1234567, kUnitDegK, "1.23457e+06"}};
  for (const Case& c : cases) {
    Fixture f(0, c.unit);
    f.gauge.getTable().addPoint(1, c.stored);
    EXPECT_EQ(f.table->getCellText(0, "Output"), c.shown) << c.stored;
  }
}

TEST(CustomGaugeGridTable, TextsThatAreNotNumbersAndUnknownColumnsChangeNothing) {
  Fixture f(31, kUnitBar);
  f.gauge.getTable().addPoint(1, 100000);
  // "1e999" overflows a double and "2x" has a valid start but a trailing letter. Each text is
  // tried on a stored point and on the entry row.
  for (const char* text : {"", "-", ".", "abc", "1e999", "2x"}) {
    EXPECT_NO_THROW(f.table->setCellText(0, "Output", text)) << text;
    EXPECT_NO_THROW(f.table->setCellText(1, "Input (V)", text)) << text;
  }
  // This gauge has the input type titled "Input (V)", so the ohm title is an unknown column here.
  // Row 3 below lies past the entry row, which is row 1.
  f.table->setCellText(0, "Input (Ω)", "5");
  f.table->setCellText(3, "Output", "5");
  EXPECT_EQ(f.gauge.getTable().size(), 1u);
  EXPECT_EQ(f.gauge.getTable().getPoint(0), InterpolationPoint(1, 100000));
  EXPECT_EQ(f.observer.changes, 0);

  Fixture ohms(45, kUnitPercent, 1);
  ohms.gauge.getTable().addPoint(10, 5);
  EXPECT_EQ(ohms.table->getCellText(0, "Input (V)"), "Column Out Of Range");
  EXPECT_EQ(ohms.table->getCellText(0, "Input (Ω)"), "10");
}

TEST(CustomGaugeGridTable, RemoveRowRemovesThatPointAndNotifies) {
  Fixture f(45, kUnitPercent);
  f.gauge.getTable().addPoint(1, 10);
  f.gauge.getTable().addPoint(2, 20);
  // Two points occupy rows 0 and 1, so row 2 is the entry row.
  f.table->removeRow(2);
  EXPECT_EQ(f.gauge.getTable().size(), 2u) << "the entry row removes nothing";
  f.table->removeRow(0);
  ASSERT_EQ(f.gauge.getTable().size(), 1u);
  EXPECT_EQ(f.gauge.getTable().getPoint(0).getY(), 20);
  // Both removals notified, including the one that removed nothing.
  EXPECT_EQ(f.observer.changes, 2);
  f.table->invalidate();
  EXPECT_EQ(f.observer.changes, 3);
}

}  // namespace
}  // namespace Pelorvane

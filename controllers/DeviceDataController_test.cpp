// Live data from the simulated gateway through the real serial port into the "Device Data"
// container, published by the "Data_pump" timer, which runs on the test's stepped clock.
#include "controllers/DeviceDataController.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <utility>
#include <vector>

#include "controllers/testing/ControllerFixture.h"
#include "datamodel/testing/RecordingGridObserver.h"

namespace Pelorvane::Quayset {
namespace {

using Pelorvane::Testing::RecordingGridObserver;

Simulator::N2kFrame frame(uint32_t pgn, uint8_t source, uint8_t round) {
  return {2, pgn, 255, source, 1000u * round, {0x10, round, source, 0xFF, 0x7F, 0xFF, 0x7F, 0xFD}};
}

class DeviceDataControllerTest : public Testing::ControllerFixture {
 protected:
  void SetUp() override {
    ControllerFixture::SetUp();
    openPort();
    data = routeHandler->getDeviceDataController();
    container = data->getDataGrid();
  }
  // Lets the pump tick until `done` holds; the device list's timer shares the clock and ticks too.
  bool pumpUntil(const std::function<bool()>& done) { return timers.endWaitsUntil(0, done); }
  uint64_t rowOf(uint8_t source, const char* pgn) {
    for (uint64_t row = 0; row < container->getRowCount(); ++row) {
      if (container->getCellText(row, "Src") == fmt::format("{:3}", source) &&
          container->getCellText(row, "PGN").find(pgn) != std::string::npos) {
        return row;
      }
    }
    return container->getRowCount();
  }
  std::string dataOf(uint8_t source, const char* pgn) {
    const uint64_t row = rowOf(source, pgn);
    return row < container->getRowCount() ? container->getCellText(row, "Data").substr(0, 5)
                                          : "none";
  }

  std::shared_ptr<DeviceDataController> data;
  std::shared_ptr<MessageContainer> container;
};

TEST_F(DeviceDataControllerTest, PumpPublishesOneRowPerKeyAndTheSelectedDetailThenStopEmpties) {
  RecordingGridObserver list, detail;
  data->setDataViewPane(&list);
  ASSERT_EQ(list.grids().size(), 1u) << "shown the container as it stands";
  list.reset();
  routeHandler->getDeviceDataDetailController()->setDataViewPane(&detail);
  data->addGridObserver(nullptr);  // ignored
  data->start();
  data->start();  // the observers are added once
  ASSERT_TRUE(data->isPumping());

  // Three keys, the first twice within one period.
  ASSERT_TRUE(gateway.sendBusFrames(
      {frame(127250, 10, 1), frame(127250, 11, 1), frame(130306, 10, 1), frame(127250, 10, 2)}));
  sync();  // every frame sent before has been queued
  ASSERT_TRUE(pumpUntil([&] { return !list.grids().empty(); }));
  ASSERT_EQ(container->getRowCount(), 3u);
  EXPECT_EQ(dataOf(10, "127250"), "10 02") << "the later message of the key";
  EXPECT_EQ(dataOf(11, "127250"), "10 01");
  EXPECT_EQ(dataOf(10, "130306"), "10 01");
  EXPECT_EQ(list.grids().size(), 1u) << "one notification per tick, to one observer";

  container->getCellMetaData(rowOf(11, "127250"), 0);  // the user selects a row
  ASSERT_EQ(detail.grids().size(), 1u);
  ASSERT_TRUE(gateway.sendBusFrames({frame(127250, 11, 3)}));
  sync();
  ASSERT_TRUE(pumpUntil([&] { return detail.grids().size() == 2; }));
  EXPECT_EQ(detail.grids().back()->getTable("list")->getCellText(0, "Data").substr(0, 5), "10 03");

  ASSERT_TRUE(gateway.sendBusFrames({frame(127250, 12, 4)}));
  sync();  // queued, never pumped
  data->stop();
  EXPECT_FALSE(data->isPumping());
  EXPECT_EQ(container->getRowCount(), 0u);
  EXPECT_EQ(container->getHistoryCount(), 0u);
  container->flush();
  EXPECT_EQ(container->getRowCount(), 0u) << "the queue went with the clear";
  // No longer registered: traffic after stop queues nothing.
  ASSERT_TRUE(gateway.sendBusFrames({frame(127250, 13, 5)}));
  sync();
  container->flush();
  EXPECT_EQ(container->getRowCount(), 0u);
}

// However the data stops, its list is told of the emptied container while it still listens:
// otherwise it goes on asking for the rows it showed, which are gone.
TEST_F(DeviceDataControllerTest, EveryStopTellsTheListOfTheEmptiedContainer) {
  mapController().setRestartDataOnPortChange(true);
  RecordingGridObserver list;
  std::atomic<int64_t> rowsWhenTold{-1};
  list.onGrid = [&] { rowsWhenTold = static_cast<int64_t>(container->getRowCount()); };
  data->setDataViewPane(&list);
  const std::vector<std::pair<const char*, std::function<void()>>> stops = {
      {"stopped", [&] { data->stop(); }},
      {"a port chosen", [&] { openPort(); }},
      {"Offline", [&] { mapController().changeComPort("Offline", "Offline", 0); }},
  };
  uint8_t round = 0;
  for (const auto& [what, stopData] : stops) {
    SCOPED_TRACE(what);
    if (!data->isPumping()) data->start();
    const size_t before = list.grids().size();
    ASSERT_TRUE(gateway.sendBusFrames({frame(127250, 10, ++round)}));
    sync();
    ASSERT_TRUE(pumpUntil([&] { return list.grids().size() > before; }));
    ASSERT_GT(rowsWhenTold.load(), 0);
    const size_t told = list.grids().size();
    stopData();
    EXPECT_EQ(list.grids().size(), told + 1) << "told once, by the clear";
    EXPECT_EQ(rowsWhenTold.load(), 0);
  }
}

// A list handed over while the data is stopped (the Data View made anew while Offline) is shown
// the container at once, its columns and no rows: no start may come to show it.
TEST_F(DeviceDataControllerTest, AListHandedOverWhileStoppedIsShownTheContainerAtOnce) {
  data->start();
  ASSERT_TRUE(gateway.sendBusFrames({frame(127250, 10, 1)}));
  sync();
  ASSERT_TRUE(pumpUntil([&] { return container->getRowCount() > 0; }));
  data->stop();

  RecordingGridObserver made;
  data->setDataViewPane(&made);
  ASSERT_EQ(made.grids().size(), 1u);
  EXPECT_EQ(made.grids()[0].get(), static_cast<IGrid*>(container.get()));
  const std::shared_ptr<IGridTable> shown = made.grids()[0]->getTable("fields");
  EXPECT_EQ(shown->getRowCount(), 0u);
  ASSERT_GT(shown->getColumnCount(), 0u);
  EXPECT_EQ(shown->getColumnName(0), "Line") << "the columns of the messages it held";
  data->setDataViewPane(nullptr);
  EXPECT_EQ(made.grids().size(), 1u) << "nobody to show";
}

}  // namespace
}  // namespace Pelorvane::Quayset

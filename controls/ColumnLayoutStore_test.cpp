/*
 * Writes layouts to a temporary settings file and reads them back for a table of five columns,
 * with a second grid's section beside them to show that the sections stay apart.
 */
#include "controls/ColumnLayoutStore.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

namespace WindowsLib {
namespace {

class ColumnLayoutStoreTest : public ::testing::Test {
 protected:
  void TearDown() override { std::filesystem::remove_all(folder); }
  // The process id keeps test runs that overlap out of each other's folder.
  std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("layoutstore_" + std::to_string(::getpid()));
  std::string path = (folder / "settings.ini").string();
};

TEST_F(ColumnLayoutStoreTest, KeepsALayoutPerGridAndDiscardsOneMadeForFewerColumns) {
  const ColumnLayout layout{5, {4, 0, 1, 2, 3}, {60, 100, 100, 80, 200}, {3}};
  struct Case {
    int storedFor;
    bool kept;
  };
  for (const Case& c : {Case{3, false}, Case{5, true}, Case{7, true}}) {
    ColumnLayoutStore store("Grid N2K Message List", path);
    ColumnLayout stored = layout;
    stored.columnCount = c.storedFor;
    store.write(stored);
    // Written in every round, so that discarding the first grid's layout can be seen to spare this
    // one.
    ColumnLayoutStore("Grid N2K Message Details", path).write(ColumnLayout{2, {1, 0}, {}, {}});

    // A new store object shows that the layout comes from the file, not from memory.
    const auto loaded = ColumnLayoutStore("Grid N2K Message List", path).loadFor(5);
    EXPECT_EQ(loaded.has_value(), c.kept) << c.storedFor;
    if (loaded) {
      EXPECT_EQ(*loaded, stored);
    }
    // After a discard the count reads as 0.
    EXPECT_EQ(store.storedColumnCount(), c.kept ? c.storedFor : 0);
    EXPECT_EQ(ColumnLayoutStore("Grid N2K Message Details", path).read()->order,
              (std::vector<int>{1, 0}));
  }
  EXPECT_FALSE(ColumnLayoutStore("Grid Never Seen", path).read());
}

}  // namespace
}  // namespace WindowsLib

// The user's column layout of one grid list control, kept in the settings file in a section named
// after the grid: "ColumnCount" (the number of columns the layout was made for), "ColumnOrder"
// (column indexes in display order), "ColumnWidths" (pixels by column index) and
// "HiddenColumns", each a comma-separated list. Any thread; each call reads or writes the file.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace WindowsLib {

struct ColumnLayout {
  int columnCount = 0;
  std::vector<int> order;
  std::vector<int> widths;
  std::vector<int> hidden;

  bool operator==(const ColumnLayout&) const = default;
};

class ColumnLayoutStore {
 public:
  // An empty path means the per-user settings file.
  explicit ColumnLayoutStore(std::string section, std::string path = {});

  // "ColumnCount", 0 when none is stored.
  int storedColumnCount() const;
  // The stored layout, or nothing when none is stored.
  std::optional<ColumnLayout> read() const;
  void write(const ColumnLayout& layout) const;
  // Leaves the section without a layout.
  void remove() const;

  // The stored layout for a table of `columnCount` columns: nothing when none is stored, and
  // nothing (the layout removed) when it was made for fewer columns than the table now has.
  std::optional<ColumnLayout> loadFor(int columnCount) const;

 private:
  std::string section_;
  std::string path_;
};

}  // namespace WindowsLib

// What a list showed when it last painted, cell by cell, so that a refresh repaints only the cells
// whose text or row colours changed since. A paint records what it draws; a refresh compares the
// table's present values with the record and repaints where they differ or nothing was recorded.
// What the record holds is what the screen shows, whatever the table did between a refresh and
// the paint that followed it. Only the rows a refresh looks at are kept, so a long scroll through
// a big table leaves no trail. User-interface thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace WindowsLib {

class PaintedCells {
 public:
  // While a paint runs: a cell drew this text (a check box its state as a text of its own).
  void recordText(int row, int column, const std::string& text);
  // While a paint runs: a cell of the row drew these colours (-1: none of the row's own).
  void recordRowColours(int row, int background, int foreground);
  // What was painted is unknown (columns rebuilt, rows reloaded): everything counts as changed.
  void clear();

  // Compared with what the last paint of that cell drew; true when it was never painted.
  bool textChanged(int row, int column, const std::string& text) const;
  bool coloursChanged(int row, int background, int foreground) const;
  // Forgets the rows outside [first, last].
  void keepRows(int first, int last);

  size_t cellCount() const { return texts_.size(); }

 private:
  std::map<std::pair<int, int>, std::string> texts_;
  std::map<int, std::pair<int, int>> colours_;
};

}  // namespace WindowsLib

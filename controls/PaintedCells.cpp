/*
 * Keeps cell texts and row colours in two maps; recording overwrites an entry, and the comparisons
 * only look one up.
 */
#include "controls/PaintedCells.h"

namespace WindowsLib {

void PaintedCells::recordText(int row, int column, const std::string& text) {
  texts_[{row, column}] = text;
}

// All cells of a row share one entry, so the last one painted decides it.
void PaintedCells::recordRowColours(int row, int background, int foreground) {
  colours_[row] = {background, foreground};
}

void PaintedCells::clear() {
  texts_.clear();
  colours_.clear();
}

bool PaintedCells::textChanged(int row, int column, const std::string& text) const {
  // find adds nothing; operator[] would insert an empty text and make an unpainted cell look
  // painted.
  const auto found = texts_.find({row, column});
  return found == texts_.end() || found->second != text;
}

bool PaintedCells::coloursChanged(int row, int background, int foreground) const {
  const auto found = colours_.find(row);
  return found == colours_.end() || found->second != std::pair(background, foreground);
}

// Both ends stay: keepRows(2, 4) leaves rows 2, 3 and 4. With last below first, nothing is left.
void PaintedCells::keepRows(int first, int last) {
  std::erase_if(texts_, [&](const auto& entry) {
    return entry.first.first < first || entry.first.first > last;
  });
  std::erase_if(colours_,
                [&](const auto& entry) { return entry.first < first || entry.first > last; });
}

}  // namespace WindowsLib

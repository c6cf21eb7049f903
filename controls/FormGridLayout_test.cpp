#include "controls/FormGridLayout.h"

#include <gtest/gtest.h>

#include <random>

namespace WindowsLib {
namespace {

// The engine form's shape: a title line, then lines of a name, a small and a wide list, whose
// original widths were made for smaller controls.
std::vector<FormCell> engineSection(int wideNeed) {
  std::vector<FormCell> cells;
  // Titles over the two lists' columns: as wide as their text, covering their own column only.
  cells.push_back({0, 0, 25, 0, 52, 17});    // "Instance"
  cells.push_back({0, 0, 75, 0, 64, 17});    // "Parameter"
  for (int line : {28, 56}) {
    cells.push_back({0, line, 0, 25, 30, 17});     // the group's name
    cells.push_back({0, line, 25, 50, 60, 34});    // instance list
    cells.push_back({0, line, 75, 120, wideNeed, 34});  // parameter list
  }
  return cells;
}

void expectNoOverlap(const std::vector<FormRect>& rects) {
  for (size_t i = 0; i < rects.size(); ++i) {
    for (size_t j = i + 1; j < rects.size(); ++j) {
      EXPECT_FALSE(overlaps(rects[i], rects[j])) << "cells " << i << " and " << j;
    }
  }
}

TEST(FormGridLayoutTest, LinesAreAsTallAsTheirTallestCellAndCellsAreCentredInThem) {
  const std::vector<FormRect> rects = layoutFormCells(engineSection(100), {4, 4});
  expectNoOverlap(rects);
  // The title line keeps its place; the first list line starts below the titles.
  EXPECT_EQ(rects[0].y, 0);
  EXPECT_EQ(rects[3].y, 28) << "the original spacing is room enough here";
  // A list needs 34 pixels: the second line moves down from 56 to 28 + 34 + 4.
  EXPECT_EQ(rects[6].y, 66);
  EXPECT_EQ(rects[2].y, 28 + (34 - 17) / 2) << "the name sits at the middle of its line";
}

TEST(FormGridLayoutTest, ColumnsAreAsWideAsTheirWidestCellTitlesIncluded) {
  const std::vector<FormRect> rects = layoutFormCells(engineSection(180), {4, 4});
  expectNoOverlap(rects);
  // The group names need 30 of their 25 pixels: every list column moves right by the same.
  EXPECT_EQ(rects[3].x, 34);
  EXPECT_EQ(rects[6].x, 34);
  EXPECT_EQ(rects[0].x, rects[3].x) << "a title stays over its column";
  EXPECT_EQ(rects[1].x, rects[4].x);
  // The instance column holds its list (60) and its title (52).
  EXPECT_EQ(rects[4].x, 34 + 60 + 4);
  EXPECT_EQ(rects[3].width, 60);
  EXPECT_EQ(rects[6].width, 60) << "the cells of one column are equally wide";
  // The last column keeps what each cell needs.
  EXPECT_EQ(rects[4].width, 180);
}

TEST(FormGridLayoutTest, ColumnsNarrowToWhatTheyHoldAndLinesKeepTheirSpacing) {
  const std::vector<FormCell> cells = {{0, 10, 100, 80, 40, 10}, {0, 10, 180, 40, 20, 10},
                                       {0, 60, 100, 80, 50, 10}};
  const std::vector<FormRect> rects = layoutFormCells(cells, {4, 4});
  EXPECT_EQ(rects[0].x, 100) << "the block starts where it did";
  EXPECT_EQ(rects[1].x, 100 + 50 + 4);
  EXPECT_EQ(rects[0].width, 50) << "as wide as the widest cell of its column";
  EXPECT_EQ(rects[2].y, 60);
}

TEST(FormGridLayoutTest, AWiderSpaceAfterACellStaysWhenTheCellGrows) {
  // A list 50 wide with 54 of space after it, then a label set apart by the layout.
  const std::vector<FormCell> cells = {{0, 0, 0, 104, 90, 30, 50}, {0, 0, 104, 60, 60, 17, 56}};
  const std::vector<FormRect> rects = layoutFormCells(cells, {4, 4});
  EXPECT_EQ(rects[0].width, 90);
  EXPECT_EQ(rects[1].x, 90 + 54);
}

TEST(FormGridLayoutTest, BlocksKeepColumnsOfTheirOwn) {
  // A wide first cell in block 0 moves its own line's next cell, not those of block 1.
  const std::vector<FormCell> cells = {{0, 0, 10, 50, 200, 20}, {0, 0, 60, 50, 40, 20},
                                       {1, 30, 10, 50, 40, 20}, {1, 30, 60, 50, 40, 20}};
  const std::vector<FormRect> rects = layoutFormCells(cells, {4, 4});
  EXPECT_EQ(rects[1].x, 10 + 200 + 4);
  EXPECT_EQ(rects[3].x, 10 + 40 + 4);
}

TEST(FormGridLayoutTest, ACellCoversTheColumnsThatStartInsideIt) {
  // A line with one wide cell over the two columns of the next line.
  const std::vector<FormCell> cells = {{0, 0, 0, 100, 150, 20}, {0, 0, 100, 30, 30, 20},
                                       {0, 30, 0, 50, 40, 20},  {0, 30, 50, 50, 40, 20},
                                       {0, 30, 100, 30, 30, 20}};
  const std::vector<FormRect> rects = layoutFormCells(cells, {4, 4});
  expectNoOverlap(rects);
  EXPECT_EQ(rects[3].x, 44) << "the narrow columns need less than they had";
  EXPECT_EQ(rects[1].x, 154);
  EXPECT_EQ(rects[4].x, 154);
}

// Whatever the cells need, none lands on another.
TEST(FormGridLayoutTest, RandomFormsNeverOverlap) {
  std::mt19937 random(7);
  for (int form = 0; form < 200; ++form) {
    std::vector<FormCell> cells;
    const int blocks = 1 + static_cast<int>(random() % 3);
    int line = 0;
    for (int block = 0; block < blocks; ++block) {
      const int lines = 1 + static_cast<int>(random() % 4);
      for (int l = 0; l < lines; ++l, line += 10 + static_cast<int>(random() % 30)) {
        int x = static_cast<int>(random() % 50);
        const int count = 1 + static_cast<int>(random() % 6);
        for (int c = 0; c < count; ++c) {
          const int span = static_cast<int>(random() % 80);
          cells.push_back({block, line, x, span, 1 + static_cast<int>(random() % 150),
                           1 + static_cast<int>(random() % 40),
                           static_cast<int>(random() % (span + 1))});
          x += span + 1 + static_cast<int>(random() % 10);
        }
      }
    }
    SCOPED_TRACE("form " + std::to_string(form));
    expectNoOverlap(layoutFormCells(cells));
  }
}

}  // namespace
}  // namespace WindowsLib

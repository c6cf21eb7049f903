// Places the controls of a form that was laid out in another toolkit's pixels, whose controls
// were smaller than this one's. The form keeps its order and grouping: cells that were on one
// line stay on one line, and cells of one block that started at the same x stay in one column.
// Each line becomes as tall as its tallest cell, never closer to the next than it was; each
// column as wide as its widest cell. Pure functions, any thread.
#pragma once

#include <vector>

namespace WindowsLib {

// One control of the form, in the original layout and with what it needs now.
struct FormCell {
  int block = 0;  // the cells of one block share their columns
  int line = 0;   // the original top of its line: cells with the same value share a line
  int x = 0;      // the original left
  // The original width; the cell covers every column that starts inside it, at least its own.
  int span = 0;
  int width = 0;   // what the control needs now
  int height = 0;
  // The original width of the control itself: the space between it and the column after it is
  // kept where it is wider than the spacing (it sets what follows apart). 0: only the spacing.
  int drawnWidth = 0;
};

struct FormRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  int right() const { return x + width; }
  int bottom() const { return y + height; }
};

struct FormSpacing {
  int column = 4;  // between the cells of a line
  int line = 4;    // between lines
};

// One rectangle per cell, in the same order, relative to the original origin: a line starts at
// its original top or lower, a block's first column at its original left. A cell is vertically
// centred in its line and fills the columns it covers short of its space, so cells of one column
// are equally wide; a cell at the end of its line keeps its own width.
std::vector<FormRect> layoutFormCells(const std::vector<FormCell>& cells,
                                      const FormSpacing& spacing = {});

// Whether two rectangles share any pixel (touching edges do not).
bool overlaps(const FormRect& a, const FormRect& b);

}  // namespace WindowsLib

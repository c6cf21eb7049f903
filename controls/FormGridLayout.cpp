#include "controls/FormGridLayout.h"

#include <algorithm>
#include <map>
#include <set>

namespace WindowsLib {

namespace {

// The top of every line, keyed by its original top.
std::map<int, int> lineTops(const std::vector<FormCell>& cells, const FormSpacing& spacing,
                            std::map<int, int>& heights) {
  for (const FormCell& cell : cells) {
    int& height = heights[cell.line];
    height = std::max(height, cell.height);
  }
  std::map<int, int> tops;
  bool first = true;
  int previousLine = 0;
  int previousTop = 0;
  for (const auto& [line, height] : heights) {
    const int top = first ? line
                          : previousTop + std::max(heights[previousLine] + spacing.line,
                                                   line - previousLine);
    tops[line] = top;
    first = false;
    previousLine = line;
    previousTop = top;
  }
  return tops;
}

// Lays out the columns of one block: the cells' left edges and, for cells that end at another
// cell's column, their width.
void layoutBlock(const std::vector<FormCell>& cells, const std::vector<size_t>& members,
                 const FormSpacing& spacing, std::vector<FormRect>& rects) {
  std::set<int> starts;
  for (size_t i : members) starts.insert(cells[i].x);
  const std::vector<int> edges(starts.begin(), starts.end());
  auto indexOf = [&](int x) {
    return static_cast<size_t>(std::lower_bound(edges.begin(), edges.end(), x) - edges.begin());
  };
  // A cell covers the columns from its own to the last that starts inside it.
  std::vector<size_t> first(cells.size());
  std::vector<size_t> end(cells.size());
  for (size_t i : members) {
    first[i] = indexOf(cells[i].x);
    end[i] = std::max(first[i] + 1, indexOf(cells[i].x + cells[i].span));
  }
  // The original space between a cell and the column where the next one starts.
  auto space = [&](size_t i) {
    if (cells[i].drawnWidth <= 0 || end[i] >= edges.size()) return spacing.column;
    return std::max(spacing.column, edges[end[i]] - cells[i].x - cells[i].drawnWidth);
  };
  std::vector<int> left(edges.size());
  for (size_t k = 0; k < edges.size(); ++k) {
    left[k] = k == 0 ? edges[0] : left[k - 1];
    for (size_t i : members) {
      if (end[i] == k) left[k] = std::max(left[k], left[first[i]] + cells[i].width + space(i));
    }
  }
  for (size_t i : members) {
    rects[i].x = left[first[i]];
    rects[i].width = end[i] < edges.size() ? left[end[i]] - left[first[i]] - space(i)
                                           : cells[i].width;
  }
}

}  // namespace

std::vector<FormRect> layoutFormCells(const std::vector<FormCell>& cells,
                                      const FormSpacing& spacing) {
  std::vector<FormRect> rects(cells.size());
  std::map<int, int> heights;
  const std::map<int, int> tops = lineTops(cells, spacing, heights);
  std::map<int, std::vector<size_t>> blocks;
  for (size_t i = 0; i < cells.size(); ++i) {
    blocks[cells[i].block].push_back(i);
    rects[i].height = cells[i].height;
    rects[i].y = tops.at(cells[i].line) + (heights.at(cells[i].line) - cells[i].height) / 2;
  }
  for (const auto& [block, members] : blocks) layoutBlock(cells, members, spacing, rects);
  return rects;
}

bool overlaps(const FormRect& a, const FormRect& b) {
  return a.x < b.right() && b.x < a.right() && a.y < b.bottom() && b.y < a.bottom();
}

}  // namespace WindowsLib

// The title box of a grid pane, without a window: eight line formats (16-point dark violet,
// 12-point blue, then 10-point black) and the box height, 1.75 times the line heights of at
// least five lines. Pure functions, any thread.
#pragma once

#include <cstdint>
#include <vector>

namespace WindowsLib {

struct TitleLineFormat {
  int points;
  uint32_t rgb;  // 0xRRGGBB
};

// Windows colour values (0x00BBGGRR) as 0xRRGGBB.
constexpr uint32_t rgbFromColorref(uint32_t colorref) {
  return (colorref & 0xFF) << 16 | (colorref & 0xFF00) | (colorref >> 16 & 0xFF);
}

// One format per title line; at most this many lines are shown.
const std::vector<TitleLineFormat>& titleLineFormats();

// Pixels: the sum over the first max(titleRows, 5) lines that have a format of dpi x points / 72,
// times 1.75, cut to an integer; 1 when there are no formats.
int titleBoxHeight(double dpi, uint64_t titleRows, const std::vector<TitleLineFormat>& formats);

}  // namespace WindowsLib

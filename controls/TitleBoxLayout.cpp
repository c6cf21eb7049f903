/*
 * Builds the format table once, on first use, and sums its line heights into the box height.
 */
#include "controls/TitleBoxLayout.h"

#include <algorithm>

namespace WindowsLib {

const std::vector<TitleLineFormat>& titleLineFormats() {
  static const std::vector<TitleLineFormat> formats = [] {
    std::vector<TitleLineFormat> lines = {{16, rgbFromColorref(0xD30094)},
                                          {12, rgbFromColorref(0xFF0000)}};
    lines.resize(8, TitleLineFormat{10, 0});
    return lines;
  }();
  return formats;
}

int titleBoxHeight(double dpi, uint64_t titleRows, const std::vector<TitleLineFormat>& formats) {
  if (formats.empty()) return 1;
  const uint64_t lines = std::min<uint64_t>(std::max<uint64_t>(titleRows, 5), formats.size());
  double sum = 0;
  // At 96 dpi, 3 rows count as five lines: 58 points make 77.33 pixels, times 1.75 is 135.33, cut
  // to 135.
  for (uint64_t k = 0; k < lines; ++k) sum += dpi * formats[k].points / 72.0;
  return static_cast<int>(sum * 1.75);
}

}  // namespace WindowsLib

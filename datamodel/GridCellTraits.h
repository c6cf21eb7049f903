// How one cell is presented: alignment, editor kind and optional colours. A plain record filled by
// IGridTable::getCellTraits over the defaults the caller passes in.
#pragma once

#include <string>

namespace Pelorvane {

struct GridCellTraits {
  enum Align { kLeft = 0, kRight = 1, kCentre = 2 };
  // Editor of the column; any other value is plain text.
  enum Ctrl { kChoiceList = 0, kNumericEdit = 1, kPlainText = 2, kCheckBox = 3 };

  int align = kLeft;
  int ctrl = kPlainText;

  // Colours are 0x00BBGGRR. The getters write `colour` only when the colour is set.
  bool getBackground(int& colour) const {
    if (hasBackground_) colour = background_;
    return hasBackground_;
  }
  void setBackground(int colour) {
    background_ = colour;
    hasBackground_ = true;
  }
  bool getForeground(int& colour) const {
    if (hasForeground_) colour = foreground_;
    return hasForeground_;
  }
  void setForeground(int colour) {
    foreground_ = colour;
    hasForeground_ = true;
  }

 private:
  int background_ = 0xFFFFFF;
  bool hasBackground_ = false;
  int foreground_ = 0;
  bool hasForeground_ = false;
};

// One command of a table's context menu.
struct GridContextMenuItem {
  int id = 0;
  std::string text;
};

}  // namespace Pelorvane

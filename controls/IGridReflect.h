// Told after the user changed a table through a grid list control (a cell edit or an accepted
// context-menu command). User-interface thread.
#pragma once

namespace WindowsLib {

class IGridReflect {
 public:
  virtual ~IGridReflect() = default;
  virtual void onGridEdited() = 0;
};

}  // namespace WindowsLib

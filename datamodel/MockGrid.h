// Placeholder grids. MockGrid is an empty grid named "mock"; NullGrid is the grid a pane shows
// before it is given its real one: one empty placeholder table (id "Null Table").
#pragma once

#include "datamodel/Grid.h"

namespace Pelorvane {

class MockGrid : public Grid {
 public:
  MockGrid() : Grid("mock") {}
};

class NullGrid : public MockGrid {
 public:
  NullGrid();
};

}  // namespace Pelorvane

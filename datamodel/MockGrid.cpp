/*
 * Gives NullGrid its single table, with zero rows and columns.
 */
#include "datamodel/MockGrid.h"

#include "datamodel/MockGridTable.h"

namespace Pelorvane {

NullGrid::NullGrid() { addTable(std::make_shared<MockGridTable>(0, 0, "null", "Null Table")); }

}  // namespace Pelorvane

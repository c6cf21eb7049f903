// A named set of tables, looked up by name or index. Lookups that miss answer an error table, never
// an empty pointer. Grids are shared between threads and read-only once built.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "datamodel/MultipleInheritableEnableSharedFromThis.h"

namespace Pelorvane {

class IGridTable;

class IGrid : public inheritable_enable_shared_from_this<IGrid> {
 public:
  virtual std::string getName() const = 0;
  virtual uint64_t getTableCount() const = 0;
  // Exact, case-sensitive match of IGridTable::getName.
  virtual std::shared_ptr<IGridTable> getTable(const std::string& name) const = 0;
  virtual std::shared_ptr<IGridTable> getTable(uint64_t index) const = 0;
};

}  // namespace Pelorvane

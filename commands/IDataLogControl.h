// Raw-traffic logging of a runtime's connection, as the application starts and stops it.
#pragma once

#include <string>

namespace Pelorvane {

class IDataLogControl {
 public:
  virtual ~IDataLogControl() = default;
  // Two files under `baseName` + "_" + the runtime's name, optionally with the local date and
  // time; 0 when logging runs (or the runtime has no connection), else the log's error code. A
  // file that later cannot be written (a full disk) is told to the runtime's logger once as that
  // starts (code -1, with the reason) and once as it is written again (code 0).
  virtual int startLogging(const std::string& baseName, bool withTimestamp) = 0;
  // Flushes and closes both files; 0.
  virtual int stopLogging() = 0;
};

}  // namespace Pelorvane

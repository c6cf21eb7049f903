// Raw-traffic logging of a runtime's connection, as the application starts and stops it.
#pragma once

#include <string>

namespace Pelorvane {

class IDataLogControl {
 public:
  virtual ~IDataLogControl() = default;
  // Two files under `baseName` + "_" + the runtime's name, optionally with the local date and
  // time; 0 when logging runs (or the runtime has no connection), else the log's error code.
  virtual int startLogging(const std::string& baseName, bool withTimestamp) = 0;
  // Flushes and closes both files; 0.
  virtual int stopLogging() = 0;
};

}  // namespace Pelorvane

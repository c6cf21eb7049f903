// The shared message log: an ILogger whose every line becomes a row of a grid table that the
// desktop views show at once, coloured by its result code, and that can be cleared or exported.
// Must be owned by a shared pointer. Any thread may log; each row tells the observers after the
// row lock is released, on the logging thread.
#pragma once

#include "datamodel/LogGridTable.h"
#include "foundation/ILogger.h"

namespace Pelorvane {

class GridLogger : public ILogger, public LogGridTable {
 public:
  explicit GridLogger(bool keyed = true);

  using ILogger::logf;
  void logf(int32_t code, const char* format, ...) override __attribute__((format(printf, 3, 4)));
  void flush() override {}
  void logf(const char* format, ...) override __attribute__((format(printf, 2, 3)));
  // An empty time means now.
  void log(int32_t code, const std::string& text, const std::string& time) override;
  void log(const std::string& text) override;
  void logBlank() override;
  void clear() override { clearRows(); }
  void writeTo(std::ostream& out, bool withDetails) override;
  // Makes the missing folders, replaces the file; flags != 0 writes the details. Throws
  // std::ios_base::failure when the file cannot be written.
  void saveToFile(const std::string& path, uint32_t flags) override;
  // Logs "Passed" (0) or "!!!!  Failed  !!!!" (-2199) and returns that code.
  int32_t logResult(bool passed) override;
};

}  // namespace Pelorvane

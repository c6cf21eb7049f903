// The process trace log of one test, written to a folder of its own at the given level; the log
// is switched off and the folder removed when the capture ends. One capture at a time.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "foundation/TraceLogFile.h"

namespace Pelorvane::Testing {

class TraceCapture {
 public:
  explicit TraceCapture(int32_t level = TraceLogFile::kWarn) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quayset_trace_XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) folder_ = pattern;
    TraceLogFile::instance().configure(folder_, "Test");
    TraceLogFile::instance().setLevel(level);
  }
  ~TraceCapture() {
    TraceLogFile::instance().setLevel(0);
    TraceLogFile::instance().configure("", "");
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
  }
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;

  // Everything written so far.
  std::string text() const {
    std::ifstream in(TraceLogFile::instance().currentPath());
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
  }

 private:
  std::string folder_;
};

}  // namespace Pelorvane::Testing

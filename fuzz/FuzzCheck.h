// What the fuzz targets share: a broken promise aborts, so libFuzzer keeps the input that broke
// it; targets that touch the data folders get a data home of their own.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace Pelorvane::Fuzz {

inline void require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

// A fresh XDG_DATA_HOME (in memory where /dev/shm exists) for the process, removed at exit.
class TempDataHome {
 public:
  TempDataHome() {
    namespace fs = std::filesystem;
    const fs::path base =
        fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "quayset-fuzz-XXXXXX").string();
    require(::mkdtemp(pattern.data()) != nullptr, "no temporary folder");
    path_ = pattern;
    ::setenv("XDG_DATA_HOME", path_.c_str(), 1);
  }
  ~TempDataHome() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDataHome(const TempDataHome&) = delete;
  TempDataHome& operator=(const TempDataHome&) = delete;

 private:
  std::filesystem::path path_;
};

}  // namespace Pelorvane::Fuzz

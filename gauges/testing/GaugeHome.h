// Test support: XDG_DATA_HOME points into a fresh temporary folder for the object's lifetime, so
// the custom gauge folder of a test is its own and is removed afterwards.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "foundation/AppFolders.h"

namespace Pelorvane::Testing {

class GaugeHome {
 public:
  GaugeHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "gauges-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
    root_ = pattern;
    if (const char* old = ::getenv("XDG_DATA_HOME")) saved_ = old;
    ::setenv("XDG_DATA_HOME", root_.c_str(), 1);
  }
  ~GaugeHome() {
    if (saved_) {
      ::setenv("XDG_DATA_HOME", saved_->c_str(), 1);
    } else {
      ::unsetenv("XDG_DATA_HOME");
    }
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  GaugeHome(const GaugeHome&) = delete;
  GaugeHome& operator=(const GaugeHome&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path folder() const { return getCustomGaugesFolder(); }
  void createFolder() const { std::filesystem::create_directories(folder()); }

  // Writes a file into the gauge folder (creating the folder).
  void put(const std::string& fileName, const std::string& text) const {
    createFolder();
    std::ofstream(folder() / fileName, std::ios::binary) << text;
  }
  std::string read(const std::string& fileName) const {
    std::ifstream in(folder() / fileName, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  std::filesystem::path root_;
  std::optional<std::string> saved_;
};

}  // namespace Pelorvane::Testing

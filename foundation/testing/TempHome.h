// A throw-away home for one test: HOME, XDG_DATA_HOME and XDG_CONFIG_HOME point into a fresh
// temporary folder until the object dies, so no test touches the real user's files.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace Pelorvane::Testing {

class TempHome {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path dataHome() const { return root_ / "data"; }
  std::filesystem::path configHome() const { return root_ / "config"; }

  // Sets an environment variable for the object's lifetime.
  void setEnv(const std::string& name, const std::string& value);

 private:
  std::filesystem::path root_;
  std::vector<std::pair<std::string, std::string>> saved_;  // name, value ("\x01" when unset)
};

// Writes a whole file (creating its folder) and reads one back; empty text when missing.
void writeFile(const std::filesystem::path& path, const std::string& text);
std::string readFile(const std::filesystem::path& path);

}  // namespace Pelorvane::Testing

/*
 * Points a test's environment at a fresh folder and puts it back afterwards. Each setEnv call
 * pushes the earlier value onto saved_ before it overwrites the variable; the destructor undoes
 * that list and then deletes the folder.
 */
#include "foundation/testing/TempHome.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace Pelorvane::Testing {

namespace fs = std::filesystem;

TempHome::TempHome() {
  std::string pattern = (fs::temp_directory_path() / "quayset-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
  fs::create_directories(root_ / "home");
  setEnv("HOME", (root_ / "home").string());
  setEnv("XDG_DATA_HOME", dataHome().string());
  setEnv("XDG_CONFIG_HOME", configHome().string());
}

TempHome::~TempHome() {
  // Newest first, so a variable set twice ends at its oldest saved value: HOME set to A, then B,
  // goes back through A to the original.
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->second == "\x01") {
      unsetenv(it->first.c_str());
    } else {
      setenv(it->first.c_str(), it->second.c_str(), 1);
    }
  }
  std::error_code ec;
  // Emptying the folder needs write and search rights on it, which a test may have taken away.
  fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(root_, ec);
}

void TempHome::setEnv(const std::string& name, const std::string& value) {
  const char* old = std::getenv(name.c_str());
  saved_.emplace_back(name, old != nullptr ? old : "\x01");
  setenv(name.c_str(), value.c_str(), 1);
}

void writeFile(const fs::path& path, const std::string& text) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace Pelorvane::Testing

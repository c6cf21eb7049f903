// Arbitrary bytes as the settings file. Reading never fails (a file that does not parse counts as
// empty and is moved aside), and a value of any bytes written into whatever was read reads back
// exactly, from the same object and from a new one reading the file, with the keys read before
// unchanged.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "foundation/SettingsFile.h"

namespace {

using Pelorvane::Fuzz::require;

namespace fs = std::filesystem;

// One folder per process, in memory where the system has it, removed at exit.
class Folder {
 public:
  Folder() {
    const fs::path base =
        fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "quayset-settings-fuzz-XXXXXX").string();
    require(::mkdtemp(pattern.data()) != nullptr, "no temporary folder");
    path_ = pattern;
  }
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Section and key names the input itself uses (text between '[' and ']', before '='), so that
// the reads hit what was parsed; and names the program uses.
std::vector<std::pair<std::string, std::string>> namesIn(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> names{{"app_settings", "trace_level"},
                                                         {"app_settings", "com_port"}};
  std::string section = "app_settings";
  size_t start = 0;
  while (start < text.size() && names.size() < 16) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    const size_t open = line.find('['), close = line.find(']');
    if (open != std::string::npos && close != std::string::npos && close > open) {
      section = line.substr(open + 1, close - open - 1);
    } else if (const size_t eq = line.find('='); eq != std::string::npos && eq > 0) {
      names.emplace_back(section, line.substr(0, eq));
    }
  }
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Folder folder;
  const fs::path path = folder.path() / "settings.ini";
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(folder.path(), ignored)) {
    fs::remove(entry.path(), ignored);  // set-aside copies of earlier inputs
  }
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(size));

  const auto names = namesIn(text);
  std::vector<std::optional<std::string>> before;
  {
    Pelorvane::SettingsFile settings(path.string());
    for (const auto& [section, key] : names) {
      before.push_back(settings.readText(section, key));
      (void)settings.readInt(section, key, -7);
    }
    // A value of every kind of byte: the input's own, blanks at both ends included.
    const std::string value = " " + text.substr(0, 64) + "\t";
    if (settings.writeText("fuzz", "value", value)) {
      require(settings.readText("fuzz", "value") == value, "written value differs in memory");
      Pelorvane::SettingsFile again(path.string());
      require(again.readText("fuzz", "value") == value, "written value differs in the file");
      for (size_t i = 0; i < names.size(); ++i) {
        if (names[i].first == "fuzz" && names[i].second == "value") continue;
        require(again.readText(names[i].first, names[i].second) == before[i],
                "a key read before changed");
      }
    }
  }
  return 0;
}

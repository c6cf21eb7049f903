// For the tests whose writer also makes committed data (recorded logs, fuzz seeds): run without
// the variable that points it at the committed folder, the writer writes into a throw-away folder
// and what it wrote must be the committed data, so neither changes without the other.
#pragma once

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace Pelorvane::Testing {

// The part of a file that must match; the whole file when a test passes none. A writer whose
// output holds varying parts (wall-clock time stamps) blanks them here.
using FixedPart = std::function<std::string(const std::string&)>;

// "" when `written` holds at least one file and each is, after `fixed`, byte for byte the file of
// the same name in `committed`; otherwise one line for each file that is not (its offset counts
// in what `fixed` returned).
inline std::string differencesFromCommitted(const std::filesystem::path& written,
                                            const std::filesystem::path& committed,
                                            const FixedPart& fixed = {}) {
  const auto read = [&](const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return fixed ? fixed(bytes) : bytes;
  };
  std::string out;
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(written)) {
    ++files;
    const std::filesystem::path name = entry.path().filename();
    if (!std::filesystem::exists(committed / name)) {
      out += fmt::format("{}: not committed\n", name.string());
      continue;
    }
    const std::string made = read(entry.path());
    const std::string kept = read(committed / name);
    if (made == kept) continue;
    const auto at = std::mismatch(made.begin(), made.end(), kept.begin(), kept.end());
    out += fmt::format("{}: differs from byte {} on (written {} bytes, committed {})\n",
                       name.string(), at.first - made.begin(), made.size(), kept.size());
  }
  if (files == 0) out += "nothing was written\n";
  return out;
}

}  // namespace Pelorvane::Testing

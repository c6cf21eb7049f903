// The per-user settings file: an INI text of [section] and key=value lines, kept in memory and
// written back whole on every change. Any thread may call any member (one mutex per object).
// Each write takes an advisory lock beside the file, re-reads it and changes only the one key (and
// any this object could not store before), then replaces the file atomically (temporary file,
// fsync, rename), so another object or process writing other keys at the same time loses
// nothing. Reads never fail: a missing key gives nullopt. A file that cannot be read or parsed is
// moved aside as "<name>.bad" (an older .bad is never replaced) and counts as empty; one line
// about it reaches the trace log at level 1, so it shows at the default trace level.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace Pelorvane {

class SettingsFile {
 public:
  // $XDG_CONFIG_HOME (else ~/.config) + "/Pelorvane/Quayset/settings.ini".
  static std::string defaultPath();

  explicit SettingsFile(std::string path);

  const std::string& path() const { return path_; }

  std::optional<std::string> readText(const std::string& section, const std::string& key);
  // false when the file could not be written; the value is then kept in memory only, for as long
  // as this object lives, and goes to the file with the next write that succeeds.
  bool writeText(const std::string& section, const std::string& key, const std::string& value);

  // Like the registry's integers: a missing or non-numeric value gives the default.
  int32_t readInt(const std::string& section, const std::string& key, int32_t defaultValue);
  bool writeInt(const std::string& section, const std::string& key, int32_t value);

  // Told (with a text for the user) when a write fails, once until a write succeeds again, for
  // every settings file of the process; any thread may be the one that tells. Empty: nobody.
  using WriteFailureReporter = std::function<void(const std::string& text)>;
  static void setWriteFailureReporter(WriteFailureReporter reporter);

  // Writes the warning about a bad file when the trace log now admits it (the file is read
  // before the trace log has its level); later calls do nothing.
  void traceLoadWarning();

 private:
  using Sections = std::map<std::string, std::map<std::string, std::string>>;

  void loadLocked();
  // True for 0; otherwise the first failure since the last success is told, and false.
  bool toldOfWrite(int error);
  void setAsideLocked(const std::string& problem);

  std::mutex mutex_;
  std::string path_;
  Sections sections_;
  Sections unsaved_;  // written here but not yet to the file
  bool loaded_ = false;
  std::string pendingWarning_;
};

}  // namespace Pelorvane

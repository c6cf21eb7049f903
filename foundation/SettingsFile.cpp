/*
 * Keeps settings as key=value text in sections, with a copy in memory that is loaded on first use.
 * Reads answer from that copy. A write changes it, then takes a lock file, reads the disk again,
 * lays the unsaved values over what it finds and replaces the file atomically. A file that cannot
 * be read or parsed is set aside with a warning. mutex_ guards the copy, and the methods ending in
 * Locked expect it to be held. Failed writes go to one reporter shared by all objects, once per
 * run of failures.
 */
#include "foundation/SettingsFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "foundation/AppFolders.h"
#include "foundation/TraceLogFile.h"

namespace Pelorvane {
namespace {

namespace fs = std::filesystem;

// Missing is kept apart from unreadable: having no file yet is normal, while an unreadable one is
// set aside with a warning.
enum class ReadResult { kMissing, kOk, kUnreadable };

ReadResult readWholeFile(const std::string& path, std::string& text, std::string& problem) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return ReadResult::kMissing;
    problem = std::strerror(errno);
    return ReadResult::kUnreadable;
  }
  text.clear();
  bool ok = readFully(fd, text);
  // Taken before close(), which may change errno.
  if (!ok) problem = std::strerror(errno);
  ::close(fd);
  return ok ? ReadResult::kOk : ReadResult::kUnreadable;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string trimBlanks(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && isBlank(text[b])) ++b;
  while (e > b && isBlank(text[e - 1])) --e;
  return std::string(text.substr(b, e - b));
}

// -1 marks a character that is no hex digit, which lets unescapeValue leave a malformed \x
// sequence as plain text.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Values keep every byte: backslashes, control bytes and blanks at either end are escaped, so a
// value reads back exactly as written. A lone backslash read from a hand-edited file stays as is.
std::string escapeValue(const std::string& value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(value[i]);
    // The parser trims only the ends of a value, so inner blanks can stay: " a b" is written as
    // \x20a b.
    bool edge = (i == 0 || i + 1 == value.size()) && isBlank(value[i]);
    if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20 || c == 0x7f || edge) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += value[i];
    }
  }
  return out;
}

std::string unescapeValue(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Tested before the hex form, so \\x41 in the file reads back as the four characters \x41 and
    // not as A.
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
      out += '\\';
      ++i;
    } else if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' &&
               hexDigit(text[i + 2]) >= 0 && hexDigit(text[i + 3]) >= 0) {
      // \x41 gives 4 * 16 + 1 = 65, the letter A. Skipping 3 here plus the loop's own step passes
      // all four characters.
      out += static_cast<char>(hexDigit(text[i + 2]) * 16 + hexDigit(text[i + 3]));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Stops at the first bad line and names it in problem. out then still holds what was read before
// that line, so a caller must discard it on false.
template <typename Sections>
bool parseSettings(const std::string& text, Sections& out, std::string& problem) {
  out.clear();
  // Values are saved with a NUL escaped as \x00, so a raw one means this is not settings text.
  if (text.find('\0') != std::string::npos) {
    problem = "binary content";
    return false;
  }
  std::string section;
  bool inSection = false;
  size_t lineNo = 0;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    // A last line without a newline ends at the text's end; start then lies past it and the loop
    // stops.
    if (end == std::string::npos) end = text.size();
    std::string_view raw(text.data() + start, end - start);
    start = end + 1;
    ++lineNo;
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    std::string line = trimBlanks(raw);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      // A lone "[" fails the first test, because its last character is not "]", so size() - 2 is
      // not reached with a one-character line.
      if (line.back() != ']' ||
          trimBlanks(std::string_view(line).substr(1, line.size() - 2)).empty()) {
        problem = "bad section header on line " + std::to_string(lineNo);
        return false;
      }
      section = trimBlanks(std::string_view(line).substr(1, line.size() - 2));
      inSection = true;
      // Creates the entry even when no key follows, so an empty section survives a rewrite.
      out[section];
      continue;
    }
    size_t eq = line.find('=');
    std::string key = eq == std::string::npos ? std::string() : trimBlanks(line.substr(0, eq));
    // A line without "=" has an empty key and leaves here, so eq + 1 below starts from a real
    // position.
    if (key.empty() || !inSection) {
      problem = "line " + std::to_string(lineNo) + " is not a key=value in a section";
      return false;
    }
    // Trimmed first and unescaped second; the other order would strip blanks that were escaped to
    // keep them. The split is at the first "=", so a value may contain more of them.
    out[section][key] = unescapeValue(trimBlanks(std::string_view(line).substr(eq + 1)));
  }
  return true;
}

template <typename Sections>
std::string serialise(const Sections& sections) {
  std::string out;
  for (const auto& [name, keys] : sections) {
    if (!out.empty()) out += '\n';
    out += '[' + name + "]\n";
    for (const auto& [key, value] : keys) out += key + '=' + escapeValue(value) + '\n';
  }
  return out;
}

// Moves a bad file to "<path>.bad", or ".bad.2" and so on when older ones exist; never replaces.
std::string moveAside(const std::string& path) {
  // An empty result means that no name up to .bad.99 could be used and the file was not moved.
  for (int n = 1; n < 100; ++n) {
    std::string target = path + ".bad";
    if (n > 1) target += fmt::format(".{}", n);
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
      return target;
    }
    if (errno == EEXIST) continue;
    // Filesystems without the no-replace rename: a hard link fails the same way when taken.
    if (errno == EINVAL && ::link(path.c_str(), target.c_str()) == 0) {
      ::unlink(path.c_str());
      return target;
    }
    // When the link was tried, errno is now its own, so a taken name goes on to the next number
    // and other errors give up.
    if (errno != EEXIST) return {};
  }
  return {};
}

// Holds an exclusive flock for its lifetime, so that two processes do not interleave their read,
// merge and replace steps.
class FileLock {
 public:
  explicit FileLock(const std::string& path)
      : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    if (fd_ >= 0) {
      // A signal can interrupt the wait, which must then start again.
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_;
};

}  // namespace

// An XDG_CONFIG_HOME that is unset or not absolute is passed over for HOME: with HOME=/home/u the
// base is /home/u/.config.
std::string SettingsFile::defaultPath() {
  std::string base;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home != nullptr && home[0] == '/' ? home : "") + "/.config";
  }
  return base + "/Pelorvane/Quayset/settings.ini";
}

SettingsFile::SettingsFile(std::string path) : path_(std::move(path)) {}

void SettingsFile::loadLocked() {
  if (loaded_) return;
  // Set before the outcome is known, so a bad file is handled once and not again at each read.
  loaded_ = true;
  std::string text, problem;
  ReadResult result = readWholeFile(path_, text, problem);
  if (result == ReadResult::kMissing) return;
  if (result == ReadResult::kOk && parseSettings(text, sections_, problem)) return;
  // A parse that failed halfway has left entries behind; the defaults must apply to all keys.
  sections_.clear();
  setAsideLocked(problem);
}

// Moves the file away and words the warning. With error tracing off, the text waits in
// pendingWarning_ for traceLoadWarning.
void SettingsFile::setAsideLocked(const std::string& problem) {
  std::string keptAs = moveAside(path_);
  pendingWarning_ = fmt::format(
      "settings file '{}' cannot be used ({}) - using the defaults; the file is kept as '{}'",
      path_, problem, keptAs.empty() ? path_ : keptAs);
  if (TraceLogFile::instance().isEnabled(TraceLogFile::kError)) {
    TraceLogFile::instance().write(TraceLogFile::kError, "Settings", pendingWarning_);
    pendingWarning_.clear();
  }
}

void SettingsFile::traceLoadWarning() {
  std::lock_guard lock(mutex_);
  // Loads now if nothing has been read yet, so a bad file is noticed here too.
  loadLocked();
  if (pendingWarning_.empty()) return;
  if (TraceLogFile::instance().isEnabled(TraceLogFile::kError)) {
    TraceLogFile::instance().write(TraceLogFile::kError, "Settings", pendingWarning_);
  }
  // Cleared even when tracing is still off, so this is the last chance for the warning to be
  // written.
  pendingWarning_.clear();
}

std::optional<std::string> SettingsFile::readText(const std::string& section,
                                                  const std::string& key) {
  std::lock_guard lock(mutex_);
  loadLocked();
  auto s = sections_.find(section);
  if (s == sections_.end()) return std::nullopt;
  auto k = s->second.find(key);
  if (k == s->second.end()) return std::nullopt;
  // Returned as a copy, so it stays valid after the lock is released and the map changes.
  return k->second;
}

bool SettingsFile::writeText(const std::string& section, const std::string& key,
                             const std::string& value) {
  std::lock_guard lock(mutex_);
  loadLocked();
  // The new value counts for reads at once, even if saving fails. It also stays in unsaved_ until
  // a write succeeds, so false means "not on disk" and not "not set".
  sections_[section][key] = value;
  unsaved_[section][key] = value;
  {
    const fs::path folder = fs::path(path_).parent_path();
    std::error_code error;
    fs::create_directories(folder, error);
    // Something else of that name is in the way, whatever the call made of it.
    std::error_code probe;
    if (fs::exists(folder, probe) && !fs::is_directory(folder, probe)) {
      error = std::make_error_code(std::errc::not_a_directory);
    }
    // Leaves before locking, since the lock file would have to be created in this same folder.
    if (error) return toldOfWrite(error.value());
  }

  // A separate file carries the lock because each save replaces the settings file, and a lock on
  // that would stay with the old one.
  FileLock fileLock(path_ + ".lock");
  // Start from what is on disk now, so keys that another writer stored since our load survive.
  std::string text, problem;
  Sections onDisk;
  ReadResult result = readWholeFile(path_, text, problem);
  if (result == ReadResult::kOk && parseSettings(text, onDisk, problem)) {
    // Values an earlier write could not store go over the file's, or this read takes them back.
    bool unchanged = true;
    for (const auto& [unsavedSection, keys] : unsaved_) {
      auto& onDiskKeys = onDisk[unsavedSection];
      for (const auto& [unsavedKey, unsavedValue] : keys) {
        auto found = onDiskKeys.find(unsavedKey);
        // A key absent from the file counts as a change, so storing an empty value under a new key
        // still reaches the disk.
        unchanged = unchanged && found != onDiskKeys.end() && found->second == unsavedValue;
        onDiskKeys[unsavedKey] = unsavedValue;
      }
    }
    // From here on, reads also see what other writers stored.
    sections_ = std::move(onDisk);
    // Saving at exit rewrites every key; an unchanged one costs no write and no fsync.
    if (unchanged) {
      unsaved_.clear();
      return true;
    }
  } else if (result != ReadResult::kMissing) {
    setAsideLocked(problem);  // broken since we read it: keep it, write our own copy
  }
  // A crash leaves either the old file or the new one, never a torn one.
  const int error = replaceFileAtomically(path_, serialise(sections_), 0600);
  // After a failure the values stay listed, and the next write lays them over the file again.
  if (error == 0) unsaved_.clear();
  return toldOfWrite(error);
}

namespace {

// One record for all SettingsFile objects; told limits a run of failed writes to one message.
struct FailureReport {
  std::mutex mutex;
  SettingsFile::WriteFailureReporter reporter;
  bool told = false;
};

FailureReport& failureReport() {
  static FailureReport report;
  return report;
}

}  // namespace

void SettingsFile::setWriteFailureReporter(WriteFailureReporter reporter) {
  FailureReport& report = failureReport();
  std::lock_guard lock(report.mutex);
  report.reporter = std::move(reporter);
  // A new reporter has heard nothing yet, so it gets the next failure even in the middle of a run.
  report.told = false;
}

// Turns an errno value into the result of writeText. Success re-arms the report: after fail, fail,
// success, fail, the first and the last failure are reported.
bool SettingsFile::toldOfWrite(int error) {
  FailureReport& report = failureReport();
  std::unique_lock lock(report.mutex);
  if (error == 0) {
    report.told = false;
    return true;
  }
  // Without a reporter told stays false, so a failure after one is installed is still reported.
  if (report.told || !report.reporter) return false;
  report.told = true;
  // Copied so that it can run after the unlock: it may then install another reporter without
  // deadlocking on this mutex. The mutex_ taken by writeText is still held during the call.
  const WriteFailureReporter reporter = report.reporter;
  lock.unlock();
  // What happened and why first: the Output pane shows the start of a long line.
  reporter("Settings not saved: " + std::system_category().message(error) +
           ". Settings changed now last only until Quayset closes ('" + path_ + "')");
  return false;
}

// The whole text must be a decimal number within int32_t. "12 " gives 12, while "12px", "+5", an
// empty text and 3000000000 give the default.
int32_t SettingsFile::readInt(const std::string& section, const std::string& key,
                              int32_t defaultValue) {
  std::optional<std::string> text = readText(section, key);
  if (!text) return defaultValue;
  std::string t = trimBlanks(*text);
  int32_t value = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  return ec == std::errc() && end == t.data() + t.size() && !t.empty() ? value : defaultValue;
}

bool SettingsFile::writeInt(const std::string& section, const std::string& key, int32_t value) {
  return writeText(section, key, std::to_string(value));
}

}  // namespace Pelorvane

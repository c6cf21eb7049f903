/*
 * Works out the data, log and documents folders from the environment and the user database, and
 * wraps the file and process calls that go with them. The folder getters build on one another:
 * xdgFolder falls back to homeFolder, and the shared, firmware and gauge folders extend the common
 * data folder. Opening a folder or URL looks up xdg-open in PATH, then starts it either detached
 * by a double fork or as a watched child that endOfWatchedProgram must reap.
 */
#include "foundation/AppFolders.h"

#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include "foundation/ZVRErrorCode.h"

extern char** environ;

namespace Pelorvane {
namespace {

namespace fs = std::filesystem;

std::mutex overrideMutex;
std::string logFolderOverride;  // guarded by overrideMutex

// Kept in lower case, with "/" separators and none at the end, because isRetiredLogPath brings its
// text to that form before comparing.
constexpr std::string_view kRetiredLogLocation = "/documents/pelorvane/quayset/logs";

std::string homeFolder() {
  const char* home = std::getenv("HOME");
  // An empty or relative HOME is passed over in favour of the user database.
  if (home != nullptr && home[0] == '/') return home;
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  // A user without an entry gives 0 with a null result, so both are tested. pw_dir points into buf
  // and is copied into the returned string before buf goes away.
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    return found->pw_dir;
  }
  return {};
}

// An XDG variable counts only when it holds an absolute path, as the XDG rules say.
std::string xdgFolder(const char* variable, const char* homeRelative) {
  const char* value = std::getenv(variable);
  if (value != nullptr && value[0] == '/') return value;
  std::string home = homeFolder();
  return home.empty() ? std::string() : home + "/" + homeRelative;
}

std::string withSeparator(std::string text) {
  ensureTrailingSeparator(text);
  return text;
}

std::string findInPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  // The last entry has no colon after it, so its end is set to the text's size and the next start
  // lies past it. For "/usr/bin:/bin" (13 characters) start runs 0, 9, 14 and the loop ends.
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    // A shell takes an empty PATH entry as the current folder; here it is skipped.
    if (!dir.empty()) {
      std::string candidate = dir + "/" + program;
      struct stat st {};
      // Folders can pass the X_OK test too, hence the check for a regular file.
      if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
          ::access(candidate.c_str(), X_OK) == 0) {
        return candidate;
      }
    }
    start = end + 1;
  }
  return {};
}

// Runs a short-lived program and collects its standard output; empty text on any failure.
std::string programOutput(const std::string& program, const std::vector<std::string>& args) {
  std::string exe = findInPath(program);
  if (exe.empty()) return {};
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The duplicate on standard output does not inherit close-on-exec, so it survives into the
  // program while both original pipe ends close there.
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv{const_cast<char*>(exe.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
  // The parent's write end has to be closed before reading; while it stayed open, readFully would
  // never see the end of the input.
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  std::string out;
  if (rc == 0) {
    // Read before waiting: a program that fills the pipe blocks until someone empties it, and
    // waitpid would then never return.
    readFully(pipeFds[0], out);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Output of a program that failed or was killed by a signal is dropped, even if some had
    // arrived.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) out.clear();
  }
  ::close(pipeFds[0]);
  return out;
}

// Starts a program in the background and reports whether it could be started. The double fork
// hands it to init, so the caller neither waits for it nor leaves a zombie; a close-on-exec pipe
// tells us whether exec succeeded.
bool launchDetached(const std::string& program, const std::vector<std::string>& args) {
  std::string exe = findInPath(program);
  if (exe.empty()) return false;
  // Built before the fork, since allocating memory in the child is not async-signal-safe.
  std::vector<char*> argv{const_cast<char*>(exe.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return false;
  pid_t child = ::fork();
  if (child == 0) {
    // Only async-signal-safe calls from here on.
    pid_t grandchild = ::fork();
    if (grandchild == 0) {
      ::setsid();
      int devNull = ::open("/dev/null", O_RDWR);
      if (devNull >= 0) {
        ::dup2(devNull, STDIN_FILENO);
        ::dup2(devNull, STDOUT_FILENO);
      }
      ::execv(exe.c_str(), argv.data());
      // Saved at once, because write may change errno.
      int err = errno;
      (void)!::write(pipeFds[1], &err, sizeof err);
      ::_exit(127);
    }
    // A failed second fork goes through the same pipe, so the caller sees it just as it sees a
    // failed exec.
    if (grandchild < 0) {
      int err = errno;
      (void)!::write(pipeFds[1], &err, sizeof err);
    }
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  bool started = false;
  if (child > 0) {
    int status = 0;
    // Waits only for the middle process, which exits right after its fork.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int err = 0;
    ssize_t n;
    while ((n = ::read(pipeFds[0], &err, sizeof err)) < 0 && errno == EINTR) {
    }
    // A successful exec closes the last write end and read returns 0. A failure sends an errno
    // first, so n is sizeof err and the launch counts as failed.
    started = n == 0;
  }
  ::close(pipeFds[0]);
  return started;
}

// Whether the system hands out a descriptor that tells when a process ends (Linux 5.3 on).
bool canWatchPrograms() {
  // Probed once, on the first call, and kept for the life of the process. Our own pid surely
  // exists, so a failure does not come from a missing process.
  static const bool supported = [] {
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, ::getpid(), 0));
    if (fd < 0) return false;
    ::close(fd);
    return true;
  }();
  return supported;
}

// Starts a program in a session of its own, with our error stream but none of our input or
// output, and keeps it as our child with a descriptor on it; false when it cannot be started.
bool launchWatched(const std::string& program, const std::vector<std::string>& args,
                   WatchedProgram& watch) {
  std::string exe = findInPath(program);
  if (exe.empty()) return false;
  std::vector<char*> argv{const_cast<char*>(exe.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, static_cast<short>(POSIX_SPAWN_SETSID));
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, exe.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  // The child has not been reaped yet, so even if it has already ended its pid cannot have passed
  // to another process when the descriptor is opened.
  watch.pid = pid;
  // Close-on-exec by itself.
  watch.ended = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  return true;
}

}  // namespace

std::string getCommonAppDataFolder() {
  std::string dir = xdgFolder("XDG_DATA_HOME", ".local/share");
  return dir.empty() ? std::string("/") : withSeparator(dir);
}

std::string getDefaultLogFolder() {
  std::string cad = getCommonAppDataFolder();
  // A size below 2 means the lone "/" returned when no home was found; logs then go under /tmp
  // rather than the root.
  if (cad.size() < 2) cad = "/tmp/";
  return cad + "Pelorvane/Quayset/Logs/";
}

std::string getLogFolder() {
  {
    std::lock_guard lock(overrideMutex);
    // The copy returned is made while the lock is held, so a concurrent setLogFolderOverride
    // cannot change it midway.
    if (!logFolderOverride.empty()) return logFolderOverride;
  }
  return getDefaultLogFolder();
}

void setLogFolderOverride(const std::string& folder) {
  // Empty text passes through withSeparator unchanged, and an empty override is what getLogFolder
  // reads as none.
  std::string copy = withSeparator(folder);
  std::lock_guard lock(overrideMutex);
  logFolderOverride = std::move(copy);
}

std::string getSharedFolder() { return getCommonAppDataFolder() + "Pelorvane/Shared/"; }

std::string getFirmwareFolder() { return getSharedFolder() + "pvnp/"; }

std::string getCustomGaugesFolder() { return getSharedFolder() + "custom/gauges/"; }

std::string getDocumentsFolder() {
  // Trimming removes the line end the program prints. A missing or failing program gives empty
  // text, which leads to the fallback below.
  std::string dir = trimWhitespace(programOutput("xdg-user-dir", {"DOCUMENTS"}));
  if (dir.empty() || dir[0] != '/') {
    std::string home = homeFolder();
    dir = home.empty() ? std::string() : home + "/Documents";
  }
  return dir.empty() ? std::string("/") : withSeparator(dir);
}

bool isRetiredLogPath(const std::string& path) {
  std::string text = path;
  for (char& c : text) {
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // bytes of UTF-8 text can be. "D:\Documents\Pelorvane\Quayset\Logs\" becomes
    // "d:/documents/pelorvane/quayset/logs/" and matches once the last "/" is gone.
    c = c == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  while (!text.empty() && text.back() == '/') text.pop_back();
  return text.ends_with(kRetiredLogLocation);
}

void ensureTrailingSeparator(std::string& text) {
  if (!text.empty() && text.back() != '/') text.push_back('/');
}

int createDirectoryTree(const std::string& path) {
  if (path.empty()) return ZVR_FOLDER_CREATE_FAILED;
  std::error_code ec;
  fs::create_directories(path, ec);
  if (ec || !fs::is_directory(path, ec)) return ZVR_FOLDER_CREATE_FAILED;
  return 0;
}

bool ensureDirectory(const std::string& path, bool create) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) return true;
  if (!create) return false;
  // EEXIST after the check above can mean that another process made the folder in between, which
  // counts as success; a plain file of that name does not.
  return ::mkdir(path.c_str(), 0777) == 0 || (errno == EEXIST && fs::is_directory(path, ec));
}

int prepareFolder(const std::string& path, bool create, std::string& normalized) {
  std::string text = trimWhitespace(path);
  if (text.empty()) return ZVR_EMPTY_ARGUMENT;
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  // Set before the folder is checked, so the caller has the cleaned path with the missing and
  // create-failed codes too; an empty path leaves it untouched.
  normalized = text;
  if (ensureDirectory(text, false)) return 0;
  if (!create) return ZVR_FILE_MISSING;
  if (createDirectoryTree(text) != 0) return ZVR_FOLDER_CREATE_FAILED;
  return ensureDirectory(text, false) ? 0 : ZVR_FOLDER_CREATE_FAILED;
}

int openFolderInExplorer(const std::string& path, bool create) {
  std::string folder;
  int rc = prepareFolder(path, create, folder);
  if (rc != 0) return rc;
  // "--" is not understood by xdg-open; a leading "-" is defused by making the path absolute.
  if (folder[0] != '/') folder = (fs::current_path() / folder).string();
  return launchDetached("xdg-open", {folder}) ? 0 : ZVR_SHELL_FAILED;
}

int openUrlWithDefaultHandler(const std::string& url) {
  // xdg-open would read a leading "-" as an option.
  if (url.empty() || url[0] == '-') return ZVR_SHELL_FAILED;
  return launchDetached("xdg-open", {url}) ? 0 : ZVR_SHELL_FAILED;
}

int openUrlWatched(const std::string& url, WatchedProgram& watch) {
  // Emptied first, so a failure or a detached launch leaves both fields at -1. A watch still in
  // use must go through endOfWatchedProgram before it is passed here, as its pid and descriptor
  // are overwritten.
  watch = {};
  if (url.empty() || url[0] == '-') return ZVR_SHELL_FAILED;
  if (!canWatchPrograms()) return launchDetached("xdg-open", {url}) ? 0 : ZVR_SHELL_FAILED;
  return launchWatched("xdg-open", {url}, watch) ? 0 : ZVR_SHELL_FAILED;
}

int endOfWatchedProgram(WatchedProgram& watch) {
  int status = 0;
  // Stays -1 for an empty watch, which then yields -1 without waiting.
  pid_t reaped = -1;
  if (watch.pid > 0) {
    while ((reaped = ::waitpid(watch.pid, &status, 0)) < 0 && errno == EINTR) {
    }
  }
  if (watch.ended >= 0) ::close(watch.ended);
  // With the fields back at -1, a second call neither waits for a reused pid nor closes a reused
  // descriptor.
  watch = {};
  if (reaped <= 0 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

std::string trimWhitespace(const std::string& text) {
  constexpr const char* kBlanks = " \t\r\n";
  size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string::npos) return {};
  size_t last = text.find_last_not_of(kBlanks);
  // For "  a b\n" first is 2 and last is 4, so three characters, "a b", remain; inner blanks are
  // kept.
  return text.substr(first, last - first + 1);
}

std::string fileNameFromPath(const std::string& path, std::string& folder) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    folder.clear();
    return path;
  }
  // "/logs/a.txt" gives "/logs" and "a.txt". A file directly under the root gives an empty folder,
  // the same as a name without "/".
  folder = path.substr(0, slash);
  return path.substr(slash + 1);
}

int readTextFile(const std::string& path, std::string& text) {
  std::error_code ec;
  // Folders and devices are turned away here; on Linux an ifstream can open a folder and fail only
  // when read.
  if (!fs::is_regular_file(path, ec)) return ZVR_FILE_MISSING;
  std::ifstream in(path, std::ios::binary);
  if (!in) return ZVR_FILE_MISSING;
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return ZVR_FILE_MISSING;
  // Assigned only after a complete read, so the caller's text is unchanged on failure.
  text = std::move(content);
  return 0;
}

bool writeFully(int fd, const void* data, size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, bytes, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // After a short write the rest is tried again: if 4 of 10 bytes went out, the next call offers
    // the remaining 6.
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

std::string temporaryBeside(const std::string& path, const std::string& suffix) {
  // Room for the suffix whatever the name's length: a name as long as the file system takes
  // leaves none after it. Cut where no UTF-8 character is split.
  constexpr size_t kKeptBytes = 32;
  const size_t slash = path.rfind('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  size_t kept = std::min(kKeptBytes, path.size() - nameStart);
  // Bytes of the form 10xxxxxx continue a UTF-8 character. With 31 ASCII letters and then "é" (C3
  // A9), kept starts at 32, where A9 would be cut off from C3; it drops to 31 and the whole
  // character is left out.
  while (kept > 0 && nameStart + kept < path.size() &&
         (static_cast<unsigned char>(path[nameStart + kept]) & 0xC0) == 0x80) {
    --kept;
  }
  return path.substr(0, nameStart + kept) + suffix;
}

int replaceFileAtomically(const std::string& path, const std::string& content, unsigned mode) {
  std::string temp = temporaryBeside(path, ".XXXXXX");
  // mkostemp writes the name it chose into temp, which the rename and unlink below rely on.
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return errno;
  int error = 0;
  // The temporary is created with access for its owner only, so the wanted mode is set explicitly,
  // and the umask does not reduce it. fsync comes before the rename so that a crash cannot leave
  // the new name on content that never reached the disk.
  if (::fchmod(fd, static_cast<mode_t>(mode)) != 0 ||
      !writeFully(fd, content.data(), content.size()) || ::fsync(fd) != 0) {
    error = errno;
  }
  // A full disk may only show when the file is closed.
  if (::close(fd) != 0 && error == 0) error = errno;
  // Both names lie in one folder, so the rename stays within a file system and readers find either
  // the old file or the new one.
  if (error == 0 && ::rename(temp.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temp.c_str());
    return error;
  }
  // The rename itself reaches the disk with the folder.
  const fs::path folder = fs::absolute(fs::path(path)).parent_path();
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The new file is already in place, so trouble with syncing the folder is not reported as an
  // error.
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return 0;
}

bool readFully(int fd, std::string& text) {
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // Appended chunk by chunk, so after a read error the text still holds what came before it.
    text.append(buf, static_cast<size_t>(n));
  }
}

int64_t fileSize(std::FILE* file) {
  if (file == nullptr) return 0;
  std::fseek(file, 0, SEEK_END);
  // A stream that cannot seek makes ftello return -1, which is passed on as the size.
  int64_t size = ftello(file);
  std::fseek(file, 0, SEEK_SET);
  return size;
}

std::string programTextFileName() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return {};
  // The stem ends at the last dot, so "/opt/tool.bin" gives "tool.txt".
  return exe.stem().string() + ".txt";
}

std::string readFirmwareFolderInfoText() {
  std::string name = programTextFileName();
  if (name.empty()) return {};
  std::string text;
  // A missing file and an empty one look the same to the caller.
  return readTextFile(getFirmwareFolder() + name, text) == 0 ? text : std::string();
}

}  // namespace Pelorvane

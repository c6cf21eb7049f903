/*
 * Copies a gauge file so that the target name switches from old to new content in one step, and
 * derives the name for an import. The source is read whole into memory before anything is created,
 * then written to a temporary file, synced, closed and renamed.
 */
#include "gauges/ui/GaugeFileCopy.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "foundation/AppFolders.h"

namespace Pelorvane {

namespace {

std::string failure(const char* what, const std::string& path, int error) {
  return fmt::format("{} \"{}\": {}.", what, path, std::strerror(error));
}

}  // namespace

std::string copyFileOver(const std::string& source, const std::string& target) {
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return failure("Cannot read", source, errno);
  std::string content;
  const bool read = readFully(in, content);
  // Saved at once, because close may overwrite errno.
  const int readError = errno;
  ::close(in);
  if (!read) return failure("Cannot read", source, readError);

  // A name of its own beside the target; created like any new file, so the umask applies.
  static std::atomic<unsigned> serial{0};
  std::string temporary;
  int out = -1;
  // Only a name already taken is worth another try; a different error ends the loop with errno
  // intact for the message.
  for (int attempt = 0; attempt < 100 && out < 0; ++attempt) {
    temporary = temporaryBeside(target, fmt::format(".{}-{}.tmp", ::getpid(), serial++));
    out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0 && errno != EEXIST) break;
  }
  if (out < 0) return failure("Cannot write", target, errno);
  int error = 0;
  // The sync comes before the rename, so the target name never points to data still unwritten.
  if (!writeFully(out, content.data(), content.size()) || ::fsync(out) != 0) error = errno;
  // A close error counts only if nothing failed earlier, so the first cause is reported.
  if (::close(out) != 0 && error == 0) error = errno;
  if (error == 0) {
    if (::rename(temporary.c_str(), target.c_str()) == 0) return {};
    error = errno;
  }
  ::unlink(temporary.c_str());
  return failure("Cannot write", target, error);
}

std::string importedGaugeFileName(const std::string& chosenPath) {
  std::filesystem::path name = std::filesystem::path(chosenPath).filename();
  // The comparison is case-sensitive, and only the last extension is replaced: "v1.2.gauge"
  // becomes "v1.2.pvnj".
  if (name.extension() != ".pvnj") name.replace_extension(".pvnj");
  return name.string();
}

}  // namespace Pelorvane

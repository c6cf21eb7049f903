#include "webview/StaticFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <utility>
#include <vector>

namespace Pelorvane {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
  return -1;
}

// None for a broken escape or an encoded NUL, which no file name holds.
std::optional<std::string> percentDecoded(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      decoded.push_back(text[i]);
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = hexValue(text[i + 1]);
    const int low = hexValue(text[i + 2]);
    if (high < 0 || low < 0 || (high == 0 && low == 0)) return std::nullopt;
    decoded.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return decoded;
}

// Each name of the path, empty ones (doubled slashes) left out.
std::vector<std::string_view> namesOf(std::string_view path) {
  std::vector<std::string_view> names;
  size_t start = 0;
  while (start < path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) names.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

// Holds `name` in the folder `at` as itself, never what a link names, without opening it: a
// device is never opened (opening a serial line can change its control lines), nor a FIFO.
OpenFile holdBeneath(const OpenFile& at, const std::string& name) {
  return OpenFile(::openat(at.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
}

// Opens for reading what `held` holds, once it is known to be a regular file: through the
// descriptor itself, so nothing put in its place since can be opened instead.
OpenFile openHeld(const OpenFile& held) {
  const std::string self = "/proc/self/fd/" + std::to_string(held.get());
  return OpenFile(::open(self.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
}

}  // namespace

OpenFile::~OpenFile() {
  if (fd_ >= 0) ::close(fd_);
}

OpenFile& OpenFile::operator=(OpenFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

int OpenFile::release() { return std::exchange(fd_, -1); }

StaticFile openStaticFile(const std::string& root, std::string_view requestPath) {
  StaticFile found;
  if (!requestPath.starts_with('/')) {
    found.status = 403;
    return found;
  }
  // Each name is decoded on its own: an encoded slash is part of a name, never a separator.
  std::vector<std::string> names;
  for (const std::string_view encoded : namesOf(requestPath)) {
    std::optional<std::string> name = percentDecoded(encoded);
    if (!name || *name == "..") {
      found.status = 403;
      return found;
    }
    names.push_back(std::move(*name));
  }
  for (const std::string& name : names) {
    // No file's name holds a slash; hidden files (".git", ".env") are not part of a client.
    if (name.find('/') != std::string::npos || name.starts_with('.')) return found;
  }
  OpenFile at(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!at) return found;
  const bool folderNamed = names.empty() || requestPath.ends_with('/');
  struct stat info {};
  const auto isA = [&info](const OpenFile& held, mode_t type) {
    return held && ::fstat(held.get(), &info) == 0 && (info.st_mode & S_IFMT) == type;
  };
  for (size_t i = 0; i < names.size(); ++i) {
    OpenFile next = holdBeneath(at, names[i]);
    const bool last = i + 1 == names.size();
    if (!next || (!last && !isA(next, S_IFDIR))) return found;
    at = std::move(next);
  }
  std::string_view served = names.empty() ? std::string_view() : names.back();
  if (isA(at, S_IFDIR)) {
    served = "index.html";
    at = holdBeneath(at, std::string(served));
  } else if (folderNamed) {
    return found;
  }
  if (!isA(at, S_IFREG)) return found;
  OpenFile file = openHeld(at);
  if (!file) return found;
  found.status = 200;
  found.file = std::move(file);
  found.size = static_cast<uint64_t>(info.st_size);
  found.mediaType = mediaTypeOf(served);
  return found;
}

std::string_view mediaTypeOf(std::string_view fileName) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {".html", "text/html"},          {".htm", "text/html"},
      {".js", "application/javascript"}, {".mjs", "application/javascript"},
      {".css", "text/css"},            {".json", "application/json"},
      {".map", "application/json"},    {".txt", "text/plain"},
      {".xml", "text/xml"},            {".svg", "image/svg+xml"},
      {".png", "image/png"},           {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},         {".gif", "image/gif"},
      {".ico", "image/x-icon"},        {".webp", "image/webp"},
      {".woff", "font/woff"},          {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},            {".otf", "font/otf"},
      {".wasm", "application/wasm"},   {".pdf", "application/pdf"},
      {".csv", "text/csv"},
  };
  const size_t dot = fileName.rfind('.');
  const size_t slash = fileName.rfind('/');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return "text/plain";
  }
  std::string extension(fileName.substr(dot));
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& [known, type] : kTypes) {
    if (known == extension) return type;
  }
  return "text/plain";
}

}  // namespace Pelorvane

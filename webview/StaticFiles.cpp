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

bool hasDotDotSegment(std::string_view path) {
  const std::vector<std::string_view> names = namesOf(path);
  return std::find(names.begin(), names.end(), "..") != names.end();
}

// Opens `name` in the folder `at` as itself, never what a link names. Non-blocking, so a FIFO
// does not wait for a writer.
OpenFile openBeneath(const OpenFile& at, const std::string& name, bool folder) {
  const int flags =
      O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (folder ? O_DIRECTORY : 0);
  return OpenFile(::openat(at.get(), name.c_str(), flags));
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
  const std::optional<std::string> decoded = percentDecoded(requestPath);
  if (!decoded || !decoded->starts_with('/') || hasDotDotSegment(requestPath) ||
      hasDotDotSegment(*decoded)) {
    found.status = 403;
    return found;
  }
  std::vector<std::string_view> names = namesOf(*decoded);
  // Hidden files (".git", ".env") are not part of a client.
  for (const std::string_view name : names) {
    if (name.starts_with('.')) return found;
  }
  OpenFile at(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!at) return found;
  const bool folderNamed = names.empty() || decoded->ends_with('/');
  for (size_t i = 0; i < names.size(); ++i) {
    const bool last = i + 1 == names.size();
    OpenFile next = openBeneath(at, std::string(names[i]), !last || folderNamed);
    if (!next) return found;
    at = std::move(next);
  }
  struct stat info {};
  if (::fstat(at.get(), &info) != 0) return found;
  std::string_view served = names.empty() ? std::string_view() : names.back();
  if (S_ISDIR(info.st_mode)) {
    served = "index.html";
    at = openBeneath(at, std::string(served), false);
    if (!at || ::fstat(at.get(), &info) != 0) return found;
  }
  if (!S_ISREG(info.st_mode)) return found;
  found.status = 200;
  found.file = std::move(at);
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

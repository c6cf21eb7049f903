#include "webview/StaticFiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <optional>
#include <utility>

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

bool hasDotDotSegment(std::string_view path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

std::optional<std::string> realPath(const std::string& path) {
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) return std::nullopt;
  return std::string(resolved);
}

bool isInside(std::string_view path, std::string_view base) {
  return path == base || (path.starts_with(base) && (base.ends_with('/') || path[base.size()] == '/'));
}

}  // namespace

StaticFile findStaticFile(const std::string& root, std::string_view requestPath) {
  StaticFile found;
  const std::optional<std::string> decoded = percentDecoded(requestPath);
  if (!decoded || !decoded->starts_with('/') || hasDotDotSegment(requestPath) ||
      hasDotDotSegment(*decoded)) {
    found.status = 403;
    return found;
  }
  const std::optional<std::string> base = realPath(root);
  if (!base) return found;
  std::string candidate = *base + *decoded;
  struct stat info{};
  if (::stat(candidate.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    candidate += candidate.ends_with('/') ? "index.html" : "/index.html";
  }
  const std::optional<std::string> target = realPath(candidate);
  if (!target) return found;
  if (!isInside(*target, *base)) {
    found.status = 403;
    return found;
  }
  if (::stat(target->c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return found;
  found.status = 200;
  found.mediaType = mediaTypeOf(*target);
  found.path = std::move(*target);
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

// Finds the file of the deployed browser client that a request path names. Only files inside the
// client's folder are served: a path that leaves it by dot segments (written out or
// percent-encoded) or through a symbolic link is refused, and a folder is served by its
// index.html or not at all (no listings). Plain code: no sockets, any thread.
#pragma once

#include <string>
#include <string_view>

namespace Pelorvane {

struct StaticFile {
  int status = 404;  // 200: `path` is the file to send; 403 refused; 404 nothing there
  std::string path;
  std::string mediaType;
};

// `requestPath` is the path of the request target, without its query, still percent-encoded.
StaticFile findStaticFile(const std::string& root, std::string_view requestPath);

// By the file name's extension; "text/plain" for one not known.
std::string_view mediaTypeOf(std::string_view fileName);

}  // namespace Pelorvane

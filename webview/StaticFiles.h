// Opens the file of the deployed browser client that a request path names. Only regular files
// beneath the client's folder are served, and nothing else is ever opened: each component of the
// path is taken hold of (without opening it) from the one before, without following a symbolic
// link, so a component swapped for a link between a check and the open cannot lead out of the
// folder; what the last one holds is opened for reading only once it is known to be a regular
// file, through that same hold. A path that leaves the folder by dot segments (written out or
// percent-encoded) is refused; a name that begins with a dot, a link, a device, a FIFO or a socket
// is not found, nor a name with an encoded slash (a slash separates names only as itself); a
// folder is served by its index.html or not at all (no listings). Plain code: no sockets, any
// thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Pelorvane {

// An open file descriptor, closed with its owner.
class OpenFile {
 public:
  OpenFile() = default;
  explicit OpenFile(int fd) : fd_(fd) {}
  ~OpenFile();
  OpenFile(OpenFile&& other) noexcept : fd_(other.release()) {}
  OpenFile& operator=(OpenFile&& other) noexcept;
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // The descriptor is the caller's from now on.
  int release();

 private:
  int fd_ = -1;
};

struct StaticFile {
  int status = 404;  // 200: `file` is open for reading; 403 refused; 404 nothing there
  OpenFile file;
  uint64_t size = 0;
  std::string mediaType;
};

// `requestPath` is the path of the request target, without its query, still percent-encoded.
StaticFile openStaticFile(const std::string& root, std::string_view requestPath);

// By the file name's extension; "text/plain" for one not known.
std::string_view mediaTypeOf(std::string_view fileName);

}  // namespace Pelorvane

// A folder for a deployed browser client in a throw-away place, removed with its owner: the
// client's files go in root(), what must stay out of reach in outside() beside it. Test use.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace Pelorvane::testing {

class ClientFolder {
 public:
  // With an index.html of "<p>client</p>" and an empty folder "sub".
  ClientFolder() {
    char pattern[] = "/tmp/quayset-webapp-XXXXXX";
    base_ = mkdtemp(pattern);
    root_ = base_ / "webapp";
    std::filesystem::create_directories(root_ / "sub");
    write("index.html", "<p>client</p>");
  }
  ~ClientFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(base_, ignored);
  }
  ClientFolder(const ClientFolder&) = delete;
  ClientFolder& operator=(const ClientFolder&) = delete;

  // `name` is relative to the client's folder.
  void write(const std::string& name, const std::string& text) const {
    std::ofstream(root_ / name, std::ios::binary) << text;
  }
  const std::filesystem::path& root() const { return root_; }
  const std::filesystem::path& outside() const { return base_; }

 private:
  std::filesystem::path base_;
  std::filesystem::path root_;
};

// The most a TCP socket's send buffer grows to on this machine, and at least 4 MiB: twice this
// is more than the buffers between a server and a client that stopped reading can hold.
inline size_t largestSendBuffer() {
  std::ifstream limits("/proc/sys/net/ipv4/tcp_wmem");
  size_t least = 0, initial = 0, most = 0;
  limits >> least >> initial >> most;
  return most > (size_t{4} << 20) ? most : size_t{4} << 20;
}

}  // namespace Pelorvane::testing

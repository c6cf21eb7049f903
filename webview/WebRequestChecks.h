// Whether a request is meant for this server: the names in its Host, in a target of absolute form
// and in a page's Origin. Only a loopback address, "localhost" or (with LAN access) one of this
// machine's own addresses, with the port we listen on, names us; any other name, even one made to
// resolve to us (DNS rebinding), is another site. Plain code: no sockets, any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Pelorvane {

// "host[:port]", the port `defaultPort` where none is given.
bool namesThisServer(std::string_view hostPort, uint16_t port, bool lanEnabled,
                     std::string_view defaultPort = "80");

// "http://host[:port]" of a page this server could have served.
bool isOwnOrigin(std::string_view origin, uint16_t port, bool lanEnabled);

struct WebRequestTarget {
  bool valid = false;  // origin form ("/path") or absolute form ("scheme://authority/path")
  // Absolute form only: "host:port", with the scheme's own port where it gives none.
  std::optional<std::string> authority;
  std::string path;  // without its query; "/" for an absolute form that names none
};

WebRequestTarget parseRequestTarget(std::string_view target);

}  // namespace Pelorvane

#include "webview/WebRequestChecks.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>

namespace Pelorvane {
namespace {

bool isOwnInterfaceAddress(const in_addr& address) {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return false;
  bool own = false;
  for (ifaddrs* i = list; i != nullptr && !own; i = i->ifa_next) {
    if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET) continue;
    own = reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr == address.s_addr;
  }
  ::freeifaddrs(list);
  return own;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

bool namesThisServer(std::string_view hostPort, uint16_t port, bool lanEnabled,
                     std::string_view defaultPort) {
  std::string_view host = hostPort;
  std::string_view portText = defaultPort;
  const size_t colon = hostPort.rfind(':');
  const size_t bracket = hostPort.rfind(']');
  if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
    host = hostPort.substr(0, colon);
    portText = hostPort.substr(colon + 1);
  }
  if (portText != std::to_string(port)) return false;
  if (equalsIgnoringCase(host, "localhost") || host == "[::1]") return true;
  in_addr address{};
  if (inet_pton(AF_INET, std::string(host).c_str(), &address) != 1) return false;
  if ((ntohl(address.s_addr) >> 24) == 127) return true;
  return lanEnabled && isOwnInterfaceAddress(address);
}

bool isOwnOrigin(std::string_view origin, uint16_t port, bool lanEnabled) {
  constexpr std::string_view kScheme = "http://";
  return origin.starts_with(kScheme) &&
         namesThisServer(origin.substr(kScheme.size()), port, lanEnabled);
}

WebRequestTarget parseRequestTarget(std::string_view target) {
  WebRequestTarget parsed;
  std::string_view path = target;
  if (!target.starts_with('/')) {
    const size_t schemeEnd = target.find("://");
    if (schemeEnd == std::string_view::npos || schemeEnd == 0) return parsed;
    const std::string_view scheme = target.substr(0, schemeEnd);
    const std::string_view rest = target.substr(schemeEnd + 3);
    const size_t authorityEnd = rest.find_first_of("/?#");
    std::string authority(rest.substr(0, authorityEnd));
    if (authority.empty()) return parsed;
    const size_t colon = authority.rfind(':');
    const size_t bracket = authority.rfind(']');
    if (colon == std::string::npos || (bracket != std::string::npos && colon < bracket)) {
      const bool secure = equalsIgnoringCase(scheme, "https") || equalsIgnoringCase(scheme, "wss");
      authority += secure ? ":443" : ":80";
    }
    parsed.authority = std::move(authority);
    path = authorityEnd == std::string_view::npos ? std::string_view() : rest.substr(authorityEnd);
  }
  path = path.substr(0, path.find_first_of("?#"));
  parsed.path = path.empty() ? "/" : std::string(path);
  parsed.valid = parsed.path.starts_with('/');
  return parsed;
}

}  // namespace Pelorvane

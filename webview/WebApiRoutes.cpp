/*
 * Answers requests from strings alone: first the method, then two known pages and the status path,
 * else 404. The status document is built anew for each request from the constructor's values and
 * the client count of that moment. The address helpers meet in one byte-level check, to which the
 * text form hands what it has parsed.
 */
#include "webview/WebApiRoutes.h"

#include <arpa/inet.h>

#include <cstring>
#include <nlohmann/json.hpp>

#include "webview/WebJson.h"

namespace Pelorvane {

WebApiRoutes::WebApiRoutes(std::string version, uint16_t port, bool lanEnabled,
                           std::function<uint64_t()> clientCount)
    : version_(std::move(version)),
      port_(port),
      lanEnabled_(lanEnabled),
      clientCount_(std::move(clientCount)) {}

WebRouteAnswer WebApiRoutes::answer(std::string_view method, std::string_view path) const {
  if (method != "GET" && method != "HEAD")
    return {405, "application/json", R"({"error":"method not allowed"})"};
  if (path == "/" || path == "/index.html") return {200, "text/html", kBuiltInPage};
  if (path == "/api/status") return {200, "application/json", statusJson()};
  return {404, "application/json", R"({"error":"not found"})"};
}

std::string WebApiRoutes::statusJson() const {
  // Calling an empty std::function would throw, hence the test.
  const uint64_t clients = clientCount_ ? clientCount_() : 0;
  return dumpJson({{"app", "Pelorvane Quayset"},
                   {"clients", clients},
                   {"lanEnabled", lanEnabled_},
                   {"port", port_},
                   {"version", version_}});
}

std::string webServerBindHost(bool lanEnabled) { return lanEnabled ? "0.0.0.0" : "127.0.0.1"; }

std::string makeDataViewUrl(uint16_t port) {
  return "http://127.0.0.1:" + std::to_string(port) + "/";
}

bool isLoopbackAddress(const uint8_t (&address)[16], bool ipv6) {
  // An IPv4 address fills the first four bytes in network order, so the first byte decides.
  if (!ipv6) return address[0] == 127;
  bool zeroHead = true;
  for (int i = 0; i < 10; ++i) zeroHead = zeroHead && address[i] == 0;
  if (!zeroHead) return false;
  bool loopback = address[10] == 0 && address[11] == 0 && address[12] == 0 &&
                  address[13] == 0 && address[14] == 0 && address[15] == 1;
  const bool mappedLoopback = address[10] == 0xFF && address[11] == 0xFF && address[12] == 127;
  return loopback || mappedLoopback;
}

bool isLoopbackAddressText(const std::string& text) {
  uint8_t address[16] = {};
  if (inet_pton(AF_INET, text.c_str(), address) == 1) return isLoopbackAddress(address, false);
  if (inet_pton(AF_INET6, text.c_str(), address) == 1) return isLoopbackAddress(address, true);
  return false;
}

}  // namespace Pelorvane

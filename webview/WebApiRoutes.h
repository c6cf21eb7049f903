// The program's own HTTP answers (the built-in page, the status document, 404 and 405) and the
// small address helpers of the web server. Plain code: no sockets, any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace Pelorvane {

struct WebRouteAnswer {
  int status = 200;
  std::string mediaType;
  std::string body;
};

class WebApiRoutes {
 public:
  static constexpr const char* kBuiltInPage =
      "<!doctype html><html><head><title>Pelorvane Quayset</title></head><body><h1>Pelorvane "
      "Quayset web server</h1><p>The web Data View client is not deployed. Server status: <a "
      "href=\"/api/status\">/api/status</a></p></body></html>";

  // What every route answers: HEAD is GET without its body. Named by each 405's "Allow".
  static constexpr const char* kAllowedMethods = "GET, HEAD";

  // `clientCount` may be empty (the status then says 0 clients).
  WebApiRoutes(std::string version, uint16_t port, bool lanEnabled,
               std::function<uint64_t()> clientCount);

  // Method first, then the exact, case-sensitive path (without its query string). To HEAD, the
  // answer GET would get: the server sends its head alone.
  WebRouteAnswer answer(std::string_view method, std::string_view path) const;
  // {"app","clients","lanEnabled","port","version"}, compact, keys in byte order.
  std::string statusJson() const;

 private:
  std::string version_;
  uint16_t port_;
  bool lanEnabled_;
  std::function<uint64_t()> clientCount_;
};

// "0.0.0.0" with LAN access, else "127.0.0.1".
std::string webServerBindHost(bool lanEnabled);
// "http://127.0.0.1:<port>/".
std::string makeDataViewUrl(uint16_t port);
// 127.0.0.0/8, ::1 and IPv4-mapped 127.x addresses.
bool isLoopbackAddress(const uint8_t (&address)[16], bool ipv6);
// The same for an address written as text; false for anything that does not parse.
bool isLoopbackAddressText(const std::string& address);

}  // namespace Pelorvane

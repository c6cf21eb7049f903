// Whether a request is meant for this server: the names in its Host, in a target of absolute form
// and in a page's Origin. Only a loopback address, "localhost" or (with LAN access) one of this
// machine's own addresses, with the port we listen on, names us; any other name, even one made to
// resolve to us (DNS rebinding), is another site. Also the checks of a request's framing and of a
// WebSocket key, which the HTTP library leaves to its user. Plain code: no sockets, any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Pelorvane {

// "host[:port]", the port `defaultPort` where none is given.
bool namesThisServer(std::string_view hostPort, uint16_t port, bool lanEnabled,
                     std::string_view defaultPort = "80");

// "http://host[:port]" of a page this server could have served.
bool isOwnOrigin(std::string_view origin, uint16_t port, bool lanEnabled);

// A Host field's value as URIs write an authority's host and port: a bracketed IPv6 literal or a
// name of unreserved characters, escapes and sub-delimiters, then an optional port of digits.
// Anything else (a user part, a path, blanks) is no Host at all.
bool isValidHostField(std::string_view value);

// "Sec-WebSocket-Key": the base64 of 16 bytes, and nothing else.
bool isValidWebSocketKey(std::string_view key);

// How a request's body is framed by its Transfer-Encoding (every field's codings in order).
enum class BodyFraming {
  kNoTransferCoding,  // none: Content-Length, or no body
  kChunked,           // chunked alone
  kNotChunkedLast,    // the body's end cannot be found: 400, then close
  kCodingNotKnown,    // chunked after a coding this server does not decode: 501
};
BodyFraming bodyFraming(const std::vector<std::string_view>& transferEncodings);

// Whether the connection stays open after its answer, from every Connection field line of the
// request: a "close" option in any line ends it; HTTP/1.0 keeps it only for "keep-alive".
bool connectionPersists(const std::vector<std::string_view>& connectionFields, bool http11);

struct WebRequestTarget {
  // origin form ("/path") or absolute form ("http://authority/path", "ws://..."): no other scheme
  // names a resource of this server; also "*" of OPTIONS and the "host:port" of CONNECT
  bool valid = false;
  // Absolute form only: "host:port", with the scheme's own port where it gives none. It, not the
  // Host, names the server the request is for (RFC 9112 3.2.2).
  std::optional<std::string> authority;
  std::string path;  // without its query; "/" for an absolute form that names none
  // "*" of OPTIONS or the authority form of CONNECT: well formed, but no resource (empty path).
  bool namesNoResource = false;
};

WebRequestTarget parseRequestTarget(std::string_view target, std::string_view method = "GET");

}  // namespace Pelorvane

/*
 * Judges from a request's texts whether it is addressed to this server and how its body and
 * connection are to be treated. parseRequestTarget only splits and normalises a target; whether
 * the authority it returns is ours is a question for namesThisServer, on which isOwnOrigin also
 * rests. Transfer-Encoding and Connection lines are first flattened into one list of elements,
 * then judged by their order or presence. Nothing is kept between calls; only the LAN test looks
 * beyond its arguments, at the machine's interfaces.
 */
#include "webview/WebRequestChecks.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>

namespace Pelorvane {
namespace {

// Both sides are in network byte order, so they compare without conversion. If the interfaces
// cannot be listed the address counts as foreign, which refuses the request rather than admitting
// it.
bool isOwnInterfaceAddress(const in_addr& address) {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return false;
  bool own = false;
  for (ifaddrs* i = list; i != nullptr && !own; i = i->ifa_next) {
    // An interface may carry no address at all, and the cast below holds only for AF_INET entries.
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

// The elements of a list field, every line of it in order, without blanks or empty elements.
std::vector<std::string_view> listElements(const std::vector<std::string_view>& lines) {
  // The elements are views into the field lines, so the text behind those lines must outlive them.
  std::vector<std::string_view> elements;
  for (std::string_view line : lines) {
    while (!line.empty()) {
      const size_t comma = line.find(',');
      // Without a comma, find gives npos and substr takes the rest of the line. "gzip, ,chunked"
      // yields "gzip" and "chunked"; the blank between the commas is skipped.
      std::string_view element = line.substr(0, comma);
      line = comma == std::string_view::npos ? std::string_view() : line.substr(comma + 1);
      const size_t first = element.find_first_not_of(" \t");
      if (first == std::string_view::npos) continue;
      elements.push_back(element.substr(first, element.find_last_not_of(" \t") + 1 - first));
    }
  }
  return elements;
}

}  // namespace

bool namesThisServer(std::string_view hostPort, uint16_t port, bool lanEnabled,
                     std::string_view defaultPort) {
  std::string_view host = hostPort;
  std::string_view portText = defaultPort;
  const size_t colon = hostPort.rfind(':');
  const size_t bracket = hostPort.rfind(']');
  // A colon separates a port only when it follows any closing bracket: "[::1]:8080" splits into
  // "[::1]" and "8080", while "[::1]" stays whole and takes the default port.
  if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
    host = hostPort.substr(0, colon);
    portText = hostPort.substr(colon + 1);
  }
  // Compared as text, so "080" is not port 80, and the empty port of "localhost:" matches nothing.
  if (portText != std::to_string(port)) return false;
  if (equalsIgnoringCase(host, "localhost") || host == "[::1]") return true;
  in_addr address{};
  // Only a dotted IPv4 address gets past this; any other name is refused without being looked up
  // in DNS.
  if (inet_pton(AF_INET, std::string(host).c_str(), &address) != 1) return false;
  if ((ntohl(address.s_addr) >> 24) == 127) return true;
  return lanEnabled && isOwnInterfaceAddress(address);
}

bool isValidHostField(std::string_view value) {
  const auto isUnreservedOrSubDelim = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 ||
           std::string_view("-._~!$&'()*+,;=").find(c) != std::string_view::npos;
  };
  std::string_view host = value;
  std::string_view port;
  if (value.starts_with('[')) {
    const size_t close = value.find(']');
    // "[]" has its closing bracket at index 1 and is refused, as is a bracket never closed.
    if (close == std::string_view::npos || close == 1) return false;
    const std::string_view literal = value.substr(1, close - 1);
    if (!std::all_of(literal.begin(), literal.end(),
                     [&](char c) { return c == ':' || isUnreservedOrSubDelim(c); })) {
      return false;
    }
    const std::string_view rest = value.substr(close + 1);
    if (!rest.empty() && !rest.starts_with(':')) return false;
    // The literal has been checked already; an empty host gives the loop below nothing to do.
    host = {};
    port = rest.empty() ? rest : rest.substr(1);
  } else if (const size_t colon = value.rfind(':'); colon != std::string_view::npos) {
    // Only the last colon splits. An earlier one stays in the host, where the loop refuses it, so
    // IPv6 without brackets is not accepted.
    host = value.substr(0, colon);
    port = value.substr(colon + 1);
  }
  for (size_t i = 0; i < host.size(); ++i) {
    if (isUnreservedOrSubDelim(host[i])) continue;
    // Both hex digits must lie inside the host: "%41" passes, a trailing "%4" does not.
    if (host[i] == '%' && i + 2 < host.size() &&
        std::isxdigit(static_cast<unsigned char>(host[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(host[i + 2]))) {
      i += 2;
      continue;
    }
    return false;
  }
  // An empty port passes, so "host:" is valid, and so is an entirely empty value.
  return std::all_of(port.begin(), port.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

bool isValidWebSocketKey(std::string_view key) {
  // 16 bytes are 22 base64 digits and two pad characters.
  if (key.size() != 24 || !key.ends_with("==")) return false;
  return std::all_of(key.begin(), key.end() - 2, [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '/';
  });
}

BodyFraming bodyFraming(const std::vector<std::string_view>& transferEncodings) {
  if (transferEncodings.empty()) return BodyFraming::kNoTransferCoding;
  const std::vector<std::string_view> codings = listElements(transferEncodings);
  const auto chunked = [](std::string_view coding) {
    return equalsIgnoringCase(coding, "chunked");
  };
  // A field of only commas and blanks leaves no codings, so emptiness is tested before back().
  // "chunked, gzip" ends here too, while "gzip, chunked" goes on to kCodingNotKnown.
  if (codings.empty() || !chunked(codings.back())) return BodyFraming::kNotChunkedLast;
  if (codings.size() == 1) return BodyFraming::kChunked;
  // Chunked twice is a framing no sender may use; anything else before it is a coding.
  return std::any_of(codings.begin(), codings.end() - 1, chunked) ? BodyFraming::kNotChunkedLast
                                                                  : BodyFraming::kCodingNotKnown;
}

bool connectionPersists(const std::vector<std::string_view>& connectionFields, bool http11) {
  const std::vector<std::string_view> options = listElements(connectionFields);
  const auto has = [&](std::string_view option) {
    return std::any_of(options.begin(), options.end(),
                       [&](std::string_view o) { return equalsIgnoringCase(o, option); });
  };
  // Tested first, so "close" wins over a "keep-alive" in the same request.
  if (has("close")) return false;
  return http11 || has("keep-alive");
}

bool isOwnOrigin(std::string_view origin, uint16_t port, bool lanEnabled) {
  constexpr std::string_view kScheme = "http://";
  return origin.starts_with(kScheme) &&
         namesThisServer(origin.substr(kScheme.size()), port, lanEnabled);
}

WebRequestTarget parseRequestTarget(std::string_view target, std::string_view method) {
  WebRequestTarget parsed;
  // The two forms that name no resource (RFC 9112 3.2.3, 3.2.4). CONNECT names a host and its
  // port, both: a colon inside an IPv6 literal is no port.
  const size_t colon = target.rfind(':');
  const size_t bracket = target.rfind(']');
  const bool hostAndPort = colon != std::string_view::npos && colon > 0 &&
                           colon + 1 < target.size() &&
                           (bracket == std::string_view::npos || colon > bracket);
  if ((method == "OPTIONS" && target == "*") ||
      (method == "CONNECT" && hostAndPort && isValidHostField(target))) {
    parsed.valid = true;
    parsed.namesNoResource = true;
    return parsed;
  }
  std::string_view path = target;
  if (!target.starts_with('/')) {
    const size_t schemeEnd = target.find("://");
    // Neither a path nor a scheme: the result goes back with valid still false.
    if (schemeEnd == std::string_view::npos || schemeEnd == 0) return parsed;
    const std::string_view scheme = target.substr(0, schemeEnd);
    // This server speaks plain HTTP: a resource of another scheme is none of its own.
    if (!equalsIgnoringCase(scheme, "http") && !equalsIgnoringCase(scheme, "ws")) return parsed;
    const std::string_view rest = target.substr(schemeEnd + 3);
    const size_t authorityEnd = rest.find_first_of("/?#");
    std::string authority(rest.substr(0, authorityEnd));
    if (authority.empty()) return parsed;
    const size_t colon = authority.rfind(':');
    const size_t bracket = authority.rfind(']');
    // The same colon and bracket rule as for a Host: "[::1]" becomes "[::1]:80", while
    // "[::1]:8080" is left alone.
    if (colon == std::string::npos || (bracket != std::string::npos && colon < bracket)) {
      authority += ":80";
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

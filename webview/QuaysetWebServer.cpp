#include "webview/QuaysetWebServer.h"

#include <arpa/inet.h>
#include <poll.h>
#include <civetweb.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <deque>
#include <optional>
#include <utility>

#include "foundation/ThreadName.h"
#include "foundation/TraceLogFile.h"
#include "webview/WebSocketReader.h"

namespace Pelorvane {

struct QuaysetWebServer::Client {
  struct Outgoing {
    int opcode = MG_WEBSOCKET_OPCODE_TEXT;
    std::shared_ptr<const std::string> text;
  };

  uint64_t id = 0;
  mg_connection* conn = nullptr;
  bool local = false;
  // Our own handle on the connection's socket: this browser's frames are read from it, and a
  // stalled browser is cut off through it.
  int socketFd = -1;

  std::mutex mutex;
  std::condition_variable ready;
  std::deque<Outgoing> queue;  // the front stays until written
  size_t pendingBytes = 0;
  bool closing = false;
  uint16_t closeCode = 0;  // the close frame the sender writes last; 0: none
  std::thread sender;
  std::once_flag joined;  // the reader, the close callback and stop may each end the sender
  // The frames queued before it came (under the outbound mutex, then read by the server thread).
  uint64_t joinedAfter = 0;

  ~Client() {
    if (socketFd >= 0) ::close(socketFd);
  }

  // False once the backlog passed the cap (the caller shuts the browser out).
  bool enqueue(const std::shared_ptr<const std::string>& text, size_t cap,
               int opcode = MG_WEBSOCKET_OPCODE_TEXT) {
    {
      std::lock_guard lock(mutex);
      if (closing) return true;
      queue.push_back({opcode, text});
      pendingBytes += text->size();
      if (pendingBytes <= cap) {
        ready.notify_one();
        return true;
      }
    }
    return false;
  }

  // Drops the backlog and breaks the connection, which ends the reading of this browser, so the
  // close callback follows as for any other close. No close frame: the browser is not reading.
  void shutDown() {
    {
      std::lock_guard lock(mutex);
      closing = true;
      closeCode = 0;
      queue.clear();
      pendingBytes = 0;
    }
    ready.notify_all();
    if (socketFd >= 0) ::shutdown(socketFd, SHUT_RDWR);
  }

  // From the reading side: what is queued and not yet begun is dropped, a frame being written is
  // finished and the close frame follows it, so the browser never meets a bare end of stream.
  // Then the socket is shut both ways and the bytes it still holds are dropped; data the browser
  // sends after that resets the connection instead of being kept, so CivetWeb's own reader, which
  // runs next, finds only the end of the stream.
  void finish(uint16_t code) {
    {
      std::lock_guard lock(mutex);
      if (!closing) closeCode = code;
      closing = true;
      queue.clear();
      pendingBytes = 0;
    }
    ready.notify_all();
    joinSender();
    ::shutdown(socketFd, SHUT_RDWR);
    char discard[16384];
    while (::recv(socketFd, discard, sizeof discard, MSG_DONTWAIT) > 0) {
    }
  }

  void joinSender() {
    std::call_once(joined, [&] {
      if (sender.joinable()) sender.join();
    });
  }

  void endSender() {
    shutDown();
    joinSender();
  }

  void sendLoop() {
    setCurrentThreadDescription("WebSend");
    for (;;) {
      Outgoing next;
      {
        std::unique_lock lock(mutex);
        ready.wait(lock, [&] { return closing || !queue.empty(); });
        if (closing) break;
        next = queue.front();
      }
      const int written =
          mg_websocket_write(conn, next.opcode, next.text->data(), next.text->size());
      if (written <= 0) {
        shutDown();
        return;
      }
      std::lock_guard lock(mutex);
      if (closing) continue;  // the queue was emptied meanwhile
      queue.pop_front();
      pendingBytes -= next.text->size();
    }
    uint16_t code = 0;
    {
      std::lock_guard lock(mutex);
      code = closeCode;
    }
    if (code == 0) return;
    const char payload[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
    mg_websocket_write(conn, MG_WEBSOCKET_OPCODE_CONNECTION_CLOSE, payload, sizeof payload);
  }
};

// One connection CivetWeb serves, from before its request is read until it closes.
struct QuaysetWebServer::Visit {
  std::shared_ptr<const ConnectionGate::Arrival> arrival;  // the client; null until its request
  uint64_t clientId = 0;  // the browser it became (or is becoming); 0 for none
};

namespace {

void writeAnswer(mg_connection* conn, int status, const std::string& mediaType,
                 const std::string& body) {
  mg_response_header_start(conn, status);
  mg_response_header_add(conn, "Content-Type", mediaType.c_str(), -1);
  mg_response_header_add(conn, "Content-Length", std::to_string(body.size()).c_str(), -1);
  mg_response_header_send(conn);
  mg_write(conn, body.data(), body.size());
}

// Written whole, status line included: on an upgrade request CivetWeb's own reply functions no
// longer write one.
void writeRefusal(mg_connection* conn, int status, const char* reason, const char* mediaType,
                  const std::string& body) {
  mg_printf(conn,
            "HTTP/1.1 %d %s\r\nContent-Type: %s\r\nContent-Length: %zu\r\n"
            "Connection: close\r\n\r\n%s",
            status, reason, mediaType, body.size(), body.c_str());
}

void refuseUpgrade(mg_connection* conn, int status, const char* reason, const std::string& body) {
  writeRefusal(conn, status, reason, "text/plain", body);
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

// Paths that would leave the client's folder, by dot segments (decoded or not) or by a symbolic
// link inside it, are refused; a path that names nothing is left to the file service's 404.
bool staticPathAllowed(const std::string& root, const mg_request_info* request) {
  if (request->local_uri == nullptr || request->local_uri_raw == nullptr) return false;
  if (hasDotDotSegment(request->local_uri_raw) || hasDotDotSegment(request->request_uri)) {
    return false;
  }
  char realRoot[PATH_MAX];
  if (::realpath(root.c_str(), realRoot) == nullptr) return false;
  char target[PATH_MAX];
  const std::string path = root + request->local_uri;
  if (::realpath(path.c_str(), target) == nullptr) return true;
  const std::string_view inside(target);
  const std::string_view base(realRoot);
  return inside == base ||
         (inside.starts_with(base) && (base.ends_with('/') || inside[base.size()] == '/'));
}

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

// "host[:port]" naming this server: a loopback address or "localhost" (with LAN access also one of
// this machine's own addresses) and the port it listens on, 80 when none is given. Any other name,
// including one that merely resolves to us (DNS rebinding), is another site.
bool namesThisServer(std::string_view hostPort, uint16_t port, bool lanEnabled,
                     std::string_view defaultPort = "80") {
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

// The host and port a request target of absolute form names ("http://host:port/path"), with the
// scheme's own port where it gives none; none for a target of origin form ("/path").
std::optional<std::string> targetAuthority(std::string_view target) {
  const size_t schemeEnd = target.find("://");
  if (target.starts_with('/') || schemeEnd == std::string_view::npos) return std::nullopt;
  const std::string_view scheme = target.substr(0, schemeEnd);
  const std::string_view rest = target.substr(schemeEnd + 3);
  std::string authority(rest.substr(0, rest.find_first_of("/?#")));
  const size_t colon = authority.rfind(':');
  const size_t bracket = authority.rfind(']');
  if (colon == std::string::npos || (bracket != std::string::npos && colon < bracket)) {
    const bool secure = equalsIgnoringCase(scheme, "https") || equalsIgnoringCase(scheme, "wss");
    authority += secure ? ":443" : ":80";
  }
  return authority;
}

// "http://host[:port]" of a page this server could have served.
bool isOwnOrigin(std::string_view origin, uint16_t port, bool lanEnabled) {
  constexpr std::string_view kScheme = "http://";
  return origin.starts_with(kScheme) &&
         namesThisServer(origin.substr(kScheme.size()), port, lanEnabled);
}

// CivetWeb's listener sleeps in a two-second poll; a connection attempt wakes it, so stopping
// takes milliseconds instead.
void stopCivetWeb(mg_context* context, uint16_t port) {
  std::atomic<bool> stopped{false};
  std::thread stopper([&] {
    mg_stop(context);
    stopped.store(true);
  });
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  while (!stopped.load()) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0) {
      ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
      ::close(fd);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  stopper.join();
}

void initialiseCivetWeb() {
  static std::once_flag once;
  std::call_once(once, [] { mg_init_library(0); });
}

QuaysetWebServer* serverOf(const mg_connection* conn) {
  return static_cast<QuaysetWebServer*>(mg_get_request_info(conn)->user_data);
}

QuaysetWebServer::Visit* visitOf(const mg_connection* conn) {
  return static_cast<QuaysetWebServer::Visit*>(mg_get_user_connection_data(conn));
}

// Whether CivetWeb read the request head and nothing after it: what it read beyond stays in its
// own buffer, where our frame reader never sees it.
bool readTheHeadAlone(const ConnectionGate::Arrival& arrival) {
  return arrival.headLength > 0 && bytesReadFromSocket(arrival.socketFd) == arrival.headLength;
}

}  // namespace

QuaysetWebServer::QuaysetWebServer(WebServerConfig config) : config_(std::move(config)) {}

QuaysetWebServer::~QuaysetWebServer() { stop(); }

bool QuaysetWebServer::start(const std::string& host, uint16_t port) {
  if (running_.exchange(true)) return false;
  std::promise<uint16_t> bound;
  std::future<uint16_t> boundPort = bound.get_future();
  thread_ = std::thread(&QuaysetWebServer::run, this, host, port, std::move(bound));
  const uint16_t result = boundPort.get();
  if (result != 0) {
    port_.store(result);
    return true;
  }
  running_.store(false);
  if (thread_.joinable()) thread_.join();
  return false;
}

void QuaysetWebServer::stop() {
  {
    std::lock_guard lock(outboundMutex_);
    running_.store(false);
  }
  outboundReady_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool QuaysetWebServer::isRunning() const { return running_.load() && serving_.load(); }

void QuaysetWebServer::run(std::string host, uint16_t port, std::promise<uint16_t> bound) {
  setCurrentThreadDescription("WebServer");
  initialiseCivetWeb();
  const uint16_t boundPort = gate_.listen(host, port);
  if (boundPort == 0) {
    bound.set_value(0);
    return;
  }
  // Only the gate reaches CivetWeb's own listener.
  const std::string threads = std::to_string(kMaxClients + 8);
  const std::string headBytes = std::to_string(ConnectionGate::kMaxHeadBytes);
  std::vector<const char*> options = {"listening_ports", "127.0.0.1:0",
                                      "num_threads", threads.c_str(),
                                      "max_request_size", headBytes.c_str(),
                                      // A target of absolute form is judged by its host below,
                                      // never let through for naming CivetWeb's sample domain.
                                      "enable_auth_domain_check", "no",
                                      "enable_directory_listing", "no",
                                      "websocket_timeout_ms", "30000"};
  if (!config_.documentRoot.empty()) {
    options.push_back("document_root");
    options.push_back(config_.documentRoot.c_str());
  }
  options.push_back(nullptr);
  mg_callbacks callbacks{};
  callbacks.init_connection = &QuaysetWebServer::onInitConnection;
  callbacks.connection_close = &QuaysetWebServer::onConnectionClose;
  callbacks.begin_request = &QuaysetWebServer::onBeginRequest;
  callbacks.log_message = &QuaysetWebServer::onLogMessage;
  mg_context* context = mg_start(&callbacks, this, options.data());
  mg_server_port ports[2]{};
  if (context == nullptr || mg_get_server_ports(context, 2, ports) < 1 || ports[0].port <= 0) {
    if (context != nullptr) mg_stop(context);
    gate_.stop();
    bound.set_value(0);
    return;
  }
  mg_set_websocket_handler(context, "/ws$", &QuaysetWebServer::onWebSocketConnect,
                           &QuaysetWebServer::onWebSocketReady, &QuaysetWebServer::onWebSocketData,
                           &QuaysetWebServer::onWebSocketClose, this);
  const auto innerPort = static_cast<uint16_t>(ports[0].port);
  port_.store(boundPort);  // requests may come before start() returns
  {
    std::lock_guard lock(routesMutex_);
    routes_ = std::make_shared<WebApiRoutes>(config_.version, boundPort, config_.lanEnabled,
                                             [this] { return clientCount_.load(); });
  }
  gate_.start(innerPort);
  serving_.store(true);
  bound.set_value(boundPort);

  const auto interval = std::chrono::milliseconds(std::max(config_.pollIntervalMs, 1));
  WaitClock& clock = config_.clock != nullptr ? *config_.clock : WaitClock::process();
  WaitClock::TimePoint lastHandOver;
  for (;;) {
    std::vector<OutboundFrame> frames;
    {
      std::unique_lock lock(outboundMutex_);
      // Asleep while nothing is queued (with no browser nothing ever is): no wake-ups at all.
      outboundReady_.wait(lock, [&] { return !running_.load() || !outbound_.empty(); });
      // At most one hand-over per interval, so a burst of frames costs one wake-up.
      clock.waitUntil(outboundReady_, lock, lastHandOver + interval,
                      [&] { return !running_.load(); });
      if (!running_.load()) break;
      frames.swap(outbound_);
    }
    lastHandOver = clock.now();
    deliver(frames);
  }

  // Senders and readers end before CivetWeb frees the connections they use; an upgrade that
  // completes from now on is not served.
  gate_.stop();
  std::map<uint64_t, std::shared_ptr<Client>> open;
  {
    std::lock_guard lock(clientMutex_);
    stopping_ = true;
    open = clientsById_;
  }
  for (auto& [id, client] : open) client->endSender();
  stopCivetWeb(context, innerPort);  // each close removes its browser from the tables
  {
    std::lock_guard lock(outboundMutex_);
    delivery_.clear();
    outbound_.clear();
  }
  {
    std::lock_guard lock(clientMutex_);
    clientIds_.clear();
    clientsById_.clear();
    upgrading_.clear();
    stopping_ = false;
  }
  serving_.store(false);
}

void QuaysetWebServer::deliver(std::vector<OutboundFrame>& frames) {
  std::vector<std::shared_ptr<Client>> targets;
  {
    std::lock_guard lock(outboundMutex_);
    targets = delivery_;
  }
  std::vector<std::shared_ptr<Client>> overCap;
  for (const OutboundFrame& frame : frames) {
    for (const auto& client : targets) {
      if (frame.clientId != 0 && frame.clientId != client->id) continue;
      if (frame.inRetained && frame.number <= client->joinedAfter) continue;
      if (!client->enqueue(frame.text, config_.maxPendingSendBytes)) {
        client->shutDown();
        overCap.push_back(client);
      }
    }
  }
  if (overCap.empty()) return;
  trace(TraceLogFile::kWarn, "WebServer", "closed {} browser(s) that stopped reading",
        overCap.size());
  std::lock_guard lock(outboundMutex_);
  std::erase_if(delivery_, [&](const std::shared_ptr<Client>& c) {
    return std::find(overCap.begin(), overCap.end(), c) != overCap.end();
  });
}

void QuaysetWebServer::post(std::string text, bool retain) {
  auto shared = std::make_shared<const std::string>(std::move(text));
  queueBroadcast(shared, retain ? shared : nullptr);
}

void QuaysetWebServer::postRetaining(std::string text, std::string retained) {
  queueBroadcast(std::make_shared<const std::string>(std::move(text)),
                 std::make_shared<const std::string>(std::move(retained)));
}

void QuaysetWebServer::queueBroadcast(std::shared_ptr<const std::string> text,
                                      std::shared_ptr<const std::string> retained) {
  bool wake = false;
  {
    std::lock_guard lock(outboundMutex_);
    const bool inRetained = retained != nullptr;
    if (inRetained) retained_ = std::move(retained);
    // Nobody to hand it to: only the retained text outlives the call.
    if (delivery_.empty()) return;
    wake = outbound_.empty();
    outbound_.push_back({std::move(text), 0, ++framesQueued_, inRetained});
  }
  if (wake) outboundReady_.notify_one();
}

void QuaysetWebServer::sendTo(uint64_t clientId, std::string text) {
  if (clientId == 0) return;
  auto shared = std::make_shared<const std::string>(std::move(text));
  bool wake = false;
  {
    std::lock_guard lock(outboundMutex_);
    if (delivery_.empty()) return;
    wake = outbound_.empty();
    outbound_.push_back({std::move(shared), clientId, ++framesQueued_});
  }
  if (wake) outboundReady_.notify_one();
}

void QuaysetWebServer::setClientWatcher(std::function<void()> watcher) {
  std::lock_guard lock(watcherMutex_);
  watcher_ = std::move(watcher);
}

void QuaysetWebServer::tellWatcher() {
  std::lock_guard lock(watcherMutex_);
  if (watcher_) watcher_();
}

std::vector<InboundMessage> QuaysetWebServer::takeInbound() {
  std::vector<InboundMessage> taken;
  std::lock_guard lock(inboundMutex_);
  taken.swap(inbound_);
  inboundBytes_ = 0;
  return taken;
}

std::vector<uint64_t> QuaysetWebServer::clients() {
  std::lock_guard lock(clientMutex_);
  return clientIds_;
}

bool QuaysetWebServer::isLocalClient(uint64_t clientId) {
  std::lock_guard lock(clientMutex_);
  const auto found = clientsById_.find(clientId);
  return found != clientsById_.end() && found->second->local;
}

size_t QuaysetWebServer::pendingSendBytes(uint64_t clientId) {
  std::shared_ptr<Client> client;
  {
    std::lock_guard lock(clientMutex_);
    const auto found = clientsById_.find(clientId);
    if (found == clientsById_.end()) return 0;
    client = found->second;
  }
  std::lock_guard lock(client->mutex);
  return client->pendingBytes;
}

int QuaysetWebServer::onBeginRequest(mg_connection* conn) {
  return serverOf(conn)->handleRequest(conn);
}

int QuaysetWebServer::onLogMessage(const mg_connection*, const char* message) {
  trace(TraceLogFile::kError, "WebServer", "{}", message != nullptr ? message : "");
  return 1;
}

int QuaysetWebServer::handleRequest(mg_connection* conn) {
  const mg_request_info* request = mg_get_request_info(conn);
  Visit* visit = visitOf(conn);
  if (visit != nullptr && !visit->arrival) visit->arrival = gate_.arrival(static_cast<uint16_t>(request->remote_port));
  if (visit == nullptr || !visit->arrival) {
    // Only a connection the gate passed on is served.
    writeRefusal(conn, 400, "Bad Request", "application/json", R"({"error":"bad request"})");
    return 400;
  }
  // Before anything else, the upgrade included: a page of another site reaches us only under its
  // own name.
  const int misdirected = misdirection(conn);
  if (misdirected == 400) {
    writeRefusal(conn, 400, "Bad Request", "application/json", R"({"error":"bad request"})");
    return 400;
  }
  if (misdirected != 0) {
    writeRefusal(conn, 421, "Misdirected Request", "application/json",
                 R"({"error":"misdirected request"})");
    return 421;
  }
  if (request->local_uri == nullptr) {
    writeAnswer(conn, 404, "application/json", R"({"error":"not found"})");
    return 404;
  }
  const std::string_view path = request->local_uri;
  // Left to CivetWeb: it upgrades, or answers a request that is not an upgrade.
  if (path == "/ws") return 0;
  if (path.starts_with("/api/") || config_.documentRoot.empty()) {
    std::shared_ptr<const WebApiRoutes> routes;
    {
      std::lock_guard lock(routesMutex_);
      routes = routes_;
    }
    if (!routes) {
      writeAnswer(conn, 503, "application/json", R"({"error":"starting"})");
      return 503;
    }
    const WebRouteAnswer answer = routes->answer(request->request_method, path);
    writeAnswer(conn, answer.status, answer.mediaType, answer.body);
    return answer.status;
  }
  if (!staticPathAllowed(config_.documentRoot, request)) {
    writeAnswer(conn, 403, "application/json", R"({"error":"forbidden"})");
    return 403;
  }
  return 0;
}

int QuaysetWebServer::misdirection(const mg_connection* conn) const {
  const mg_request_info* request = mg_get_request_info(conn);
  // CivetWeb looks at the first Host only; a second one could name another site.
  int hosts = 0;
  for (int i = 0; i < request->num_headers; ++i) {
    if (equalsIgnoringCase(request->http_headers[i].name, "Host")) ++hosts;
  }
  if (hosts > 1) return 400;
  const char* host = mg_get_header(conn, "Host");
  if (host == nullptr || !namesThisServer(host, port_.load(), config_.lanEnabled)) return 421;
  // CivetWeb serves a target of absolute form when only its port is ours.
  const std::optional<std::string> named =
      targetAuthority(request->request_uri != nullptr ? request->request_uri : "");
  if (named && !namesThisServer(*named, port_.load(), config_.lanEnabled)) return 421;
  return 0;
}

bool QuaysetWebServer::originAllowed(const mg_connection* conn) const {
  const char* origin = mg_get_header(conn, "Origin");
  return origin == nullptr || isOwnOrigin(origin, port_.load(), config_.lanEnabled);
}

int QuaysetWebServer::onWebSocketConnect(const mg_connection* conn, void* self) {
  auto* server = static_cast<QuaysetWebServer*>(self);
  auto* writable = const_cast<mg_connection*>(conn);
  if (!server->originAllowed(conn)) {
    const char* origin = mg_get_header(conn, "Origin");
    trace(TraceLogFile::kWarn, "WebServer", "refused a WebSocket from origin {}", origin);
    refuseUpgrade(writable, 403, "Forbidden", "WebSocket origin not allowed");
    return 1;
  }
  const Visit* visit = visitOf(conn);
  if (visit != nullptr && visit->arrival && !readTheHeadAlone(*visit->arrival)) {
    trace(TraceLogFile::kWarn, "WebServer",
          "refused a WebSocket whose browser sent data before the upgrade was answered");
    refuseUpgrade(writable, 400, "Bad Request", "WebSocket data sent before the upgrade was answered");
    return 1;
  }
  const char* refusal = server->reservePlace(writable);
  if (refusal != nullptr) {
    refuseUpgrade(writable, 503, "Service Unavailable", refusal);
    return 1;
  }
  return 0;
}

const char* QuaysetWebServer::reservePlace(mg_connection* conn) {
  auto client = std::make_shared<Client>();
  client->id = nextClientId_.fetch_add(1);
  client->conn = conn;
  Visit* visit = visitOf(conn);
  if (visit != nullptr && visit->arrival) {
    client->local = isLoopbackAddressText(visit->arrival->peerAddress);
    client->socketFd = ::fcntl(visit->arrival->socketFd, F_DUPFD_CLOEXEC, 0);
  }
  if (client->socketFd < 0) {
    // Without it the frames could not be read before CivetWeb holds them.
    trace(TraceLogFile::kError, "WebServer", "refused a WebSocket: its socket was not found");
    return "Browser connection could not be set up";
  }
  {
    // Upgrades under way hold their place too, so ones that arrive together cannot overfill.
    std::lock_guard lock(clientMutex_);
    if (upgrading_.size() + clientsById_.size() >= kMaxClients) {
      return "Too many browsers connected";
    }
    upgrading_[client->id] = client;
  }
  visit->clientId = client->id;
  return nullptr;
}

void QuaysetWebServer::onWebSocketReady(mg_connection* conn, void* self) {
  auto* server = static_cast<QuaysetWebServer*>(self);
  if (const std::shared_ptr<Client> client = server->addClient(conn)) server->readBrowser(*client);
}

std::shared_ptr<QuaysetWebServer::Client> QuaysetWebServer::addClient(mg_connection* conn) {
  Visit* visit = visitOf(conn);
  if (visit == nullptr || visit->clientId == 0) return nullptr;
  std::shared_ptr<Client> client;
  {
    std::lock_guard lock(clientMutex_);
    const auto found = upgrading_.find(visit->clientId);
    if (found == upgrading_.end()) return nullptr;
    client = found->second;
    upgrading_.erase(found);
    if (stopping_) {
      ::shutdown(client->socketFd, SHUT_RDWR);
      visit->clientId = 0;
      return nullptr;
    }
    // Running before it is held here, so whoever ends the browsers finds a sender to join.
    client->sender = std::thread(&Client::sendLoop, client.get());
    clientsById_[client->id] = client;
  }
  {
    std::lock_guard lock(outboundMutex_);
    if (retained_) client->enqueue(retained_, SIZE_MAX);
    client->joinedAfter = framesQueued_;
    delivery_.push_back(client);
  }
  {
    // Listed only once frames can reach it, so nothing sent to a listed browser is lost.
    std::lock_guard lock(clientMutex_);
    clientIds_.push_back(client->id);
  }
  clientCount_.fetch_add(1);
  tellWatcher();
  return client;
}

// CivetWeb would read a whole frame into memory before its length could be looked at, so this
// worker reads the browser's frames itself, until the connection ends, and hands CivetWeb only
// the end of the stream.
void QuaysetWebServer::readBrowser(Client& client) {
  using Kind = WebSocketReader::Kind;
  WebSocketReader reader(kMaxInboundMessageBytes);
  uint16_t closeCode = 0;
  bool closedByBrowser = false;
  const auto handle = [&](Kind kind, std::string&& payload) {
    if (closedByBrowser) return;  // nothing counts after the close
    if (kind == Kind::kText) {
      queueInbound(client.id, std::move(payload));
    } else if (kind == Kind::kPing) {
      client.enqueue(std::make_shared<const std::string>(std::move(payload)), SIZE_MAX,
                     MG_WEBSOCKET_OPCODE_PONG);
    } else if (kind == Kind::kClose) {
      closedByBrowser = true;
      closeCode = payload.size() >= 2 ? static_cast<uint16_t>(
                                            static_cast<uint8_t>(payload[0]) << 8 |
                                            static_cast<uint8_t>(payload[1]))
                                      : kCloseNormal;
    }
    // Binary messages and pongs are not passed on.
  };
  char chunk[16384];
  while (!closedByBrowser) {
    pollfd readable{client.socketFd, POLLIN, 0};
    const int polled = ::poll(&readable, 1, kPingAfterSilenceMs);
    if (polled == 0) {
      // A browser that vanished without a word is found by the network once something is sent.
      client.enqueue(std::make_shared<const std::string>(), SIZE_MAX, MG_WEBSOCKET_OPCODE_PING);
      continue;
    }
    if (polled < 0 && errno == EINTR) continue;
    if (polled < 0) break;
    const ssize_t got = ::recv(client.socketFd, chunk, sizeof chunk, 0);
    if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (got <= 0) break;
    const uint16_t refused = reader.feed({chunk, static_cast<size_t>(got)}, handle);
    if (refused != 0) {
      trace(TraceLogFile::kWarn, "WebServer", "closed browser {}: {}", client.id,
            refused == WebSocketReader::kMessageTooBig    ? "message over the limit"
            : refused == WebSocketReader::kInvalidPayload ? "text that is not UTF-8"
                                                          : "WebSocket protocol error");
      closeCode = refused;
      break;
    }
  }
  client.finish(closeCode);
}

void QuaysetWebServer::queueInbound(uint64_t clientId, std::string text) {
  std::lock_guard lock(inboundMutex_);
  if (inboundBytes_ + text.size() > kMaxInboundQueueBytes) return;
  inboundBytes_ += text.size();
  inbound_.push_back({clientId, std::move(text)});
}

// Before CivetWeb reads from the connection: it becomes the client the gate passed on.
int QuaysetWebServer::onInitConnection(const mg_connection* conn, void** visit) {
  static_cast<QuaysetWebServer*>(mg_get_user_data(mg_get_context(conn)))->gate_.adoptHandedOver();
  *visit = new Visit;
  return 0;
}

void QuaysetWebServer::onConnectionClose(const mg_connection* conn) {
  const std::unique_ptr<Visit> visit(visitOf(conn));
  auto* server = static_cast<QuaysetWebServer*>(mg_get_user_data(mg_get_context(conn)));
  if (const mg_request_info* request = mg_get_request_info(conn)) {
    server->gate_.release(static_cast<uint16_t>(request->remote_port));
  }
  if (visit == nullptr || visit->clientId == 0) return;
  // An upgrade whose handshake failed never became a browser: its place is given back.
  std::shared_ptr<Client> abandoned;
  std::lock_guard lock(server->clientMutex_);
  const auto found = server->upgrading_.find(visit->clientId);
  if (found != server->upgrading_.end()) {
    abandoned = std::move(found->second);
    server->upgrading_.erase(found);
  }
}

int QuaysetWebServer::onWebSocketData(mg_connection*, int, char*, size_t, void*) {
  // Only a connection that readBrowser has finished gets here: whatever is left ends it.
  return 0;
}

void QuaysetWebServer::onWebSocketClose(const mg_connection* conn, void* self) {
  static_cast<QuaysetWebServer*>(self)->removeClient(conn);
}

void QuaysetWebServer::removeClient(const mg_connection* conn) {
  Visit* visit = visitOf(conn);
  if (visit == nullptr || visit->clientId == 0) return;
  const uint64_t id = std::exchange(visit->clientId, 0);
  std::shared_ptr<Client> client;
  {
    std::lock_guard lock(clientMutex_);
    std::erase(clientIds_, id);
    const auto found = clientsById_.find(id);
    if (found != clientsById_.end()) {
      client = found->second;
      clientsById_.erase(found);
    }
  }
  if (client) {
    std::lock_guard lock(outboundMutex_);
    std::erase(delivery_, client);
  }
  uint64_t count = clientCount_.load();
  while (count > 0 && !clientCount_.compare_exchange_weak(count, count - 1)) {
  }
  if (count > 0) tellWatcher();
  if (!client) return;  // already released by stop
  client->endSender();
}

}  // namespace Pelorvane

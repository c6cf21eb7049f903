#include "webview/QuaysetWebServer.h"

#include <boost/asio/basic_waitable_timer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <deque>
#include <list>
#include <optional>
#include <utility>

#include "foundation/ThreadName.h"
#include "foundation/TraceLogFile.h"
#include "webview/StaticFiles.h"
#include "webview/TcpAcknowledged.h"
#include "webview/WebRequestChecks.h"

namespace Pelorvane {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using std::chrono::milliseconds;
using Request = http::request<http::string_body>;

// The loop's time-outs and hand-overs are measured on the server's wait clock. Only the server's
// thread arms and checks its timers, so the clock is kept per thread.
struct LoopClock {
  using duration = WaitClock::TimePoint::duration;
  using rep = duration::rep;
  using period = duration::period;
  using time_point = WaitClock::TimePoint;
  static constexpr bool is_steady = true;

  static time_point now() { return clock()->now(); }
  static WaitClock*& clock() {
    thread_local WaitClock* clock = &WaitClock::process();
    return clock;
  }
};

struct LoopWaitTraits {
  static LoopClock::duration to_wait_duration(const LoopClock::duration& d) {
    if (LoopClock::clock() == &WaitClock::steady()) return d;
    // A test's clock moves only when the test moves it: look at it again soon.
    return std::min<LoopClock::duration>(d, milliseconds(1));
  }
  static LoopClock::duration to_wait_duration(const LoopClock::time_point& t) {
    return to_wait_duration(t - LoopClock::now());
  }
};

using LoopTimer = asio::basic_waitable_timer<LoopClock, LoopWaitTraits>;

std::string_view view(beast::string_view text) { return {text.data(), text.size()}; }

// Every line of a field, in order. The library reads a list field (Connection, Upgrade) from its
// first line alone, where the lines together are the list.
std::vector<std::string_view> fieldLines(const http::request_header<>& head, http::field name) {
  std::vector<std::string_view> lines;
  const auto [first, last] = head.equal_range(name);
  for (auto line = first; line != last; ++line) lines.push_back(view(line->value()));
  return lines;
}

// The lines of a list field as the one line the library reads.
void foldLines(http::request_header<>& head, http::field name) {
  const std::vector<std::string_view> lines = fieldLines(head, name);
  if (lines.size() < 2) return;
  std::string folded;
  for (std::string_view line : lines) folded.append(folded.empty() ? "" : ", ").append(line);
  head.set(name, folded);
}

// What a peer has taken of the bytes written to it. A write completes once the kernel holds its
// bytes, which says nothing of the peer: for one that reads nothing the kernel grows the send
// buffer to megabytes and goes on taking writes for minutes. What the peer has taken is what it
// acknowledged. Each write is kept with its time until the peer has taken it, so the oldest one
// left tells how long the peer has let its bytes wait. It follows the connection from its
// requests to its WebSocket.
class PeerUptake {
 public:
  enum class State {
    kTaken,    // nothing written waits for the peer, and no write is under way
    kWaiting,  // something waits, for less than the bound
    kStalled,  // something has waited for the bound
  };

  // Before anything is written: what the peer acknowledged of the opening is not its taking.
  explicit PeerUptake(tcp::socket& socket)
      : opening_(tcpBytesAcknowledged(socket.native_handle()).value_or(0)) {}

  // Bytes the kernel took of a write, counted as the write completes.
  void wrote(size_t bytes) {
    if (bytes == 0) return;
    const LoopClock::time_point now = LoopClock::now();
    written_ += bytes;
    lastWrote_ = now;
    if (!writes_.empty() && writes_.back().at == now) {
      writes_.back().end = written_;
    } else {
      writes_.push_back({written_, now});
    }
  }

  // Asks the kernel now; `writing`: a write is under way.
  State look(tcp::socket& socket, bool writing, milliseconds bound) {
    const LoopClock::time_point now = LoopClock::now();
    if (writing && !writing_) writingSince_ = now;
    writing_ = writing;
    // Where the kernel cannot tell, what it took counts as taken: then only a write that makes
    // no progress keeps the peer waiting.
    const std::optional<uint64_t> acknowledged = tcpBytesAcknowledged(socket.native_handle());
    const uint64_t taken =
        acknowledged ? (*acknowledged > opening_ ? *acknowledged - opening_ : 0) : written_;
    while (!writes_.empty() && writes_.front().end <= taken) writes_.pop_front();
    if (writes_.empty() && !writing) return State::kTaken;
    const LoopClock::time_point since =
        writes_.empty() ? std::max(writingSince_, lastWrote_) : writes_.front().at;
    due_ = since + bound;
    return now >= due_ ? State::kStalled : State::kWaiting;
  }

  // While waiting: when the wait reaches the bound, unless the peer takes something first.
  LoopClock::time_point due() const { return due_; }

 private:
  struct Write {
    uint64_t end;  // bytes written up to and with this write
    LoopClock::time_point at;
  };

  uint64_t opening_;
  uint64_t written_ = 0;
  std::deque<Write> writes_;  // those the peer has not taken, oldest first
  LoopClock::time_point lastWrote_{};
  bool writing_ = false;
  LoopClock::time_point writingSince_{};
  LoopClock::time_point due_{};
};

// Looks at a peer's uptake again, on the loop's clock, when what waits for the peer reaches its
// bound. A session owns one, and lets its peer go when it stalls.
class UptakeWatch {
 public:
  explicit UptakeWatch(asio::io_context& io) : timer_(io) {}

  // Looks now, and while the peer has something waiting arms the next look, which runs `again`
  // while `owner` lives: false when the peer stalled. A look due when stop() ran is dropped.
  template <typename Again>
  bool look(PeerUptake& uptake, tcp::socket& socket, bool writing, std::weak_ptr<void> owner,
            Again again) {
    switch (uptake.look(socket, writing, milliseconds(QuaysetWebServer::kAnswerWriteTimeoutMs))) {
      case PeerUptake::State::kTaken:
        stop();
        return true;
      case PeerUptake::State::kStalled:
        stop();
        return false;
      case PeerUptake::State::kWaiting:
        break;
    }
    // An armed look is never late: what waits only grows younger.
    if (armed_) return true;
    armed_ = true;
    timer_.expires_at(uptake.due());
    timer_.async_wait([this, owner = std::move(owner), generation = generation_,
                       again = std::move(again)](const beast::error_code& ec) mutable {
      const auto alive = owner.lock();
      if (!alive || ec || generation != generation_) return;
      armed_ = false;
      again();
    });
    return true;
  }

  void stop() {
    if (!armed_) return;
    armed_ = false;
    ++generation_;
    timer_.cancel();
  }

 private:
  LoopTimer timer_;
  bool armed_ = false;
  uint64_t generation_ = 0;
};

// Hands a write's completion on, and counts what the kernel took of it. What the handler it
// wraps is associated with (its executor, allocator, cancellation slot) stays its own.
template <typename Handler>
struct CountingHandler {
  using executor_type = asio::associated_executor_t<Handler, tcp::socket::executor_type>;
  using allocator_type = asio::associated_allocator_t<Handler>;
  using cancellation_slot_type = asio::associated_cancellation_slot_t<Handler>;

  executor_type get_executor() const noexcept { return asio::get_associated_executor(handler, io); }
  allocator_type get_allocator() const noexcept { return asio::get_associated_allocator(handler); }
  cancellation_slot_type get_cancellation_slot() const noexcept {
    return asio::get_associated_cancellation_slot(handler);
  }
  void operator()(const beast::error_code& ec, size_t written) {
    uptake->wrote(written);
    std::move(handler)(ec, written);
  }

  Handler handler;
  PeerUptake* uptake;
  tcp::socket::executor_type io;
};

// A browser's TCP connection. Once its WebSocket has closed, the server closes the connection at
// once, as RFC 6455 has the server do, rather than wait for the browser to close first (the
// library's way), which would let a browser that never does hold its place for ever. It also
// counts what its writes gave the kernel, so what the browser took of it can be told: a browser
// that reads nothing is let go on that, as its messages keep the library's idle timer going.
class BrowserSocket : public tcp::socket {
 public:
  BrowserSocket(tcp::socket&& socket, PeerUptake uptake)
      : tcp::socket(std::move(socket)), uptake_(std::move(uptake)) {}

  // Every write of the WebSocket passes here.
  template <typename Buffers, typename Handler>
  void async_write_some(const Buffers& buffers, Handler&& handler) {
    tcp::socket::async_write_some(
        buffers, CountingHandler<std::decay_t<Handler>>{std::forward<Handler>(handler), &uptake_,
                                                        get_executor()});
  }
  PeerUptake& uptake() { return uptake_; }

 private:
  PeerUptake uptake_;
};

// What has come already is dropped, so the close does not reset the connection for it, but no
// more than this: a peer that goes on sending past its close is cut off rather than keep the
// loop reading.
constexpr size_t kTeardownDiscardBytes = 65536;

void closeAfterClosing(BrowserSocket& socket) {
  beast::error_code ignored;
  socket.shutdown(tcp::socket::shutdown_send, ignored);
  char discard[4096];
  socket.non_blocking(true, ignored);
  beast::error_code ec;
  for (size_t dropped = 0; !ec && dropped < kTeardownDiscardBytes;) {
    dropped += socket.read_some(asio::buffer(discard), ec);
  }
  socket.close(ignored);
}

// Found by the WebSocket stream (argument-dependent lookup) in place of the library's own.
template <typename Handler>
void async_teardown(beast::role_type, BrowserSocket& socket, Handler&& handler) {
  closeAfterClosing(socket);
  asio::post(socket.get_executor(),
             [handler = std::forward<Handler>(handler)]() mutable { handler(beast::error_code{}); });
}

const char* const kBadRequest = R"({"error":"bad request"})";
// What "/ws" allows: a WebSocket opens with GET alone.
const char* const kWebSocketMethods = "GET";
// How the server names itself where the WebSocket library would name the library.
const char* const kServerName = "Pelorvane Quayset";

// Runs `step`; what it throws is logged as a failure of `what`, and false returned. Whatever a
// handler throws stays with the connection it served, never ending the loop or the program.
template <typename Step>
bool contained(std::string_view what, Step&& step) {
  try {
    step();
    return true;
  } catch (const std::exception& e) {
    trace(TraceLogFile::kError, "WebServer", "{} failed: {}", what, e.what());
  } catch (...) {
    trace(TraceLogFile::kError, "WebServer", "{} failed", what);
  }
  return false;
}

bool isLocalPeer(const tcp::socket& socket) {
  beast::error_code ec;
  const tcp::endpoint peer = socket.remote_endpoint(ec);
  if (ec) return false;
  uint8_t bytes[16] = {};
  if (peer.address().is_v4()) {
    const auto v4 = peer.address().to_v4().to_bytes();
    std::copy(v4.begin(), v4.end(), bytes);
    return isLoopbackAddress(bytes, false);
  }
  const auto v6 = peer.address().to_v6().to_bytes();
  std::copy(v6.begin(), v6.end(), bytes);
  return isLoopbackAddress(bytes, true);
}

// A read that ended before the request did: the peer went, or the time ran out.
bool peerGone(const beast::error_code& ec) {
  return ec == http::error::end_of_stream || ec == http::error::partial_message ||
         ec == asio::error::eof || ec == asio::error::operation_aborted ||
         ec == asio::error::connection_reset || ec == asio::error::bad_descriptor;
}

}  // namespace

struct QuaysetWebServer::Loop {
  explicit Loop(QuaysetWebServer& server) : server(server) {}

  void accept();
  // Arms the next accept unless one is pending (or a pause before it); a throw arming it tries
  // again after the pause. So the server never stops accepting until it stops.
  void keepAccepting();
  void acceptLater();
  void onAccepted(const beast::error_code& ec, tcp::socket socket);
  // Frames were queued: they are handed over now, or once the poll interval has passed.
  void kick();
  void handOver();
  void browserOpened(const std::shared_ptr<BrowserSession>& browser);
  void browserClosed(const std::shared_ptr<BrowserSession>& browser);
  void beginStop();
  void stopWhenNoneLeft();

  QuaysetWebServer& server;
  asio::io_context io{1};
  tcp::acceptor acceptor{io};
  std::optional<WebApiRoutes> routes;
  asio::steady_timer acceptPause{io};
  bool accepting = false;  // an accept is pending
  bool pausing = false;    // the pause before the next accept runs
  LoopTimer handOverTimer{io};
  bool handOverDue = false;
  LoopClock::time_point lastHandOver{};
  LoopTimer stopTimer{io};
  bool stopping = false;

  // Connections not yet browsers, the oldest first.
  std::list<std::weak_ptr<HttpSession>> waiting;
  // Upgrades under way: they hold a browser's place.
  std::list<std::weak_ptr<BrowserSession>> handshakes;
  // The open browsers in the order they opened; one that is closing stays until its connection
  // has ended.
  std::vector<std::shared_ptr<BrowserSession>> browsers;
};

// One connection from its arrival until it closes or becomes a browser: reads each request head
// and body within their bounds and times, checks it names this server and is framed as one
// request, and answers in order, each answer within its own time.
class QuaysetWebServer::HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(Loop& loop, tcp::socket socket)
      : loop_(loop),
        socket_(std::move(socket)),
        deadline_(loop.io),
        uptake_(socket_),
        uptakeWatch_(loop.io) {}

  void start(std::list<std::weak_ptr<HttpSession>>::iterator place) {
    place_ = place;
    listed_ = true;
    readHead();
  }

  // Closes the connection unanswered; its pending operations end with an error.
  void close() {
    if (closed_) return;
    closed_ = true;
    leave();
    deadline_.cancel();
    uptakeWatch_.stop();
    beast::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
  }

 private:
  // What follows a written answer.
  enum class Then { kNextRequest, kClose, kBody };

  // A response and the serializer that writes it, kept together while the write runs.
  template <typename Body>
  struct Answer {
    explicit Answer(http::response<Body> response)
        : message(std::move(response)), serializer(message) {}
    http::response<Body> message;
    http::response_serializer<Body> serializer;
  };

  void leave() {
    if (!listed_) return;
    listed_ = false;
    loop_.waiting.erase(place_);
  }

  void arm(int timeoutMs) {
    deadline_.expires_after(milliseconds(timeoutMs));
    deadline_.async_wait([weak = weak_from_this()](const beast::error_code& ec) {
      if (ec) return;
      if (const auto self = weak.lock()) self->close();
    });
  }

  // Runs a step of this connection's work; what it throws ends this connection alone, with 500
  // while its answer has not begun.
  template <typename Step>
  void guarded(Step&& step) {
    if (!contained("a request", std::forward<Step>(step))) failed();
  }

  void failed() {
    if (closed_) return;
    if (answering_) {
      close();
    } else {
      refuse(http::status::internal_server_error, R"({"error":"internal server error"})");
    }
  }

  void readHead() {
    answering_ = false;
    arm(kHeadTimeoutMs);
    parser_.emplace();
    parser_->header_limit(static_cast<uint32_t>(kMaxHeadBytes));
    parser_->body_limit(kMaxBodyBytes);
    http::async_read_header(socket_, buffer_, *parser_,
                            [self = shared_from_this()](const beast::error_code& ec, size_t) {
                              if (self->closed_) return;
                              self->guarded([&] { self->onHead(ec); });
                            });
  }

  void onHead(const beast::error_code& ec) {
    if (ec) {
      failedRead(ec);
      return;
    }
    if (!checkHead(parser_->get())) return;
    // What the request is, is read from its head alone: the fields of a chunked body's trailer
    // are merged into the parser's message and must change nothing.
    head_ = parser_->get().base();
    if (parser_->is_done()) {
      dispatch();
    } else if (expectsContinue(head_)) {
      write(http::response<http::empty_body>(http::status::continue_, 11), Then::kBody);
    } else {
      readBody();
    }
  }

  void readBody() {
    arm(kBodyTimeoutMs);
    http::async_read(socket_, buffer_, *parser_,
                     [self = shared_from_this()](const beast::error_code& ec, size_t) {
                       if (self->closed_) return;
                       self->guarded([&] {
                         if (ec) {
                           self->failedRead(ec);
                         } else {
                           self->dispatch();
                         }
                       });
                     });
  }

  static bool expectsContinue(const http::request_header<>& head) {
    if (head.version() < 11) return false;
    const auto expect = head.find(http::field::expect);
    return expect != head.end() && beast::iequals(expect->value(), "100-continue");
  }

  void failedRead(const beast::error_code& ec) {
    if (peerGone(ec)) {
      close();
    } else if (ec == http::error::header_limit || ec == http::error::buffer_overflow) {
      refuse(http::status::request_header_fields_too_large,
             R"({"error":"request header fields too large"})");
    } else if (ec == http::error::body_limit) {
      refuse(http::status::payload_too_large, R"({"error":"payload too large"})");
    } else {
      refuse(http::status::bad_request, kBadRequest);
    }
  }

  // False when the head was refused: too many fields, a body whose end cannot be told, a Host
  // missing, doubled or malformed, or a request that does not name this server.
  bool checkHead(const Request& request) {
    size_t fields = 0;
    size_t hosts = 0;
    std::string_view host;
    std::vector<std::string_view> transferEncodings;
    for (const auto& field : request) {
      ++fields;
      if (field.name() == http::field::host) {
        ++hosts;
        host = view(field.value());
      } else if (field.name() == http::field::transfer_encoding) {
        transferEncodings.push_back(view(field.value()));
      }
    }
    if (fields > kMaxHeaderFields) {
      refuse(http::status::request_header_fields_too_large,
             R"({"error":"request header fields too large"})");
      return false;
    }
    if (hosts > 1) {
      refuse(http::status::bad_request, kBadRequest);
      return false;
    }
    // A body whose end this server cannot find could hide a second request in it. HTTP/1.0 has
    // no transfer codings at all.
    const BodyFraming framing = bodyFraming(transferEncodings);
    if (framing == BodyFraming::kNotChunkedLast ||
        (framing != BodyFraming::kNoTransferCoding && request.version() < 11)) {
      refuse(http::status::bad_request, kBadRequest);
      return false;
    }
    if (framing == BodyFraming::kCodingNotKnown) {
      refuse(http::status::not_implemented, R"({"error":"transfer coding not implemented"})");
      return false;
    }
    target_ = parseRequestTarget(view(request.target()), view(request.method_string()));
    if (!target_.valid || (hosts == 1 && !isValidHostField(host)) ||
        (hosts == 0 && request.version() >= 11)) {
      refuse(http::status::bad_request, kBadRequest);
      return false;
    }
    const uint16_t port = loop_.server.port_.load();
    const bool lan = loop_.server.config_.lanEnabled;
    // A target of absolute form names the server itself, whatever the Host says.
    const bool named = target_.authority ? namesThisServer(*target_.authority, port, lan)
                                         : hosts == 1 && namesThisServer(host, port, lan);
    if (!named) {
      refuse(http::status::misdirected_request, R"({"error":"misdirected request"})");
      return false;
    }
    return true;
  }

  void dispatch() {
    deadline_.cancel();
    Request request(std::move(head_));
    request.body() = std::move(parser_->get().body());
    const bool keepAlive =
        connectionPersists(fieldLines(request, http::field::connection), request.version() >= 11) &&
        !loop_.stopping;
    const Then then = keepAlive ? Then::kNextRequest : Then::kClose;
    const WebServerConfig& config = loop_.server.config_;
    if (target_.namesNoResource) {
      respond(http::status::method_not_allowed, "application/json",
              R"({"error":"method not allowed"})", keepAlive, then);
    } else if (target_.path == "/ws" && request.method() != http::verb::get) {
      // Only a GET opens a WebSocket (RFC 6455 4.1).
      respond(http::status::method_not_allowed, "application/json",
              R"({"error":"method not allowed"})", keepAlive, then, kWebSocketMethods);
    } else if (target_.path == "/ws") {
      upgrade(std::move(request));
    } else if (target_.path.starts_with("/api/") || config.documentRoot.empty()) {
      const WebRouteAnswer answer = loop_.routes->answer(view(request.method_string()), target_.path);
      respond(static_cast<http::status>(answer.status), answer.mediaType, answer.body, keepAlive,
              then);
    } else {
      serveFile(request, keepAlive, then);
    }
  }

  void serveFile(const Request& request, bool keepAlive, Then then) {
    if (request.method() != http::verb::get && request.method() != http::verb::head) {
      respond(http::status::method_not_allowed, "application/json",
              R"({"error":"method not allowed"})", keepAlive, then);
      return;
    }
    StaticFile file = openStaticFile(loop_.server.config_.documentRoot, target_.path);
    if (file.status != 200) {
      const bool forbidden = file.status == 403;
      respond(forbidden ? http::status::forbidden : http::status::not_found, "application/json",
              forbidden ? R"({"error":"forbidden"})" : R"({"error":"not found"})", keepAlive, then);
      return;
    }
    http::response<http::empty_body> head(http::status::ok, 11);
    head.set(http::field::content_type, file.mediaType);
    head.content_length(file.size);
    head.keep_alive(keepAlive);
    if (request.method() == http::verb::head) {
      write(std::move(head), then);
      return;
    }
    beast::file served;
    served.native_handle(file.file.release());
    http::file_body::value_type body;
    beast::error_code ec;
    body.reset(std::move(served), ec);
    if (ec) throw beast::system_error(ec);
    write(http::response<http::file_body>(std::move(head.base()), std::move(body)), then);
  }

  void upgrade(Request request);

  // An answer of the program's own; to a HEAD request, its head alone.
  void respond(http::status status, std::string_view mediaType, std::string body, bool keepAlive,
               Then then, std::string_view allowed = WebApiRoutes::kAllowedMethods) {
    http::response<http::string_body> response(status, 11);
    response.set(http::field::content_type, mediaType);
    if (status == http::status::method_not_allowed) response.set(http::field::allow, allowed);
    response.body() = std::move(body);
    response.keep_alive(keepAlive);
    response.prepare_payload();
    if (parser_ && parser_->get().method() == http::verb::head) {
      write(http::response<http::empty_body>(std::move(response.base())), then);
    } else {
      write(std::move(response), then);
    }
  }

  // Answers and closes: what the request still sends is not read as another request.
  void refuse(http::status status, std::string body, std::string_view mediaType = "application/json") {
    respond(status, mediaType, std::move(body), false, Then::kClose);
  }

  // The client must take its answers within their bound, whatever the kernel would still hold
  // for it: one that stops reading them is let go, however often it asks.
  template <typename Body>
  void write(http::response<Body> response, Then then) {
    answering_ = true;
    writing_ = true;
    deadline_.cancel();
    writeSome(std::make_shared<Answer<Body>>(std::move(response)), then);
    watchUptake();
  }

  void watchUptake() {
    if (closed_) return;
    if (!uptakeWatch_.look(uptake_, socket_, writing_, weak_from_this(),
                           [this] { guarded([&] { watchUptake(); }); })) {
      close();
    }
  }

  template <typename Body>
  void writeSome(std::shared_ptr<Answer<Body>> answer, Then then) {
    http::response_serializer<Body>& serializer = answer->serializer;
    http::async_write_some(socket_, serializer,
                           [self = shared_from_this(), answer = std::move(answer), then](
                               const beast::error_code& ec, size_t written) mutable {
                             self->uptake_.wrote(written);
                             if (self->closed_) return;
                             self->guarded([&] {
                               if (ec) {
                                 self->close();
                               } else if (!answer->serializer.is_done()) {
                                 self->writeSome(std::move(answer), then);
                               } else {
                                 self->written(then);
                               }
                             });
                           });
  }

  void written(Then then) {
    writing_ = false;
    watchUptake();
    if (closed_) return;
    switch (then) {
      case Then::kNextRequest:
        readHead();
        break;
      case Then::kClose:
        drain();
        break;
      case Then::kBody:
        answering_ = false;  // that was "100 Continue": the answer is still to come
        readBody();
        break;
    }
  }

  // After a last answer: the sending side is shut, and what the peer still sends is read and
  // dropped until it closes too, so a peer still sending its request is not reset before it has
  // read the answer. Bounded by the body's time and size.
  void drain() {
    beast::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_send, ignored);
    buffer_.consume(buffer_.size());
    arm(kBodyTimeoutMs);
    drainSome();
  }

  void drainSome() {
    socket_.async_read_some(
        buffer_.prepare(4096), [self = shared_from_this()](const beast::error_code& ec, size_t n) {
          if (self->closed_) return;
          self->drained_ += n;
          if (ec || self->drained_ > kMaxBodyBytes + kMaxHeadBytes) {
            self->close();
            return;
          }
          self->drainSome();
        });
  }

  Loop& loop_;
  tcp::socket socket_;
  LoopTimer deadline_;
  PeerUptake uptake_;
  UptakeWatch uptakeWatch_;
  bool writing_ = false;  // an answer's write is under way
  beast::flat_buffer buffer_{kMaxHeadBytes + kMaxBodyBytes};
  std::optional<http::request_parser<http::string_body>> parser_;
  http::request_header<> head_;
  WebRequestTarget target_;
  std::list<std::weak_ptr<HttpSession>>::iterator place_;
  bool listed_ = false;
  bool closed_ = false;
  bool answering_ = false;  // an answer to the current request is being written
  size_t drained_ = 0;
};

// One browser, from its upgrade until its connection has ended: reads its messages and writes
// the frames handed to it, one at a time, in order.
class QuaysetWebServer::BrowserSession : public std::enable_shared_from_this<BrowserSession> {
 public:
  BrowserSession(Loop& loop, tcp::socket socket, PeerUptake uptake, bool local)
      : loop_(loop),
        ws_(BrowserSocket(std::move(socket), std::move(uptake))),
        uptakeWatch_(loop.io),
        id_(loop.server.nextClientId_.fetch_add(1)),
        local_(local) {}

  uint64_t id() const { return id_; }
  bool local() const { return local_; }
  const std::shared_ptr<std::atomic<size_t>>& pendingBytes() const { return pending_; }
  uint64_t joinedAfter = 0;  // the frames queued before it opened

  void accept(Request request, std::list<std::weak_ptr<BrowserSession>>::iterator place) {
    place_ = place;
    request_ = std::move(request);
    websocket::stream_base::timeout timeout{};
    timeout.handshake_timeout = milliseconds(kHeadTimeoutMs);
    timeout.idle_timeout = milliseconds(2 * kPingAfterSilenceMs);
    timeout.keep_alive_pings = true;
    ws_.set_option(timeout);
    ws_.read_message_max(kMaxInboundMessageBytes);
    ws_.auto_fragment(false);
    ws_.set_option(websocket::stream_base::decorator([](websocket::response_type& response) {
      response.set(http::field::server, kServerName);
    }));
    // The browser's close: nothing queued after the frame being written goes out. A code past
    // those RFC 6455 defines (up to 4999), which the library would echo, fails the connection.
    ws_.control_callback([this](websocket::frame_type kind, beast::string_view) {
      if (kind != websocket::frame_type::close) return;
      if (ws_.reason().code > 4999) {
        closeNow();
      } else {
        dropQueue();
      }
    });
    ws_.async_accept(request_, [self = shared_from_this()](const beast::error_code& ec) {
      self->guarded([&] { self->onAccepted(ec); });
    });
  }

  // Queues a text frame; false when that took its backlog past the cap (it is closed then).
  bool send(const std::shared_ptr<const std::string>& text, bool capped = true) {
    if (!open_ || closing_) return true;
    queue_.push_back(text);
    queuedBytes_ += text->size();
    pending_->store(queuedBytes_);
    if (capped && queuedBytes_ > loop_.server.config_.maxPendingSendBytes) {
      closeNow();
      return false;
    }
    if (!writing_) writeNext();
    return true;
  }

  // At once: nothing more is sent, not even a close frame (the browser is not reading).
  void closeNow() {
    closing_ = true;
    uptakeWatch_.stop();
    dropQueue();
    beast::error_code ignored;
    BrowserSocket& socket = beast::get_lowest_layer(ws_);
    socket.shutdown(tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
  }

  // The server is stopping: a close frame after the frame being written.
  void closeGoingAway() {
    if (!open_ || closing_) {
      closeNow();
      return;
    }
    dropQueue();
    ws_.async_close(websocket::close_code::going_away,
                    [self = shared_from_this()](const beast::error_code& ec) {
                      if (ec) self->closeNow();
                    });
  }

 private:
  // Runs a step of this browser's work; what it throws ends this browser alone.
  template <typename Step>
  void guarded(Step&& step) {
    if (contained("a browser", std::forward<Step>(step))) return;
    closeNow();
    if (open_) {
      open_ = false;
      loop_.browserClosed(shared_from_this());
    }
  }

  void onAccepted(const beast::error_code& ec) {
    loop_.handshakes.erase(place_);
    request_ = {};
    if (ec || loop_.stopping) {
      if (!ec) closeNow();
      loop_.stopWhenNoneLeft();
      return;
    }
    open_ = true;
    loop_.browserOpened(shared_from_this());
    read();
  }

  void read() {
    ws_.async_read(in_, [self = shared_from_this()](const beast::error_code& ec, size_t) {
      self->guarded([&] { self->onRead(ec); });
    });
  }

  void onRead(const beast::error_code& ec) {
    if (ec) {
      if (ec == websocket::error::message_too_big || ec == websocket::error::bad_frame_payload) {
        trace(TraceLogFile::kWarn, "WebServer", "closed browser {}: {}", id_, ec.message());
      }
      closing_ = true;
      dropQueue();
      loop_.browserClosed(shared_from_this());
      return;
    }
    if (ws_.got_text()) loop_.server.queueInbound(id_, beast::buffers_to_string(in_.data()));
    in_.consume(in_.size());
    read();
  }

  void writeNext() {
    writing_ = true;
    const std::shared_ptr<const std::string> text = queue_.front();
    ws_.text(true);
    ws_.async_write(asio::buffer(*text),
                    [self = shared_from_this(), text](const beast::error_code& ec, size_t) {
                      self->guarded([&] { self->onWritten(ec); });
                    });
    watchUptake();
  }

  void onWritten(const beast::error_code& ec) {
    writing_ = false;
    if (!queue_.empty()) {
      queuedBytes_ -= queue_.front()->size();
      queue_.pop_front();
    }
    pending_->store(queuedBytes_);
    if (ec) {
      closeNow();
    } else if (!queue_.empty() && !closing_) {
      writeNext();
    } else {
      watchUptake();
    }
  }

  // Its frames must be taken within the answers' bound, as answers must: a browser that reads
  // nothing is let go however often it speaks, and whatever the kernel would still hold for it.
  void watchUptake() {
    if (closing_) return;
    BrowserSocket& socket = beast::get_lowest_layer(ws_);
    if (uptakeWatch_.look(socket.uptake(), socket, writing_, weak_from_this(),
                          [this] { guarded([&] { watchUptake(); }); })) {
      return;
    }
    trace(TraceLogFile::kWarn, "WebServer", "let go browser {}: its frames went unread for {} s",
          id_, kAnswerWriteTimeoutMs / 1000);
    closeNow();
  }

  // Drops every frame not yet begun; the one being written stays until it is done.
  void dropQueue() {
    while (queue_.size() > (writing_ ? 1 : 0)) {
      queuedBytes_ -= queue_.back()->size();
      queue_.pop_back();
    }
    pending_->store(queuedBytes_);
  }

  Loop& loop_;
  websocket::stream<BrowserSocket, false> ws_;
  UptakeWatch uptakeWatch_;
  const uint64_t id_;
  const bool local_;
  Request request_;
  std::list<std::weak_ptr<BrowserSession>>::iterator place_;
  beast::flat_buffer in_;
  std::deque<std::shared_ptr<const std::string>> queue_;  // the front is being written
  size_t queuedBytes_ = 0;
  std::shared_ptr<std::atomic<size_t>> pending_ = std::make_shared<std::atomic<size_t>>(0);
  bool open_ = false;
  bool writing_ = false;
  bool closing_ = false;
};

void QuaysetWebServer::HttpSession::upgrade(Request request) {
  const auto refuseUpgrade = [&](http::status status, const char* why) {
    refuse(status, why, "text/plain");
  };
  // A browser sends frames only once its upgrade is answered (RFC 6455).
  if (buffer_.size() != 0) {
    refuseUpgrade(http::status::bad_request, "WebSocket data sent before the upgrade was answered");
    return;
  }
  const WebServerConfig& config = loop_.server.config_;
  for (const auto& field : request) {
    if (field.name() != http::field::origin) continue;
    if (!isOwnOrigin(view(field.value()), loop_.server.port_.load(), config.lanEnabled)) {
      trace(TraceLogFile::kWarn, "WebServer", "refused a WebSocket from origin {}",
            view(field.value()));
      refuseUpgrade(http::status::forbidden, "WebSocket origin not allowed");
      return;
    }
  }
  // The library looks only at the first key, and only at its length.
  const auto keys = request.equal_range(http::field::sec_websocket_key);
  const auto keyCount = std::distance(keys.first, keys.second);
  if (keyCount > 1 || (keyCount == 1 && !isValidWebSocketKey(view(keys.first->value())))) {
    refuseUpgrade(http::status::bad_request, "Sec-WebSocket-Key must be one key of 16 bytes");
    return;
  }
  if (loop_.browsers.size() + loop_.handshakes.size() >= kMaxClients) {
    refuseUpgrade(http::status::service_unavailable, "Too many browsers connected");
    return;
  }
  foldLines(request, http::field::connection);
  foldLines(request, http::field::upgrade);
  leave();
  deadline_.cancel();
  uptakeWatch_.stop();
  closed_ = true;  // the connection is the browser's now
  const bool local = isLocalPeer(socket_);
  auto browser =
      std::make_shared<BrowserSession>(loop_, std::move(socket_), std::move(uptake_), local);
  loop_.handshakes.push_back(browser);
  browser->accept(std::move(request), std::prev(loop_.handshakes.end()));
}

void QuaysetWebServer::Loop::accept() {
  acceptor.async_accept([this](const beast::error_code& ec, tcp::socket socket) {
    accepting = false;
    onAccepted(ec, std::move(socket));
  });
  accepting = true;
}

void QuaysetWebServer::Loop::acceptLater() {
  pausing = true;
  acceptPause.expires_after(milliseconds(100));
  acceptPause.async_wait([this](const beast::error_code& e) {
    pausing = false;
    if (!e) keepAccepting();
  });
}

void QuaysetWebServer::Loop::keepAccepting() {
  if (stopping || accepting || pausing) return;
  if (!contained("accepting connections", [&] { accept(); })) acceptLater();
}

void QuaysetWebServer::Loop::onAccepted(const beast::error_code& ec, tcp::socket socket) {
  if (server.config_.onAccepted) server.config_.onAccepted();
  if (stopping || ec == asio::error::operation_aborted) return;
  if (ec) {
    // Out of descriptors, say: try again shortly rather than spin.
    trace(TraceLogFile::kWarn, "WebServer", "accepting a connection failed: {}", ec.message());
    acceptLater();
    return;
  }
  beast::error_code ignored;
  socket.set_option(tcp::no_delay(true), ignored);
  while (waiting.size() >= kMaxWaitingConnections) {
    if (const auto oldest = waiting.front().lock()) {
      oldest->close();
    } else {
      waiting.pop_front();
    }
  }
  contained("a new connection", [&] {
    auto session = std::make_shared<HttpSession>(*this, std::move(socket));
    waiting.push_back(session);
    session->start(std::prev(waiting.end()));
  });
  keepAccepting();
}

void QuaysetWebServer::Loop::kick() {
  if (stopping || handOverDue) return;
  const LoopClock::time_point due =
      lastHandOver + milliseconds(std::max(server.config_.pollIntervalMs, 1));
  if (LoopClock::now() >= due) {
    handOver();
    return;
  }
  handOverDue = true;
  handOverTimer.expires_at(due);
  handOverTimer.async_wait([this](const beast::error_code& ec) {
    handOverDue = false;
    if (!ec && !stopping) handOver();
  });
}

void QuaysetWebServer::Loop::handOver() {
  size_t dropped = 0;
  const std::vector<OutboundFrame> frames = server.takeOutbound(dropped);
  if (dropped > 0) {
    trace(TraceLogFile::kWarn, "WebServer", "dropped {} frame(s) past the queue's cap", dropped);
  }
  lastHandOver = LoopClock::now();
  const std::vector<std::shared_ptr<BrowserSession>> targets = browsers;
  size_t overCap = 0;
  for (const OutboundFrame& frame : frames) {
    for (const auto& browser : targets) {
      if (frame.clientId != 0 && frame.clientId != browser->id()) continue;
      if (frame.inRetained && frame.number <= browser->joinedAfter) continue;
      if (!browser->send(frame.text)) ++overCap;
    }
  }
  if (overCap > 0) {
    trace(TraceLogFile::kWarn, "WebServer", "closed {} browser(s) that stopped reading", overCap);
  }
}

void QuaysetWebServer::Loop::browserOpened(const std::shared_ptr<BrowserSession>& browser) {
  browsers.push_back(browser);
  std::shared_ptr<const std::string> retained;
  {
    std::lock_guard lock(server.outboundMutex_);
    retained = server.retained_;
    browser->joinedAfter = server.framesQueued_;
    ++server.browsersServed_;
  }
  if (retained) browser->send(retained, false);
  {
    // Listed only once frames can reach it, so nothing sent to a listed browser is lost.
    std::lock_guard lock(server.clientMutex_);
    server.clientIds_.push_back(browser->id());
    server.clientsById_[browser->id()] = {browser->local(), browser->pendingBytes()};
  }
  server.clientCount_.fetch_add(1);
  server.tellWatcher();
}

void QuaysetWebServer::Loop::browserClosed(const std::shared_ptr<BrowserSession>& browser) {
  std::erase(browsers, browser);
  bool listed = false;
  {
    std::lock_guard lock(server.clientMutex_);
    listed = server.clientsById_.erase(browser->id()) > 0;
    std::erase(server.clientIds_, browser->id());
  }
  if (listed) {
    {
      std::lock_guard lock(server.outboundMutex_);
      --server.browsersServed_;
    }
    uint64_t count = server.clientCount_.load();
    while (count > 0 && !server.clientCount_.compare_exchange_weak(count, count - 1)) {
    }
    if (count > 0) server.tellWatcher();
  }
  stopWhenNoneLeft();
}

void QuaysetWebServer::Loop::beginStop() {
  stopping = true;
  beast::error_code ignored;
  acceptor.close(ignored);
  acceptPause.cancel();
  handOverTimer.cancel();
  while (!waiting.empty()) {
    if (const auto session = waiting.front().lock()) {
      session->close();
    } else {
      waiting.pop_front();
    }
  }
  for (const auto& weak : std::list(handshakes)) {
    if (const auto browser = weak.lock()) browser->closeNow();
  }
  for (const auto& browser : std::vector(browsers)) browser->closeGoingAway();
  size_t dropped = 0;
  server.takeOutbound(dropped);
  if (browsers.empty() && handshakes.empty()) return;
  // Browsers that do not take their close frame in time are cut off.
  stopTimer.expires_after(milliseconds(kStopCloseWaitMs));
  stopTimer.async_wait([this](const beast::error_code& ec) {
    if (ec) return;
    for (const auto& browser : std::vector(browsers)) browser->closeNow();
  });
}

void QuaysetWebServer::Loop::stopWhenNoneLeft() {
  if (stopping && browsers.empty() && handshakes.empty()) stopTimer.cancel();
}

QuaysetWebServer::QuaysetWebServer(WebServerConfig config) : config_(std::move(config)) {}

QuaysetWebServer::~QuaysetWebServer() { stop(); }

bool QuaysetWebServer::start(const std::string& host, uint16_t port) {
  if (running_.exchange(true)) return false;
  if (!loop_) {
    std::lock_guard lock(outboundMutex_);
    loop_ = std::make_unique<Loop>(*this);
  }
  std::promise<uint16_t> bound;
  std::future<uint16_t> boundPort = bound.get_future();
  thread_ = std::thread(&QuaysetWebServer::run, this, host, port, std::move(bound));
  const uint16_t result = boundPort.get();
  if (result != 0) return true;
  running_.store(false);
  if (thread_.joinable()) thread_.join();
  return false;
}

void QuaysetWebServer::stop() {
  running_.store(false);
  if (!thread_.joinable()) return;
  asio::post(loop_->io, [loop = loop_.get()] { loop->beginStop(); });
  thread_.join();
}

bool QuaysetWebServer::isRunning() const { return running_.load() && serving_.load(); }

void QuaysetWebServer::run(std::string host, uint16_t port, std::promise<uint16_t> bound) {
  setCurrentThreadDescription("WebServer");
  LoopClock::clock() = config_.clock != nullptr ? config_.clock : &WaitClock::process();
  Loop& loop = *loop_;
  beast::error_code ec;
  const asio::ip::address address = asio::ip::make_address(host, ec);
  if (!ec) {
    const tcp::endpoint endpoint(address, port);
    loop.acceptor.open(endpoint.protocol(), ec);
    if (!ec) loop.acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) loop.acceptor.bind(endpoint, ec);
    if (!ec) loop.acceptor.listen(asio::socket_base::max_listen_connections, ec);
  }
  if (ec) {
    trace(TraceLogFile::kError, "WebServer", "cannot listen on {}:{}: {}", host, port, ec.message());
    beast::error_code ignored;
    loop.acceptor.close(ignored);
    bound.set_value(0);
    return;
  }
  const uint16_t boundPort = loop.acceptor.local_endpoint().port();
  port_.store(boundPort);
  loop.routes.emplace(config_.version, boundPort, config_.lanEnabled,
                      [this] { return clientCount_.load(); });
  serving_.store(true);
  bound.set_value(boundPort);

  loop.keepAccepting();
  // Until stop has ended every connection. What a handler throws past its connection's own
  // guard ends that handler alone: the loop goes on, and goes on accepting whatever threw.
  while (!contained("the web server's loop", [&] { loop.io.run(); })) {
    // A throw that left no work behind (the accept it came from) has stopped the loop's context.
    if (loop.io.stopped()) loop.io.restart();
    loop.keepAccepting();
  }

  loop.io.restart();
  loop.stopping = false;
  loop.accepting = false;
  loop.pausing = false;
  loop.lastHandOver = {};
  size_t dropped = 0;
  takeOutbound(dropped);
  {
    std::lock_guard lock(outboundMutex_);
    browsersServed_ = 0;
  }
  serving_.store(false);
  port_.store(0);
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
    wake = queueLocked({std::move(text), 0, 0, inRetained});
  }
  // Woken, the loop takes the queue at once: the lock is free by then.
  if (wake) wakeLoop();
}

void QuaysetWebServer::sendTo(uint64_t clientId, std::string text) {
  if (clientId == 0) return;
  auto shared = std::make_shared<const std::string>(std::move(text));
  bool wake = false;
  {
    std::lock_guard lock(outboundMutex_);
    wake = queueLocked({std::move(shared), clientId});
  }
  if (wake) wakeLoop();
}

bool QuaysetWebServer::queueLocked(OutboundFrame frame) {
  // Nobody to hand it to: only a retained text outlives the call.
  if (browsersServed_ == 0) return false;
  if (outboundBytes_ + frame.text->size() > config_.maxPendingSendBytes) {
    ++outboundDropped_;
    return false;
  }
  outboundBytes_ += frame.text->size();
  frame.number = ++framesQueued_;
  outbound_.push_back(std::move(frame));
  return outbound_.size() == 1;
}

std::vector<OutboundFrame> QuaysetWebServer::takeOutbound(size_t& dropped) {
  std::vector<OutboundFrame> frames;
  std::lock_guard lock(outboundMutex_);
  frames.swap(outbound_);
  outboundBytes_ = 0;
  dropped = std::exchange(outboundDropped_, 0);
  return frames;
}

void QuaysetWebServer::wakeLoop() {
  asio::post(loop_->io, [loop = loop_.get()] { loop->kick(); });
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

void QuaysetWebServer::queueInbound(uint64_t clientId, std::string text) {
  std::lock_guard lock(inboundMutex_);
  if (inboundBytes_ + text.size() > kMaxInboundQueueBytes) return;
  inboundBytes_ += text.size();
  inbound_.push_back({clientId, std::move(text)});
}

std::vector<uint64_t> QuaysetWebServer::clients() {
  std::lock_guard lock(clientMutex_);
  return clientIds_;
}

bool QuaysetWebServer::isLocalClient(uint64_t clientId) {
  std::lock_guard lock(clientMutex_);
  const auto found = clientsById_.find(clientId);
  return found != clientsById_.end() && found->second.local;
}

size_t QuaysetWebServer::pendingSendBytes(uint64_t clientId) {
  std::lock_guard lock(clientMutex_);
  const auto found = clientsById_.find(clientId);
  return found != clientsById_.end() ? found->second.pendingBytes->load() : 0;
}

}  // namespace Pelorvane

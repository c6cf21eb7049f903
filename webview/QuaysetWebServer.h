// The embedded HTTP and WebSocket server of the browser data view, on Boost.Beast. The program's
// own routes answer "/api/..." (and every path while no browser client is deployed); "/ws" on its
// own upgrades to a WebSocket; other paths are the deployed client's static files.
//
// One event loop on the server's own thread does everything with a connection: accepting, reading
// requests and browser messages, answering, writing frames, time-outs and closing. No other thread
// touches a connection, and a stalled client costs a timer, never a thread. Producers never wait
// for the network: post and sendTo append to the outbound queue and return (with no browser
// connected they queue nothing; a retained text is still kept); the loop hands what is queued to
// each browser's send queue at most once per poll interval, so delivery lags by up to one interval
// and a burst costs one wake-up, and sleeps while nothing is queued. A browser whose unsent
// frames pass maxPendingSendBytes is closed at once, and one that has not taken a frame
// kAnswerWriteTimeoutMs after it was written is let go, however often it speaks and however much
// the kernel would still hold for it.
//
// Every request must name this server, once, in its Host or, in its place, in a target of absolute
// form, else it gets 421 (400 for a Host doubled, malformed or missing from HTTP/1.1): a page
// whose name was made to resolve to us (DNS rebinding) reads nothing. A request is what its head
// says: a body is framed by Content-Length or by chunked alone (else 400, or 501 for a coding not
// known, and the connection closes), a chunked body's trailer changes nothing, and a "close" in
// any of its Connection lines closes the connection after the answer. HEAD is answered
// wherever GET is; "/ws" takes GET alone, and "OPTIONS *" and CONNECT are refused as methods (405;
// a CONNECT that does not name both a host and a port is malformed, 400).
// Only the browser's own page may open the WebSocket (an Origin of another site gets 403), and only
// kMaxClients browsers at once (503). Requests are bounded below; each bound is refused at once
// with its answer. What a handler throws ends its connection alone (500 while its answer can still
// go) and is logged; the loop and the program go on.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/WaitClock.h"
#include "webview/IDataViewChannel.h"
#include "webview/WebApiRoutes.h"

namespace Pelorvane {

struct WebServerConfig {
  std::string version;
  std::string documentRoot;  // the deployed browser client; empty when none is deployed
  bool lanEnabled = false;
  // A browser whose unsent frames pass this is closed; frames waiting for the loop to hand them
  // over are held to it as well.
  size_t maxPendingSendBytes = 4194304;
  int pollIntervalMs = 50;  // the least time between two hand-overs of queued frames
  // What the server's time-outs and hand-over interval are measured on (null: the process's
  // wait clock). A clock of a test's own is looked at every millisecond while a time-out runs.
  WaitClock* clock = nullptr;
  // Tests: runs on the server's thread first thing as an accept completes; what it throws, the
  // server must outlive.
  std::function<void()> onAccepted;
};

struct OutboundFrame {
  std::shared_ptr<const std::string> text;
  uint64_t clientId = 0;  // 0: every browser
  uint64_t number = 0;  // in queue order
  // Posted with a retained text: a browser that connects while it is queued has it in that text.
  bool inRetained = false;
};

class QuaysetWebServer : public IDataViewChannel {
 public:
  static constexpr size_t kMaxClients = 32;
  // The bounds of a request: its head (request line and header fields), its number of fields,
  // and its body; each head and each body must come whole within its time.
  static constexpr size_t kMaxHeadBytes = 16384;
  static constexpr size_t kMaxHeaderFields = 100;
  static constexpr size_t kMaxBodyBytes = 65536;
  static constexpr int kHeadTimeoutMs = 10000;
  static constexpr int kBodyTimeoutMs = 10000;
  // An answer (or refusal), or a frame to a browser, that its client has not taken this long
  // after it was written ends its connection; so does a write that makes no progress this long.
  // What the client took is what it acknowledged, not what the kernel took: the kernel would
  // take megabytes for a client that reads nothing.
  static constexpr int kAnswerWriteTimeoutMs = 10000;
  // Connections that are not browsers yet; one more closes the one that came first.
  static constexpr size_t kMaxWaitingConnections = 64;
  // A browser command is a small JSON object; a browser that announces a longer message is closed
  // (1009) before any of it is read.
  static constexpr size_t kMaxInboundMessageBytes = 65536;
  // A browser silent this long is pinged; one that stays silent as long again is closed.
  static constexpr int kPingAfterSilenceMs = 30000;
  // Messages waiting for takeInbound; beyond this, new ones are dropped.
  static constexpr size_t kMaxInboundQueueBytes = 4194304;
  // How long stop waits for browsers to take their close frame.
  static constexpr int kStopCloseWaitMs = 1000;

  explicit QuaysetWebServer(WebServerConfig config);
  ~QuaysetWebServer() override;
  QuaysetWebServer(const QuaysetWebServer&) = delete;
  QuaysetWebServer& operator=(const QuaysetWebServer&) = delete;

  // Binds host:port (port 0: any free one) and serves; false when already started or the port
  // cannot be bound (then not running, port 0, thread joined).
  bool start(const std::string& host, uint16_t port);
  // Sends every browser a close frame (1001, "going away"), waits at most kStopCloseWaitMs for
  // them, closes every connection and joins the thread; safe to call again.
  void stop();
  bool isRunning() const;
  // The bound port while serving, else 0 (before start, after stop or a failed start).
  uint16_t port() const { return port_.load(); }

  void post(std::string text, bool retain) override;
  void postRetaining(std::string text, std::string retained) override;
  void sendTo(uint64_t clientId, std::string text) override;
  std::vector<InboundMessage> takeInbound() override;
  std::vector<uint64_t> clients() override;
  uint64_t clientCount() override { return clientCount_.load(); }
  bool isLocalClient(uint64_t clientId) override;

  // Told each time a browser came or went, after clientCount() changed, on the server's thread with
  // none of the server's locks held; empty for none. Once this returns, no call to the watcher it
  // replaced is running.
  void setClientWatcher(std::function<void()> watcher);

  // Bytes queued for a browser and not yet written, the frame being written included (test and
  // benchmark use); 0 when unknown.
  size_t pendingSendBytes(uint64_t clientId);

 private:
  // The event loop and every connection; only the server's thread touches them.
  struct Loop;
  class HttpSession;
  class BrowserSession;

  struct ClientEntry {
    bool local = false;
    std::shared_ptr<const std::atomic<size_t>> pendingBytes;
  };

  void run(std::string host, uint16_t port, std::promise<uint16_t> bound);
  // Null `retained`: the retained text stays.
  void queueBroadcast(std::shared_ptr<const std::string> text,
                      std::shared_ptr<const std::string> retained);
  // Under the outbound mutex; true when the loop must be woken for it.
  bool queueLocked(OutboundFrame frame);
  // The queued frames, and how many were dropped past the cap since the last take.
  std::vector<OutboundFrame> takeOutbound(size_t& dropped);
  // Under the outbound mutex: the loop hands over what is queued.
  void wakeLoop();
  void queueInbound(uint64_t clientId, std::string text);
  void tellWatcher();

  const WebServerConfig config_;
  std::unique_ptr<Loop> loop_;  // made by start, kept until the server is destroyed

  std::thread thread_;
  std::atomic<bool> running_{false};
  std::atomic<bool> serving_{false};
  std::atomic<uint16_t> port_{0};
  std::atomic<uint64_t> clientCount_{0};
  std::atomic<uint64_t> nextClientId_{1};

  // Outbound queue and retained text, and how many browsers frames can be handed to.
  std::mutex outboundMutex_;
  std::vector<OutboundFrame> outbound_;
  // The queue is held to maxPendingSendBytes: a frame that would take it past that is dropped,
  // for every browser alike, while a retained text is still kept. No browser could have taken
  // more (it would be closed at the cap), and one that missed a delta asks for a snapshot.
  size_t outboundBytes_ = 0;
  size_t outboundDropped_ = 0;
  std::shared_ptr<const std::string> retained_;
  uint64_t framesQueued_ = 0;
  size_t browsersServed_ = 0;

  std::mutex watcherMutex_;
  std::function<void()> watcher_;

  std::mutex inboundMutex_;
  std::vector<InboundMessage> inbound_;
  size_t inboundBytes_ = 0;

  // The open WebSocket connections in the order they opened.
  std::mutex clientMutex_;
  std::vector<uint64_t> clientIds_;
  std::map<uint64_t, ClientEntry> clientsById_;
};

}  // namespace Pelorvane

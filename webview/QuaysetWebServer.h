// The embedded HTTP and WebSocket server of the browser data view, on CivetWeb. The program's
// own routes answer "/api/..." (and every path while no browser client is deployed); "/ws" on its
// own upgrades to a WebSocket; other paths are the deployed client's static files.
//
// Producers never wait for the network: post and sendTo append to the outbound queue and return;
// with no browser connected they queue nothing (a retained text is still kept). The server thread
// sleeps until something is queued, then hands the queued frames to one send queue per browser,
// in queue order, at most once per poll interval (so delivery lags by up to one interval), and each
// browser has a sender thread of its own, so a browser that stops reading stalls nobody else; once
// its unsent backlog passes maxPendingSendBytes its connection is shut down. CivetWeb's worker
// threads serve requests, which reach them only once their head has come whole (ConnectionGate);
// one held by each WebSocket reads that browser's frames with our own reader, which refuses a
// message over kMaxInboundMessageBytes from its header on. Upgrades beyond kMaxClients are
// refused, so plain HTTP stays answerable.
//
// Every request must name this server, once, in its Host and in a target of absolute form (a
// loopback address or "localhost", with LAN access also one of the machine's own addresses, and
// the bound port), else it gets 421 (400 for two Host headers): a page whose name was made to
// resolve to us (DNS rebinding) reads nothing. Only the browser's own page may open the WebSocket:
// an upgrade that carries an Origin other than this server's is refused with 403, and one that
// sends bytes before its answer (RFC 6455 forbids it) with 400, as CivetWeb would have read them
// with the request.
#pragma once

#include <atomic>
#include <condition_variable>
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
#include "webview/ConnectionGate.h"
#include "webview/WebApiRoutes.h"

struct mg_connection;
struct mg_context;

namespace Pelorvane {

struct WebServerConfig {
  std::string version;
  std::string documentRoot;  // the deployed browser client; empty when none is deployed
  bool lanEnabled = false;
  size_t maxPendingSendBytes = 4194304;
  int pollIntervalMs = 50;  // the least time between two hand-overs of queued frames
  WaitClock* clock = nullptr;  // what that time is measured on (null: the process's wait clock)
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
  // A browser command is a small JSON object; a browser that announces a longer message is closed
  // (1009) before any of it is read.
  static constexpr size_t kMaxInboundMessageBytes = 65536;
  // A browser silent this long is pinged, so one that vanished is found by the network.
  static constexpr int kPingAfterSilenceMs = 30000;
  static constexpr uint16_t kCloseNormal = 1000;
  // Messages waiting for takeInbound; beyond this, new ones are dropped.
  static constexpr size_t kMaxInboundQueueBytes = 4194304;

  explicit QuaysetWebServer(WebServerConfig config);
  ~QuaysetWebServer() override;
  QuaysetWebServer(const QuaysetWebServer&) = delete;
  QuaysetWebServer& operator=(const QuaysetWebServer&) = delete;

  // Binds host:port (port 0: any free one) and serves; false when already started or the port
  // cannot be bound (then not running, port 0, thread joined).
  bool start(const std::string& host, uint16_t port);
  // Closes every connection and joins every thread; safe to call again.
  void stop();
  bool isRunning() const;
  uint16_t port() const { return port_.load(); }

  void post(std::string text, bool retain) override;
  void postRetaining(std::string text, std::string retained) override;
  void sendTo(uint64_t clientId, std::string text) override;
  std::vector<InboundMessage> takeInbound() override;
  std::vector<uint64_t> clients() override;
  uint64_t clientCount() override { return clientCount_.load(); }
  bool isLocalClient(uint64_t clientId) override;

  // Told each time a browser came or went, after clientCount() changed, on a server thread with
  // none of the server's locks held; empty for none. Once this returns, no call to the watcher it
  // replaced is running.
  void setClientWatcher(std::function<void()> watcher);

  // Bytes queued for a browser and not yet written (test and benchmark use); 0 when unknown.
  size_t pendingSendBytes(uint64_t clientId);

  struct Client;
  struct Visit;

 private:
  void run(std::string host, uint16_t port, std::promise<uint16_t> bound);
  // Null `retained`: the retained text stays.
  void queueBroadcast(std::shared_ptr<const std::string> text,
                      std::shared_ptr<const std::string> retained);
  void deliver(std::vector<OutboundFrame>& frames);

  // CivetWeb callbacks, on its worker threads.
  static int onInitConnection(const mg_connection* conn, void** visit);
  static void onConnectionClose(const mg_connection* conn);
  static int onBeginRequest(mg_connection* conn);
  static int onLogMessage(const mg_connection* conn, const char* message);
  static int onWebSocketConnect(const mg_connection* conn, void* self);
  static void onWebSocketReady(mg_connection* conn, void* self);
  static int onWebSocketData(mg_connection* conn, int bits, char* data, size_t length, void* self);
  static void onWebSocketClose(const mg_connection* conn, void* self);

  int handleRequest(mg_connection* conn);
  bool originAllowed(const mg_connection* conn) const;
  // 0 when the request names this server once, in its Host and in its target; else the status.
  int misdirection(const mg_connection* conn) const;
  // Null when the upgrade got a place, else why not: every place is taken by a browser or an
  // upgrade under way, or the connection's socket cannot be had.
  const char* reservePlace(mg_connection* conn);
  // The browser, now counted and served; null when the upgrade held no place.
  std::shared_ptr<Client> addClient(mg_connection* conn);
  void readBrowser(Client& client);
  void queueInbound(uint64_t clientId, std::string text);
  void tellWatcher();
  void removeClient(const mg_connection* conn);

  const WebServerConfig config_;
  ConnectionGate gate_;

  std::mutex routesMutex_;
  std::shared_ptr<const WebApiRoutes> routes_;

  std::thread thread_;
  std::atomic<bool> running_{false};
  std::atomic<bool> serving_{false};
  std::atomic<uint16_t> port_{0};
  std::atomic<uint64_t> clientCount_{0};
  std::atomic<uint64_t> nextClientId_{1};

  // Outbound queue, retained text and the browsers frames are handed to.
  std::mutex outboundMutex_;
  std::condition_variable_any outboundReady_;
  std::vector<OutboundFrame> outbound_;
  std::shared_ptr<const std::string> retained_;
  uint64_t framesQueued_ = 0;
  std::vector<std::shared_ptr<Client>> delivery_;

  std::mutex watcherMutex_;
  std::function<void()> watcher_;

  std::mutex inboundMutex_;
  std::vector<InboundMessage> inbound_;
  size_t inboundBytes_ = 0;

  // The open connections in the order they opened; this table owns each browser's state until
  // its connection closes.
  std::mutex clientMutex_;
  std::vector<uint64_t> clientIds_;
  std::map<uint64_t, std::shared_ptr<Client>> clientsById_;
  std::map<uint64_t, std::shared_ptr<Client>> upgrading_;  // accepted, handshake not yet done
  bool stopping_ = false;
};

}  // namespace Pelorvane

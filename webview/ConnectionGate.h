// The web server's front door. CivetWeb hands each connection to a worker that first waits for the
// request head, until CivetWeb's request time-out (30 s), so a few sockets that stall mid-request
// would hold every worker and leave every other request unanswered. The gate accepts on the
// server's port instead and waits for the heads of all its connections on one thread, looking at
// the bytes without taking them; only a connection whose head has come whole goes on to CivetWeb,
// which so never waits for one. At most kMaxWaiting connections wait: one more closes the one that
// has waited longest.
//
// CivetWeb cannot be given a socket, so the gate connects to CivetWeb's own listener on loopback
// and, once CivetWeb has accepted that hand-over connection and before it reads from it,
// adoptHandedOver() (from CivetWeb's init_connection callback) puts the client's socket in the
// place of CivetWeb's descriptor. CivetWeb then serves the client but reports the hand-over
// connection's addresses; the gate keeps the client's own as an Arrival, named by the port of the
// hand-over connection. Nothing but the gate may connect to CivetWeb's listener: any other
// connection there is shut down before CivetWeb reads from it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace Pelorvane {

class ConnectionGate {
 public:
  // The longest head CivetWeb is given room for (its "max_request_size").
  static constexpr size_t kMaxHeadBytes = 16384;
  static constexpr size_t kMaxWaiting = 64;
  static constexpr int kHeadTimeoutMs = 30000;

  // A client passed on to CivetWeb.
  struct Arrival {
    int socketFd = -1;        // our own handle on the client's socket
    std::string peerAddress;  // the client's address, as text
    size_t headLength = 0;    // its request head, as CivetWeb will count it
    int handOverFd = -1;      // our end of the hand-over connection, kept while the client is served
    bool adopted = false;     // CivetWeb's descriptor is the client's socket now (under the gate's lock)
    ~Arrival();
  };

  ConnectionGate() = default;
  ~ConnectionGate();
  ConnectionGate(const ConnectionGate&) = delete;
  ConnectionGate& operator=(const ConnectionGate&) = delete;

  // Binds host:port (port 0: any free one); the bound port, 0 when it cannot be bound.
  uint16_t listen(const std::string& host, uint16_t port);
  // Starts accepting; whole heads go to CivetWeb's listener at 127.0.0.1:innerPort.
  void start(uint16_t innerPort);
  // Closes the listener and every connection not passed on, and joins the thread; the arrivals
  // CivetWeb holds stay until they are released. Safe to call again.
  void stop();

  // On a CivetWeb worker before it reads its connection: each hand-over connection CivetWeb has
  // accepted gets its client's socket, and every other connection to CivetWeb's listener is shut.
  void adoptHandedOver();
  // The client behind a hand-over connection, by that connection's port as CivetWeb reports it;
  // null for none.
  std::shared_ptr<const Arrival> arrival(uint16_t handOverPort);
  // CivetWeb closed the connection of that port.
  void release(uint16_t handOverPort);

 private:
  struct Waiting {
    int socketFd = -1;
    std::string peerAddress;
    std::chrono::steady_clock::time_point deadline;
    size_t seen = 0;  // bytes looked at so far
  };

  void run();
  // False when the process has no descriptor left for a new connection.
  bool acceptAll(std::vector<Waiting>& waiting);
  // True when the connection is settled: passed on or closed.
  bool look(Waiting& waiting);
  void handOver(Waiting& waiting, size_t headLength);

  int listenFd_ = -1;
  int wakeFd_ = -1;
  uint16_t innerPort_ = 0;
  std::thread thread_;
  std::vector<char> buffer_;  // the gate thread's view of a head

  std::mutex mutex_;
  std::map<uint16_t, std::shared_ptr<Arrival>> arrivals_;  // by hand-over port
};

// The length of the request head at the start of `bytes`, through the blank line that ends it
// ("\r\n\r\n", or "\n\n" as CivetWeb also takes), 0 while it is not all there, -1 once a byte
// shows that no head may hold.
int requestHeadLength(std::string_view bytes);

// How many bytes have been read from a TCP socket so far, by whoever holds it; none when the
// kernel cannot tell.
std::optional<uint64_t> bytesReadFromSocket(int socketFd);

}  // namespace Pelorvane

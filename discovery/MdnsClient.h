// The mDNS client of one browsed service: it sends the one-question queries of the browse and
// sorts the answer records of every response into the callbacks of its observer (the explorer).
// Queries go out on a multicast socket named "mdns" on port 5353; answers come back on the
// socket's receive thread. start/stop from the controlling thread; the queries from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "discovery/IMulticastSocket.h"

namespace Pelorvane::Discovery {

struct ServiceName {
  std::string name;     // e.g. "_ruv._tcp"
  uint32_t family = 0;  // 0 IPv4, 1 IPv6
};

using SocketFactory =
    std::function<std::unique_ptr<DeviceLib::IMulticastSocket>(const std::string& name)>;

// What the client and its socket share: the domain, the full service name and the family.
class Node : public DeviceLib::IMulticastSocketObserver {
 public:
  static constexpr const char* kDomain = ".local";

 protected:
  std::string fullServiceName_;  // set while no receive thread runs
  uint32_t family_ = 0;
};

class Client : public Node {
 public:
  static constexpr uint16_t kPort = 5353;
  static constexpr const char* kGroupV4 = "224.0.0.251";
  static constexpr const char* kGroupV6 = "ff02::fb";

  // Told of each answer record of a response; the first argument is the datagram's sender.
  // Called on the socket's receive thread.
  class Observer {
   public:
    virtual void onPtr(const std::string& sender, const std::string& instance) = 0;
    virtual void onSrv(const std::string& sender, const std::string& instance,
                       const std::string& host, const std::string& portText) = 0;
    virtual void onAddress(const std::string& sender, const std::string& host,
                           const std::string& address) = 0;
    virtual void onTxt(const std::string& sender, const std::vector<std::string>& strings) = 0;
    // Once per response, after its records.
    virtual void onNodeUpdate(const std::string& sender) = 0;

   protected:
    ~Observer() = default;
  };

  Client(Observer& observer, uint16_t queryId, SocketFactory sockets = {});
  ~Client() override;
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Opens a new socket for the service (a failed open is not reported: nothing then arrives) in
  // place of the old one; false only when no socket could be made.
  bool start(const ServiceName& service, const std::string& interfaceAddress);
  // Closes and destroys the socket; its receive thread has ended when this returns.
  void stop();

  // Send failures are ignored; nothing is sent without a socket.
  void sendQuery(const std::string& name, uint16_t type);
  void queryPtr();
  void querySrv(const std::string& instance);
  void queryAddress(const std::string& host);

  // The answer handler.
  void onReceive(const std::string& sender, const uint8_t* data, int length) override;

  // Responses handled so far, whatever they held.
  uint64_t responsesHandled() const { return responses_; }

 private:
  std::unique_ptr<DeviceLib::IMulticastSocket> takeSocket();

  Observer& observer_;
  const uint16_t queryId_;
  SocketFactory sockets_;
  std::mutex mutex_;  // the socket pointer; held while sending
  std::unique_ptr<DeviceLib::IMulticastSocket> socket_;
  std::atomic<uint64_t> responses_{0};
};

}  // namespace Pelorvane::Discovery

// Browses one mDNS service type on one network. One node per responding host, keyed by the
// address its answers come from (not by instance name); for each node the explorer chases the
// missing records, PTR, then SRV, then the host's address, and tells its owner when a node is
// resolved and whenever TXT data arrives. Each expiry step sends the PTR query of the browse and
// drops at most one node older than 24 s, so every host is resolved anew about every 24 s.
// Everything here arrives from the LAN: a node is created for any sender of a PTR answer, so the
// node map is bounded, and a full map makes room by dropping its oldest unresolved node.
// Callbacks run on the socket's receive thread, expireStep on IP discovery's thread, the rest on
// the controlling thread. Lock order: node mutex, then the client's mutex and its socket's send
// mutex; node mutex, then the owner's locks (the owner is called with the node mutex held).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "discovery/MdnsClient.h"

namespace Pelorvane {
class NMEADeviceInfo;
}

namespace Pelorvane::Discovery {

// One responding host.
struct ServiceNode {
  static constexpr int32_t kLifetimeMs = 25000;

  std::string address;
  std::string instance;  // first label of the PTR target
  std::string host;      // first label of the SRV target
  uint16_t port = 0;
  bool ptrSeen = false;
  bool srvSeen = false;
  bool addressSeen = false;
  bool txtSeen = false;
  uint32_t createdMs = 0;

  // Whole seconds left, 0 once expired (more than 24,000 ms after creation).
  int32_t remainingSeconds(uint32_t nowMs) const;
};

class ExplorerObserver {
 public:
  virtual ~ExplorerObserver() = default;
  // A node has its SRV record and host address; its TXT data may still be missing.
  virtual void onServiceFound(const std::string& address, uint16_t port,
                              const std::string& instance) = 0;
  // TXT data of the host at `address`, already turned into a device record.
  virtual void onServiceUpdated(const std::string& address, const NMEADeviceInfo& record) = 0;
};

class Explorer : public Client::Observer {
 public:
  static constexpr size_t kMaxNodes = 256;

  // `clockMs` gives the millisecond clock that node ages are measured on.
  Explorer(ExplorerObserver& owner, ServiceName service, uint16_t queryId,
           std::function<uint32_t()> clockMs, SocketFactory sockets = {});
  ~Explorer();
  Explorer(const Explorer&) = delete;
  Explorer& operator=(const Explorer&) = delete;

  // Opens the client's socket with the interface address set last.
  void start();
  void stopClient();
  void setInterfaceAddress(const std::string& address) { interfaceAddress_ = address; }
  uint32_t getFamily() const { return service_.family; }
  bool matchesService(const ServiceName& service) const;
  void expireStep();
  void clearNodes();

  size_t nodeCount() const;
  std::vector<ServiceNode> nodes() const;
  uint64_t responsesHandled() const { return client_.responsesHandled(); }

  void onPtr(const std::string& sender, const std::string& instance) override;
  void onSrv(const std::string& sender, const std::string& instance, const std::string& host,
             const std::string& portText) override;
  void onAddress(const std::string& sender, const std::string& host,
                 const std::string& address) override;
  void onTxt(const std::string& sender, const std::vector<std::string>& strings) override;
  void onNodeUpdate(const std::string& sender) override;

 private:
  void makeRoom(uint32_t nowMs);

  ExplorerObserver& owner_;
  std::string interfaceAddress_;
  const ServiceName service_;
  std::function<uint32_t()> clockMs_;
  mutable std::mutex nodeMutex_;
  std::map<std::string, ServiceNode> nodes_;
  // Last: destroyed first, so its receive thread has ended before the nodes go.
  Client client_;
};

}  // namespace Pelorvane::Discovery

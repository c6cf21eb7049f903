/*
 * Keeps a map of responding hosts, filled from the record callbacks of an mDNS client, and decides
 * what to ask next. The PTR, SRV and address callbacks store what arrived, and TXT data goes
 * straight to the owner. onNodeUpdate then reads the flags of the sender's node and either reports
 * it or sends one further query. Nodes leave by age in expireStep, by displacement in makeRoom, or
 * together in clearNodes. makeRoom relies on its caller to hold nodeMutex_.
 */
#include "discovery/ServiceExplorer.h"

#include <algorithm>
#include <charconv>

#include "discovery/DeviceInfoFromTxt.h"
#include "discovery/DnsMessage.h"

namespace Pelorvane::Discovery {
namespace {

// The whole text a decimal port, or nothing: SRV data comes from the LAN and must never end the
// receive thread with a conversion error.
bool parsePort(const std::string& text, uint16_t& port) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, port);
  // "70000" fails as out of range, and "42x" stops before the end. In the second case port has
  // already been written, so callers must ignore it on false.
  return ec == std::errc() && ptr == end;
}

}  // namespace

int32_t ServiceNode::remainingSeconds(uint32_t nowMs) const {
  // Unsigned subtraction gives the right age even when the clock wraps past 2^32 after creation.
  const uint32_t elapsed = nowMs - createdMs;
  if (elapsed >= static_cast<uint32_t>(kLifetimeMs)) return 0;
  // Integer division sets the moment of expiry: an age of 24,000 ms gives 1, while at 24,001 ms
  // 999 / 1000 is 0.
  return (kLifetimeMs - static_cast<int32_t>(elapsed)) / 1000;
}

Explorer::Explorer(ExplorerObserver& owner, ServiceName service, uint16_t queryId,
                   std::function<uint32_t()> clockMs, SocketFactory sockets)
    : owner_(owner),
      service_(std::move(service)),
      clockMs_(std::move(clockMs)),
      client_(*this, queryId, std::move(sockets)) {}

Explorer::~Explorer() { client_.stop(); }

void Explorer::start() { client_.start(service_, interfaceAddress_); }

void Explorer::stopClient() { client_.stop(); }

bool Explorer::matchesService(const ServiceName& service) const {
  return service.name == service_.name && service.family == service_.family;
}

void Explorer::expireStep() {
  client_.queryPtr();
  std::lock_guard lock(nodeMutex_);
  // Read under the lock: a time taken before it could be older than a node added meanwhile, whose
  // age, say 100 - 101, would wrap to over four billion and expire it.
  const uint32_t now = clockMs_();
  for (auto it = nodes_.begin(); it != nodes_.end(); ++it) {
    if (it->second.remainingSeconds(now) == 0) {
      nodes_.erase(it);
      return;
    }
  }
}

void Explorer::clearNodes() {
  std::lock_guard lock(nodeMutex_);
  nodes_.clear();
}

size_t Explorer::nodeCount() const {
  std::lock_guard lock(nodeMutex_);
  return nodes_.size();
}

std::vector<ServiceNode> Explorer::nodes() const {
  std::lock_guard lock(nodeMutex_);
  std::vector<ServiceNode> out;
  for (const auto& [address, node] : nodes_) out.push_back(node);
  return out;
}

void Explorer::makeRoom(uint32_t nowMs) {
  // The oldest node still unresolved, else the oldest of all.
  auto victim = nodes_.end();
  // Pairs compare the flag first, so an unresolved node aged 1 s goes before a resolved one aged
  // 20 s; age decides only among equals.
  auto rank = [nowMs](const ServiceNode& n) {
    const bool resolved = n.srvSeen && n.addressSeen;
    return std::make_pair(!resolved, nowMs - n.createdMs);
  };
  for (auto it = nodes_.begin(); it != nodes_.end(); ++it) {
    if (victim == nodes_.end() || rank(it->second) > rank(victim->second)) victim = it;
  }
  if (victim != nodes_.end()) nodes_.erase(victim);
}

void Explorer::onPtr(const std::string& sender, const std::string& instance) {
  std::lock_guard lock(nodeMutex_);
  if (nodes_.contains(sender)) return;
  const uint32_t now = clockMs_();
  if (nodes_.size() >= kMaxNodes) makeRoom(now);
  ServiceNode node;
  node.address = sender;
  node.instance = instance;
  node.ptrSeen = true;
  node.createdMs = now;
  nodes_.emplace(sender, std::move(node));
}

void Explorer::onSrv(const std::string& sender, const std::string&, const std::string& host,
                     const std::string& portText) {
  std::lock_guard lock(nodeMutex_);
  auto it = nodes_.find(sender);
  if (it == nodes_.end() || it->second.srvSeen) return;
  uint16_t port = 0;
  // Checked before any field is written, so a bad port leaves the node without its SRV and
  // onNodeUpdate asks again.
  if (!parsePort(portText, port)) return;
  it->second.host = host;
  it->second.port = port;
  it->second.srvSeen = true;
}

void Explorer::onAddress(const std::string& sender, const std::string& host,
                         const std::string& address) {
  std::lock_guard lock(nodeMutex_);
  auto it = nodes_.find(sender);
  // The host is known once the SRV is stored, so an address ahead of it is dropped and asked for
  // later.
  if (it == nodes_.end() || it->second.host != host) return;
  it->second.address = address;
  it->second.addressSeen = true;
}

void Explorer::onTxt(const std::string& sender, const std::vector<std::string>& strings) {
  std::lock_guard lock(nodeMutex_);
  if (auto it = nodes_.find(sender); it != nodes_.end()) it->second.txtSeen = true;
  const std::shared_ptr<NMEADeviceInfo> record = buildDeviceInfoFromTxt(sender, strings);
  owner_.onServiceUpdated(sender, *record);
}

void Explorer::onNodeUpdate(const std::string& sender) {
  std::lock_guard lock(nodeMutex_);
  auto it = nodes_.find(sender);
  if (it == nodes_.end()) return;
  const ServiceNode& node = it->second;
  if (node.srvSeen && node.addressSeen) {
    owner_.onServiceFound(sender, node.port, node.instance);
  } else if (node.srvSeen) {
    client_.queryAddress(node.host);
  } else {
    client_.querySrv(node.instance);
  }
}

}  // namespace Pelorvane::Discovery

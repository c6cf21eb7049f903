// A simulated IP device answering multicast DNS on the loopback interface of a private network
// namespace. It joins 224.0.0.251 on port 5353 and answers the queries of the "_ruv._tcp" browse:
// PTR for the service, SRV for its instance, A (and AAAA) for its host, TXT, with TXT strings
// that are reply frames from the simulator's own reply builder. Its datagrams leave from the
// address it plays (any 127.x address: several responders, or one that moves, play several
// hosts). Options: which records answer a PTR query and in what order, name compression, silence;
// it also sends any datagram the test makes, from any address, for hostile input. It logs every
// query with its time on the test's clock. DNS encoding and parsing are its own, written apart
// from the discovery code. Setters and readers from any thread; answers on its own thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "simulator/BemReplyFrames.h"

namespace Pelorvane::Simulator {

enum : uint16_t {
  kMdnsA = 1,
  kMdnsPtr = 12,
  kMdnsTxt = 16,
  kMdnsAaaa = 28,
  kMdnsSrv = 33,
};

// A DNS message built record by record: answers first, then (after beginAdditional) the
// additional section. With compression on, a name whose ending was written before ends in a
// pointer to it.
class DnsWriter {
 public:
  explicit DnsWriter(uint16_t id = 0, uint16_t flags = 0x8400, bool compress = false);

  DnsWriter& question(const std::string& name, uint16_t type);
  DnsWriter& beginAdditional();
  DnsWriter& record(const std::string& owner, uint16_t type, const std::vector<uint8_t>& rdata);
  DnsWriter& ptr(const std::string& owner, const std::string& target);
  DnsWriter& srv(const std::string& owner, const std::string& target, uint16_t port);
  DnsWriter& a(const std::string& owner, const std::string& address);
  DnsWriter& aaaa(const std::string& owner, const std::vector<uint8_t>& address16);
  DnsWriter& txt(const std::string& owner, const std::vector<std::vector<uint8_t>>& strings);

  std::vector<uint8_t> bytes() const { return bytes_; }

 private:
  // Fills a record's data, which will start at the given offset of the message.
  using RdataWriter = std::function<void(std::vector<uint8_t>& out, size_t at)>;
  DnsWriter& put(const std::string& owner, uint16_t type, const RdataWriter& fill);
  // Offsets of compressed names are `base` + the position in `out`.
  void name(std::vector<uint8_t>& out, size_t base, const std::string& name);
  void count(size_t at);

  std::vector<uint8_t> bytes_;
  bool compress_;
  bool additional_ = false;
  std::map<std::string, size_t> written_;  // name ending -> offset
};

// What the TXT frames of a simulated IP device say.
struct IpDeviceIdentity {
  uint16_t modelId = 14;
  uint32_t serialId = 3000001;
  GatewayHardwareInfo hardware;
  uint16_t operatingMode = 2;
  GatewayProductInfo product;
  uint64_t name = 0;
  std::vector<uint8_t> pcodes{1, 0, 1};
  uint8_t baudPort = 1;
  uint8_t baudProtocol = 1;
  uint32_t storeBaud = 38400;
  std::array<std::string, 3> canInfo{"Wheelhouse", "Mast", "Quayset rig"};
};

// One reply frame per command (0x10, 0x13, 0x17, 0x41, 0x42, 0x43, 0x44, 0x45), in order.
std::vector<std::vector<uint8_t>> txtFrames(const IpDeviceIdentity& identity,
                                            const std::vector<uint8_t>& commands);

struct MdnsQuerySeen {
  uint32_t timeMs = 0;
  std::string from;
  std::string name;
  uint16_t type = 0;
  std::vector<uint8_t> bytes;
};

struct MdnsResponderOptions {
  std::string address = "127.0.0.2";          // where its datagrams come from
  std::string interfaceAddress = "127.0.0.1";  // where it joins the group
  std::string service = "_ruv._tcp.local";
  std::string instance = "KDF-1 3000001";
  std::string host = "kdf1-3000001";
  uint16_t port = 4242;
  // The records that answer a PTR query, in this order.
  std::vector<uint16_t> ptrAnswer{kMdnsPtr, kMdnsSrv, kMdnsTxt, kMdnsA};
  std::vector<std::vector<uint8_t>> txt;
  bool compress = false;
};

class MdnsResponder {
 public:
  static constexpr uint16_t kPort = 5353;
  static constexpr const char* kGroup = "224.0.0.251";

  explicit MdnsResponder(MdnsResponderOptions options, std::function<uint32_t()> clockMs = {});
  ~MdnsResponder();
  MdnsResponder(const MdnsResponder&) = delete;
  MdnsResponder& operator=(const MdnsResponder&) = delete;

  // Opens the socket and starts answering; false (with error()) when the socket cannot be set up.
  bool start();
  void stop();
  std::string error() const;

  MdnsResponderOptions options() const;
  void setOptions(const MdnsResponderOptions& options);
  // Queries are still logged while silent.
  void setSilent(bool silent);

  std::vector<MdnsQuerySeen> queries() const;
  // Until `count` queries for which `match` holds have been logged; each is logged once its
  // answer has gone out.
  bool waitForQueries(size_t count, const std::function<bool(const MdnsQuerySeen&)>& match,
                      std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;
  // Datagrams sent that a client takes as responses (QR set, 4 to 2000 bytes).
  uint64_t responsesSent() const;

  // Sends one datagram to the group from `from` (the own address when empty).
  bool sendFrom(const std::vector<uint8_t>& datagram, const std::string& from = "");
  // The answer to a PTR query, unasked.
  bool announce();
  std::vector<uint8_t> ptrResponse() const;

 private:
  void receiveLoop();
  void answer(const MdnsQuerySeen& query);
  std::vector<uint8_t> responseTo(const MdnsQuerySeen& query, const MdnsResponderOptions& o) const;
  bool sendLocked(const std::vector<uint8_t>& datagram, const std::string& from);

  std::function<uint32_t()> clockMs_;
  mutable std::mutex mutex_;
  mutable std::condition_variable logged_;
  MdnsResponderOptions options_;
  bool silent_ = false;
  std::vector<MdnsQuerySeen> queries_;
  uint64_t responses_ = 0;
  std::string error_;

  std::mutex sendMutex_;
  int fd_ = -1;
  int wakeFd_ = -1;
  std::thread thread_;
};

}  // namespace Pelorvane::Simulator

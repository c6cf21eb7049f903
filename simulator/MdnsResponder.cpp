/*
 * Encodes DNS messages and runs the thread that answers queries with them. receiveLoop parses a
 * datagram, answer takes a copy of the options and has responseTo build a message through
 * DnsWriter, sendLocked puts it on the group, and only then is the query logged and any waiter
 * woken. mutex_ guards options, silence, log, counter and error text; sendMutex_ keeps the choice
 * of source address and the send together. sendLocked takes mutex_ while sendMutex_ is held, so
 * the two must not be nested the other way round. Call start before sending; stop joins the thread
 * before it closes the descriptors.
 */
#include "simulator/MdnsResponder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace Pelorvane::Simulator {
namespace {

constexpr uint16_t kClassIn = 1;
constexpr uint32_t kTtl = 120;
constexpr uint16_t kResponseBit = 0x8000;
// A compression pointer has 14 bits for its offset, so this is the farthest position one can name.
constexpr size_t kMaxOffset = 0x3FFF;
constexpr size_t kLargestAccepted = 2000;

void put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, static_cast<uint16_t>(v >> 16));
  put16(out, static_cast<uint16_t>(v));
}

// "KDF-1 3000001._ruv._tcp.local" gives four labels; a final dot adds no empty one.
std::vector<std::string> labelsOf(const std::string& name) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < name.size()) {
    size_t dot = name.find('.', start);
    if (dot == std::string::npos) dot = name.size();
    out.push_back(name.substr(start, dot - start));
    start = dot + 1;
  }
  return out;
}

bool isResponseDatagram(const std::vector<uint8_t>& d) {
  return d.size() >= 4 && d.size() <= kLargestAccepted && (d[2] << 8 & kResponseBit) != 0;
}

// The first question of a query; false for anything else.
bool parseQuery(const uint8_t* d, size_t n, MdnsQuerySeen& q) {
  // Needs the whole 12-byte header, the response bit clear and at least one question; a response
  // heard on the group, from whichever responder, ends here.
  if (n < 12 || (d[2] & 0x80) != 0 || (d[4] << 8 | d[5]) == 0) return false;
  size_t pos = 12;
  while (pos < n && d[pos] != 0) {
    const uint8_t len = d[pos];
    // Lengths above 63 include compression pointers, whose top two bits are set, so a query with a
    // compressed first name is refused.
    if (len > 63 || pos + 1 + len > n) return false;
    if (!q.name.empty()) q.name += '.';
    q.name.append(reinterpret_cast<const char*>(d + pos + 1), len);
    pos += 1 + len;
  }
  // The name's zero byte, the type and the class take five bytes; this also catches a name that
  // ran to the end without its zero.
  if (pos + 5 > n) return false;
  q.type = static_cast<uint16_t>(d[pos + 1] << 8 | d[pos + 2]);
  q.bytes.assign(d, d + n);
  return true;
}

}  // namespace

DnsWriter::DnsWriter(uint16_t id, uint16_t flags, bool compress) : compress_(compress) {
  put16(bytes_, id);
  put16(bytes_, flags);
  // The header's four counts start at zero and are raised by count() as entries are added.
  bytes_.resize(12, 0);
}

void DnsWriter::count(size_t at) {
  const uint16_t n = static_cast<uint16_t>((bytes_[at] << 8 | bytes_[at + 1]) + 1);
  bytes_[at] = static_cast<uint8_t>(n >> 8);
  bytes_[at + 1] = static_cast<uint8_t>(n);
}

void DnsWriter::name(std::vector<uint8_t>& out, size_t base, const std::string& text) {
  const std::vector<std::string> labels = labelsOf(text);
  for (size_t i = 0; i < labels.size(); ++i) {
    // Looks for the longest ending already written, as i moves from the whole name towards its
    // last label. With _ruv._tcp.local at offset 12, an instance name written later with that
    // ending becomes its own label followed by 0xC00C.
    std::string ending;
    for (size_t k = i; k < labels.size(); ++k) ending += (k > i ? "." : "") + labels[k];
    if (compress_) {
      if (auto it = written_.find(ending); it != written_.end()) {
        put16(out, static_cast<uint16_t>(0xC000 | it->second));
        return;
      }
      // base is 0 when out is the message itself, and the data's future offset when out is a
      // record's data, so the sum is a message offset either way. Endings too far along for a
      // pointer are not remembered.
      if (base + out.size() <= kMaxOffset) written_.emplace(ending, base + out.size());
    }
    out.push_back(static_cast<uint8_t>(labels[i].size()));
    out.insert(out.end(), labels[i].begin(), labels[i].end());
  }
  out.push_back(0);
}

DnsWriter& DnsWriter::question(const std::string& text, uint16_t type) {
  name(bytes_, 0, text);
  put16(bytes_, type);
  put16(bytes_, kClassIn);
  count(4);
  return *this;
}

DnsWriter& DnsWriter::beginAdditional() {
  additional_ = true;
  return *this;
}

DnsWriter& DnsWriter::put(const std::string& owner, uint16_t type, const RdataWriter& fill) {
  name(bytes_, 0, owner);
  // Built apart because its length goes before it. The owner must already be written, as the
  // offsets of names in the data depend on where the data will start.
  std::vector<uint8_t> rdata;
  fill(rdata, bytes_.size() + 10);  // the data follows type, class, TTL and length
  put16(bytes_, type);
  put16(bytes_, kClassIn);
  put32(bytes_, kTtl);
  put16(bytes_, static_cast<uint16_t>(rdata.size()));
  bytes_.insert(bytes_.end(), rdata.begin(), rdata.end());
  count(additional_ ? 10 : 6);
  return *this;
}

DnsWriter& DnsWriter::record(const std::string& owner, uint16_t type,
                             const std::vector<uint8_t>& rdata) {
  return put(owner, type, [&](std::vector<uint8_t>& out, size_t) { out = rdata; });
}

DnsWriter& DnsWriter::ptr(const std::string& owner, const std::string& target) {
  return put(owner, kMdnsPtr, [&](std::vector<uint8_t>& out, size_t at) { name(out, at, target); });
}

DnsWriter& DnsWriter::srv(const std::string& owner, const std::string& target, uint16_t port) {
  return put(owner, kMdnsSrv, [&](std::vector<uint8_t>& out, size_t at) {
    put16(out, 0);  // priority
    put16(out, 0);  // weight
    put16(out, port);
    // out already holds six bytes, so name() places the target at offset at + 6.
    name(out, at, target);
  });
}

DnsWriter& DnsWriter::a(const std::string& owner, const std::string& address) {
  std::vector<uint8_t> rdata(4);
  inet_pton(AF_INET, address.c_str(), rdata.data());
  return record(owner, kMdnsA, rdata);
}

DnsWriter& DnsWriter::aaaa(const std::string& owner, const std::vector<uint8_t>& address16) {
  return record(owner, kMdnsAaaa, address16);
}

DnsWriter& DnsWriter::txt(const std::string& owner,
                          const std::vector<std::vector<uint8_t>>& strings) {
  std::vector<uint8_t> rdata;
  for (const auto& s : strings) {
    // The length goes in one byte, so a string may have at most 255 bytes.
    rdata.push_back(static_cast<uint8_t>(s.size()));
    rdata.insert(rdata.end(), s.begin(), s.end());
  }
  return record(owner, kMdnsTxt, rdata);
}

std::vector<std::vector<uint8_t>> txtFrames(const IpDeviceIdentity& d,
                                            const std::vector<uint8_t>& commands) {
  std::vector<std::vector<uint8_t>> out;
  for (uint8_t command : commands) {
    std::vector<uint8_t> content;
    switch (command) {
      case 0x10:
        content = hardwareInfoContent(d.hardware, d.operatingMode);
        break;
      case 0x13:
        content = portStatesContent(d.pcodes);
        break;
      case 0x17:
        content = portBaudContent(4, d.baudPort, d.baudProtocol, d.storeBaud, d.storeBaud);
        break;
      case 0x41:
        content = productInfoContent(d.product);
        break;
      case 0x42: {
        CanConfig can;
        can.name = nameBytes(d.name);
        content = canConfigContent(can);
        break;
      }
      case 0x43:
      case 0x44:
      case 0x45:
        content = canInfoContent(d.canInfo[command - 0x43]);
        break;
      default:
        // Goes on with the next command, so an unknown one adds no frame and the result can be
        // shorter than the list.
        continue;
    }
    out.push_back(bemReplyFrame(d.modelId, d.serialId, command, content, 0,
                                command == 0x41 ? 6 : 0));
  }
  return out;
}

MdnsResponder::MdnsResponder(MdnsResponderOptions options, std::function<uint32_t()> clockMs)
    : clockMs_(clockMs ? std::move(clockMs) : std::function<uint32_t()>([] { return 0u; })),
      options_(std::move(options)) {}

MdnsResponder::~MdnsResponder() { stop(); }

bool MdnsResponder::start() {
  // On failure the descriptors opened so far stay in their fields, and stop() or the destructor
  // closes them.
  auto fail = [this](const std::string& what) {
    std::lock_guard lock(mutex_);
    error_ = what + ": " + std::strerror(errno);
    return false;
  };
  fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return fail("socket");
  const int one = 1;
  const int zero = 0;
  if (setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0) return fail("reuse");
  // Keeps out datagrams of groups joined only by other sockets on this host, which Linux delivers
  // by default.
  setsockopt(fd_, IPPROTO_IP, IP_MULTICAST_ALL, &zero, sizeof zero);
  // The address stays zero (any): a socket bound to a host address would not receive what is sent
  // to the group's address.
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(kPort);
  if (bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return fail("bind");
  ip_mreq membership{};
  inet_pton(AF_INET, kGroup, &membership.imr_multiaddr);
  inet_pton(AF_INET, options().interfaceAddress.c_str(), &membership.imr_interface);
  if (setsockopt(fd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership) != 0) {
    return fail("join");
  }
  const uint8_t loop = 0;
  setsockopt(fd_, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop);
  wakeFd_ = eventfd(0, EFD_CLOEXEC);
  if (wakeFd_ < 0) return fail("eventfd");
  thread_ = std::thread([this] { receiveLoop(); });
  return true;
}

void MdnsResponder::stop() {
  if (thread_.joinable()) {
    const uint64_t one = 1;
    // Makes the event descriptor readable, which wakes the poll that waits without a timeout.
    [[maybe_unused]] const ssize_t n = write(wakeFd_, &one, sizeof one);
    thread_.join();
  }
  if (fd_ >= 0) close(fd_);
  if (wakeFd_ >= 0) close(wakeFd_);
  fd_ = wakeFd_ = -1;
}

std::string MdnsResponder::error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

MdnsResponderOptions MdnsResponder::options() const {
  std::lock_guard lock(mutex_);
  return options_;
}

void MdnsResponder::setOptions(const MdnsResponderOptions& options) {
  std::lock_guard lock(mutex_);
  // Later answers use the new options, but interfaceAddress is read by start alone, so changing it
  // here does not move the group membership.
  options_ = options;
}

void MdnsResponder::setSilent(bool silent) {
  std::lock_guard lock(mutex_);
  silent_ = silent;
}

std::vector<MdnsQuerySeen> MdnsResponder::queries() const {
  std::lock_guard lock(mutex_);
  return queries_;
}

bool MdnsResponder::waitForQueries(size_t count,
                                   const std::function<bool(const MdnsQuerySeen&)>& match,
                                   std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // The predicate runs with mutex_ held, so match must not call this object's locking methods.
  // Each check counts the whole log, including queries from before the call.
  return logged_.wait_for(lock, timeout, [&] {
    size_t n = 0;
    for (const MdnsQuerySeen& q : queries_) n += match(q) ? 1 : 0;
    return n >= count;
  });
}

uint64_t MdnsResponder::responsesSent() const {
  std::lock_guard lock(mutex_);
  return responses_;
}

bool MdnsResponder::sendLocked(const std::vector<uint8_t>& datagram, const std::string& from) {
  in_addr source{};
  if (inet_pton(AF_INET, from.c_str(), &source) != 1) return false;
  // Sets both the outgoing interface and the source address on the shared socket; the caller holds
  // sendMutex_ so that another send cannot change them before sendto.
  if (setsockopt(fd_, IPPROTO_IP, IP_MULTICAST_IF, &source, sizeof source) != 0) return false;
  sockaddr_in group{};
  group.sin_family = AF_INET;
  group.sin_port = htons(kPort);
  inet_pton(AF_INET, kGroup, &group.sin_addr);
  const ssize_t n = sendto(fd_, datagram.data(), datagram.size(), 0,
                           reinterpret_cast<sockaddr*>(&group), sizeof group);
  if (n != static_cast<ssize_t>(datagram.size())) return false;
  if (isResponseDatagram(datagram)) {
    std::lock_guard lock(mutex_);
    ++responses_;
  }
  return true;
}

bool MdnsResponder::sendFrom(const std::vector<uint8_t>& datagram, const std::string& from) {
  const std::string source = from.empty() ? options().address : from;
  std::lock_guard lock(sendMutex_);
  return sendLocked(datagram, source);
}

std::vector<uint8_t> MdnsResponder::ptrResponse() const {
  MdnsQuerySeen query;
  const MdnsResponderOptions o = options();
  // Poses as a received PTR query, so the unasked message equals the answer a real one gets.
  query.name = o.service;
  query.type = kMdnsPtr;
  return responseTo(query, o);
}

bool MdnsResponder::announce() { return sendFrom(ptrResponse()); }

std::vector<uint8_t> MdnsResponder::responseTo(const MdnsQuerySeen& q,
                                               const MdnsResponderOptions& o) const {
  const std::string instanceName = o.instance + "." + o.service;
  const std::string hostName = o.host + ".local";
  DnsWriter w(0, 0x8400, o.compress);
  std::vector<uint16_t> records;
  // Names are compared exactly, letter case included; without a match records stays empty and so
  // does the result.
  if (q.type == kMdnsPtr && q.name == o.service) {
    records = o.ptrAnswer;
  } else if ((q.type == kMdnsSrv || q.type == kMdnsTxt) && q.name == instanceName) {
    records = {q.type};
  } else if ((q.type == kMdnsA || q.type == kMdnsAaaa) && q.name == hostName) {
    records = {q.type};
  }
  size_t written = 0;
  for (uint16_t type : records) {
    switch (type) {
      case kMdnsPtr:
        w.ptr(o.service, instanceName);
        break;
      case kMdnsSrv:
        w.srv(instanceName, hostName, o.port);
        break;
      case kMdnsTxt:
        // continue skips the count below, so a TXT query without strings to give gets no datagram
        // at all.
        if (o.txt.empty()) continue;
        w.txt(instanceName, o.txt);
        break;
      case kMdnsA:
        w.a(hostName, o.address);
        break;
      case kMdnsAaaa: {
        std::vector<uint8_t> v6(16, 0);
        // Gives fe80::2, whatever address the options hold.
        v6[0] = 0xFE;
        v6[1] = 0x80;
        v6[15] = 2;
        w.aaaa(hostName, v6);
        break;
      }
      default:
        continue;
    }
    ++written;
  }
  return written > 0 ? w.bytes() : std::vector<uint8_t>{};
}

void MdnsResponder::answer(const MdnsQuerySeen& query) {
  MdnsResponderOptions o;
  {
    std::lock_guard lock(mutex_);
    if (silent_) return;
    // Copied under the same lock as the silence check, so that the message and its source address
    // come from one set of options.
    o = options_;
  }
  const std::vector<uint8_t> response = responseTo(query, o);
  if (response.empty()) return;
  std::lock_guard lock(sendMutex_);
  sendLocked(response, o.address);
}

void MdnsResponder::receiveLoop() {
  std::vector<uint8_t> buffer(9000);
  for (;;) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Checked before the socket, so stop ends the loop even while datagrams are waiting.
    if (fds[1].revents != 0) return;
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    // poll can report a datagram that the kernel then discards, and a blocking read would wait
    // where stop cannot wake it.
    const ssize_t n = recvfrom(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT,
                               reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (n < 0) continue;
    MdnsQuerySeen query;
    if (!parseQuery(buffer.data(), static_cast<size_t>(n), query)) continue;
    char text[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
    query.from = text;
    query.timeMs = clockMs_();
    // Answered before it is logged: a test that saw the query also sees the answer counted.
    answer(query);
    {
      std::lock_guard lock(mutex_);
      queries_.push_back(query);
    }
    logged_.notify_all();
  }
}

}  // namespace Pelorvane::Simulator

/*
 * Browses for one service over multicast DNS. start() makes and opens the socket, the query
 * methods send one question at a time through sendQuery(), and onReceive() decodes what comes back
 * and hands the matching records to the observer. The service name and address family given to
 * start() shape the queries and filter the answers; they carry no lock, so they change only after
 * the old socket is destroyed. The mutex covers just the socket pointer and the sending.
 */
#include "discovery/MdnsClient.h"

#include "discovery/DesktopMulticastSocket.h"
#include "discovery/DnsMessage.h"

namespace Pelorvane::Discovery {
namespace {

constexpr const char* kSocketName = "mdns";
// A TXT record under this name is taken like one under the full service name.
constexpr const char* kBareTxtName = "RUV";

std::string upToFirstDot(const std::string& s) { return s.substr(0, s.find('.')); }

// The size test comes first: without it the unsigned subtraction would wrap for a short s.
bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

Client::Client(Observer& observer, uint16_t queryId, SocketFactory sockets)
    : observer_(observer),
      queryId_(queryId),
      sockets_(sockets ? std::move(sockets) : SocketFactory(DeviceLib::createMulticastSocket)) {}

Client::~Client() { stop(); }

// Leaves socket_ null, so a query sent meanwhile does nothing, and lets the caller destroy the
// socket after the mutex is released.
std::unique_ptr<DeviceLib::IMulticastSocket> Client::takeSocket() {
  std::lock_guard lock(mutex_);
  return std::move(socket_);
}

bool Client::start(const ServiceName& service, const std::string& interfaceAddress) {
  // The old socket goes first: its receive thread reads the names set below. It is closed
  // outside the mutex, since that thread may be waiting for the mutex to send a query.
  takeSocket().reset();
  std::unique_ptr<DeviceLib::IMulticastSocket> socket = sockets_(kSocketName);
  if (!socket) {
    fullServiceName_.clear();
    return false;
  }
  fullServiceName_ = service.name + kDomain;
  family_ = service.family;
  socket->addObserver(this);
  socket->open(kPort, family_, family_ == 1 ? kGroupV6 : kGroupV4, interfaceAddress);
  std::lock_guard lock(mutex_);
  socket_ = std::move(socket);
  return true;
}

void Client::stop() { takeSocket().reset(); }

void Client::sendQuery(const std::string& name, uint16_t type) {
  const DnsMessage query = encodeDnsMessage(queryId_, name, type);
  std::lock_guard lock(mutex_);
  if (socket_) socket_->send(query.bytes.data(), static_cast<int>(query.length));
}

void Client::queryPtr() { sendQuery(fullServiceName_, kDnsTypePtr); }

void Client::querySrv(const std::string& instance) {
  sendQuery(instance + "." + fullServiceName_, kDnsTypeSrv);
}

void Client::queryAddress(const std::string& host) {
  sendQuery(host + kDomain, family_ == 1 ? kDnsTypeAaaa : kDnsTypeA);
}

void Client::onReceive(const std::string& sender, const uint8_t* data, int length) {
  // A negative length counts as an empty datagram instead of wrapping to a huge size.
  const DnsMessage message = decodeDnsMessage(data, length > 0 ? static_cast<size_t>(length) : 0);
  // Queries of other hosts, and our own coming back, are not for us.
  if (!isResponse(message)) return;
  for (const DnsRecord& r : message.records) {
    const std::string nameLabel = upToFirstDot(r.name);
    switch (r.type) {
      case kDnsTypeA:
        if (family_ == 0) observer_.onAddress(sender, nameLabel, r.text);
        break;
      case kDnsTypeAaaa:
        if (family_ == 1) observer_.onAddress(sender, nameLabel, r.text);
        break;
      case kDnsTypePtr: {
        const size_t dot = r.text.find('.');
        // What follows the first dot must be the full service name: for "_ruv._tcp",
        // "Boat._ruv._tcp.local" gives the instance "Boat", while a pointer to another service is
        // dropped.
        if (dot != std::string::npos && r.text.compare(dot + 1, std::string::npos,
                                                       fullServiceName_) == 0) {
          observer_.onPtr(sender, upToFirstDot(r.text));
        }
        break;
      }
      case kDnsTypeTxt:
        if (r.text == kBareTxtName || endsWith(r.text, fullServiceName_)) {
          observer_.onTxt(sender, r.txtStrings);
        }
        break;
      case kDnsTypeSrv:
        // A text such as "box.local:8080" gives the host "box" and the port text "8080"; without a
        // colon the port text is empty.
        if (r.text.find(kDomain) != std::string::npos) {
          const size_t colon = r.text.find(':');
          observer_.onSrv(sender, nameLabel, upToFirstDot(r.text),
                          colon == std::string::npos ? std::string() : r.text.substr(colon + 1));
        }
        break;
      default:
        break;
    }
  }
  observer_.onNodeUpdate(sender);
  ++responses_;
}

}  // namespace Pelorvane::Discovery

// Multicast sockets in memory for the explorer's and IP discovery's unit tests: every socket the
// code under test makes is kept, records what it sends, and hands a datagram the test delivers to
// its observers as the receive thread would.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "discovery/DnsMessage.h"
#include "discovery/IMulticastSocket.h"
#include "discovery/MdnsClient.h"

namespace Pelorvane::Discovery::testing {

class FakeSocket : public DeviceLib::IMulticastSocket {
 public:
  int open(uint16_t port, uint32_t family, const std::string& group,
           const std::string& interfaceAddress) override {
    std::lock_guard lock(mutex_);
    open_ = true;
    port_ = port;
    family_ = family;
    group_ = group;
    interface_ = interfaceAddress;
    return 0;
  }
  int close() override {
    std::lock_guard lock(mutex_);
    open_ = false;
    return 0;
  }
  bool isOpen() const override {
    std::lock_guard lock(mutex_);
    return open_;
  }
  int addObserver(DeviceLib::IMulticastSocketObserver* observer) override {
    std::lock_guard lock(mutex_);
    observers_.push_back(observer);
    return 0;
  }
  int send(const uint8_t* data, int length) override {
    std::lock_guard lock(mutex_);
    sent_.emplace_back(data, data + length);
    return 0;
  }

  void deliver(const std::string& sender, const std::vector<uint8_t>& datagram) {
    std::vector<DeviceLib::IMulticastSocketObserver*> observers;
    {
      std::lock_guard lock(mutex_);
      if (!open_) return;
      observers = observers_;
    }
    for (auto* o : observers) o->onReceive(sender, datagram.data(), static_cast<int>(datagram.size()));
  }
  // The questions sent so far, decoded.
  std::vector<DnsQuestion> questions() const {
    std::lock_guard lock(mutex_);
    std::vector<DnsQuestion> out;
    for (const auto& d : sent_) {
      const DnsMessage m = decodeDnsMessage(d.data(), d.size());
      out.insert(out.end(), m.questions.begin(), m.questions.end());
    }
    return out;
  }
  std::vector<std::vector<uint8_t>> sent() const {
    std::lock_guard lock(mutex_);
    return sent_;
  }
  std::string interfaceAddress() const {
    std::lock_guard lock(mutex_);
    return interface_;
  }
  std::string group() const {
    std::lock_guard lock(mutex_);
    return group_;
  }

 private:
  mutable std::mutex mutex_;
  bool open_ = false;
  uint16_t port_ = 0;
  uint32_t family_ = 0;
  std::string group_;
  std::string interface_;
  std::vector<DeviceLib::IMulticastSocketObserver*> observers_;
  std::vector<std::vector<uint8_t>> sent_;
};

// What the code under test owns: a handle on a FakeSocket that the test keeps too. Destroying the
// handle closes the socket.
class FakeSocketHandle : public DeviceLib::IMulticastSocket {
 public:
  explicit FakeSocketHandle(std::shared_ptr<FakeSocket> socket) : socket_(std::move(socket)) {}
  ~FakeSocketHandle() override { socket_->close(); }
  int open(uint16_t port, uint32_t family, const std::string& group,
           const std::string& interfaceAddress) override {
    return socket_->open(port, family, group, interfaceAddress);
  }
  int close() override { return socket_->close(); }
  bool isOpen() const override { return socket_->isOpen(); }
  int addObserver(DeviceLib::IMulticastSocketObserver* observer) override {
    return socket_->addObserver(observer);
  }
  int send(const uint8_t* data, int length) override { return socket_->send(data, length); }

 private:
  std::shared_ptr<FakeSocket> socket_;
};

// Makes the sockets and keeps each; a closed one delivers nothing.
class FakeSockets {
 public:
  SocketFactory factory() {
    return [this](const std::string&) {
      auto socket = std::make_shared<FakeSocket>();
      std::lock_guard lock(mutex_);
      made_.push_back(socket);
      return std::make_unique<FakeSocketHandle>(socket);
    };
  }
  std::shared_ptr<FakeSocket> last() {
    std::lock_guard lock(mutex_);
    return made_.empty() ? nullptr : made_.back();
  }
  size_t count() {
    std::lock_guard lock(mutex_);
    return made_.size();
  }

 private:
  std::mutex mutex_;
  std::vector<std::shared_ptr<FakeSocket>> made_;
};

}  // namespace Pelorvane::Discovery::testing

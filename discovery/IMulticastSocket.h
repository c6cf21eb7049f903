// A UDP socket joined to one multicast group, with a receive thread of its own that hands every
// datagram to its observers. The mDNS client owns one per browsed service.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace DeviceLib {

class IMulticastSocketObserver {
 public:
  virtual ~IMulticastSocketObserver() = default;
  // On the receive thread, once per datagram, with the socket's observer mutex held: it must not
  // call addObserver or close on the same socket. `data` is valid only during the call.
  virtual void onReceive(const std::string& senderAddress, const uint8_t* data, int length) = 0;
};

class IMulticastSocket {
 public:
  virtual ~IMulticastSocket() = default;
  // familyCode 0 is IPv4, anything else IPv6. 0, or a negative ZVRErrorCode_e.
  virtual int open(uint16_t port, uint32_t familyCode, const std::string& group,
                   const std::string& interfaceAddress) = 0;
  // Ends the receive thread and closes the socket; always 0.
  virtual int close() = 0;
  virtual bool isOpen() const = 0;
  // Observers live as long as the socket; -2997 for one already added.
  virtual int addObserver(IMulticastSocketObserver* observer) = 0;
  // 0 when the whole datagram went to the group; any thread.
  virtual int send(const uint8_t* data, int length) = 0;
};

}  // namespace DeviceLib

// A device port: what a connection talks to its device through (a serial port, a replayed log).
// Received bytes go to the device observers, on the port's own thread, under the observer lock.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Pelorvane {

class IDeviceObserver_s {
 public:
  virtual ~IDeviceObserver_s() = default;
  virtual void onDeviceStatus(int32_t code) = 0;
  // `name` is empty for the port's own device; the bytes live until the call returns.
  virtual void onRxData(const std::string& name, const uint8_t* data, uint64_t count) = 0;
  virtual void onConnect() = 0;
  // The device went away (for a serial port: hang-up or unplug); the port is closed.
  virtual void onDisconnect() = 0;
};

// The base answers -3 (not supported) to every operation that a port does not replace.
class IDevice_s {
 public:
  virtual ~IDevice_s() = default;
  virtual int32_t open(const char* portName, uint32_t baud, uint32_t flags);
  virtual std::string name() const { return {}; }
  virtual int32_t close();
  virtual bool isOpen() const { return false; }
  virtual uint32_t baudRate() const;
  virtual int32_t write(const uint8_t* data, uint64_t len);
  virtual int32_t rxLoadPercent(uint8_t* out);

  // -2997 when the observer is already listed, else appended and 0. Waits for a delivery to end.
  int32_t addObserver(const std::shared_ptr<IDeviceObserver_s>& observer);
  // Removes every equal entry; 0.
  int32_t removeObserver(const std::shared_ptr<IDeviceObserver_s>& observer);

 protected:
  // Calls onRxData of every observer in order, under the observer lock.
  void notifyRxData(const uint8_t* data, uint64_t count);
  void notifyDisconnect();

  std::mutex observerMutex_;
  std::vector<std::shared_ptr<IDeviceObserver_s>> observers_;
};

}  // namespace Pelorvane

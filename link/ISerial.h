// The interface stack of a serial port: IData (bytes in and out), ISerial (open, close, baud
// rates, observers) and the hooks its users register. The port implementation is ComPortUart.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "link/DataStats.h"
#include "link/MsgBuffer.h"

namespace Pelorvane {

class IData {
 public:
  virtual ~IData() = default;
  virtual std::string typeName() const = 0;
  virtual std::string name() const = 0;
  virtual int32_t kind() const = 0;
  virtual IDataStats& stats() = 0;
  // Bytes accepted for sending.
  virtual uint64_t write(const uint8_t* data, uint64_t len) = 0;
  // Everything received so far, or null when nothing is waiting.
  virtual std::unique_ptr<MsgBuffer> takeReceived() = 0;
};

}  // namespace Pelorvane

namespace DeviceLib {

class ISerial;

// Told about port events; event kPortReopened (2) carries the result of the reopen that applied a
// baud-rate change.
class ISerialObserver {
 public:
  static constexpr int32_t kPortReopened = 2;
  virtual ~ISerialObserver() = default;
  virtual void onSerialEvent(ISerial* port, int32_t result, int32_t event) = 0;
};

// Sees a copy of every block written (transmit taps) or taken (receive taps).
class ISerialTap {
 public:
  virtual ~ISerialTap() = default;
  virtual void onData(ISerial* port, const Pelorvane::MsgBuffer& bytes) = 0;
};

// The baud rates a port may use: bit n of the mask enables the n-th rate of kRates.
class BaudRateProfile {
 public:
  static constexpr int32_t kRates[8] = {4800, 9600, 19200, 38400, 57600, 115200, 230400, 460800};
  explicit BaudRateProfile(int32_t defaultBaud = 115200, uint8_t mask = 127)
      : defaultBaud_(defaultBaud), mask_(mask) {}
  virtual ~BaudRateProfile() = default;
  virtual bool supports(int32_t baud) const;
  int32_t defaultBaud() const { return defaultBaud_; }
  uint8_t mask() const { return mask_; }

 private:
  int32_t defaultBaud_;
  uint8_t mask_;
};

// The caller's record for setOption("autobaud"); the port only reads and writes these two, and
// atomically (std::atomic_ref), so a caller watching the state reads them the same way.
struct AutobaudRequest {
  enum State : int32_t { kRequested = 1, kAccepted = 2, kDone = 3 };
  int32_t state = 0;
  int32_t result = 0;
};

// The standard rate a UART clocked at 14.7456 MHz really runs at for `baud`, when it lies within
// an eighth of a standard rate; 0 otherwise.
int32_t autobaudRate(uint32_t baud);

class ISerial : public Pelorvane::IData {
 public:
  // Only "autobaud" is known (value: AutobaudRequest*, null clears it); others are ignored.
  virtual int32_t setOption(const char* name, void* value) = 0;
  virtual bool isOpen() const = 0;
  // 0, or -98 (held by another program), -1175 (cannot open), -1178 (time-outs), -1179 (line
  // settings, e.g. rate).
  virtual int32_t open() = 0;
  // 0, or -1191 when the device could not be closed.
  virtual int32_t close() = 0;
  virtual const BaudRateProfile& baudRateProfile() const = 0;
  // The setters refuse a rate below 300 with -2; a new rate reaches the device at the next open.
  virtual int32_t setBaudRate(uint32_t baud, int32_t delayMs) = 0;
  virtual int32_t setActiveBaudRate(uint32_t baud, int32_t delayMs) {
    return setBaudRate(baud, delayMs);
  }
  virtual int32_t setStoredBaudRate(uint32_t baud) { return setBaudRate(baud, 0); }
  virtual uint32_t baudRate() const = 0;
  virtual uint32_t storedBaudRate() const { return baudRate(); }
  virtual void restoreStoredBaudRate() {}
  virtual bool isTxFull() const = 0;
  virtual uint64_t txFree() const = 0;
  virtual uint8_t rxLoadPeak() const { return 0; }
  virtual uint8_t txLoadPeak() const { return 0; }
  // -2997 for an observer already registered; a fifth observer is not kept (still 0).
  virtual int32_t addObserver(ISerialObserver* observer) = 0;
  virtual int32_t removeObserver(ISerialObserver* observer) = 0;
  // The periodic step (every 100 ms): statistics, fill peaks and delayed reopens.
  virtual void serviceTick(bool closePeriod) = 0;
};

}  // namespace DeviceLib

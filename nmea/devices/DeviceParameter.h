// An editable value that a device reports on the bus, held by its device record and shown and
// edited in the device-parameter table. The base has neutral defaults. Every member is guarded
// by the parameter's own mutex, so the receive thread may refresh it while other threads read.
#pragma once

#include <cstdint>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

namespace Pelorvane {

class DeviceParameter {
 public:
  // deviceId: identity number of the owner's NAME; name: the data instance in decimal.
  DeviceParameter(int32_t deviceId, std::string name, std::string value);
  virtual ~DeviceParameter() = default;
  DeviceParameter(const DeviceParameter&) = delete;
  DeviceParameter& operator=(const DeviceParameter&) = delete;

  // True once when the value has just become stale.
  virtual bool checkStale() { return false; }
  virtual int getColour() const { return 0xFFFFFF; }
  virtual std::string getMetaData() const { return {}; }
  virtual std::string getCaption() const { return getName(); }
  virtual std::string getValueText() const { return getValue(); }
  // The write request for an edited text; empty when not writable. Throws std::runtime_error
  // with a message for the user when the text is not valid.
  virtual std::string makeWriteRequest(const std::string& text) const;

  int32_t getDeviceId() const { return deviceId_; }
  std::string getName() const;
  std::string getValue() const;
  std::vector<std::string> getTargets() const;
  std::time_t getUpdatedAt() const;
  bool isStale() const;
  uint32_t getFirmwareVersion() const;
  void setFirmwareVersion(uint32_t version);

  // A fresh report: stale cleared, update time now; true when the value text changed.
  bool refresh(const std::string& value);
  // Only for tests that move the update time back.
  void setUpdatedAt(std::time_t when);

 protected:
  mutable std::mutex mutex_;
  const int32_t deviceId_;
  const std::string name_;
  std::string value_;
  std::vector<std::string> targets_;
  std::time_t updatedAt_;
  bool stale_ = false;
  uint32_t firmwareVersion_ = 0;
};

}  // namespace Pelorvane

// A firmware upgrade end to end: the simulated HRB-1 gateway behind a path that survives an
// unplug, a runtime's serial connection to it, the device record a task is given, and the
// programming files a run needs (the product firmware for the device, the bootloader and
// boot-bootloader pair in the firmware folder of a throw-away home).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/ILogger.h"
#include "foundation/testing/TempHome.h"
#include "programming/testing/FirmwareImageWriter.h"
#include "simulator/UpgradableGateway.h"

namespace Pelorvane {
class EndPoint;
class IRuntime;
class NMEADeviceInfo;
}  // namespace Pelorvane

namespace Pelorvane::Testing {

// A log that keeps every line with its code, for the worker and the caller's thread at once.
class SharedLog : public NullLogger {
 public:
  struct Line {
    int32_t code;
    std::string text;
  };
  using NullLogger::log;
  using NullLogger::logf;
  void logf(int32_t code, const char* format, ...) override __attribute__((format(printf, 3, 4)));
  void logf(const char* format, ...) override __attribute__((format(printf, 2, 3)));
  void log(int32_t code, const std::string& text, const std::string& detail) override;
  void log(const std::string& text) override;
  void logBlank() override { log(""); }

  std::vector<Line> lines() const;
  std::vector<std::string> texts() const;
  bool has(const std::string& text) const;
  bool hasStart(const std::string& start) const;
  // True when the texts occur in this order (other lines between them).
  bool inOrder(const std::vector<std::string>& texts) const;

 private:
  mutable std::mutex mutex_;
  std::vector<Line> lines_;
};

class UpgradeBench {
 public:
  static constexpr uint16_t kPlatform = 4;

  explicit UpgradeBench(uint16_t bootloaderVersion = 1950, uint16_t platform = kPlatform,
                        uint32_t baud = 115200);
  ~UpgradeBench();
  UpgradeBench(const UpgradeBench&) = delete;
  UpgradeBench& operator=(const UpgradeBench&) = delete;

  Simulator::UpgradableGateway& device() { return device_; }
  const std::shared_ptr<EndPoint>& endPoint() const { return endPoint_; }
  // An HRB-1 record with the gateway's hardware information.
  std::shared_ptr<NMEADeviceInfo> deviceInfo() const { return deviceInfo_; }
  const TempHome& home() const { return home_; }

  // The image of a product firmware of that version for the device's architecture.
  static ImageSpec productSpec(uint16_t version, uint32_t seed = 7);
  // Writes it as a programming file listing the platforms; its path.
  std::string writeProduct(uint16_t version, const std::vector<uint16_t>& platforms = {kPlatform},
                           uint32_t seed = 7);
  // The bootloader of that version and a shell into the firmware folder, named for the platform.
  static void writeBootloaderPair(uint16_t platform, uint16_t version);
  // The device runs this firmware, as after a power-up.
  void installFirmware(uint16_t version, uint32_t seed = 3);

  // The cable out; the connection stays open on the dead terminal.
  void hangUp() { device_.hangUp(); }
  // The device back behind the same path and the connection opened again.
  void replug();

 private:
  TempHome home_;
  Simulator::UpgradableGateway device_;
  std::string link_;
  uint32_t baud_;
  IRuntime* runtime_ = nullptr;
  std::shared_ptr<EndPoint> endPoint_;
  std::shared_ptr<NMEADeviceInfo> deviceInfo_;
};

}  // namespace Pelorvane::Testing

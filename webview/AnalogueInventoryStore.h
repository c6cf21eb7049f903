// The analogue sender inputs of every known device of the maker: each device's channel inventory
// and whether it can stream all channels, the latest readings per channel (and current feed of a
// gauge pair), and the latest waveform; written as the "analogue", "analogueReading" and
// "analogueWave" documents. Fed by the device refresher, the inventory fetcher, the gateway's
// sample reports and the MDT observer; read by the stream armer and the web pump. One mutex
// serialises every operation; nothing outside the store is called under it. Times are the low 32
// bits of the steady milliseconds, compared across the wrap.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "commands/ListReplies.h"
#include "controllers/SystemStatusSink.h"

namespace Pelorvane {

struct AnalogueChannel {
  uint8_t channelId = 0;
  uint8_t unit = 0;
  int8_t unitExponent = 0;
  int32_t rangeMin = 0;
  int32_t rangeMax = 0;
  uint8_t pairedChannelId = 255;
  uint8_t hwAdcId = 255;
  std::string name;
  bool configured = false;
  bool hasCalibration = false;
  bool calibrated = false;
  bool paired = false;
  bool acquired = true;
};

struct AnalogueSampleBlock {
  int32_t sum = 0;
  uint32_t divisor = 0;
  int32_t uncalibrated = 0;
  int32_t calibrated = 0;
};

struct AnalogueReadingKey {
  uint8_t channel = 255;
  uint8_t ifeed = 0;
  auto operator<=>(const AnalogueReadingKey&) const = default;
};

struct AnalogueReading {
  bool gaugePair = false;
  uint8_t gaugeId = 0;
  uint8_t sampleNumber = 0;
  uint8_t ifeed = 0;
  std::optional<uint8_t> ifeedMode;
  uint8_t rangeLevel = 0;
  AnalogueSampleBlock voltage;
  AnalogueSampleBlock current;
  int32_t resistanceMilliOhms = 0;
  bool uncalibratedValid = false;
  bool calibratedValid = false;
  bool resistanceValid = false;
  uint8_t voltageChannelId = 255;
  uint8_t currentChannelId = 255;
  uint32_t updatedMs = 0;
};

struct AnalogueWave {
  uint8_t channelId = 0;
  uint32_t seq = 0;
  uint32_t samplePeriodNs = 0;
  std::vector<double> samples;
  double rangeMin = 0;
  double rangeMax = 0;
  uint32_t receivedMs = 0;
};

enum AnalogueInventoryState : uint32_t {
  kAnalogueInventoryUnknown = 0,
  kAnalogueInventoryPending = 1,
  kAnalogueInventoryResolved = 2,
  kAnalogueInventoryUnavailable = 3,
};

enum AnalogueStreamAll : uint8_t {
  kStreamAllUnknown = 0,
  kStreamAllYes = 1,
  kStreamAllNo = 2,
};

struct AnalogueDeviceRecord {
  SystemStatusDeviceId id;
  std::string model;
  std::vector<AnalogueChannel> channels;
  uint32_t inventoryState = kAnalogueInventoryUnknown;
  uint32_t retryAtMs = 0;  // 0: at once
  uint8_t streamAll = kStreamAllUnknown;
  std::map<AnalogueReadingKey, AnalogueReading> readings;
  std::optional<AnalogueWave> wave;
  uint32_t lastUpdateMs = 0;
};

// "<model>-<serial>" in decimal.
std::string formatDeviceKey(const SystemStatusDeviceId& id);
// The form formatDeviceKey writes, each part 1 to 10 digits and at most 4294967295.
std::optional<SystemStatusDeviceId> parseDeviceKey(const std::string& text);

class AnalogueInventoryStore : public IAnalogueSampleSink {
 public:
  static constexpr size_t kMaxChannels = 48;
  static constexpr size_t kMaxWaveSamples = 512;
  static constexpr uint32_t kReadingPruneMs = 3000;
  static constexpr uint32_t kReadingStaleMs = 3001;

  // Refresher.
  void updateDevice(const SystemStatusDeviceId& id, const std::string& model, uint32_t nowMs);
  size_t removeDevicesNotIn(const std::vector<SystemStatusDeviceId>& ids);

  // Fetcher. The first unknown inventory, in id order, whose retry time has come; made pending.
  std::optional<SystemStatusDeviceId> takeNextInventoryFetch(uint32_t nowMs);
  void deferInventoryFetch(const SystemStatusDeviceId& id, uint32_t retryAtMs);
  void markInventoryUnavailable(const SystemStatusDeviceId& id);
  void setStreamAll(const SystemStatusDeviceId& id, uint8_t value);
  uint8_t getStreamAll(const SystemStatusDeviceId& id) const;
  bool applyChannelInventory(const SystemStatusDeviceId& id,
                             const DecodeAnlgChannelInventory_s& reply, uint8_t streamAll);

  // Stream armer.
  std::optional<AnalogueDeviceRecord> copyDevice(const SystemStatusDeviceId& id) const;
  // 1, 2, ... for the gauge (a paired channel of unit 0) the channel belongs to; else 0.
  uint8_t gaugeIndexOf(const SystemStatusDeviceId& id, uint8_t channel) const;

  // Data.
  bool applyChannelStatus(const SystemStatusDeviceId& id,
                          const DecodeAnalogueSampleReport_s& sample, uint32_t nowMs) override;
  bool applyMdtReadings(const SystemStatusDeviceId& id, uint8_t channel, uint32_t samplePeriodNs,
                        const std::vector<double>& samples, uint32_t nowMs);

  // Documents; the last two are empty when there is nothing to show.
  std::string buildAnalogueJson() const;
  std::string buildReadingsJson(const SystemStatusDeviceId& id, uint32_t nowMs) const;
  std::string buildWaveJson(const SystemStatusDeviceId& id) const;

 private:
  mutable std::mutex mutex_;
  std::map<SystemStatusDeviceId, AnalogueDeviceRecord> devices_;
  uint32_t waveSeq_ = 0;
};

}  // namespace Pelorvane

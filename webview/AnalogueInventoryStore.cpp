/*
 * Keeps one record per analogue device, with its channel list, latest readings and latest wave,
 * and renders them as JSON for the web view. updateDevice creates a record; the other calls leave
 * unknown devices alone. takeNextInventoryFetch hands out a device whose channels are still to be
 * fetched, and the fetch ends in applyChannelInventory, deferInventoryFetch or
 * markInventoryUnavailable. The channel list then lets applyChannelStatus turn gauge numbers into
 * channel ids. One mutex guards all records, and results leave as copies or finished strings, so
 * callers hold no reference into the store.
 */
#include "webview/AnalogueInventoryStore.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>

#include "webview/WebJson.h"

namespace Pelorvane {
namespace {

using nlohmann::json;

// Gauge numbers count just the channels that pass this test, in list order, so changing it
// renumbers the gauges.
bool gaugeChannel(const AnalogueChannel& c) { return c.paired && c.unit == 0; }

const AnalogueChannel* findChannel(const AnalogueDeviceRecord& r, uint8_t id) {
  for (const AnalogueChannel& c : r.channels) {
    if (c.channelId == id) return &c;
  }
  return nullptr;
}

// The g-th gauge channel (from 1), or null.
const AnalogueChannel* gaugeAt(const AnalogueDeviceRecord& r, uint8_t g) {
  if (g == 0) return nullptr;
  uint8_t n = 0;
  for (const AnalogueChannel& c : r.channels) {
    // The counter moves on gauge channels alone. With a gauge channel 3, a plain channel 5 and a
    // gauge channel 9, g = 2 gives channel 9.
    if (gaugeChannel(c) && ++n == g) return &c;
  }
  return nullptr;
}

// The reverse of gaugeAt: either channel of a pair gives the same number, counted from 1, and 0
// means the channel belongs to no gauge.
uint8_t gaugeIndexIn(const AnalogueDeviceRecord& r, uint8_t ch) {
  // 255 stands for "no channel". Without this check it would match the first gauge whose
  // pairedChannelId is 255.
  if (ch == 255) return 0;
  uint8_t n = 0;
  for (const AnalogueChannel& c : r.channels) {
    if (!gaugeChannel(c)) continue;
    ++n;
    if (c.channelId == ch || c.pairedChannelId == ch) return n;
  }
  return 0;
}

// Stores the reading under channel c, then drops the channel's other entries that are too old.
void storeReading(AnalogueDeviceRecord& r, uint8_t c, const AnalogueReading& reading,
                  uint32_t nowMs) {
  // For a gauge pair the feed level is part of the key, so readings at levels 1 and 2 stand side
  // by side. Other readings use level 0 and replace each other.
  const AnalogueReadingKey key{c, reading.gaugePair ? reading.ifeed : uint8_t{0}};
  r.readings[key] = reading;
  std::erase_if(r.readings, [&](const auto& entry) {
    return entry.first.channel == c && entry.first != key &&
           ageMs(nowMs, entry.second.updatedMs) > AnalogueInventoryStore::kReadingPruneMs;
  });
}

json nullFor255(uint8_t value) { return value == 255 ? json(nullptr) : json(value); }

// The average is sum / divisor, so 4000 over 16 gives 250.0; a zero divisor gives null instead of
// a division by zero.
json sampleBlockJson(const AnalogueSampleBlock& b) {
  return {{"sum", b.sum},
          {"divisor", b.divisor},
          {"counts", b.divisor == 0 ? json(nullptr) : json(double(b.sum) / double(b.divisor))},
          {"uncalibrated", b.uncalibrated},
          {"calibrated", b.calibrated}};
}

const char* inventoryStateText(uint32_t state) {
  switch (state) {
    case kAnalogueInventoryPending:
      return "pending";
    case kAnalogueInventoryResolved:
      return "resolved";
    case kAnalogueInventoryUnavailable:
      return "unavailable";
    default:
      return "unknown";
  }
}

// A value that is neither yes nor no becomes JSON null, so the reader can tell "not known" from
// "off".
json streamAllJson(uint8_t value) {
  if (value == kStreamAllYes) return true;
  if (value == kStreamAllNo) return false;
  return nullptr;
}

std::optional<uint32_t> parseKeyPart(std::string_view text) {
  // Ten digits are enough for 4294967295 and keep the 64-bit sum far from overflow; the range
  // check below then rejects 4294967296.
  if (text.empty() || text.size() > 10) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (value > 0xFFFFFFFFull) return std::nullopt;
  return static_cast<uint32_t>(value);
}

}  // namespace

std::string formatDeviceKey(const SystemStatusDeviceId& id) { return id.text(); }

// Splits at the first dash: "14-1000007" gives model 14 and serial 1000007. "14-" and "-5" fail
// here, and "1-2-3" fails because the serial part may hold digits only.
std::optional<SystemStatusDeviceId> parseDeviceKey(const std::string& text) {
  const size_t dash = text.find('-');
  if (dash == std::string::npos || dash == 0 || dash + 1 == text.size()) return std::nullopt;
  const std::optional<uint32_t> model = parseKeyPart(std::string_view(text).substr(0, dash));
  const std::optional<uint32_t> serial = parseKeyPart(std::string_view(text).substr(dash + 1));
  if (!model || !serial) return std::nullopt;
  return SystemStatusDeviceId{*model, *serial};
}

void AnalogueInventoryStore::updateDevice(const SystemStatusDeviceId& id, const std::string& model,
                                          uint32_t nowMs) {
  std::lock_guard lock(mutex_);
  // Creates the record on first sight. For a known device the channels, readings and inventory
  // state are kept, and an empty model does not wipe the one already stored.
  AnalogueDeviceRecord& r = devices_[id];
  r.id = id;
  if (!model.empty()) r.model = model;
  r.lastUpdateMs = nowMs;
}

// Drops the channels, readings and wave along with the record, and returns how many devices went.
// An empty list removes them all.
size_t AnalogueInventoryStore::removeDevicesNotIn(const std::vector<SystemStatusDeviceId>& ids) {
  std::lock_guard lock(mutex_);
  return std::erase_if(devices_, [&](const auto& entry) {
    return std::find(ids.begin(), ids.end(), entry.first) == ids.end();
  });
}

// Picks the first device in map order whose inventory is unknown and whose retry time, if set, has
// come.
std::optional<SystemStatusDeviceId> AnalogueInventoryStore::takeNextInventoryFetch(uint32_t nowMs) {
  std::lock_guard lock(mutex_);
  for (auto& [id, r] : devices_) {
    if (r.inventoryState != kAnalogueInventoryUnknown) continue;
    if (r.retryAtMs != 0 && !isDueMs(nowMs, r.retryAtMs)) continue;
    // Marked under the same lock as the search, so two callers can't get the same device. It stays
    // pending until the fetch is concluded through one of the calls below or the device is
    // removed.
    r.inventoryState = kAnalogueInventoryPending;
    return id;
  }
  return std::nullopt;
}

void AnalogueInventoryStore::deferInventoryFetch(const SystemStatusDeviceId& id,
                                                 uint32_t retryAtMs) {
  std::lock_guard lock(mutex_);
  auto found = devices_.find(id);
  if (found == devices_.end()) return;
  // Back to unknown, so that takeNextInventoryFetch offers the device again once the retry time is
  // due.
  found->second.inventoryState = kAnalogueInventoryUnknown;
  // 0 would mean "at once": a retry falling due exactly at the wrap waits one millisecond more.
  found->second.retryAtMs = retryAtMs == 0 ? 1 : retryAtMs;
}

// Unlike a deferred device, this one is not offered by takeNextInventoryFetch again, unless a
// later deferInventoryFetch puts it back to unknown.
void AnalogueInventoryStore::markInventoryUnavailable(const SystemStatusDeviceId& id) {
  std::lock_guard lock(mutex_);
  if (auto found = devices_.find(id); found != devices_.end()) {
    found->second.inventoryState = kAnalogueInventoryUnavailable;
  }
}

// The value also decides whether applyChannelStatus reads the feed mode and range bits of later
// samples.
void AnalogueInventoryStore::setStreamAll(const SystemStatusDeviceId& id, uint8_t value) {
  std::lock_guard lock(mutex_);
  if (auto found = devices_.find(id); found != devices_.end()) found->second.streamAll = value;
}

uint8_t AnalogueInventoryStore::getStreamAll(const SystemStatusDeviceId& id) const {
  std::lock_guard lock(mutex_);
  auto found = devices_.find(id);
  return found == devices_.end() ? uint8_t{kStreamAllUnknown} : found->second.streamAll;
}

// Replaces the whole channel list. Readings already stored keep the channel ids worked out when
// they arrived; only later samples use the new list. Returns false if the device was removed while
// the fetch was running.
bool AnalogueInventoryStore::applyChannelInventory(const SystemStatusDeviceId& id,
                                                   const DecodeAnlgChannelInventory_s& reply,
                                                   uint8_t streamAll) {
  std::lock_guard lock(mutex_);
  auto found = devices_.find(id);
  if (found == devices_.end()) return false;
  AnalogueDeviceRecord& r = found->second;
  r.channels.clear();
  // The reply's own count is capped by the size of its array and by the store's limit, so the loop
  // stays inside both.
  const size_t count = std::min<size_t>({reply.received, kMaxChannels, kAnlgChannelInventoryMax});
  for (size_t i = 0; i < count; ++i) {
    const AnlgChannelEntry_s& e = reply.channels[i];
    AnalogueChannel c;
    c.channelId = e.channelId;
    c.unit = e.unitType;
    c.unitExponent = e.unitExponent;
    c.rangeMin = e.rangeMin;
    c.rangeMax = e.rangeMax;
    c.pairedChannelId = e.pairedChannelId;
    c.hwAdcId = e.adcId;
    // A name may fill its field without a terminating zero, so the length is bounded by the field
    // size.
    c.name = toUtf8Text(std::string(e.name, strnlen(e.name, kChannelNameSize)));
    c.configured = (e.flags & 0x01) != 0;
    c.hasCalibration = (e.flags & 0x02) != 0;
    c.calibrated = (e.flags & 0x04) != 0;
    c.paired = (e.flags & 0x08) != 0;
    // This bit is inverted: set means not acquired. Flags 0x09 are a configured, paired, acquired
    // channel, and 0x19 is the same channel not acquired.
    c.acquired = (e.flags & 0x10) == 0;
    r.channels.push_back(std::move(c));
  }
  r.inventoryState = kAnalogueInventoryResolved;
  r.retryAtMs = 0;
  r.streamAll = streamAll;
  return true;
}

// Hands out a copy, which the caller can read without the lock while the store moves on.
std::optional<AnalogueDeviceRecord> AnalogueInventoryStore::copyDevice(
    const SystemStatusDeviceId& id) const {
  std::lock_guard lock(mutex_);
  auto found = devices_.find(id);
  if (found == devices_.end()) return std::nullopt;
  return found->second;
}

uint8_t AnalogueInventoryStore::gaugeIndexOf(const SystemStatusDeviceId& id,
                                             uint8_t channel) const {
  std::lock_guard lock(mutex_);
  auto found = devices_.find(id);
  return found == devices_.end() ? 0 : gaugeIndexIn(found->second, channel);
}

// Turns one sample into a reading and files it under the channels it belongs to. Which channels
// these are depends on the inventory, so a gauge sample that comes before it can't be assigned
// yet. Returns false for an unknown device.
bool AnalogueInventoryStore::applyChannelStatus(const SystemStatusDeviceId& id,
                                                const DecodeAnalogueSampleReport_s& sample,
                                                uint32_t nowMs) {
  std::lock_guard lock(mutex_);
  auto found = devices_.find(id);
  if (found == devices_.end()) return false;
  AnalogueDeviceRecord& r = found->second;
  const uint8_t flags = sample.validityFlags;
  AnalogueReading reading;
  reading.gaugeId = sample.gaugeId;
  reading.sampleNumber = sample.sampleNumber;
  reading.ifeed = sample.currentFeedLevel;
  reading.voltage = {static_cast<int32_t>(sample.voltageAdcSum), sample.voltageDivisor,
                     static_cast<int32_t>(sample.voltageScaled),
                     static_cast<int32_t>(sample.voltageCalibrated)};
  reading.current = {static_cast<int32_t>(sample.currentAdcSum), sample.currentDivisor,
                     static_cast<int32_t>(sample.currentScaled),
                     static_cast<int32_t>(sample.currentCalibrated)};
  reading.resistanceMilliOhms = static_cast<int32_t>(sample.senderMilliohms);
  reading.uncalibratedValid = (flags & 0x01) != 0;
  reading.calibratedValid = (flags & 0x02) != 0;
  reading.resistanceValid = (flags & 0x04) != 0;
  // Bits 4 to 6 are read only when the device is known to stream all; otherwise both fields keep
  // their defaults. Flags 0x5B then mean both value sets valid, no resistance, a gauge pair, feed
  // mode 1 and range level 1.
  if (r.streamAll == kStreamAllYes) {
    reading.ifeedMode = static_cast<uint8_t>(flags >> 4 & 0x03);
    reading.rangeLevel = static_cast<uint8_t>(flags >> 6 & 0x01);
  }
  reading.gaugePair = (flags & 0x08) != 0;
  if (reading.gaugePair) {
    // For a pair, gaugeId is a position among the gauge channels, not a channel id.
    if (const AnalogueChannel* gauge = gaugeAt(r, reading.gaugeId)) {
      reading.voltageChannelId = gauge->channelId;
      // The partner is used only if the inventory lists it; otherwise the reading is filed under
      // the gauge's own channel alone.
      if (gauge->pairedChannelId != 255 && findChannel(r, gauge->pairedChannelId) != nullptr) {
        reading.currentChannelId = gauge->pairedChannelId;
      }
    }
  } else {
    // Without a pair, gaugeId is the channel id itself.
    reading.voltageChannelId = reading.gaugeId;
  }
  reading.updatedMs = nowMs;
  // A reading that fits no channel is kept under 255, so it still shows up in the JSON, with a
  // null channelId.
  if (reading.voltageChannelId == 255 && reading.currentChannelId == 255) {
    storeReading(r, 255, reading, nowMs);
  } else {
    // A pair's reading is stored twice, once under each channel, so that either id finds it.
    if (reading.voltageChannelId != 255) storeReading(r, reading.voltageChannelId, reading, nowMs);
    if (reading.currentChannelId != 255) storeReading(r, reading.currentChannelId, reading, nowMs);
    // Once a reading can be assigned, the entries held under 255 are outdated and are dropped.
    std::erase_if(r.readings, [](const auto& entry) { return entry.first.channel == 255; });
  }
  r.lastUpdateMs = nowMs;
  return true;
}

// Keeps just the latest wave of a device, whichever channel it came from; a new one replaces it.
bool AnalogueInventoryStore::applyMdtReadings(const SystemStatusDeviceId& id, uint8_t channel,
                                              uint32_t samplePeriodNs,
                                              const std::vector<double>& samples, uint32_t nowMs) {
  std::lock_guard lock(mutex_);
  auto found = devices_.find(id);
  if (found == devices_.end()) return false;
  AnalogueDeviceRecord& r = found->second;
  AnalogueWave wave;
  wave.channelId = channel;
  // One counter serves all devices, so a device's numbers rise with each wave but may have gaps.
  wave.seq = ++waveSeq_;
  wave.samplePeriodNs = samplePeriodNs;
  wave.samples = samples;
  wave.receivedMs = nowMs;
  const AnalogueChannel* c = findChannel(r, channel);
  // Equal limits count as no range given; the range then comes from the samples, and with no
  // samples either it keeps its defaults.
  if (c != nullptr && c->rangeMin != c->rangeMax) {
    // Dividing by a power of ten keeps 500 x 10^-1 exactly 50.
    const double power = std::pow(10.0, std::abs(c->unitExponent));
    // The exponent scales the integer limits: 500 with exponent -1 becomes 50, and 2 with exponent
    // 3 becomes 2000.
    wave.rangeMin = c->unitExponent < 0 ? c->rangeMin / power : c->rangeMin * power;
    wave.rangeMax = c->unitExponent < 0 ? c->rangeMax / power : c->rangeMax * power;
  } else if (!samples.empty()) {
    // The non-empty check above is needed, since both iterators are dereferenced.
    const auto [low, high] = std::minmax_element(samples.begin(), samples.end());
    wave.rangeMin = *low;
    wave.rangeMax = *high;
  }
  r.wave = std::move(wave);
  r.lastUpdateMs = nowMs;
  return true;
}

std::string AnalogueInventoryStore::buildAnalogueJson() const {
  json devices = json::array();
  std::lock_guard lock(mutex_);
  for (const auto& [id, r] : devices_) {
    json channels = json::array();
    for (const AnalogueChannel& c : r.channels) {
      channels.push_back(
          {{"channelId", c.channelId},
           {"name", c.name},
           {"unit", c.unit},
           {"unitExponent", c.unitExponent},
           {"rangeMin", c.rangeMin},
           {"rangeMax", c.rangeMax},
           {"hwAdcId", c.hwAdcId},
           {"configured", c.configured},
           {"hasCalibration", c.hasCalibration},
           {"calibrated", c.calibrated},
           {"paired", c.paired},
           {"acquired", c.acquired},
           {"pairedChannelId",
            c.paired && c.pairedChannelId != 255 ? json(c.pairedChannelId) : json(nullptr)}});
    }
    // The model is stored as it was passed in and converted to UTF-8 only here, while channel
    // names were converted when the inventory was applied.
    devices.push_back({{"key", formatDeviceKey(id)},
                       {"modelId", id.modelId},
                       {"serialId", id.serialId},
                       {"model", toUtf8Text(r.model)},
                       {"inventoryState", inventoryStateText(r.inventoryState)},
                       {"streamAll", streamAllJson(r.streamAll)},
                       {"channels", std::move(channels)}});
  }
  return dumpJson({{"schemaVersion", 4}, {"devices", std::move(devices)}});
}

// Returns an empty string, not an empty JSON object, for an unknown device or one without
// readings. Staleness is worked out against nowMs on each call, so the same reading can turn stale
// without any new data.
std::string AnalogueInventoryStore::buildReadingsJson(const SystemStatusDeviceId& id,
                                                      uint32_t nowMs) const {
  std::lock_guard lock(mutex_);
  auto found = devices_.find(id);
  if (found == devices_.end() || found->second.readings.empty()) return {};
  json readings = json::array();
  for (const auto& [key, g] : found->second.readings) {
    readings.push_back(
        {{"channelId", nullFor255(key.channel)},
         {"gaugePair", g.gaugePair},
         {"gaugeId", g.gaugeId},
         {"sampleNumber", g.sampleNumber},
         {"ifeed", g.ifeed},
         {"ifeedMode", g.ifeedMode ? json(*g.ifeedMode) : json(nullptr)},
         {"rangeLevel", g.rangeLevel},
         {"voltage", sampleBlockJson(g.voltage)},
         {"current", sampleBlockJson(g.current)},
         {"uncalibratedValid", g.uncalibratedValid},
         {"calibratedValid", g.calibratedValid},
         {"resistanceValid", g.resistanceValid},
         {"resistanceMilliOhms", g.resistanceValid ? json(g.resistanceMilliOhms) : json(nullptr)},
         {"voltageChannelId", nullFor255(g.voltageChannelId)},
         {"currentChannelId", nullFor255(g.currentChannelId)},
         {"stale", ageMs(nowMs, g.updatedMs) >= kReadingStaleMs}});
  }
  return dumpJson({{"deviceKey", formatDeviceKey(id)}, {"readings", std::move(readings)}});
}

// Returns an empty string while the device is unknown or has no wave yet.
std::string AnalogueInventoryStore::buildWaveJson(const SystemStatusDeviceId& id) const {
  std::lock_guard lock(mutex_);
  auto found = devices_.find(id);
  if (found == devices_.end() || !found->second.wave) return {};
  const AnalogueWave& w = *found->second.wave;
  const size_t n = w.samples.size();
  json samples = json::array();
  if (n <= kMaxWaveSamples) {
    for (double s : w.samples) samples.push_back(s);
  } else {
    // Index i x (n - 1) / 511 keeps the first and the last sample; 64 bits keep it exact.
    for (uint64_t i = 0; i < kMaxWaveSamples; ++i) {
      // Picks existing samples without averaging. With 1024 samples, i = 1 takes index 2, i = 256
      // takes 512 and i = 511 takes 1023. A short peak between two picks is lost here, while
      // totalSamples still gives the full count.
      samples.push_back(w.samples[i * (n - 1) / (kMaxWaveSamples - 1)]);
    }
  }
  return dumpJson({{"deviceKey", formatDeviceKey(id)},
                   {"channelId", w.channelId},
                   {"seq", w.seq},
                   {"samplePeriodNs", w.samplePeriodNs},
                   {"totalSamples", n},
                   {"rangeMin", w.rangeMin},
                   {"rangeMax", w.rangeMax},
                   {"samples", std::move(samples)}});
}

}  // namespace Pelorvane

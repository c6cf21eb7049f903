/*
 * Brings a device from the streams it has armed to those the newest request wants. A request is
 * stored with a rising generation number and a reconciliation is queued; that one derives the
 * desired state from the store, takes the difference and sends it, then records the outcome. The
 * mutex guards the request, both generations and the armed state, and is not held while a command
 * runs, so submitting need not wait for a device.
 */
#include "webview/AnalogueStreamArmer.h"

#include <algorithm>

#include "webview/AnalogueInventoryStore.h"

namespace Pelorvane::Quayset {
namespace {

bool contains(const std::vector<uint8_t>& list, uint8_t value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

bool AnalogueStreamRequest::operator==(const AnalogueStreamRequest& other) const {
  if (!active && !other.active) return true;
  return device == other.device && active == other.active && perChannel == other.perChannel &&
         channel == other.channel && graph == other.graph;
}

// Channel lists are compared in order, so both must be sorted and free of duplicates.
bool ArmState::operator==(const ArmState& other) const {
  if (!active && !other.active) return true;
  return active == other.active && device == other.device && channels == other.channels &&
         gaugeIndex == other.gaugeIndex && mdtChannel == other.mdtChannel &&
         streamAll == other.streamAll;
}

// An unknown device or an empty inventory gives the inactive state, which disarms whatever was on.
ArmState desiredArmState(const AnalogueInventoryStore& store,
                         const AnalogueStreamRequest& request) {
  if (!request.active) return {};
  const SystemStatusDeviceId& id = request.device;
  const std::optional<AnalogueDeviceRecord> record = store.copyDevice(id);
  if (!record || record->channels.empty()) return {};
  const uint8_t ch = request.channel;
  const bool hasChannel = ch != 255;
  ArmState state;
  state.device = id;
  state.active = true;
  state.mdtChannel = request.graph && hasChannel ? ch : uint8_t{255};
  // Streaming all covers the channels and the gauges, so neither is listed; only the waveform is
  // armed beside it.
  if (!request.perChannel && store.getStreamAll(id) == kStreamAllYes) {
    state.streamAll = true;
    return state;
  }
  state.gaugeIndex = hasChannel ? store.gaugeIndexOf(id, ch) : uint8_t{0};
  std::vector<uint8_t> pair;
  if (state.gaugeIndex != 0) {
    for (const AnalogueChannel& c : record->channels) {
      if (store.gaugeIndexOf(id, c.channelId) == state.gaugeIndex) pair.push_back(c.channelId);
    }
  }
  // The pair is left out here because the gauge command covers it. With gauge 1 made of channels 3
  // and 4, further channels 5, 7 and 8, and 9 not acquired, choosing 4 gives gauge 1 and channels
  // 5, 7, 8.
  if (!request.perChannel) {
    for (const AnalogueChannel& c : record->channels) {
      if (c.acquired && !contains(pair, c.channelId)) state.channels.push_back(c.channelId);
    }
  } else if (hasChannel && state.gaugeIndex == 0) {
    // A gauge channel chosen on its own is armed as its pair only.
    for (const AnalogueChannel& c : record->channels) {
      if (c.channelId == ch && c.acquired) state.channels.push_back(ch);
    }
  }
  std::sort(state.channels.begin(), state.channels.end());
  state.channels.erase(std::unique(state.channels.begin(), state.channels.end()),
                       state.channels.end());
  return state;
}

std::vector<AnalogueStreamCommand> armDifference(const ArmState& a, const ArmState& d) {
  std::vector<AnalogueStreamCommand> out;
  if (a == d) return out;
  // With two different devices nothing counts as kept: the old device gets all its disarms and the
  // new one all its arms. On one device, going from channels 5, 7 to 5, 8 disarms 7 and arms 8
  // without touching 5.
  const bool same = a.active && d.active && a.device == d.device;
  auto add = [&](const ArmState& s, uint8_t mode, uint8_t channel, uint8_t enable) {
    out.push_back({s.device, mode, channel, enable});
  };
  if (a.active) {
    if (a.streamAll && !(same && d.streamAll)) add(a, AnalogueStreamCommand::kStreamAll, 0, 0);
    if (a.mdtChannel != 255 && !(same && d.mdtChannel == a.mdtChannel)) {
      add(a, AnalogueStreamCommand::kWaveform, a.mdtChannel, 0);
    }
    if (a.gaugeIndex != 0 && !(same && d.gaugeIndex == a.gaugeIndex)) {
      add(a, AnalogueStreamCommand::kGaugePair, a.gaugeIndex, 0);
    }
    for (uint8_t c : a.channels) {
      if (!(same && contains(d.channels, c))) add(a, AnalogueStreamCommand::kChannel, c, 0);
    }
  }
  if (d.active) {
    if (d.streamAll && !(same && a.streamAll)) add(d, AnalogueStreamCommand::kStreamAll, 0, 1);
    for (uint8_t c : d.channels) {
      if (!(same && contains(a.channels, c))) add(d, AnalogueStreamCommand::kChannel, c, 1);
    }
    if (d.gaugeIndex != 0 && !(same && a.gaugeIndex == d.gaugeIndex)) {
      add(d, AnalogueStreamCommand::kGaugePair, d.gaugeIndex, 1);
    }
    if (d.mdtChannel != 255 && !(same && a.mdtChannel == d.mdtChannel)) {
      add(d, AnalogueStreamCommand::kWaveform, d.mdtChannel, 1);
    }
  }
  return out;
}

AnalogueStreamArmer::AnalogueStreamArmer(AnalogueInventoryStore* store, CommandFunction command)
    : store_(store), command_(std::move(command)) {}

AnalogueStreamArmer::~AnalogueStreamArmer() { group_.stop(); }

void AnalogueStreamArmer::stop() {
  const bool wasRunning = group_.running();
  group_.stop();
  if (!wasRunning) return;
  // Left armed, the device would go on streaming to nobody. A device that fails one disarm is
  // not asked the rest, so shutting down waits for at most one command's time-out.
  ArmState armed;
  {
    std::lock_guard lock(mutex_);
    armed = armed_;
  }
  for (const AnalogueStreamCommand& c : armDifference(armed, ArmState{})) {
    if (command_ && command_(c) != 0) break;
  }
  // Cleared even after a failed disarm. Levelling the generations makes a request that was not
  // carried out count as done, so a later reconcile does nothing until a new one comes.
  std::lock_guard lock(mutex_);
  armed_ = ArmState{};
  appliedGeneration_ = generation_;
}

bool AnalogueStreamArmer::submitRequest(const AnalogueStreamRequest& request) {
  {
    std::lock_guard lock(mutex_);
    latest_ = request;
    ++generation_;
  }
  return group_.add([this] { reconcile(); }, "AnalogueStreamArm");
}

bool AnalogueStreamArmer::reconcile() {
  AnalogueStreamRequest request;
  ArmState armed;
  uint64_t generation = 0;
  {
    std::lock_guard lock(mutex_);
    // Three requests queued before the first task runs leave generation 3: that task carries out
    // the third, and the other two return here.
    if (appliedGeneration_ == generation_) return false;
    request = latest_;
    armed = armed_;
    generation = generation_;
  }
  ArmState desired = store_ != nullptr ? desiredArmState(*store_, request) : ArmState{};
  const std::vector<AnalogueStreamCommand> commands = armDifference(armed, desired);
  issue(commands, desired);
  {
    std::lock_guard lock(mutex_);
    // The copied number, not the current one: a request that came during the commands has raised
    // generation_, and its own task must still find a difference.
    appliedGeneration_ = generation;
    armed_ = desired;
  }
  return !commands.empty();
}

void AnalogueStreamArmer::issue(const std::vector<AnalogueStreamCommand>& commands,
                                ArmState& state) {
  for (const AnalogueStreamCommand& c : commands) {
    const int code = command_ ? command_(c) : 0;
    // A failed disarm changes nothing in the state, which already lacks that stream.
    if (code == 0 || c.enable == 0) continue;
    // Not armed: left out, so the next request arms it again.
    switch (c.mode) {
      case AnalogueStreamCommand::kStreamAll:
        state.streamAll = false;
        break;
      case AnalogueStreamCommand::kWaveform:
        state.mdtChannel = 255;
        break;
      case AnalogueStreamCommand::kGaugePair:
        state.gaugeIndex = 0;
        break;
      default:
        std::erase(state.channels, c.channel);
    }
  }
}

ArmState AnalogueStreamArmer::armedState() const {
  std::lock_guard lock(mutex_);
  return armed_;
}

}  // namespace Pelorvane::Quayset

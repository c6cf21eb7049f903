/*
 * Carries data between the browsers' channel and the program. A timer runs pump(), which takes the
 * waiting commands, applies them and then sends the documents that changed; list changes come in
 * through the grid observer instead, outside the pump. What each browser wants and was last sent
 * is kept per client under clientMutex_, while the list's state has listMutex_ and the detail's
 * has detailMutex_. Most steps copy what they need under the lock, build and send without it, and
 * take it again to note what was sent. When the last browser has gone, the pump runs until its
 * leftovers are cleared and then rests.
 */
#include "webview/WebDataViewBridge.h"

#include <chrono>
#include <nlohmann/json.hpp>
#include <set>
#include <unordered_map>

#include "datamodel/MessageContainer.h"
#include "datamodel/MessageGridAdapters.h"
#include "foundation/BoundedJson.h"
#include "foundation/HexDisplayFlag.h"
#include "foundation/TraceLogFile.h"
#include "foundation/WaitClock.h"
#include "webview/AnalogueInventoryStore.h"
#include "webview/IDataViewChannel.h"
#include "webview/InstanceInventoryStore.h"
#include "webview/SystemStatusStore.h"
#include "webview/WebJson.h"

namespace Pelorvane::Quayset {
namespace {

constexpr const char* kChannel = "WebBridge";

// The name key is the NAME as sixteen hexadecimal digits, most significant first; 0 is no NAME.
bool parseNameKey(const std::string& key, uint64_t& name) {
  if (key.size() != 16) return false;
  name = 0;
  for (char c : key) {
    int digit = 0;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else {
      return false;
    }
    // Each digit moves the earlier ones up by four bits: "1F" at the end of the key gives 1, then
    // 1 * 16 + 15 = 31. Sixteen digits fill the 64 bits exactly.
    name = name << 4 | static_cast<uint64_t>(digit);
  }
  return name != 0;
}

// Runs one pump step; a standard exception is traced with the step's text and the pump goes on.
template <typename Step>
void guarded(const char* what, Step&& step) {
  try {
    step();
  } catch (const std::exception& e) {
    trace(TraceLogFile::kError, kChannel, "{}: {}", what, e.what());
  }
}

}  // namespace

// The payload is put in as it stands, without quoting or escaping, so it must already be JSON
// text: "list" with the payload [1] gives {"stream":"list","payload":[1]}.
std::string makeWebFrame(const char* stream, const std::string& payload) {
  std::string frame;
  frame.reserve(payload.size() + 32);
  frame += R"({"stream":")";
  frame += stream;
  frame += R"(","payload":)";
  frame += payload;
  frame += '}';
  return frame;
}

void WebDataViewBridge::ListObserver::onGridChanged(std::shared_ptr<IGrid> grid) {
  bridge_->publishListDelta(grid);
}

WebDataViewBridge::WebDataViewBridge(IDataViewChannel& channel,
                                     std::shared_ptr<MessageContainer> container, WaitClock* clock)
    : channel_(channel), container_(std::move(container)), clock_(clock) {}

WebDataViewBridge::~WebDataViewBridge() { stopCommandPump(); }

void WebDataViewBridge::startCommandPump(int32_t periodMs) {
  std::lock_guard lock(timerMutex_);
  // A second start while a pump exists does nothing, and the first period stays in force.
  if (!timer_) {
    timer_ = std::make_unique<Timer>("WebCmd_pump", periodMs, this, clock_,
                                     [this] { return wantsPump(); });
  }
}

// True with a browser connected, and also after a change the pump has not yet settled. With 5
// changes counted and 4 settled, the pump still runs after the last browser left, which lets it
// forget that client and withdraw its stream request.
bool WebDataViewBridge::wantsPump() {
  return channel_.clientCount() > 0 || settledAt_.load() != browserChanges_.load();
}

void WebDataViewBridge::browsersChanged() {
  // Counted before the wake, so that the run condition tested on waking already sees the change.
  browserChanges_.fetch_add(1);
  std::lock_guard lock(timerMutex_);
  if (timer_) timer_->wake();
}

void WebDataViewBridge::stopCommandPump() {
  std::unique_ptr<Timer> timer;
  {
    std::lock_guard lock(timerMutex_);
    // Moving the timer out leaves null behind, so a second call, such as the destructor's after an
    // explicit stop, finds nothing to join.
    timer = std::move(timer_);
  }
  timer.reset();  // joins outside the lock, so a pump in progress may finish
}

uint64_t WebDataViewBridge::nowMs() const {
  WaitClock& clock = clock_ != nullptr ? *clock_ : WaitClock::process();
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(clock.now().time_since_epoch())
          .count());
}

void WebDataViewBridge::pump() {
  // Read before any work is done: a browser that comes or goes during this pump raises the counter
  // beyond this value, so storing it below cannot hide that change.
  const uint64_t changes = browserChanges_.load();
  std::unordered_map<uint64_t, size_t> taken;
  std::map<uint64_t, size_t> dropped;
  const std::vector<InboundMessage> inbound = channel_.takeInbound();
  for (const InboundMessage& message : inbound) {
    // The count is compared before it is raised, so exactly kMaxCommandsPerClientPerPump commands
    // of a browser are handled. The rest are counted and traced in one line per browser instead of
    // one line per command.
    if (taken[message.clientId]++ >= kMaxCommandsPerClientPerPump) {
      ++dropped[message.clientId];
      continue;
    }
    guarded("command dropped", [&] { handleCommand(message.clientId, message.text); });
  }
  for (const auto& [clientId, count] : dropped) {
    trace(TraceLogFile::kWarn, kChannel, "{} commands of browser {} dropped: more than {} in one pump",
          count, clientId, kMaxCommandsPerClientPerPump);
  }
  // The commands were applied first, so what follows already shows their effect. Each step has its
  // own guard, which keeps a failure in one from holding back the others.
  guarded("list serialise failed", [&] { catchUpList(); });
  guarded("snapshot failed", [&] { serveSnapshots(); });
  guarded("client refresh failed", [&] {
    // Comes after the commands and snapshots, which may have made an entry for a browser that has
    // closed meanwhile; such an entry is removed here, before the stream is reconciled.
    syncClients();
    refreshDetails();
    publishClientStates();
  });
  guarded("system status publish failed", [&] { publishSystemStatus(); });
  guarded("instancing publish failed", [&] { publishInstancing(); });
  guarded("analogue publish failed", [&] {
    publishAnalogue();
    publishAnalogueReadings();
  });
  guarded("analogue stream reconcile failed", [&] { reconcileAnalogueStream(); });
  guarded("command result failed", [&] { sendWriteResults(); });
  if (inbound.empty() && channel_.clientCount() == 0) {
    std::lock_guard lock(clientMutex_);
    // Settled only when nothing came in, no browser is connected and no client state is left.
    // Until then wantsPump() keeps the pump running.
    if (clients_.empty()) settledAt_.store(changes);
  }
}

void WebDataViewBridge::publishListDelta(const std::shared_ptr<IGrid>& grid) {
  if (!grid) return;
  try {
    std::lock_guard lock(listMutex_);
    if (channel_.clientCount() == 0) {
      // With nobody to read it, no document is built and only the gap is noted. listState_ then no
      // longer matches the grid, so the next text has to be a snapshot.
      listBehind_ = true;
      return;
    }
    std::string joinSnapshot;
    std::string text = listBehind_ ? buildGridSnapshotJson(listState_, *grid)
                                   : buildGridDeltaJson(listState_, *grid, &joinSnapshot);
    // Cleared after the build: if building the catch-up snapshot throws, the flag stays set and
    // the snapshot is tried again.
    listBehind_ = false;
    if (text.empty()) return;
    // Posted under the lock, so list frames leave in the order their documents were built. A
    // browser that comes later starts from the list as it now stands, not from the last snapshot:
    // while nothing changes, no delta would follow to show it how far behind that is.
    if (listState_.lastWasSnapshot) {
      channel_.post(makeWebFrame("list", text), true);
    } else {
      channel_.postRetaining(makeWebFrame("list", text), makeWebFrame("list", joinSnapshot));
    }
  } catch (const std::exception& e) {
    trace(TraceLogFile::kError, kChannel, "list serialise failed: {}", e.what());
  }
}

// Gives a browser that connects while the grid is quiet its list without waiting for the next grid
// change.
void WebDataViewBridge::catchUpList() {
  std::lock_guard lock(listMutex_);
  if (!listBehind_ || channel_.clientCount() == 0) return;
  channel_.post(makeWebFrame("list", buildGridSnapshotJson(listState_, *container_)), true);
  listBehind_ = false;
}

// Returns true when the command must not be carried out. It only traces; the browser gets no
// reply.
bool WebDataViewBridge::refusedFromAfar(uint64_t clientId, const std::string& cmd) {
  // Without authentication on the LAN, only this computer's browsers may change anything.
  if (channel_.isLocalClient(clientId)) return false;
  trace(TraceLogFile::kWarn, kChannel, "\"{}\" refused: browser {} is on another computer", cmd,
        clientId);
  return true;
}

void WebDataViewBridge::handleCommand(uint64_t clientId, const std::string& text) {
  // Said in the trace log, as every other command that fails is.
  if (const size_t at = jsonTooDeepAt(text); at != 0) throw JsonTooDeep(at);
  // Parsing without exceptions turns broken text into a discarded value, which is no object and is
  // dropped silently on the next line.
  const nlohmann::json command = nlohmann::json::parse(text, nullptr, false);
  if (!command.is_object()) return;
  // value() supplies the default when the member is missing but throws when it has the wrong type.
  // {"cmd":5} thus ends in the pump's guard and is traced.
  const std::string cmd = command.value("cmd", std::string());
  if (cmd == "snapshot") {
    std::lock_guard lock(clientMutex_);
    // Only noted here; serveSnapshots() answers later in the same pump. The entry may be created
    // by this line, since a new browser can send a command before syncClients() has seen it.
    clients_[clientId].snapshotWanted = true;
  } else if (cmd == "select") {
    selectRow(clientId, command.value("key", std::string()));
  } else if (cmd == "clear") {
    if (!refusedFromAfar(clientId, cmd)) container_->clearAll();
  } else if (cmd == "sort") {
    const std::string column = command.value("column", std::string());
    const bool ascending = command.value("ascending", true);
    if (column.empty() || refusedFromAfar(clientId, cmd)) return;
    container_->sortByColumn(column, ascending);
    container_->invalidate();
  } else if (cmd == "resetPeaks") {
    if (statusStore_ == nullptr || refusedFromAfar(clientId, cmd)) return;
    statusStore_->resetPeaks();
    // With the remembered text gone, the next publish goes out even if the document reads the
    // same.
    lastStatusText_.clear();
  } else if (cmd == "setDeviceInstance") {
    setDeviceInstance(clientId, command);
  } else if (cmd == "resetInstancing") {
    if (instanceStore_ == nullptr || refusedFromAfar(clientId, cmd)) return;
    instanceStore_->reset();
    lastInstancingText_.clear();
  } else if (cmd == "analogueDevice") {
    const auto key = command.find("key");
    setAnalogueDevice(clientId, key != command.end() && key->is_string() ? key->get<std::string>()
                                                                         : std::string());
  } else if (cmd == "analogueChannel") {
    const auto id = command.find("channelId");
    // 255 stands for no channel and is kept when "channelId" is missing or no whole number.
    int64_t channel = 255;
    if (id != command.end() && id->is_number_integer()) {
      // Unsigned values above 255 become 256, which setAnalogueChannel() turns into 255: 300 gives
      // 256 and then no channel. Negative numbers pass through and end up the same way.
      channel = id->is_number_unsigned() && id->get<uint64_t>() > 255 ? 256 : id->get<int64_t>();
    }
    const auto graph = command.find("graph");
    setAnalogueChannel(clientId, channel,
                       graph != command.end() && graph->is_boolean() && graph->get<bool>());
  } else if (cmd == "analogueMode") {
    const auto all = command.find("all");
    // Anything but an explicit false counts as all channels.
    setAnalogueMode(clientId, all == command.end() || !all->is_boolean() || all->get<bool>());
  } else if (cmd == "hexAddresses") {
    const bool enabled = command.value("enabled", false);
    if (refusedFromAfar(clientId, cmd)) return;
    // One flag serves all browsers; publishClientStates() tells them the new value later in this
    // pump.
    hexDisplayFlag().store(enabled);
    container_->sortRows();
    container_->invalidate();
  }
}

// Chooses whom to serve under clientMutex_, then builds and sends without it. The list is posted
// for everyone, the other documents go only to the browsers that asked.
void WebDataViewBridge::serveSnapshots() {
  struct Requester {
    uint64_t clientId;
    std::string selectedKey;
  };
  std::vector<Requester> requesters;
  const uint64_t now = nowMs();
  {
    std::lock_guard lock(clientMutex_);
    for (auto& [id, state] : clients_) {
      if (!state.snapshotWanted) continue;
      // A browser asking more often waits; its request is kept, not lost.
      if (state.snapshotServed && now - state.lastSnapshotMs < kSnapshotIntervalMs) continue;
      state.snapshotWanted = false;
      // Tells a first request from a repeated one. The time alone could not: it starts without a
      // served snapshot behind it, and a first request must not wait.
      state.snapshotServed = true;
      state.lastSnapshotMs = now;
      // Makes publishClientStates() send the state again in this pump, even if it has not changed.
      state.lastStateText.clear();
      requesters.push_back({id, state.selectedKey});
    }
  }
  if (requesters.empty()) return;
  {
    std::lock_guard lock(listMutex_);
    // Posted, not sent to single browsers, because listState_ is shared by them: the next delta
    // builds on this snapshot, so all have to start from it.
    channel_.post(makeWebFrame("list", buildGridSnapshotJson(listState_, *container_)), true);
  }
  // Each document once, for every browser that asked in this pump.
  std::vector<std::string> documents;
  if (statusStore_ != nullptr) {
    documents.push_back(makeWebFrame("systemStatus", statusStore_->buildStatusJson(now)));
  }
  if (instanceStore_ != nullptr) {
    documents.push_back(makeWebFrame("instancing", instanceStore_->buildInstancingJson()));
  }
  if (analogueStore_ != nullptr) {
    documents.push_back(makeWebFrame("analogue", analogueStore_->buildAnalogueJson()));
  }
  DetailFrames details;
  for (const Requester& r : requesters) {
    if (!r.selectedKey.empty()) {
      // A selected row that no longer exists just brings no detail; the other documents still go
      // out.
      if (auto message = container_->findMessage(r.selectedKey)) {
        sendDetail(r.clientId, message, &details);
      }
    }
    for (const std::string& document : documents) channel_.sendTo(r.clientId, document);
  }
}

// An empty key ends the selection and sends nothing. A key without a row is ignored and leaves the
// earlier selection as it was.
void WebDataViewBridge::selectRow(uint64_t clientId, const std::string& key) {
  if (key.empty()) {
    std::lock_guard lock(clientMutex_);
    ClientState& state = clients_[clientId];
    state.selectedKey.clear();
    state.lastDetail.reset();
    return;
  }
  auto message = container_->findMessage(key);
  if (!message) return;
  {
    std::lock_guard lock(clientMutex_);
    // The lock ends with this block, because sendDetail() takes the same mutex.
    clients_[clientId].selectedKey = key;
  }
  sendDetail(clientId, message);
}

// Empty when the message has no grid adapter or its snapshot has no text. The result is a full
// snapshot each time, so one frame can serve several browsers.
std::string WebDataViewBridge::detailFrame(const IMessageObject& message) {
  const std::shared_ptr<IGrid> grid = createGridAdapter(message);
  if (!grid) return {};
  std::string text;
  {
    // detailState_ is shared by all details built, so one is built at a time.
    std::lock_guard lock(detailMutex_);
    text = buildGridSnapshotJson(detailState_, *grid);
  }
  return text.empty() ? std::string() : makeWebFrame("detail", text);
}

void WebDataViewBridge::sendDetail(uint64_t clientId,
                                   const std::shared_ptr<IMessageObject>& message,
                                   DetailFrames* built) {
  std::string frame;
  if (built != nullptr) {
    // With a `built` map, the first browser showing a message pays for its frame and the others
    // copy it. An empty result is kept too, so a failing build is not repeated for each of them.
    const auto [entry, fresh] = built->try_emplace(message);
    if (fresh) entry->second = detailFrame(*message);
    frame = entry->second;
  } else {
    frame = detailFrame(*message);
  }
  if (frame.empty()) return;
  channel_.sendTo(clientId, std::move(frame));
  std::lock_guard lock(clientMutex_);
  // Looked up with find, since operator[] would bring back a client that was removed meanwhile. An
  // empty frame returns earlier and leaves lastDetail alone, so refreshDetails() tries again at
  // the next pump.
  if (auto found = clients_.find(clientId); found != clients_.end()) {
    found->second.lastDetail = message;
  }
}

// Brings clients_ in line with the open connections: closed ones lose their state, new ones get an
// empty one, and try_emplace leaves existing entries untouched.
void WebDataViewBridge::syncClients() {
  const std::vector<uint64_t> ids = channel_.clients();
  const std::set<uint64_t> open(ids.begin(), ids.end());
  std::lock_guard lock(clientMutex_);
  std::erase_if(clients_, [&](const auto& entry) { return !open.contains(entry.first); });
  for (uint64_t id : ids) clients_.try_emplace(id);
}

// Sends a detail again when the container holds another object under the selected key than the one
// last sent. The selections are copied first, so the container is searched and the details are
// built without clientMutex_.
void WebDataViewBridge::refreshDetails() {
  std::vector<std::pair<uint64_t, std::string>> selections;
  {
    std::lock_guard lock(clientMutex_);
    for (const auto& [id, state] : clients_) {
      if (!state.selectedKey.empty()) selections.emplace_back(id, state.selectedKey);
    }
  }
  // Browsers that show the same row share its lookup and its detail.
  std::map<std::string, std::shared_ptr<IMessageObject>> found;
  DetailFrames details;
  for (const auto& [id, key] : selections) {
    const auto [entry, fresh] = found.try_emplace(key);
    if (fresh) entry->second = container_->findMessage(key);
    const std::shared_ptr<IMessageObject>& message = entry->second;
    if (!message) continue;  // gone: the selection and the last detail stay
    bool replaced = false;
    {
      std::lock_guard lock(clientMutex_);
      auto state = clients_.find(id);
      // Comparing pointers is enough: lastDetail keeps the old message alive, so a new one cannot
      // turn up at the same address.
      replaced = state != clients_.end() && state->second.lastDetail != message;
    }
    if (replaced) sendDetail(id, message, &details);
  }
}

void WebDataViewBridge::publishClientStates() {
  const bool hex = loadBoolFlag(hexDisplayFlag());
  std::vector<std::pair<uint64_t, std::string>> changed;
  {
    std::lock_guard lock(clientMutex_);
    for (auto& [id, state] : clients_) {
      // Built for each browser, because the write permission depends on where it runs and the
      // selection is its own.
      std::string text = dumpJson({{"canWriteDevices", channel_.isLocalClient(id)},
                                   {"hexAddresses", hex},
                                   {"selectedKey", state.selectedKey}});
      if (text == state.lastStateText) continue;
      state.lastStateText = text;
      changed.emplace_back(id, std::move(text));
    }
  }
  for (const auto& [id, text] : changed) channel_.sendTo(id, makeWebFrame("state", text));
}

void WebDataViewBridge::publishSystemStatus() {
  if (statusStore_ == nullptr) return;
  // The time goes in because a device's stale mark depends on it; a device falling silent can
  // therefore change the text without any new report.
  std::string text = statusStore_->buildStatusJson(nowMs());
  if (text == lastStatusText_) return;
  lastStatusText_ = text;
  channel_.post(makeWebFrame("systemStatus", text), false);
}

void WebDataViewBridge::publishInstancing() {
  if (instanceStore_ == nullptr) return;
  std::string text = instanceStore_->buildInstancingJson();
  if (text == lastInstancingText_) return;
  lastInstancingText_ = text;
  channel_.post(makeWebFrame("instancing", text), false);
}

// A key that does not parse acts like an empty one: the browser then watches no device. The
// channel and graph choices belong to the old device and are dropped, while the per-channel mode
// stays.
void WebDataViewBridge::setAnalogueDevice(uint64_t clientId, const std::string& key) {
  const std::optional<SystemStatusDeviceId> device =
      key.empty() ? std::nullopt : parseDeviceKey(key);
  std::lock_guard lock(clientMutex_);
  ClientState& state = clients_[clientId];
  state.hasAnalogueDevice = device.has_value();
  state.analogueDevice = device.value_or(SystemStatusDeviceId{});
  state.analogueChannel = 255;
  state.graph = false;
  // The counter is shared by all browsers and only rises, so the highest generation marks the
  // latest choice; reconcileAnalogueStream() relies on that.
  state.generation = ++analogueRequestCounter_;
  // Forgetting what was last sent makes the new device's reading and wave go out even if they
  // happen to match the old ones.
  state.lastReadingText.clear();
  state.lastWaveSeq = 0;
}

void WebDataViewBridge::setAnalogueChannel(uint64_t clientId, int64_t channelId, bool graph) {
  const uint8_t channel =
      channelId >= 0 && channelId <= 255 ? static_cast<uint8_t>(channelId) : 255;
  std::lock_guard lock(clientMutex_);
  ClientState& state = clients_[clientId];
  // A channel means nothing without a device, so the command is ignored and the generation stays
  // unchanged.
  if (!state.hasAnalogueDevice) return;
  state.analogueChannel = channel;
  // A graph needs a real channel: a request for a graph on 255 is stored as no graph.
  state.graph = graph && channel != 255;
  state.generation = ++analogueRequestCounter_;
  state.lastReadingText.clear();
  state.lastWaveSeq = 0;
}

void WebDataViewBridge::setAnalogueMode(uint64_t clientId, bool all) {
  std::lock_guard lock(clientMutex_);
  ClientState& state = clients_[clientId];
  state.perChannel = !all;
  // Changing the mode counts as a new choice too, so this browser's request takes precedence over
  // the others'.
  state.generation = ++analogueRequestCounter_;
  state.lastReadingText.clear();
}

void WebDataViewBridge::publishAnalogue() {
  if (analogueStore_ == nullptr) return;
  std::string text = analogueStore_->buildAnalogueJson();
  if (text == lastAnalogueText_) return;
  lastAnalogueText_ = text;
  channel_.post(makeWebFrame("analogue", text), false);
}

// Sends each watching browser the readings of its device, and the wave as well if it shows a
// graph, but just when they differ from what it got last. The watchers are copied so that nothing
// is built or sent under clientMutex_.
void WebDataViewBridge::publishAnalogueReadings() {
  if (analogueStore_ == nullptr) return;
  const auto now = static_cast<uint32_t>(nowMs());
  struct Watcher {
    uint64_t clientId;
    SystemStatusDeviceId device;
    std::string lastReadingText;
    int64_t lastWaveSeq;
    bool graph;
  };
  std::vector<Watcher> watchers;
  {
    std::lock_guard lock(clientMutex_);
    for (const auto& [id, state] : clients_) {
      if (!state.hasAnalogueDevice) continue;
      watchers.push_back(
          {id, state.analogueDevice, state.lastReadingText, state.lastWaveSeq, state.graph});
    }
  }
  // Browsers that watch the same device share its documents.
  std::map<SystemStatusDeviceId, std::string> readings;
  std::map<SystemStatusDeviceId, std::pair<std::string, int64_t>> waves;
  for (const Watcher& w : watchers) {
    const auto [reading, freshReading] = readings.try_emplace(w.device);
    if (freshReading) reading->second = analogueStore_->buildReadingsJson(w.device, now);
    const std::string& text = reading->second;
    if (!text.empty() && text != w.lastReadingText) {
      channel_.sendTo(w.clientId, makeWebFrame("analogueReading", text));
      std::lock_guard lock(clientMutex_);
      // The client may have gone since the copy was made, so the text is noted only if its entry
      // still exists.
      if (auto found = clients_.find(w.clientId); found != clients_.end()) {
        found->second.lastReadingText = text;
      }
    }
    if (!w.graph) continue;
    const auto [wave, freshWave] = waves.try_emplace(w.device);
    if (freshWave) wave->second = buildWave(w.device);
    const auto& [frame, seq] = wave->second;
    // An unchanged sequence number means the browser has this wave already. 0 is the value after a
    // reset, so a wave without a usable number is not sent to a browser in that state.
    if (frame.empty() || seq == w.lastWaveSeq) continue;
    channel_.sendTo(w.clientId, frame);
    std::lock_guard lock(clientMutex_);
    if (auto found = clients_.find(w.clientId); found != clients_.end()) {
      found->second.lastWaveSeq = seq;
    }
  }
}

// Returns the wrapped wave with its sequence number, read back from the document itself. An empty
// frame means there is no wave to send; publishAnalogueReadings() skips it.
std::pair<std::string, int64_t> WebDataViewBridge::buildWave(const SystemStatusDeviceId& device) {
  std::string wave = analogueStore_->buildWaveJson(device);
  if (wave.empty()) return {};
  const nlohmann::json parsed = nlohmann::json::parse(wave, nullptr, false);
  if (parsed.is_discarded()) return {};
  // Only an object can be searched by name; for other values the end iterator leads to the
  // sequence number 0.
  const auto seqMember = parsed.is_object() ? parsed.find("seq") : parsed.end();
  const int64_t seq =
      seqMember != parsed.end() && seqMember->is_number_integer() ? seqMember->get<int64_t>() : 0;
  return {makeWebFrame("analogueWave", wave), seq};
}

// Turns the wishes of all browsers into the one request the handler gets: the latest choice wins.
// If A chose at generation 4 and B at 7, B's request stands; once B has gone, A's is taken up
// again.
void WebDataViewBridge::reconcileAnalogueStream() {
  AnalogueStreamRequest request;
  {
    std::lock_guard lock(clientMutex_);
    uint64_t best = 0;
    for (const auto& [id, state] : clients_) {
      if (!state.hasAnalogueDevice || state.generation < best) continue;
      best = state.generation;
      request = {state.analogueDevice, true, state.perChannel, state.analogueChannel, state.graph};
    }
    // With no device chosen anywhere, the request keeps its default values. That differs from the
    // last real one, so the handler hears once that nothing is wanted any more.
    if (request == lastAnalogueRequest_) return;
    lastAnalogueRequest_ = request;
  }
  // Called after clientMutex_ is released, so the handler does not hold up the clients' state.
  if (analogueHandler_) analogueHandler_(request);
}

void WebDataViewBridge::setDeviceInstance(uint64_t clientId, const nlohmann::json& command) {
  const auto member = command.find("nameKey");
  const std::string nameKey =
      member != command.end() && member->is_string() ? member->get<std::string>() : std::string();
  // -1 stands for a missing or non-integer value and fails the range check below.
  int64_t instance = -1;
  if (const auto value = command.find("instance"); value != command.end()) {
    if (value->is_number_unsigned()) {
      const uint64_t u = value->get<uint64_t>();
      // Values beyond the signed range are held at its top instead of turning negative: 2^64 - 1
      // becomes INT64_MAX and is refused as being over 255.
      instance = u > 0x7FFFFFFFFFFFFFFFull ? INT64_MAX : static_cast<int64_t>(u);
    } else if (value->is_number_integer()) {
      instance = value->get<int64_t>();
    }
  }
  // Every refusal repeats the key and the number as they were understood, so the browser can match
  // the answer to its request.
  auto refuse = [&](const char* message) {
    sendCommandResult(clientId, false, message, nameKey, instance);
  };
  // Checked here and not through refusedFromAfar(), because this command also sends the browser an
  // answer.
  if (!channel_.isLocalClient(clientId)) {
    trace(TraceLogFile::kWarn, kChannel,
          "\"setDeviceInstance\" refused: browser {} is on another computer", clientId);
    return refuse(
        "Refused: a Device Instance can only be changed from the computer running the Quayset");
  }
  uint64_t name = 0;
  if (!parseNameKey(nameKey, name)) return refuse("Refused: malformed device key");
  if (instance < 0 || instance > 255) {
    return refuse("Refused: Device Instance must be 0 to 255");
  }
  if (!writer_) return refuse("Refused: writing to devices is not available");

  WriteRequestOutcome outcome = kWriteNoNetwork;
  // A late answer is left where the next pump finds it; the bridge may be gone by then.
  WriteDone done = [results = std::weak_ptr<WriteResults>(writeResults_), clientId, nameKey,
                    instance](int code) {
    // Success needs no second message: the browser was told "sent" when the write was accepted.
    if (code == 0) return;
    if (auto shared = results.lock()) {
      std::lock_guard lock(shared->mutex);
      shared->results.push_back({clientId, nameKey, instance, code});
    }
  };
  try {
    outcome = writer_(name, static_cast<uint8_t>(instance), std::move(done));
  } catch (const std::exception& e) {
    trace(TraceLogFile::kError, kChannel, "setDeviceInstance writer threw: {}", e.what());
    // A writer that throws is treated as no network, so the browser still gets an answer.
    outcome = kWriteNoNetwork;
  }
  if (outcome == kWriteSent) {
    sendCommandResult(clientId, true,
                      "Device Instance " + std::to_string(instance) +
                          " sent to the device - the conflict clears once it re-announces itself",
                      nameKey, instance);
  } else if (outcome == kWriteDeviceGone) {
    refuse("Refused: that device is no longer on the network");
  } else {
    refuse("Refused: no connection to the NMEA 2000 network");
  }
}

// Reports the writes that failed after they had been accepted. Swapping the list out keeps the
// lock short, so a completion on another thread is not held up by the sending.
void WebDataViewBridge::sendWriteResults() {
  std::vector<WriteResult> results;
  {
    std::lock_guard lock(writeResults_->mutex);
    results.swap(writeResults_->results);
  }
  for (const WriteResult& r : results) {
    sendCommandResult(r.clientId, false,
                      "Failed: the device did not take Device Instance " +
                          std::to_string(r.instance) + " (error " + std::to_string(r.code) + ")",
                      r.nameKey, r.instance, &r.code);
  }
}

void WebDataViewBridge::sendCommandResult(uint64_t clientId, bool ok, const std::string& message,
                                          const std::string& nameKey, int64_t instance,
                                          const int* code) {
  nlohmann::json result = {{"cmd", "setDeviceInstance"},
                           {"instance", instance},
                           {"message", message},
                           {"nameKey", nameKey},
                           {"ok", ok}};
  // Only a late failure carries the device write's error code; for immediate answers the pointer
  // is null and the member is left out.
  if (code != nullptr) result["code"] = *code;
  channel_.sendTo(clientId, makeWebFrame("commandResult", dumpJson(result)));
}

}  // namespace Pelorvane::Quayset

// Everything a browser sees of the application: the live "Device Data" list as snapshots and
// deltas, the detail grid of the row each browser selected, its small state, the system status
// and instancing documents, and the commands browsers send. It reaches browsers only through the
// data-view channel. A browser that connects starts from the list as the others last got it (a
// snapshot of the newest "seq", the channel's retained text), then follows the deltas.
//
// Threads: the "WebCmd_pump" timer runs pump() and every command; whoever notifies the grid (the
// "Data_pump" timer, or the pump itself after "clear", "sort", "hexAddresses") runs the list
// delta. The list, detail and client mutexes are never held together; the channel's own locks are
// taken inside them, never around them.
//
// With no browser connected the pump rests without waking (see wantsPump), and list deltas are
// not built: the first list a browser gets is a snapshot.
//
// Browsers on another computer are read-only: nothing they send writes a device or changes what
// the other browsers see (their refusals are traced). A browser's "snapshot" is served at most
// once a second, and several within one pump share one broadcast; at most
// kMaxCommandsPerClientPerPump commands of one browser are taken per pump, the rest dropped.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <utility>
#include <vector>

#include "datamodel/IGridObserver.h"
#include "foundation/Timer.h"
#include "webview/AnalogueStreamArmer.h"
#include "webview/GridSnapshotState.h"

namespace Pelorvane {
class AnalogueInventoryStore;
class IDataViewChannel;
class IMessageObject;
class InstanceInventoryStore;
class MessageContainer;
class SystemStatusStore;
class WaitClock;
}  // namespace Pelorvane

namespace Pelorvane::Quayset {

class WebDataViewBridge : public Timer::ITimerObserver {
 public:
  static constexpr int32_t kPumpPeriodMs = 200;
  static constexpr size_t kMaxCommandsPerClientPerPump = 16;
  static constexpr uint64_t kSnapshotIntervalMs = 1000;

  // 0 sent, 1 the device is no longer on the network, 2 no connection to the NMEA 2000 network.
  using WriteRequestOutcome = int;
  static constexpr WriteRequestOutcome kWriteSent = 0;
  static constexpr WriteRequestOutcome kWriteDeviceGone = 1;
  static constexpr WriteRequestOutcome kWriteNoNetwork = 2;
  // Told the device's answer once the queued write has run, on any thread; may outlive the bridge.
  using WriteDone = std::function<void(int code)>;
  // (NAME, instance, done): queues the write and returns at once; `done` is called only after 0.
  using DeviceInstanceWriter = std::function<WriteRequestOutcome(uint64_t, uint8_t, WriteDone)>;
  using AnalogueStreamRequest = Quayset::AnalogueStreamRequest;
  // Told the winning browsers' analogue request whenever it changes; on the pump thread.
  using AnalogueRequestHandler = std::function<void(const AnalogueStreamRequest&)>;

  class ListObserver : public IGridObserver {
   public:
    explicit ListObserver(WebDataViewBridge* bridge) : bridge_(bridge) {}
    void onGridChanged(std::shared_ptr<IGrid> grid) override;
    void onTableChanged(std::shared_ptr<IGridTable>) override {}

   private:
    WebDataViewBridge* bridge_;
  };

  struct ClientState {
    std::string selectedKey;
    std::shared_ptr<IMessageObject> lastDetail;
    std::string lastStateText;
    bool snapshotWanted = false;
    bool snapshotServed = false;
    uint64_t lastSnapshotMs = 0;
    bool hasAnalogueDevice = false;
    SystemStatusDeviceId analogueDevice;
    uint8_t analogueChannel = 255;  // 255: none
    bool graph = false;
    bool perChannel = false;
    uint64_t generation = 0;  // the request counter at this browser's last analogue command
    std::string lastReadingText;
    int64_t lastWaveSeq = 0;
  };

  // The channel outlives the bridge. Times (snapshot pacing, status age) and the pump timer run on
  // `clock` (null: the process's wait clock), which must outlive the bridge.
  WebDataViewBridge(IDataViewChannel& channel, std::shared_ptr<MessageContainer> container,
                    WaitClock* clock = nullptr);
  // Stops the pump first.
  ~WebDataViewBridge() override;
  WebDataViewBridge(const WebDataViewBridge&) = delete;
  WebDataViewBridge& operator=(const WebDataViewBridge&) = delete;

  IGridObserver* listObserver() { return &listObserver_; }

  // Called once at start-up, before the pump starts.
  void setSystemStatusStore(SystemStatusStore* store) { statusStore_ = store; }
  void setInstanceInventoryStore(InstanceInventoryStore* store) { instanceStore_ = store; }
  void setDeviceInstanceWriter(DeviceInstanceWriter writer) { writer_ = std::move(writer); }
  void setAnalogueSource(AnalogueInventoryStore* store, AnalogueRequestHandler handler) {
    analogueStore_ = store;
    analogueHandler_ = std::move(handler);
  }

  // Makes the "WebCmd_pump" timer; a second call does nothing. It rests while wantsPump() is
  // false and is woken by browsersChanged().
  void startCommandPump(int32_t periodMs);
  // Stops and joins the timer.
  void stopCommandPump();
  void onTimer() override { pump(); }

  // One round: commands, snapshots asked for, browser states and details, documents, late write
  // results. Each step is guarded: its failure is traced and the next step runs.
  void pump();
  // On every change notification of the list grid.
  void publishListDelta(const std::shared_ptr<IGrid>& grid);

  // True while a pump has something to do: a browser is connected, or browsers came or went since
  // the last pump that found none and left nothing of theirs behind (states, an armed stream).
  bool wantsPump();
  // A browser came or went; any thread. A resting pump looks again.
  void browsersChanged();

 private:
  struct WriteResult {
    uint64_t clientId = 0;
    std::string nameKey;
    int64_t instance = 0;
    int code = 0;
  };
  // Where write tasks leave their answers; shared with them, so a late answer finds it.
  struct WriteResults {
    std::mutex mutex;
    std::vector<WriteResult> results;
  };

  void handleCommand(uint64_t clientId, const std::string& text);
  // After list changes that no browser was there to see: a snapshot, for the browsers now here.
  void catchUpList();
  bool refusedFromAfar(uint64_t clientId, const std::string& cmd);
  void serveSnapshots();
  void selectRow(uint64_t clientId, const std::string& key);
  // Detail frames already built in this pump, by message.
  using DetailFrames = std::map<std::shared_ptr<IMessageObject>, std::string>;
  // The "detail" frame of the message; empty when it has no detail grid.
  std::string detailFrame(const IMessageObject& message);
  // With `built`, a message's frame is built once for every browser it goes to.
  void sendDetail(uint64_t clientId, const std::shared_ptr<IMessageObject>& message,
                  DetailFrames* built = nullptr);
  void syncClients();
  void refreshDetails();
  void publishClientStates();
  void publishSystemStatus();
  void publishInstancing();
  void setAnalogueDevice(uint64_t clientId, const std::string& key);
  void setAnalogueChannel(uint64_t clientId, int64_t channelId, bool graph);
  void setAnalogueMode(uint64_t clientId, bool all);
  void publishAnalogue();
  void publishAnalogueReadings();
  // The device's "analogueWave" frame (empty when it has none) and the wave's sequence number.
  std::pair<std::string, int64_t> buildWave(const SystemStatusDeviceId& device);
  // Hands the newest browser choice to the handler when it differs from the last one handed.
  void reconcileAnalogueStream();
  void setDeviceInstance(uint64_t clientId, const nlohmann::json& command);
  void sendWriteResults();
  void sendCommandResult(uint64_t clientId, bool ok, const std::string& message,
                         const std::string& nameKey, int64_t instance,
                         const int* code = nullptr);
  uint64_t nowMs() const;

  IDataViewChannel& channel_;
  const std::shared_ptr<MessageContainer> container_;
  WaitClock* const clock_;
  ListObserver listObserver_{this};

  std::mutex listMutex_;
  GridSnapshotState listState_;
  bool listBehind_ = false;  // a change went unpublished for want of browsers
  std::mutex detailMutex_;
  GridSnapshotState detailState_;
  std::mutex clientMutex_;
  std::map<uint64_t, ClientState> clients_;

  SystemStatusStore* statusStore_ = nullptr;
  std::string lastStatusText_;
  InstanceInventoryStore* instanceStore_ = nullptr;
  DeviceInstanceWriter writer_;
  std::string lastInstancingText_;
  const std::shared_ptr<WriteResults> writeResults_ = std::make_shared<WriteResults>();
  AnalogueInventoryStore* analogueStore_ = nullptr;
  AnalogueRequestHandler analogueHandler_;
  std::string lastAnalogueText_;
  // Under the client mutex.
  AnalogueStreamRequest lastAnalogueRequest_;
  uint64_t analogueRequestCounter_ = 0;

  std::atomic<uint64_t> browserChanges_{0};
  // browserChanges_ as the last pump that found nothing to do began; none at first.
  std::atomic<uint64_t> settledAt_{UINT64_MAX};

  std::mutex timerMutex_;
  std::unique_ptr<Timer> timer_;
};

// {"stream":"<stream>","payload":<payload>}, "stream" first.
std::string makeWebFrame(const char* stream, const std::string& payload);

}  // namespace Pelorvane::Quayset

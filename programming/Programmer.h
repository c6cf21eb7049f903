// The front of firmware programming. A programming task gives it its logs, attaches it to the end
// point of a device, loads the firmware file and asks for whole operations; most become a queue
// of operations that the worker thread "Programmer" runs while it steps the bootloader machine.
// A caller either returns at once or waits; a programming run's wait is watched for the cancel
// flag, a silent device and an overall budget (all limits in ProgrammerTimings).
// Threads: the operations are called from one caller thread (a task group's worker); the machine,
// the sequencer's turns and every notification run on the worker, which sleeps until the machine
// has an event, a timed event falls due or a poll interval passes, and ends (releasing the
// machine) when a sequence finishes, a wait aborts or an error leaves a step. The caller's
// queries never see a machine being destroyed (the machine is guarded by its own mutex).
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/CalendarTime.h"
#include "programming/IProgramFW.h"
#include "programming/IProgramObs.h"
#include "programming/ProgramLogboxReporter.h"
#include "programming/ProgrammerFileManager.h"
#include "programming/ProgrammerOpSequencer.h"
#include "programming/ProgrammerTimings.h"

namespace Pelorvane {

class IEndPoint;
class ILogger;
class IMemBlock;
class ProgramFW_BootV4;

class ProgramEvent {
 public:
  ProgramEvent(int32_t kind, int32_t code) : kind_(kind), code_(code) {}
  virtual int32_t kind() const { return kind_; }  // 1 sequence finished, 2 terminated
  virtual int32_t code() const { return code_; }
  virtual ~ProgramEvent() = default;

 private:
  int32_t kind_;
  int32_t code_;
};

class IProgramEventSink {
 public:
  virtual ~IProgramEventSink() = default;
  // On the worker thread.
  virtual void onProgramEvent(const ProgramEvent& event) = 0;
};

class IProgrammerProgressListener {
 public:
  virtual ~IProgrammerProgressListener() = default;
  // On the worker thread.
  virtual void onProgress(uint64_t done, uint64_t total) = 0;
};

class IProgrammer {
 public:
  virtual ~IProgrammer() = default;
  virtual void attachEndPoint(std::shared_ptr<IEndPoint> endPoint) = 0;
  virtual void releaseProgramFW() = 0;
  virtual void setCustomerLogger(std::shared_ptr<ILogger> log) = 0;
  virtual void setDeveloperLogger(std::shared_ptr<ILogger> log) = 0;
  virtual void setProgressListener(IProgrammerProgressListener* listener) = 0;
  virtual void loadFirmwareFiles(const std::string& productPath) = 0;
  virtual bool isThreadRunning() const = 0;
  virtual bool isConnected() const = 0;
  virtual bool isEraseComplete() const = 0;
  virtual void stopThread() = 0;
};

class Programmer : public ProgramObsBase, public IProgrammer, public IProgrammerOpHost {
 public:
  enum Phase : int32_t { kConnect = 1, kErase = 2, kWrite = 3, kCrc = 4, kRead = 5 };

  explicit Programmer(ProgrammerTimings timings = {},
                      ProgrammerClock clock = processProgrammerClock());
  // Stops and joins the worker, then releases the machine and the reporters.
  ~Programmer() override;
  Programmer(const Programmer&) = delete;
  Programmer& operator=(const Programmer&) = delete;

  void attachEndPoint(std::shared_ptr<IEndPoint> endPoint) override;
  void releaseProgramFW() override;
  void setCustomerLogger(std::shared_ptr<ILogger> log) override;
  void setDeveloperLogger(std::shared_ptr<ILogger> log) override;
  void setProgressListener(IProgrammerProgressListener* listener) override;
  void loadFirmwareFiles(const std::string& productPath) override;
  bool isThreadRunning() const override { return threadRunning_; }
  bool isConnected() const override;
  bool isEraseComplete() const override;
  void stopThread() override;

  // The machine; DesktopErr -1998 when not attached.
  ProgramFW& programFW() override;
  void enableBootloaderUpdate() { fileManager_.enableBootloaderUpdate(); }
  bool startThread(bool wait);
  void stopRunning() override { keepRunning_ = false; }
  // Read on the waiting caller's thread while another thread sets it, hence atomic.
  void setCancelFlag(std::shared_ptr<std::atomic<bool>> flag);
  void setCrcPageSize(uint32_t size);
  void setEventSink(IProgramEventSink* sink) { eventSink_ = sink; }
  int32_t lastResultCode() const { return lastResult_; }

  bool connect(bool wait);
  void characteriseProductFirmware(const CalendarDate& date, const TimeOfDay& time,
                                   uint16_t modelId, uint16_t subModelId);
  void characteriseFirmware(uint32_t identity);
  bool eraseProductFirmware();
  bool crcProductFirmware();
  bool finaliseProductFirmware();
  bool writeProductFirmware(bool wait);
  bool readProductFirmware(bool wait, IMemBlock& image);
  bool programProductFirmware(bool wait);
  bool setBootloaderSerialNumber(bool wait, uint32_t serial);
  bool setBootloaderHardwareId(bool wait, uint32_t hardwareId);
  bool setBootloaderFirmwareCrc(bool wait, uint32_t crc);
  bool setBootloaderDateTime(bool wait, const CalendarDate& date, const TimeOfDay& time);
  bool setBootloaderMacAddress(bool wait, const std::optional<MacAddress>& mac);
  bool setOptionBytes(bool wait, uint8_t first, uint8_t second);
  bool readEeprom(bool wait, IMemBlock& image);
  bool writeEeprom(bool wait, IMemBlock& image);
  bool readBootInfoBlock();
  bool readOptionBytesBlock();
  // Writes and then checks the bootloader's characterisation values (sBC), or only checks (cBC).
  bool sBC(bool wait, uint32_t serial, uint32_t hardwareId, uint32_t crc,
           const CalendarDate& date, const TimeOfDay& time, const std::optional<MacAddress>& mac);
  bool cBC(bool wait, uint32_t serial, uint32_t hardwareId, uint32_t crc,
           const CalendarDate& date, const TimeOfDay& time, const std::optional<MacAddress>& mac);
  // False when the sequence does not finish, the cancel flag is set, the end point's stream
  // closes (the port went away: -2987), the device falls silent for the phase's stall limit or
  // the budget (0: none) runs out.
  bool waitForOperation(uint32_t budgetMs);

  IMemBlock* bootBootloaderUpdate() override;
  IMemBlock* productFirmwareImage() override;
  uint32_t tickMs() const override { return static_cast<uint32_t>(clock_()); }

  ProgrammerFileManager& fileManager() { return fileManager_; }
  ProgrammerOpSequencer& sequencer() { return sequencer_; }
  const ProgrammerTimings& timings() const { return timings_; }
  int32_t phase() const { return phase_; }

  // The machine's notifications (worker thread).
  void onConnecting() override;
  void onConnected(const IBootInfo& bootInfo) override;
  void onEraseStart() override;
  void onEraseProgress(const Progress& progress) override;
  void onEraseComplete() override;
  void onReadProgress(const Progress& progress) override;
  void onReadComplete(const IMemBlock& image) override;
  void onReadEepromComplete(const IMemBlock& image) override;
  void onCrcStart() override;
  void onCrcProgress(const Progress& progress) override;
  void onCrcResult(bool passed, uint32_t first, uint32_t last, uint32_t deviceCrc,
                   uint32_t localCrc) override;
  void onCrcComplete(bool passed) override;
  void onComplete() override;
  void onFinalised() override;
  void onWriteStart() override;
  void onWriteProgress(const Progress& progress) override;
  void onWriteComplete() override;
  void onRetry(uint32_t retryCount, uint32_t retryLimit) override;
  void onRestart() override;
  void onTerminate(int32_t code) override;
  void onOperationalError(int32_t code, const std::string& text) override;

 private:
  void thread();
  void sleepTurn(ProgramFW_BootV4& machine);
  // Runs the call on the worker (every use of the machine stays on that one thread) and returns
  // its result; false when the worker is not running or ends first.
  bool callOnWorker(const std::function<bool(ProgramFW_BootV4&)>& call);
  void runCalls();
  void deliverEvent(std::unique_ptr<ProgramEvent> event);
  void abortRun(int32_t code);
  void activity(int32_t phase);
  void progress(const Progress& p, int32_t phase);
  void phaseComplete(int32_t phase);
  // The busy check, the start line (none when the job writes its own lines), the operations and
  // the wait for them.
  bool startQueued(const char* name, const std::string& startLine, bool wait,
                   const std::function<void()>& queue, bool ownLines = false);
  struct DirectTexts;
  bool directRequest(const DirectTexts& texts,
                     const std::function<bool(ProgramFW_BootV4&, IMemBlock&)>& request);
  bool requireProductImage(const char* name, const char* customerText);
  bool readBlock(const char* name, const char* customerText,
                 const std::function<bool(ProgramFW_BootV4&)>& read);
  bool waitUntilIdle();
  bool sleepUntil(const std::function<bool()>& done, uint32_t limitMs);
  void queueCharacterisation(bool set, uint32_t serial, uint32_t hardwareId, uint32_t crc,
                             uint16_t date, uint16_t time, const MacAddress& mac);

  ProgrammerTimings timings_;
  ProgrammerClock clock_;
  // The machine's end point, kept so a waiting caller sees the port go (caller's thread only).
  std::shared_ptr<IEndPoint> endPoint_;
  IProgramEventSink* eventSink_ = nullptr;
  std::atomic<IProgrammerProgressListener*> progressListener_{nullptr};
  std::shared_ptr<ILogger> nullLog_;
  std::shared_ptr<ILogger> customerLog_;
  std::shared_ptr<ILogger> developerLog_;
  std::unique_ptr<ProgramLogboxReporterCustomer> customerReporter_;
  std::unique_ptr<ProgramLogboxReporter> developerReporter_;
  ProgrammerFileManager fileManager_;

  // Guards the machine's lifetime against the caller's queries.
  mutable std::mutex machineMutex_;
  std::unique_ptr<ProgramFW_BootV4> machine_;

  std::thread worker_;
  std::atomic<bool> keepRunning_{false};
  std::atomic<bool> threadRunning_{false};
  ProgrammerOpSequencer sequencer_;
  std::atomic<int32_t> lastResult_{0};
  std::shared_ptr<std::atomic<bool>> cancelFlag_;
  std::atomic<uint64_t> phaseTotal_{0};
  std::mutex callsMutex_;
  std::deque<std::packaged_task<bool()>> calls_;
  std::atomic<uint64_t> lastActivityMs_{0};
  std::atomic<int32_t> phase_{kConnect};
  std::atomic<bool> restartPending_{false};
  uint32_t crcPageSize_ = 0;
};

}  // namespace Pelorvane

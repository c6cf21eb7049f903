// A gateway on a serial port: owns one ComPortUart per open and reads the line in blocks, writing
// every block to the receive log and then handing it at once to the device observers (so whatever
// an observer has seen is in the log, even when logging stops right after); transmitted bytes go
// to the transmit log before the line. The line is read by the connection's active-object worker
// when one is given (the thread that runs the receive path anyway, so no hand-off between threads),
// else by a reader thread of the port's own. Either sleeps while the line is idle and takes each
// block with one wait and one read; on a busy line fast enough to bring another block within the
// gathering window it lets traffic gather for a moment after each block (LineGather), so such a
// stream costs fewer wake-ups than messages. When the line hangs up the port closes itself and tells the
// observers onDisconnect(). open/close come from the connection's thread; write may come from any
// thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>

#include "foundation/WaitClock.h"
#include "link/ActiveObject.h"
#include "link/ComPortUart.h"
#include "link/IDevice.h"
#include "link/IVor.h"
#include "link/LineGather.h"

namespace Pelorvane {

class SerialPort : public IDevice_s, private DeviceLib::IReceiveSink, private IActiveObjectSource {
 public:
  static constexpr uint64_t kRingSize = 4096;
  // The receive load covers periods of this length.
  static constexpr std::chrono::milliseconds kLoadPeriod{1000};

  // The logs are the connection's; they drop what they get while logging is off. `worker`, when
  // given, reads the line; it must outlive the port or be let go first (releaseWorker). The load
  // periods are measured on `loadClock` (it must outlive the port), the steady clock when null.
  explicit SerialPort(std::shared_ptr<IVor> rxLog = nullptr, std::shared_ptr<IVor> txLog = nullptr,
                      IActiveObject_s* worker = nullptr, WaitClock* loadClock = nullptr);
  ~SerialPort() override;
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // Reopens with a new port object every time. 0, -98 when this process already has the port
  // open elsewhere, -1175 when it is missing or held by another program, -1178/-1179 for line
  // settings. On failure nothing is left running. `flags` is unused.
  int32_t open(const char* portName, uint32_t baud, uint32_t flags) override;
  // 0 without a port, else the port's close result; keeps the port object.
  int32_t close() override;
  bool isOpen() const override;
  // The active rate, 0 before the first open.
  uint32_t baudRate() const override;
  // 0 when every byte was queued; -97 before the first open; -88 when the port is closed or lost
  // or its ring had no room (nothing of the block is sent then). Logged unless the port was
  // closed.
  int32_t write(const uint8_t* data, uint64_t len) override;
  // Receive load of the last whole period as a percent of the line's byte capacity; -97 without
  // a port or out pointer.
  int32_t rxLoadPercent(uint8_t* out) override;

  // Stops reading on the worker given at construction; while the port is open a reader thread of
  // its own takes over. For an owner whose worker may go before the port does.
  void releaseWorker();

 private:
  void startReader(DeviceLib::ComPortUart* com);
  void stopReader();
  void readerLoop(DeviceLib::ComPortUart* com);
  // How long to leave the line alone after a read that brought `bytes`: the busy-line
  // gathering. Sending ends a pause: a reply to what was sent is handed on at once.
  std::chrono::microseconds afterRead(const DeviceLib::ComPortUart& com, int64_t bytes);
  // A received block, on the reading thread: observers first, then the log, which never waits.
  void onReceived(const uint8_t* data, uint64_t length) override;
  int sourceFd() const override;
  std::chrono::microseconds onSourceReady() override;

  const std::shared_ptr<IVor> rxLog_;
  const std::shared_ptr<IVor> txLog_;
  WaitClock* const loadClock_;
  std::mutex lifecycleMutex_;  // open, close, releaseWorker; the three below
  IActiveObject_s* worker_;    // changed under comMutex_ too, for write()
  bool onWorker_ = false;
  std::thread reader_;
  mutable std::shared_mutex comMutex_;  // exclusive only to replace com_
  std::unique_ptr<DeviceLib::ComPortUart> com_;
  std::atomic<DeviceLib::ComPortUart*> reading_{nullptr};  // the port the worker reads
  std::atomic<bool> stop_{false};                          // ends the port's own reader thread
  std::atomic<bool> closed_{false};   // closed by close() or a failed open: writes go unlogged
  LineGather gather_;                 // the reading thread only
  std::atomic<bool> pausing_{false};  // the reader leaves the line alone after a block
};

}  // namespace Pelorvane

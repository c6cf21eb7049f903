// A serial port over termios: 8N1, no flow control, at the active baud rate. Open takes the
// device exclusively (flock, then TIOCEXCL); a writer thread drains the transmit ring, and received
// bytes are read in blocks, either by the port's own reader thread into the receive ring (taken
// with takeReceived()) or, when the owner asks for it, by the owner's thread through
// pumpReceived(), which hands each block on at once. The threads sleep while the line is idle.
// Callers never wait for the device: write() copies a block into the ring or refuses it whole.
// A hang-up or I/O error marks the port lost: isOpen() turns false and the waits return, so the
// owner can report it and close. Any thread may call; close() and the destructor join the threads.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/ByteRing.h"
#include "link/SerialInterface.h"

namespace DeviceLib {

// Takes the received blocks of a port whose owner reads the line (Reception::kOwnerPumps).
class IReceiveSink {
 public:
  virtual ~IReceiveSink() = default;
  // Called on the pumping thread; the bytes live until the call returns.
  virtual void onReceived(const uint8_t* data, uint64_t length) = 0;
};

enum class Reception {
  kReaderThread,  // the port's reader thread fills the receive ring; takeReceived() empties it
  kOwnerPumps,    // no reader thread: the owner's thread calls pumpReceived()
};

class ComPortUart : public SerialInterfaceSimulatable {
 public:
  // Least time between two trace warnings about received bytes dropped on a full ring.
  static constexpr std::chrono::seconds kDropWarningInterval{10};

  // `deviceName` is the device path, e.g. /dev/ttyUSB0; `portName` is what name() reports.
  ComPortUart(const char* portName, std::string deviceName, const BaudRateProfile& profile,
              uint64_t rxRingSize, uint64_t txRingSize,
              Reception reception = Reception::kReaderThread);
  ~ComPortUart() override;

  // Whether some port object of this process has `deviceName` open now.
  static bool isOpenInProcess(const std::string& deviceName);

  std::string typeName() const override { return "hw"; }
  int32_t kind() const override { return 2; }
  uint64_t write(const uint8_t* data, uint64_t len) override;
  std::unique_ptr<Pelorvane::MsgBuffer> takeReceived() override;
  int32_t setOption(const char* name, void* value) override;
  bool isOpen() const override;
  int32_t open() override;
  int32_t close() override;
  bool isTxFull() const override { return txFree() == 0; }
  uint64_t txFree() const override { return txRing_.free(); }
  std::pair<uint64_t, uint64_t> rxFill() const override { return {rxRing_.used(), rxRing_.size()}; }
  std::pair<uint64_t, uint64_t> txFill() const override { return {txRing_.used(), txRing_.size()}; }
  uint64_t injectReceived(const uint8_t* data, uint64_t len) override;
  uint64_t rxFree() const override { return rxRing_.free(); }
  uint64_t rxUsed() const override { return rxRing_.used(); }
  uint64_t txUsed() const override { return txRing_.used(); }
  void addTxTap(ISerialTap* tap) override;
  void removeTxTap(ISerialTap* tap) override;
  void addRxTap(ISerialTap* tap) override;
  void removeRxTap(ISerialTap* tap) override;

  // The open line's descriptor, for an owner that waits on it beside others; -1 while closed.
  int lineFd() const { return fd_.load(); }
  // True once a hang-up or I/O error ended the threads of an open port; cleared by close().
  bool isLost() const { return lost_; }
  // Blocks until received bytes wait, the port is lost, cancelWaitReceived() was called, or the
  // time-out passes. True when bytes wait.
  bool waitReceived(std::chrono::milliseconds timeout);
  // Wakes waitReceived(), pumpReceived() and holdOff() now and makes later calls return at once
  // until the next open().
  void cancelWaitReceived();

  // Received bytes are read and handed on in blocks of at most this many.
  static constexpr uint64_t kReadSize = 256;

  // With Reception::kOwnerPumps, from one owner thread at a time: waits up to `timeoutMs` (-1: no
  // limit) for the line, then reads everything waiting straight into the receive ring and hands it
  // to `sink` block by block (injected bytes first). Returns the line's bytes handed on; 0 on
  // time-out or cancel; -1 once the port is lost or not open.
  int64_t pumpReceived(int timeoutMs, IReceiveSink& sink);
  // The same without the wait, for an owner that already knows the line is ready or expects it
  // to be: one read when fewer than kReadSize bytes wait. 0 when nothing waited.
  int64_t readReceived(IReceiveSink& sink);
  // Sleeps up to `time` unless cancelled or woken: lets a busy line gather into fewer, larger
  // blocks.
  void holdOff(std::chrono::microseconds time);
  // Ends a hold-off now (any thread): the owner expects input at once.
  void endHoldOff() { wakeReader(); }

 private:
  int32_t configure(int fd);
  void releaseDevice(int fd);
  void readerLoop();
  void writerLoop();
  int readIntoRing(int fd);
  int64_t readAndHandOn(int fd, IReceiveSink& sink);
  void handOnInjected(IReceiveSink& sink);
  uint64_t handOnHeld(IReceiveSink& sink);
  void noteStored(uint64_t n);
  void noteDropped(uint64_t n);
  void traceDropped(const char* when);
  void moveSimulated();
  void autobaudStep();
  bool autobaudPending() const;
  void wakeReader();
  void markLost();
  void signalStop();
  void clearStop();

  const std::string deviceName_;
  const Reception reception_;
  std::string heldPath_;  // the canonical path registered while open
  std::atomic<int> fd_{-1};
  int stopFd_ = -1;  // eventfd; set by close and on loss, cleared by open
  int wakeFd_ = -1;  // eventfd; injected input or an autobaud request for the reader
  std::recursive_mutex portMutex_;
  std::atomic<AutobaudRequest*> autobaud_{nullptr};

  ByteRing rxRing_;
  ByteRing simRing_{1024};
  ByteRing txRing_;
  std::mutex rxMutex_;  // pops from the receive ring, pushes into the simulation ring
  std::condition_variable rxArrived_;
  std::atomic<bool> waitCancelled_{false};
  std::mutex txMutex_;  // pushes into the transmit ring, writerRunning_ changes
  std::condition_variable txWork_;

  std::mutex dropMutex_;  // the two below
  uint64_t droppedUnreported_ = 0;
  std::chrono::steady_clock::time_point nextDropWarning_{};

  std::mutex txTapMutex_;
  std::vector<ISerialTap*> txTaps_;
  std::mutex rxTapMutex_;
  std::vector<ISerialTap*> rxTaps_;
  std::atomic<bool> rxTapped_{false};  // rxTaps_ may be non-empty

  std::thread reader_;
  std::thread writer_;
  std::atomic<bool> readerRunning_{false};
  std::atomic<bool> writerRunning_{false};
  std::atomic<bool> lost_{false};
};

}  // namespace DeviceLib

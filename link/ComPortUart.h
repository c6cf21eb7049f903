// A serial port over termios: 8N1, no flow control, at the active baud rate. Open takes the
// device exclusively (flock, then TIOCEXCL); a reader thread moves received bytes into the receive
// ring and a writer thread drains the transmit ring. Both sleep while the line is idle. Callers
// never wait for the device: write() copies into the ring (waiting briefly for room, never sending
// part of a block) and takeReceived() copies out. A hang-up or I/O error marks the port lost:
// isOpen() turns false and waitReceived() returns, so the owner can report it and close. Any thread
// may call; close() and the destructor join both threads.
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

class ComPortUart : public SerialInterfaceSimulatable {
 public:
  // How long write() waits for room in the transmit ring before refusing the whole block.
  static constexpr std::chrono::milliseconds kTxRoomWait{250};

  // `deviceName` is the device path, e.g. /dev/ttyUSB0; `portName` is what name() reports.
  ComPortUart(const char* portName, std::string deviceName, const BaudRateProfile& profile,
              uint64_t rxRingSize, uint64_t txRingSize);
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

  // True once a hang-up or I/O error ended the threads of an open port; cleared by close().
  bool isLost() const { return lost_; }
  // Blocks until received bytes wait, the port is lost, cancelWaitReceived() was called, or the
  // time-out passes. True when bytes wait.
  bool waitReceived(std::chrono::milliseconds timeout);
  // Wakes waitReceived() now and makes later calls return at once until the next open().
  void cancelWaitReceived();

 private:
  int32_t configure(int fd);
  void releaseDevice(int fd);
  void readerLoop();
  void writerLoop();
  void storeReceived(const uint8_t* data, uint64_t n);
  void moveSimulated();
  void autobaudStep();
  bool autobaudPending() const;
  void wakeReader();
  void markLost();
  void signalStop();
  void clearStop();

  const std::string deviceName_;
  std::string heldPath_;  // the canonical path registered while open
  std::atomic<int> fd_{-1};
  int stopFd_ = -1;  // eventfd; set by close and on loss, cleared by open
  int wakeFd_ = -1;  // eventfd; injected input or an autobaud request for the reader
  std::recursive_mutex portMutex_;
  std::atomic<AutobaudRequest*> autobaud_{nullptr};

  ByteRing rxRing_;
  ByteRing simRing_{1024};
  ByteRing txRing_;
  std::mutex rxMutex_;  // receive and simulation rings, waitCancelled_
  std::condition_variable rxArrived_;
  bool waitCancelled_ = false;
  std::mutex txMutex_;  // pushes into the transmit ring, writerRunning_ changes
  std::condition_variable txWork_;
  std::condition_variable txRoom_;

  std::mutex txTapMutex_;
  std::vector<ISerialTap*> txTaps_;
  std::mutex rxTapMutex_;
  std::vector<ISerialTap*> rxTaps_;

  std::thread reader_;
  std::thread writer_;
  std::atomic<bool> readerRunning_{false};
  std::atomic<bool> writerRunning_{false};
  std::atomic<bool> lost_{false};
};

}  // namespace DeviceLib

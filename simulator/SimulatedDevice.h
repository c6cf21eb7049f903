// A device played on the far side of a pseudo-terminal. The test opens portPath() like a real
// serial port; the device thread reads what the port sends and can answer with raw bytes. It
// speaks the wire on its own, so a fault in the link layer shows up instead of being mirrored.
// Later devices derive from it and override onReceived(); a derived destructor calls shutdown()
// first so the thread never calls into a half-destroyed object.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace Pelorvane::Simulator {

class SimulatedDevice {
 public:
  // Opens the pseudo-terminal pair in raw mode and starts the device thread; throws
  // std::runtime_error when the system gives no pseudo-terminal.
  SimulatedDevice();
  virtual ~SimulatedDevice();
  SimulatedDevice(const SimulatedDevice&) = delete;
  SimulatedDevice& operator=(const SimulatedDevice&) = delete;

  // The path a port opens, for example /dev/pts/7.
  const std::string& portPath() const;

  // Writes bytes as the device, from any thread. Waits at most `timeout` for room in the
  // terminal; false when not every byte went out (or after hangUp).
  bool send(std::span<const uint8_t> bytes,
            std::chrono::milliseconds timeout = std::chrono::milliseconds(2000));
  bool send(const std::string& text);

  // Every byte the device has received so far, in order.
  std::vector<uint8_t> received() const;
  void clearReceived();
  // Waits until at least `count` bytes have been received; false on time-out.
  bool waitForReceived(std::size_t count, std::chrono::milliseconds timeout) const;

  // The rate the port last set on the terminal, in bits per second; 0 when unknown. A
  // pseudo-terminal moves bytes at once whatever the rate: devices that need the line's pace
  // (benchmarks) wait for it themselves.
  uint32_t lineBaud();

  // Stops listening and closes the device side, as when a cable is pulled: the port sees a
  // hang-up and the link (linkAt) is gone. Idempotent.
  void hangUp();

  // Stops the device thread; further bytes are neither recorded nor answered. Idempotent.
  void shutdown();

  // A stable path to the device, as a cable's device name: a symbolic link at `link` to the
  // current pseudo-terminal, which replug() moves. Call from the test's thread.
  void linkAt(const std::string& link);
  // After hangUp(): plugs the device in again behind a new pseudo-terminal (and the link), the
  // derived device's state kept. Call from the test's thread.
  void replug();

 protected:
  // Called on the device thread with each block the port sent, after it was recorded.
  virtual void onReceived(std::span<const uint8_t> bytes);

 private:
  void run();
  void openTerminal();

  int master_ = -1;
  int slave_ = -1;  // kept open so the device side never sees a hang-up between port opens
  int wake_ = -1;   // eventfd that ends the device thread
  std::string portPath_;
  std::string linkPath_;
  std::atomic<bool> hangUpPending_{false};
  std::mutex sendMutex_;
  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  std::vector<uint8_t> received_;
  // The device thread calls the virtual onReceived, so it waits until the device is fully built:
  // the first use of the device from outside opens this gate.
  void openGate() const;
  mutable std::mutex gateMutex_;
  mutable std::condition_variable gateOpened_;
  mutable bool gateOpen_ = false;
  std::thread thread_;
};

}  // namespace Pelorvane::Simulator

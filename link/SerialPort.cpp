#include "link/SerialPort.h"

#include <algorithm>

#include "foundation/ThreadName.h"
#include "foundation/ZVRErrorCode.h"

namespace Pelorvane {

namespace {
constexpr uint32_t kBitsPerByte = 10;  // start bit, 8 data bits, stop bit
using Clock = std::chrono::steady_clock;
}  // namespace

SerialPort::SerialPort(std::shared_ptr<IVor> rxLog, std::shared_ptr<IVor> txLog,
                       IActiveObject_s* worker, WaitClock* loadClock)
    : rxLog_(std::move(rxLog)), txLog_(std::move(txLog)), loadClock_(loadClock), worker_(worker) {}

SerialPort::~SerialPort() {
  close();
  std::unique_lock lock(comMutex_);
  com_.reset();
}

void SerialPort::startReader(DeviceLib::ComPortUart* com) {
  gather_.reset();
  closed_ = false;
  reading_ = com;
  if (worker_ != nullptr && worker_->addSource(this)) {
    onWorker_ = true;
    return;
  }
  reading_ = nullptr;
  stop_ = false;
  reader_ = std::thread([this, com] { readerLoop(com); });
}

void SerialPort::stopReader() {
  closed_ = true;
  if (onWorker_) {
    worker_->removeSource(this);
    onWorker_ = false;
    reading_ = nullptr;
  }
  if (!reader_.joinable()) return;
  stop_ = true;
  {
    std::shared_lock lock(comMutex_);
    if (com_) com_->cancelWaitReceived();
  }
  reader_.join();
}

int32_t SerialPort::open(const char* portName, uint32_t baud, uint32_t) {
  std::lock_guard lifecycle(lifecycleMutex_);
  stopReader();
  {
    // The old port goes first, so reopening the same device is not mistaken for a second user.
    std::unique_lock lock(comMutex_);
    com_.reset();
  }
  const std::string device = portName != nullptr ? portName : "";
  if (DeviceLib::ComPortUart::isOpenInProcess(device)) return ZVR_PORT_CREATE_FAILED;
  auto com = std::make_unique<DeviceLib::ComPortUart>(device.c_str(), device,
                                                      DeviceLib::BaudRateProfile(115200), kRingSize,
                                                      kRingSize, DeviceLib::Reception::kOwnerPumps);
  com->setBaudRate(baud, 0);  // a rate below 300 leaves 115200
  com->closePeriodsEvery(kLoadPeriod, loadClock_);
  const int32_t rc = com->open();
  DeviceLib::ComPortUart* raw = com.get();
  {
    std::unique_lock lock(comMutex_);
    com_ = std::move(com);
  }
  if (rc != 0) return rc;
  startReader(raw);
  return 0;
}

int32_t SerialPort::close() {
  std::lock_guard lifecycle(lifecycleMutex_);
  {
    std::shared_lock probe(comMutex_);
    if (!com_) return 0;
  }
  stopReader();
  std::shared_lock lock(comMutex_);
  return com_->close();
}

void SerialPort::releaseWorker() {
  std::lock_guard lifecycle(lifecycleMutex_);
  DeviceLib::ComPortUart* com = onWorker_ ? reading_.load() : nullptr;
  const bool closed = closed_;
  stopReader();
  {
    std::unique_lock lock(comMutex_);
    worker_ = nullptr;
  }
  if (com != nullptr && com->isOpen()) startReader(com);
  closed_ = closed;
}

bool SerialPort::isOpen() const {
  std::shared_lock lock(comMutex_);
  return com_ && com_->isOpen();
}

uint32_t SerialPort::baudRate() const {
  std::shared_lock lock(comMutex_);
  return com_ ? com_->baudRate() : 0;
}

int32_t SerialPort::write(const uint8_t* data, uint64_t len) {
  std::shared_lock lock(comMutex_);
  // Never opened: what the program tried to send is still worth a line in the log.
  if (txLog_ && (!com_ || !closed_)) txLog_->write(data, len);
  if (!com_) return ZVR_PORT_NOT_OPEN;
  const bool sent = com_->write(data, len) == len;
  if (sent && pausing_.exchange(false)) {
    // A request usually wants its reply: the line is watched again at once.
    if (reading_.load() != nullptr && worker_ != nullptr) {
      worker_->watchSourcesNow();
    } else {
      com_->endHoldOff();
    }
  }
  return sent ? 0 : ZVR_SHORT_WRITE;
}

int32_t SerialPort::rxLoadPercent(uint8_t* out) {
  std::shared_lock lock(comMutex_);
  if (!com_ || out == nullptr) return ZVR_PORT_NOT_OPEN;
  com_->catchUpPeriods();
  *out = com_->stats().rxLoadPercent(com_->baudRate() / kBitsPerByte);
  return 0;
}

[[gnu::hot]] void SerialPort::onReceived(const uint8_t* data, uint64_t length) {
  // The log never waits (it drops and counts when its buffer is full), so logging first costs the
  // observers nothing and no reply a caller saw can be missing from the log.
  if (rxLog_) rxLog_->write(data, length);
  notifyRxData(data, length);
}

[[gnu::hot]] std::chrono::microseconds SerialPort::afterRead(const DeviceLib::ComPortUart& com,
                                                             int64_t bytes) {
  const auto pause = gather_.afterRead(
      Clock::now(), static_cast<uint64_t>(std::max<int64_t>(bytes, 0)), com.baudRate());
  pausing_ = pause.count() > 0;
  return pause;
}

[[gnu::hot]] int SerialPort::sourceFd() const {
  DeviceLib::ComPortUart* com = reading_.load();
  return com != nullptr ? com->lineFd() : -1;
}

[[gnu::hot]] std::chrono::microseconds SerialPort::onSourceReady() {
  DeviceLib::ComPortUart* com = reading_.load();
  if (com == nullptr) return {};
  // The worker has seen the line ready, or the pause has ended: either way a read, no wait.
  const int64_t n = com->readReceived(*this);
  if (n < 0 || com->isLost()) {
    // As on the port's own thread, after the worker has stopped watching the line.
    worker_->removeSource(this);
    reading_ = nullptr;
    com->close();
    notifyDisconnect();
    return {};
  }
  return afterRead(*com, n);
}

void SerialPort::readerLoop(DeviceLib::ComPortUart* com) {
  setCurrentThreadDescription("SerialPortRead");
  std::chrono::microseconds pause{0};
  while (!stop_) {
    int64_t n;
    if (pause.count() > 0) {
      com->holdOff(pause);
      n = com->readReceived(*this);
    } else {
      n = com->pumpReceived(-1, *this);
    }
    if (n < 0 || com->isLost()) {
      // What arrived before the hang-up is handed on; release the device, then say it is gone.
      com->close();
      notifyDisconnect();
      return;
    }
    pause = afterRead(*com, n);
  }
}

}  // namespace Pelorvane

#include "link/SerialPort.h"

#include <chrono>

#include "foundation/ZVRErrorCode.h"

namespace Pelorvane {

namespace {
constexpr auto kServiceStep = std::chrono::milliseconds(100);
constexpr int kStepsPerPeriod = 10;    // statistics periods of one second
constexpr uint32_t kBitsPerByte = 10;  // start bit, 8 data bits, stop bit
}  // namespace

SerialPort::SerialPort(std::shared_ptr<IVor> rxLog, std::shared_ptr<IVor> txLog)
    : rxLog_(std::move(rxLog)), txLog_(std::move(txLog)) {}

SerialPort::~SerialPort() {
  close();
  std::unique_lock lock(comMutex_);
  com_.reset();
}

void SerialPort::stopReader() {
  stop_ = true;
  {
    std::shared_lock lock(comMutex_);
    if (com_) com_->cancelWaitReceived();
  }
  if (reader_.joinable()) reader_.join();
}

int32_t SerialPort::open(const char* portName, uint32_t baud, uint32_t) {
  stopReader();
  {
    // The old port goes first, so reopening the same device is not mistaken for a second user.
    std::unique_lock lock(comMutex_);
    com_.reset();
  }
  const std::string device = portName != nullptr ? portName : "";
  if (DeviceLib::ComPortUart::isOpenInProcess(device)) return ZVR_PORT_CREATE_FAILED;
  auto com = std::make_unique<DeviceLib::ComPortUart>(
      device.c_str(), device, DeviceLib::BaudRateProfile(115200), kRingSize, kRingSize);
  com->setBaudRate(baud, 0);  // a rate below 300 leaves 115200
  const int32_t rc = com->open();
  DeviceLib::ComPortUart* raw = com.get();
  {
    std::unique_lock lock(comMutex_);
    com_ = std::move(com);
  }
  if (rc != 0) return rc;
  stop_ = false;
  reader_ = std::thread([this, raw] { readerLoop(raw); });
  return 0;
}

int32_t SerialPort::close() {
  std::shared_lock probe(comMutex_);
  if (!com_) return 0;
  probe.unlock();
  stopReader();
  std::shared_lock lock(comMutex_);
  return com_->close();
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
  if (txLog_ && (!com_ || !stop_)) txLog_->write(data, len);
  if (!com_) return ZVR_PORT_NOT_OPEN;
  return com_->write(data, len) < len ? ZVR_SHORT_WRITE : 0;
}

int32_t SerialPort::rxLoadPercent(uint8_t* out) {
  std::shared_lock lock(comMutex_);
  if (!com_ || out == nullptr) return ZVR_PORT_NOT_OPEN;
  *out = com_->stats().rxLoadPercent(com_->baudRate() / kBitsPerByte);
  return 0;
}

void SerialPort::deliver(const MsgBuffer& block) {
  notifyRxData(block.data(), block.length());
  if (rxLog_) rxLog_->write(block.data(), block.length());
}

void SerialPort::readerLoop(DeviceLib::ComPortUart* com) {
  auto nextStep = std::chrono::steady_clock::now() + kServiceStep;
  int steps = 0;
  while (!stop_) {
    com->waitReceived(kServiceStep);
    if (auto block = com->takeReceived()) deliver(*block);
    if (std::chrono::steady_clock::now() >= nextStep) {
      nextStep += kServiceStep;
      com->serviceTick(++steps % kStepsPerPeriod == 0);
    }
    if (com->isLost()) {
      // Hand on what arrived before the hang-up, then release the device and say it is gone.
      if (auto block = com->takeReceived()) deliver(*block);
      com->close();
      notifyDisconnect();
      return;
    }
  }
}

}  // namespace Pelorvane

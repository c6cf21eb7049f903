#include "commands/Connection.h"

#include <algorithm>
#include <ctime>
#include <stdexcept>

#include "commands/EndPoint.h"
#include "commands/TaskScheduler.h"
#include "link/Protocol.h"
#include "link/SerialPort.h"
#include "logs/RecordedPort.h"

namespace Pelorvane {

Connection::Connection(std::string name, ITaskScheduler* scheduler, IActiveObject_s* activeObject)
    : name_(std::move(name)),
      scheduler_(scheduler),
      rxLog_(std::make_shared<VorFile>("VorRx" + name_)),
      txLog_(std::make_shared<VorFile>("VorTx" + name_)),
      activeObject_(activeObject),
      localEndPoint_(std::make_shared<EndPoint>(localTimeout_)) {}

Connection::~Connection() {
  // Commands still holding the end point end at their next time-out instead of retrying into
  // a port that is gone.
  localEndPoint_->closeStream();
  {
    std::lock_guard lock(endPointMutex_);
    for (const std::shared_ptr<EndPoint>& remote : remoteEndPoints_) remote->closeStream();
  }
  // Unbind the port first: its reader must not post for this connection any more.
  detachProtocol();
  setDevice(nullptr);
  {
    std::lock_guard lock(endPointMutex_);
    remoteEndPoints_.clear();
  }
  localEndPoint_.reset();
}

[[gnu::hot]] void Connection::onEvent(ActiveObjectEvent* event) {
  // Only device data events carry these types, so the type spares a cast through the hierarchy.
  if (event->type() != ActiveObjectEvent::kDeviceData &&
      event->type() != ActiveObjectEvent::kDeviceDataNamed) {
    if (event->type() == ActiveObjectEvent::kDeviceDisconnect) {
      // A port opened again since the loss was reported keeps its streams.
      const std::shared_ptr<IDevice_s> port = device();
      if (!port || !port->isOpen()) setStreamsClosed(true);
    }
    return;
  }
  auto* data = static_cast<DeviceDataEvent*>(event);
  std::shared_ptr<Protocol> protocol = localEndPoint_->getProtocol();
  if (protocol && protocol->deserialiser() != nullptr) {
    protocol->deserialiser()->deserialise(data->data(), data->count());
  }
  // Nodes behind the gateway read the same traffic; each stream keeps only its node's messages.
  std::lock_guard lock(endPointMutex_);
  const bool named = data->type() == ActiveObjectEvent::kDeviceDataNamed;
  for (const std::shared_ptr<EndPoint>& remote : remoteEndPoints_) {
    if (named && remote->getIdentityText() != data->deviceName()) continue;
    std::shared_ptr<Protocol> remoteProtocol = remote->getProtocol();
    if (remoteProtocol && remoteProtocol->deserialiser() != nullptr) {
      remoteProtocol->deserialiser()->deserialise(data->data(), data->count());
    }
    if (named) break;
  }
}

std::shared_ptr<EndPoint> Connection::remoteEndPoint(uint8_t address) {
  std::lock_guard lock(endPointMutex_);
  for (const std::shared_ptr<EndPoint>& remote : remoteEndPoints_) {
    if (remote->getNodeAddress() == address) return remote;
  }
  auto remote = std::make_shared<EndPoint>(remoteTimeout_, address);
  if (std::shared_ptr<Protocol> protocol = remote->getProtocol()) protocol->attach(*this, "");
  remoteEndPoints_.push_back(remote);
  return remote;
}

int Connection::releaseEndPoint(const std::shared_ptr<EndPoint>& endPoint) {
  std::lock_guard lock(endPointMutex_);
  auto it = std::find(remoteEndPoints_.begin(), remoteEndPoints_.end(), endPoint);
  if (it == remoteEndPoints_.end()) return ZVR_OK;
  if (std::shared_ptr<Protocol> protocol = endPoint->getProtocol()) protocol->detach(*this);
  remoteEndPoints_.erase(it);
  return ZVR_OK;
}

bool Connection::isOnSerialPort() { return dynamic_cast<SerialPort*>(device().get()) != nullptr; }

int Connection::addConnectionObserver(IConnectionObserver* observer) {
  std::lock_guard lock(observersMutex_);
  if (std::find(observers_.begin(), observers_.end(), observer) != observers_.end()) {
    return ZVR_OBSERVER_DUPLICATE;
  }
  observers_.push_back(observer);
  return ZVR_OK;
}

int Connection::removeConnectionObserver(IConnectionObserver* observer) {
  std::lock_guard lock(observersMutex_);
  std::erase(observers_, observer);
  return ZVR_OK;
}

void Connection::notifyObservers(bool opened) {
  std::vector<IConnectionObserver*> observers;
  {
    std::lock_guard lock(observersMutex_);
    observers = observers_;
  }
  for (IConnectionObserver* observer : observers) {
    try {
      opened ? observer->onConnectionOpened() : observer->onConnectionClosed();
    } catch (...) {
      // An observer's failure must not undo the open or the close.
    }
  }
}

void Connection::setStreamsClosed(bool closed) {
  closed ? localEndPoint_->closeStream() : localEndPoint_->reopenStream();
  std::lock_guard lock(endPointMutex_);
  for (const std::shared_ptr<EndPoint>& remote : remoteEndPoints_) {
    closed ? remote->closeStream() : remote->reopenStream();
  }
}

// Remote protocols write through the port too: a new port must reach them, or their commands
// would go to the port that was replaced.
void Connection::attachProtocol() {
  std::shared_ptr<Protocol> protocol = localEndPoint_->getProtocol();
  if (protocol) protocol->attach(*this, "");
  std::lock_guard lock(endPointMutex_);
  for (const std::shared_ptr<EndPoint>& remote : remoteEndPoints_) {
    if (std::shared_ptr<Protocol> p = remote->getProtocol()) p->attach(*this, "");
  }
}

void Connection::detachProtocol() {
  std::shared_ptr<Protocol> protocol = localEndPoint_->getProtocol();
  if (protocol) protocol->detach(*this);
  std::lock_guard lock(endPointMutex_);
  for (const std::shared_ptr<EndPoint>& remote : remoteEndPoints_) {
    if (std::shared_ptr<Protocol> p = remote->getProtocol()) p->detach(*this);
  }
}

int Connection::startLogging(const std::string& baseName, bool withTimestamp) {
  std::string name = baseName + "_" + name_;
  std::lock_guard lock(loggingMutex_);
  if (logging_) return ZVR_OK;
  if (withTimestamp) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char stamp[32] = {};
    if (localtime_r(&now, &local) != nullptr) {
      std::strftime(stamp, sizeof stamp, "_%Y%m%d_%H%M%S", &local);
    }
    name += stamp;
  }
  int rc = rxLog_->open(name + ".rx");
  if (rc != ZVR_OK) return rc;
  rc = txLog_->open(name + ".tx");
  if (rc != ZVR_OK) {
    // Half a log pair would go on recording one direction while logging reads as off.
    rxLog_->close();
    return rc;
  }
  logging_ = true;
  return ZVR_OK;
}

int Connection::stopLogging() {
  std::lock_guard lock(loggingMutex_);
  if (!logging_) return ZVR_OK;
  rxLog_->close();
  txLog_->close();
  logging_ = false;
  return ZVR_OK;
}

std::shared_ptr<IDevice_s> Connection::device() {
  std::lock_guard lock(deviceMutex_);
  return device_;
}

void Connection::setDevice(std::shared_ptr<IDevice_s> device) {
  std::shared_ptr<IDevice_s> old;
  {
    std::lock_guard lock(deviceMutex_);
    old = std::exchange(device_, std::move(device));
  }
  // The old port (and its reader) goes outside the lock. A sender may still hold it for a moment,
  // so it stops reading on the worker, which may go before it does.
  if (auto* serial = dynamic_cast<SerialPort*>(old.get())) serial->releaseWorker();
}

int SerialConnection::openComPort(int port, uint32_t baud) {
  return open("COM" + std::to_string(port), baud);
}

void SerialConnection::setPort(const std::string& name, uint32_t baud) {
  std::lock_guard lock(portMutex_);
  portName_ = name;
  baud_ = baud;
}

int SerialConnection::open(const std::string& portName, uint32_t baud) {
  std::shared_ptr<EndPoint> endPoint = localEndPoint();
  std::shared_ptr<Protocol> protocol = endPoint->getProtocol();
  if (!protocol) return ZVR_MISSING_OBJECT;
  // A port still bound from an earlier open is unbound before it is replaced.
  detachProtocol();
  // The runtime's worker reads the line: it runs the receive path anyway, so no other thread has
  // to wake for each block.
  setDevice(std::make_shared<SerialPort>(rxLog(), txLog(), activeObject()));
  attachProtocol();
  {
    std::lock_guard lock(portMutex_);
    baud_ = baud;
  }
  localTimeout_->setBaudRate(baud);
  remoteTimeout_->setBaudRate(baud);
  int rc = protocol->open(*this, portName, baud);
  // The remote end points' streams too, which the loss of an earlier port closed; only now, so
  // that a loss still being reported for that port cannot close them again.
  setStreamsClosed(false);
  if (protocol->isOpen(*this)) {
    setPort(portName, baud);
    notifyObservers(true);
  } else {
    detachProtocol();
  }
  if (rc == ZVR_OK && scheduler_ != nullptr) rc = scheduler_->start();
  return rc;
}

int SerialConnection::reopen(uint32_t baud) {
  localEndPoint()->closeStream();
  std::string name;
  {
    std::lock_guard lock(portMutex_);
    name = portName_;
  }
  if (name.empty()) return ZVR_PORT_NOT_OPEN;
  return open(name, baud);
}

int SerialConnection::close() {
  if (scheduler_ != nullptr) scheduler_->stop();
  setPort("", 0);
  localTimeout_->setBaudRate(0);
  remoteTimeout_->setBaudRate(0);
  detachProtocol();
  std::shared_ptr<Protocol> protocol = localEndPoint()->getProtocol();
  const int rc = protocol ? protocol->close(*this) : ZVR_MISSING_OBJECT;
  setStreamsClosed(true);
  notifyObservers(false);
  setDevice(nullptr);
  return rc;
}

bool SerialConnection::isOpen() {
  std::shared_ptr<Protocol> protocol = localEndPoint()->getProtocol();
  return protocol && protocol->isOpen(*this);
}

uint32_t SerialConnection::baudRate() {
  std::lock_guard lock(portMutex_);
  return baud_;
}

int SerialConnection::rxLoadPercent(uint8_t* percent) {
  std::shared_ptr<IDevice_s> port = device();
  return port ? port->rxLoadPercent(percent) : ZVR_MISSING_OBJECT;
}

FileConnection::~FileConnection() {
  // The replay ends before the connection unbinds the port, so nothing is posted meanwhile.
  std::lock_guard lock(replayMutex_);
  if (std::shared_ptr<RecordedPort> current = port()) current->stop();
}

std::shared_ptr<RecordedPort> FileConnection::port() {
  return std::dynamic_pointer_cast<RecordedPort>(device());
}

namespace {

std::shared_ptr<RecordedPort> required(std::shared_ptr<RecordedPort> port) {
  if (!port) throw std::runtime_error("Object doesn't contain a Recorded Port base class");
  return port;
}

}  // namespace

int32_t FileConnection::openLog(const std::string& path) {
  std::lock_guard lock(replayMutex_);
  if (std::shared_ptr<RecordedPort> previous = port()) stopLocked(previous);
  auto next = std::make_shared<RecordedPort>();
  for (IReplayObserver* observer : replayObservers_) next->addReplayObserver(observer);
  setDevice(next);
  return next->openLog(path);
}

int32_t FileConnection::play() {
  std::lock_guard lock(replayMutex_);
  std::shared_ptr<RecordedPort> current = required(port());
  attachProtocol();
  localEndPoint()->reopenStream();
  return current->play();
}

int32_t FileConnection::stop() {
  std::lock_guard lock(replayMutex_);
  stopLocked(required(port()));
  return ZVR_OK;
}

void FileConnection::stopLocked(const std::shared_ptr<RecordedPort>& current) {
  current->stop();
  localEndPoint()->closeStream();
  detachProtocol();
}

int32_t FileConnection::setSpeed(double factor) { return required(port())->setSpeed(factor); }

int32_t FileConnection::seek(uint32_t position) { return required(port())->seek(position); }

int32_t FileConnection::addReplayObserver(IReplayObserver* observer) {
  std::lock_guard lock(replayMutex_);
  const int32_t rc = required(port())->addReplayObserver(observer);
  if (rc == ZVR_OK) replayObservers_.push_back(observer);
  return rc;
}

int32_t FileConnection::removeReplayObserver(IReplayObserver* observer) {
  std::lock_guard lock(replayMutex_);
  const int32_t rc = required(port())->removeReplayObserver(observer);
  std::erase(replayObservers_, observer);
  return rc;
}

}  // namespace Pelorvane

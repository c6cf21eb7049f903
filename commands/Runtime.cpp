/*
 * Builds a runtime, takes it down again and passes its callers' requests on to the connection and
 * to the current protocol of the local end point. The constructor starts the active object first,
 * hands it and the scheduler to the connection, and adds the device service once the worker runs;
 * the destructor joins the worker before it frees the connection. Traffic calls fetch the protocol
 * afresh through currentProtocol(), so they follow a switch made by setProtocol(), and they give
 * ZVR_MISSING_OBJECT when there is none. Only the logger is guarded by a mutex here.
 */
#include "commands/Runtime.h"

#include <chrono>
#include <thread>

#include "commands/EndPoint.h"
#include "foundation/DebugLibraryBridge.h"
#include "foundation/Tick.h"
#include "link/Protocol.h"

namespace Pelorvane {
namespace {

constexpr uint32_t kIsoRequestPgn = 59904;
constexpr uint32_t kAddressClaimPgn = 60928;
constexpr uint8_t kGlobalAddress = 255;
constexpr uint8_t kLastNodeAddress = 251;

}  // namespace

IRuntime* createRuntime(const std::string& name, uint8_t kind) {
  DebugLibraryBridge::attach(nullptr, false);
  return new Runtime(name, kind);
}

void destroyRuntime(IRuntime* runtime) {
  installDebugCallback(nullptr, 0);
  delete runtime;
}

Runtime::Runtime(const std::string& name, uint8_t kind)
    : name_(name),
      scheduler_(this, "RuntimeTaskScheduler"),
      activeObject_(std::make_unique<ActiveObject>("RuntimeAO_" + name)) {
  activeObject_->start();
  // Other kinds leave connection_ null, so members that use it must allow for that.
  if (kind == kRuntimeSerial) {
    connection_ = std::make_unique<SerialConnection>(name_, &scheduler_, activeObject_.get());
  } else if (kind == kRuntimeFile) {
    connection_ = std::make_unique<FileConnection>(name_, &scheduler_, activeObject_.get());
  }
  followSteadyClock();
  while (!activeObject_->isRunning()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  deviceService_ = std::make_unique<DeviceService>(this, activeObject_.get());
  // The connection gets the worker's events only from here on, after the loop above has seen the
  // worker running.
  if (connection_) activeObject_->registerObserver(connection_.get());
  nullLogger_ = std::make_shared<NullLogger>();
  logger_ = nullLogger_;
  if (connection_) {
    // A traffic log that cannot be written (a full disk) says so where the runtime's results go:
    // the user would otherwise think it logs.
    const auto tellUser = [this](int32_t code, const std::string& text) {
      // Looks the logger up at each failure, so a logger set later gets the message and not the
      // one in place at construction.
      logger()->log(code, text, "");
    };
    connection_->rxLog()->setWriteWatcher(tellUser);
    connection_->txLog()->setWriteWatcher(tellUser);
  }
}

Runtime::~Runtime() {
  // The logs may outlive the connection (a port's thread holds them a moment longer).
  if (connection_) {
    // The watchers capture this, so they must be gone before the runtime is.
    connection_->rxLog()->setWriteWatcher({});
    connection_->txLog()->setWriteWatcher({});
  }
  // Puts the null logger back, which drops the runtime's hold on the caller's logger but keeps
  // logger() usable during the teardown.
  setLogger(nullptr);
  deviceService_->stop();
  deviceService_.reset();
  // The worker is joined before the connection goes, so no event reaches a freed connection.
  activeObject_->stop();
  // The connection was given raw pointers to the active object and the scheduler, so it is
  // destroyed while both still exist.
  connection_.reset();
  activeObject_.reset();
  scheduler_.stop();
}

bool Runtime::isOnSerialPort() { return connection_ && connection_->isOnSerialPort(); }

std::shared_ptr<EndPoint> Runtime::remoteEndPoint(uint8_t address) {
  // The cast gives null both for no connection and for a file connection, so one test covers the
  // two.
  auto* serial = dynamic_cast<SerialConnection*>(connection_.get());
  return serial != nullptr ? serial->remoteEndPoint(address) : nullptr;
}

std::shared_ptr<EndPoint> Runtime::endPoint() {
  return connection_ ? connection_->localEndPoint() : nullptr;
}

int Runtime::setProtocol(uint32_t kind) {
  if (!connection_) return ZVR_MISSING_OBJECT;
  std::shared_ptr<EndPoint> local = connection_->localEndPoint();
  if (kind == local->getProtocolType()) return ZVR_OK;
  connection_->detachProtocol();
  int rc = ZVR_NOT_SUPPORTED;
  if (kind == 0) rc = local->selectRuvProtocol();
  if (kind == 1) rc = local->selectN183Protocol();
  // Runs after a refused kind too: kind 7 passes both tests above, the old protocol is attached
  // again and the result is ZVR_NOT_SUPPORTED.
  connection_->attachProtocol();
  return rc;
}

void Runtime::setLogger(std::shared_ptr<ILogger> logger) {
  std::lock_guard lock(loggerMutex_);
  logger_ = logger ? std::move(logger) : nullLogger_;
}

std::shared_ptr<ILogger> Runtime::logger() {
  // The caller gets its own shared pointer, so a logger replaced meanwhile lives until that caller
  // is done with it.
  std::lock_guard lock(loggerMutex_);
  return logger_;
}

int Runtime::sendIsoRequest(uint32_t pgn, uint8_t destination) {
  const bool globalClaim = destination == kGlobalAddress && pgn == kAddressClaimPgn;
  // Addresses 252 to 254 are refused for every PGN, and 255 is accepted for the address claim
  // alone.
  if (destination > kLastNodeAddress && !globalClaim) return ZVR_BAD_ISO_DESTINATION;
  // The PGN goes out low byte first: 126996 is 0x01F014 and becomes 14 F0 01.
  const uint8_t data[3] = {static_cast<uint8_t>(pgn), static_cast<uint8_t>(pgn >> 8),
                           static_cast<uint8_t>(pgn >> 16)};
  return send(7, kIsoRequestPgn, destination, sizeof data, data);
}

ISerialConnection* Runtime::serialConnection() {
  return dynamic_cast<SerialConnection*>(connection_.get());
}

IFileConnection* Runtime::fileConnection() {
  return dynamic_cast<FileConnection*>(connection_.get());
}

int Runtime::startLogging(const std::string& baseName, bool withTimestamp) {
  // With no connection there is nothing to log, which counts as success and not as a missing
  // object.
  return connection_ ? connection_->startLogging(baseName, withTimestamp) : ZVR_OK;
}

int Runtime::stopLogging() { return connection_ ? connection_->stopLogging() : ZVR_OK; }

bool Runtime::registerObserver(IActiveObjectObserver_s* observer) {
  return activeObject_->registerObserver(observer);
}

void Runtime::unregisterObserver(IActiveObjectObserver_s* observer) {
  activeObject_->unregisterObserver(observer);
}

std::shared_ptr<Protocol> Runtime::currentProtocol() {
  if (!connection_) return nullptr;
  // The shared pointer keeps the protocol alive through the call that uses it, even if the end
  // point changes to another one meanwhile.
  return connection_->localEndPoint()->getProtocol();
}

int Runtime::addObserver(INMEA2kObserver_s* observer) {
  auto p = currentProtocol();
  return p ? p->addN2kObserver(observer) : ZVR_MISSING_OBJECT;
}

int Runtime::removeObserver(INMEA2kObserver_s* observer) {
  auto p = currentProtocol();
  return p ? p->removeN2kObserver(observer) : ZVR_MISSING_OBJECT;
}

int Runtime::clearN2kObservers() {
  auto p = currentProtocol();
  return p ? p->clearN2kObservers() : ZVR_MISSING_OBJECT;
}

int Runtime::send(uint8_t priority, uint32_t pgn, uint8_t destination, uint32_t length,
                  const uint8_t* data) {
  auto p = currentProtocol();
  return p ? p->sendN2k(priority, pgn, destination, length, data) : ZVR_MISSING_OBJECT;
}

int Runtime::addObserver(IRuvObserver* observer) {
  auto p = currentProtocol();
  return p ? p->addRuvObserver(observer) : ZVR_MISSING_OBJECT;
}

int Runtime::removeObserver(IRuvObserver* observer) {
  auto p = currentProtocol();
  return p ? p->removeRuvObserver(observer) : ZVR_MISSING_OBJECT;
}

int Runtime::clearRuvObservers() {
  auto p = currentProtocol();
  return p ? p->clearRuvObservers() : ZVR_MISSING_OBJECT;
}

int Runtime::send(uint8_t identifier, uint32_t length, const uint8_t* data) {
  auto p = currentProtocol();
  return p ? p->sendRuv(identifier, length, data) : ZVR_MISSING_OBJECT;
}

int Runtime::addObserver(IN183Observer* observer) {
  auto p = currentProtocol();
  return p ? p->addN183Observer(observer) : ZVR_MISSING_OBJECT;
}

int Runtime::removeObserver(IN183Observer* observer) {
  auto p = currentProtocol();
  return p ? p->removeN183Observer(observer) : ZVR_MISSING_OBJECT;
}

int Runtime::clearN183Observers() {
  auto p = currentProtocol();
  return p ? p->clearN183Observers() : ZVR_MISSING_OBJECT;
}

int Runtime::send(const char* sentence) {
  auto p = currentProtocol();
  return p ? p->sendN183(sentence) : ZVR_MISSING_OBJECT;
}

}  // namespace Pelorvane

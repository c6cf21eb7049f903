/*
 * Builds a protocol's chain of parts, binds it to a connection's device and takes it apart again.
 * The BDTPSerial constructor creates the parts, and Serial::attach ties them to the device, after
 * which outgoing messages pass from the stream or a front end through the serialiser to an
 * observer made for that device. Parts refer to each other by plain pointers, so each binding is
 * removed before either end of it is destroyed. The forwarding methods look for the part they need
 * and answer with an error code when this protocol has none.
 */
#include "link/Protocol.h"

#include "link/BDTPSerialiser.h"
#include "link/DeviceDataObserver.h"
#include "link/INMEA183.h"
#include "link/IProtocolConnection.h"
#include "link/MsgFrontend.h"
#include "link/N2kFrontend.h"
#include "link/RuvStream.h"
#include "link/SerialiserObserver.h"

namespace Pelorvane {

// The order is written out because members would otherwise be destroyed in reverse order of
// declaration, with the serialiser going before the stream and front ends that use it. Each front
// end leaves the stream before it is deleted.
Protocol::~Protocol() {
  if (stream_) {
    if (n2kFrontend_) stream_->removeObserver(n2kFrontend_.get());
    n2kFrontend_.reset();
    if (msgFrontend_) stream_->removeObserver(msgFrontend_.get());
    msgFrontend_.reset();
  }
  if (deserialiser_ && deserialiserObserver_) {
    deserialiser_->removeObserver(deserialiserObserver_.get());
  }
  stream_.reset();
  deserialiser_.reset();
  serialiser_.reset();
}

void Protocol::attach(IProtocolConnection&, const std::string&) { attachCommon(); }

void Protocol::attachCommon() {
  // The old observer is taken off first, or after a second attach each received message would
  // reach the stream twice.
  if (deserialiserObserver_) deserialiser_->removeObserver(deserialiserObserver_.get());
  deserialiserObserver_ = std::make_shared<DeserialiserObserver>(stream_.get());
  deserialiser_->addObserver(deserialiserObserver_.get());
  if (serialiserObserver_) serialiser_->addObserver(serialiserObserver_);
}

// May be called without an attach or twice in a row: the pointers are then null and nothing
// happens. Afterwards the serialiser has lost its way to the port, so sending fails instead of
// seeming to succeed.
void Protocol::detachCommon() {
  if (deserialiserObserver_) {
    deserialiser_->removeObserver(deserialiserObserver_.get());
    deserialiserObserver_.reset();
  }
  if (serialiserObserver_) serialiser_->removeObserver(serialiserObserver_);
  serialiserObserver_.reset();
}

// Asks the stream object itself whether it implements the interface. The result is null when it
// does not, and also when there is no stream, so the callers below need a single check.
IRuv* Protocol::ruv() const { return dynamic_cast<IRuv*>(stream_.get()); }

int Protocol::addRuvObserver(IRuvObserver* observer) {
  IRuv* target = ruv();
  return target ? target->addObserver(observer) : ZVR_MISSING_OBJECT;
}

int Protocol::removeRuvObserver(IRuvObserver* observer) {
  IRuv* target = ruv();
  return target ? target->removeObserver(observer) : ZVR_MISSING_OBJECT;
}

int Protocol::clearRuvObservers() {
  IRuv* target = ruv();
  return target ? target->clearObservers() : ZVR_MISSING_OBJECT;
}

int Protocol::sendRuv(uint8_t identifier, uint32_t length, const uint8_t* data) {
  IRuv* target = ruv();
  return target ? target->send(identifier, length, data) : ZVR_MISSING_OBJECT;
}

INMEA183* Protocol::n183() const { return dynamic_cast<INMEA183*>(stream_.get()); }

int Protocol::addN183Observer(IN183Observer* observer) {
  INMEA183* target = n183();
  return target ? target->addObserver(observer) : ZVR_MISSING_OBJECT;
}

int Protocol::removeN183Observer(IN183Observer* observer) {
  INMEA183* target = n183();
  return target ? target->removeObserver(observer) : ZVR_MISSING_OBJECT;
}

int Protocol::clearN183Observers() {
  INMEA183* target = n183();
  return target ? target->clearObservers() : ZVR_MISSING_OBJECT;
}

int Protocol::sendN183(const char* text) {
  INMEA183* target = n183();
  return target ? target->send(text) : ZVR_MISSING_OBJECT;
}

// The NMEA 2000 calls depend on the front end, not on the kind of stream, and so they have an
// error code of their own.
int Protocol::addN2kObserver(INMEA2kObserver_s* observer) {
  return n2kFrontend_ ? n2kFrontend_->addObserver(observer) : ZVR_NO_FRONTEND;
}

int Protocol::removeN2kObserver(INMEA2kObserver_s* observer) {
  return n2kFrontend_ ? n2kFrontend_->removeObserver(observer) : ZVR_NO_FRONTEND;
}

int Protocol::clearN2kObservers() {
  return n2kFrontend_ ? n2kFrontend_->clearObservers() : ZVR_NO_FRONTEND;
}

int Protocol::sendN2k(uint8_t priority, uint32_t pgn, uint8_t destination, uint32_t length,
                      const uint8_t* data) {
  return n2kFrontend_ ? n2kFrontend_->send(priority, pgn, destination, length, data)
                      : ZVR_NO_FRONTEND;
}

Serial::~Serial() = default;

int Serial::open(IProtocolConnection& connection, const std::string& portName, uint32_t baud) {
  // The local shared pointer keeps the device alive for the length of the call.
  const std::shared_ptr<IDevice_s> device = connection.device();
  if (device == nullptr) return ZVR_MISSING_OBJECT;
  return device->open(portName.c_str(), baud, 0);
}

void Serial::attach(IProtocolConnection& connection, const std::string&) {
  if (const std::shared_ptr<IDevice_s> device = connection.device()) {
    // attachCommon only adds the serialiser's observer, so the previous one has to be removed
    // here. Otherwise every repeated attach would write each message to the port once more.
    if (serialiserObserver_) serialiser_->removeObserver(serialiserObserver_);
    serialiserObserver_ = std::make_shared<SerialiserObserver>(device);
    if (deviceObserver_) device->removeObserver(deviceObserver_);
    deviceObserver_ = std::make_shared<DeviceDataObserver>(&connection);
    device->addObserver(deviceObserver_);
  }
  attachCommon();
}

void Serial::detach(IProtocolConnection& connection) {
  const std::shared_ptr<IDevice_s> device = connection.device();
  // The device's observer goes first, so that no new bytes enter a chain that is being unbound. A
  // missing device skips only this step; the rest is still released.
  if (device && deviceObserver_) device->removeObserver(deviceObserver_);
  detachCommon();
  deviceObserver_.reset();
}

int Serial::close(IProtocolConnection& connection) {
  const std::shared_ptr<IDevice_s> device = connection.device();
  // A port that is not open gets the same answer as a missing device.
  if (device == nullptr || !device->isOpen()) return ZVR_MISSING_OBJECT;
  return device->close();
}

bool Serial::isOpen(IProtocolConnection& connection) {
  const std::shared_ptr<IDevice_s> device = connection.device();
  return device != nullptr && device->isOpen();
}

BDTPSerial::BDTPSerial(Encrypt* streamCipher) {
  auto serialiser = std::make_unique<RuntimeSync::BDTPSerialiser>();
  // bindMedium needs the concrete type, which serialiser_ no longer shows. Moving the unique
  // pointer leaves the object where it is, so the reference stays valid.
  RuntimeSync::BDTPSerialiser& medium = *serialiser;
  serialiser_ = std::move(serialiser);
  deserialiser_ = std::make_unique<RuntimeSync::BDTPDeserialiser>();
  stream_ = std::make_unique<RuvStream>(serialiser_.get(), streamCipher);
  // This front end sends directly to the serialiser, while the message front end below is given
  // the stream.
  n2kFrontend_ = std::make_unique<N2kFrontend>(bindMedium(medium));
  stream_->addObserver(n2kFrontend_.get());
  msgFrontend_ = std::make_unique<MsgFrontend>(stream_.get());
  stream_->addObserver(msgFrontend_.get());
}

}  // namespace Pelorvane

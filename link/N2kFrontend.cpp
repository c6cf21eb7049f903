/*
 * Translates between RUV messages and NMEA 2000 observers. A received message is decoded once into
 * a record that the observers share, and an outgoing one is built on the stack and passed to the
 * medium's send function. A failure to decode or build is reported to the observers, while a
 * failure of the medium goes back only to the caller of send.
 */
#include "link/N2kFrontend.h"

#include <algorithm>

#include "foundation/Tick.h"
#include "link/BDTPSerialiser.h"
#include "link/ObserverDispatch.h"
#include "link/RuvN2kDecoder.h"
#include "link/RuvTunnel.h"

namespace Pelorvane {

MediumBinder bindMedium(RuntimeSync::BDTPSerialiser& serialiser) {
  return MediumBinder{
      [&serialiser](const PeloBuf_s& message) { return serialiser.serialise(message); },
      [](IStreamObserver_s*) { return true; }, [](IStreamObserver_s*) { return true; }};
}

N2kFrontend::N2kFrontend(MediumBinder binder)
    : binder_(std::make_unique<MediumBinder>(std::move(binder))) {
  if (binder_->attach) binder_->attach(this);
}

N2kFrontend::~N2kFrontend() {
  // Taking the send lock lets a send that is already running finish before the binder it uses is
  // destroyed.
  std::lock_guard lock(sendMutex_);
  if (binder_->detach) binder_->detach(this);
  binder_.reset();
}

int N2kFrontend::addObserver(INMEA2kObserver_s* observer) {
  std::lock_guard lock(observerMutex_);
  if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end()) {
    observers_.push_back(observer);
  }
  return ZVR_OK;
}

int N2kFrontend::clearObservers() {
  std::lock_guard lock(observerMutex_);
  observers_.clear();
  return ZVR_OK;
}

int N2kFrontend::removeObserver(INMEA2kObserver_s* observer) {
  std::lock_guard lock(observerMutex_);
  if (auto it = std::find(observers_.begin(), observers_.end(), observer); it != observers_.end()) {
    observers_.erase(it);
  }
  return ZVR_OK;
}

int N2kFrontend::send(uint8_t priority, uint32_t pgn, uint8_t destination, uint32_t length,
                      const uint8_t* data) {
  // The 8 extra bytes hold what precedes the data: identifier, length, priority, three bytes of
  // PGN, destination and data length.
  uint8_t bytes[kN2kMaxData + 8];
  PeloBuf_s message{0, sizeof(bytes), 0, bytes};
  const PeloBuf_s view{length, length, getTickMs(), const_cast<uint8_t*>(data)};
  const int32_t rc = makeN2kSendMessage(view, message, priority, pgn, destination, 0);
  if (rc != ZVR_OK) {
    std::lock_guard lock(observerMutex_);
    callEachObserver(observers_, [&](INMEA2kObserver_s& o) { o.onN2kError(rc); });
    return rc;
  }
  std::lock_guard lock(sendMutex_);
  return binder_->send ? binder_->send(message) : ZVR_MISSING_OBJECT;
}

[[gnu::hot]] void N2kFrontend::onN2kMessage(PeloBuf_s& message) {
  N2KMsg_s record{};
  const int32_t rc = decodeRuvN2kMessage(message, record);
  // The lock is held through the whole dispatch and is not recursive, so an observer must not add
  // or remove observers from inside its callback.
  std::lock_guard lock(observerMutex_);
  if (rc != ZVR_OK) {
    callEachObserver(observers_, [&](INMEA2kObserver_s& o) { o.onN2kError(rc); });
  } else {
    callEachObserver(observers_, [&](INMEA2kObserver_s& o) { o.onN2kMessage(record); });
  }
}

}  // namespace Pelorvane

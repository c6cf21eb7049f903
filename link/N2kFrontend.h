// Decodes the NMEA 2000 messages of a stream for INMEA2kObserver_s observers, and sends NMEA 2000
// messages as RUV 0x94 messages through the protocol's medium (its serialiser, or its stream
// where the protocol frames nothing but sentences). Dispatch runs on the runtime's worker under
// the observer lock; sends come from any thread, one at a time under the send lock, so sending
// never waits for a dispatch.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "link/INMEA2k.h"
#include "link/IStreamObserver_s.h"

namespace RuntimeSync {
class BDTPSerialiser;
}

namespace Pelorvane {

// How a front end reaches its medium: send a message, and join or leave its observers.
struct MediumBinder {
  std::function<int(const PeloBuf_s&)> send;
  std::function<bool(IStreamObserver_s*)> attach;
  std::function<bool(IStreamObserver_s*)> detach;
};

// The BDTP serialiser frames the message itself; the stream adds the front end.
MediumBinder bindMedium(RuntimeSync::BDTPSerialiser& serialiser);

class N2kFrontend : public StreamObserver, public INMEA2k {
 public:
  // The medium outlives the front end.
  explicit N2kFrontend(MediumBinder binder);
  ~N2kFrontend() override;
  N2kFrontend(const N2kFrontend&) = delete;
  N2kFrontend& operator=(const N2kFrontend&) = delete;

  int addObserver(INMEA2kObserver_s* observer) override;
  int clearObservers() override;
  int removeObserver(INMEA2kObserver_s* observer) override;
  int send(uint8_t priority, uint32_t pgn, uint8_t destination, uint32_t length,
           const uint8_t* data) override;

  // Decodes the message and hands the record (or the decoder's error) to every observer.
  void onN2kMessage(PeloBuf_s& message) override;

 private:
  std::unique_ptr<MediumBinder> binder_;
  std::mutex observerMutex_;
  std::mutex sendMutex_;
  std::vector<INMEA2kObserver_s*> observers_;
};

}  // namespace Pelorvane

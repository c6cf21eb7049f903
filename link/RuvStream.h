// The stream of the local gateway's RUV traffic: dispatches each received message by identifier
// to the front ends (NMEA 2000 messages, command replies, MDT data, replies tunnelled in PGN
// 126720) and every message to the RUV observers; sends through the protocol's serialiser.
// Receiving runs on the runtime's worker under the stream lock; observer changes take the same
// lock; sending may come from any thread and takes only the serialiser's lock.
#pragma once

#include <mutex>
#include <vector>

#include "link/IRuv.h"
#include "link/Stream.h"

namespace Pelorvane {

class RuvStream : public Stream, public StreamObserver, public IRuv {
 public:
  RuvStream(RuntimeSync::ISerialiser* serialiser, Encrypt* cipher);

  void onMessage(PeloBuf_s& message) override;
  // Passed to every RUV observer.
  void onStreamEvent(int code) override;

  int addObserver(IRuvObserver* observer) override;
  int clearObservers() override;
  int removeObserver(IRuvObserver* observer) override;
  int send(uint8_t identifier, uint32_t length, const uint8_t* data) override;

  using Stream::addObserver;
  using Stream::removeObserver;
  using Stream::send;

 private:
  void dispatchTunnelled(PeloBuf_s& message);

  std::mutex mutex_;
  std::vector<IRuvObserver*> ruvObservers_;
};

}  // namespace Pelorvane

// The stream of one NMEA 2000 node behind the local gateway: sends RUV messages to the node
// tunnelled in PGN 126720 and takes from the gateway's traffic only what the node tunnels back
// (command replies to the message front end, MDT data, anything else to the sentence observers).
// Receiving runs on the runtime's worker under the stream lock; observer changes take the same
// lock; sending may come from any thread and takes only the serialiser's lock.
#pragma once

#include <cstdint>
#include <mutex>

#include "link/INMEA183.h"
#include "link/SentenceObservers.h"
#include "link/Stream.h"

namespace Pelorvane {

class RemoteStream : public Stream, public StreamObserver, public INMEA183 {
 public:
  // Wrapping buffer: an inner message of up to 214 bytes fits.
  static constexpr uint64_t kWrapBuffer = 224;

  RemoteStream(RuntimeSync::ISerialiser* serialiser, uint8_t nodeAddress, Encrypt* cipher);

  uint8_t nodeAddress() const { return nodeAddress_; }

  // Wraps the message for the node: the serialiser's result, or the wrapping error (also told to
  // the stream observers).
  int send(const PeloBuf_s* message) override;
  // Only tunnelled messages whose sender is this stream's node are taken.
  void onMessage(PeloBuf_s& message) override;
  // Passed to every sentence observer.
  void onStreamEvent(int code) override;

  int addObserver(IN183Observer* observer) override;
  int clearObservers() override;
  int removeObserver(IN183Observer* observer) override;
  // Sends the text bytes to the node as send(message) does, and returns its result.
  int send(const char* text) override;

  using Stream::addObserver;
  using Stream::removeObserver;

 private:
  const uint8_t nodeAddress_;
  std::mutex mutex_;
  SentenceObservers sentenceObservers_;
};

}  // namespace Pelorvane

// The stream of a gateway in NMEA 0183 mode: hands ordinary sentences to the sentence observers
// and unpacks the maker's proprietary sentence, in which the gateway tunnels command replies
// (to the message front end) and NMEA 2000 messages (to the NMEA 2000 front end). Receiving runs
// on the runtime's worker under the stream lock; observer changes take the same lock; sending
// may come from any thread and takes only the serialiser's lock.
#pragma once

#include <mutex>

#include "link/INMEA183.h"
#include "link/SentenceObservers.h"
#include "link/Stream.h"

namespace Pelorvane {

class N183Stream : public Stream, public StreamObserver, public INMEA183 {
 public:
  N183Stream(RuntimeSync::ISerialiser* serialiser, Encrypt* cipher);

  // Only sentence messages (0x9D) are taken; anything else is ignored.
  void onMessage(PeloBuf_s& message) override;
  void onStreamEvent(int code) override;
  void onError(int code) override;

  int addObserver(IN183Observer* observer) override;
  int clearObservers() override;
  int removeObserver(IN183Observer* observer) override;
  // The serialiser's result: 0, -1998 when the line cannot be framed, or the port's error.
  int send(const char* text) override;

  using Stream::addObserver;
  using Stream::removeObserver;
  using Stream::send;

 private:
  void dispatchTunnelled(const PeloBuf_s& sentence);

  std::mutex mutex_;
  SentenceObservers sentenceObservers_;
};

}  // namespace Pelorvane

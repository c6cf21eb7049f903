// NMEA 0183 sentences of a stream: observers of received sentences and sending one. Offered by the
// NMEA 0183 stream of a gateway in sentence mode and by the remote stream of a node.
#pragma once

#include "foundation/PeloBuf.h"

namespace Pelorvane {

// Called on the runtime's worker under the stream's lock (same rules as stream observers).
class IN183Observer {
 public:
  virtual ~IN183Observer() = default;
  // One sentence's text (from "$" or "!" up to the checksum), valid during the call only.
  virtual void onSentence(PeloBuf_s& sentence) = 0;
  // Stream events, and failures to unwrap a tunnelled message (the message is lost).
  virtual void onStreamEvent(int code) = 0;
  virtual void onError(int) {}
};

class INMEA183 {
 public:
  virtual ~INMEA183() = default;
  // -2997 when already listed, else appended and 0.
  virtual int addObserver(IN183Observer* observer) = 0;
  virtual int clearObservers() = 0;
  // Removes every equal entry; 0.
  virtual int removeObserver(IN183Observer* observer) = 0;
  // Sends one sentence text (no checksum, no line end): 0 or a negative code.
  virtual int send(const char* text) = 0;
};

}  // namespace Pelorvane

// Observers of a protocol's stream: the message and NMEA 2000 front ends, command reply observers
// and the unsolicited-message observers. Called on the runtime's worker, in order of
// registration, while the dispatching object holds its lock: return quickly, and do not add or
// remove observers of the same object from inside a call. The message is a view of one RUV
// message (identifier, length, payload; timestamp = receive tick), valid during the call only;
// a front end may rewrite bytes in place before the observers after it see them.
#pragma once

#include "foundation/PeloBuf.h"

namespace Pelorvane {

class IStreamObserver_s {
 public:
  virtual ~IStreamObserver_s() = default;
  // An NMEA 2000 message from the device (RUV 0x93).
  virtual void onN2kMessage(PeloBuf_s& message) = 0;
  virtual void onAnyMessage(PeloBuf_s& message) = 0;
  virtual void onOtherMessage(PeloBuf_s& message) = 0;
  virtual void onCanFrame(PeloBuf_s& message) = 0;
  virtual void onN183Message(PeloBuf_s& message) = 0;
  // MDT data (RUV 0xC0).
  virtual void onMdtData(PeloBuf_s& message) = 0;
  // A device reply or unsolicited report (RUV 0xA0, 0xA2, 0xA3, 0xA5, 0xA7, 0xA9).
  virtual void onCommandReply(PeloBuf_s& message) = 0;
  virtual void onRawMessage(PeloBuf_s& message) = 0;
  virtual void onStreamEvent(int code) = 0;
};

// Every operation does nothing; observers override what they handle.
class StreamObserver : public IStreamObserver_s {
 public:
  void onN2kMessage(PeloBuf_s&) override {}
  void onAnyMessage(PeloBuf_s&) override {}
  void onOtherMessage(PeloBuf_s&) override {}
  void onCanFrame(PeloBuf_s&) override {}
  void onN183Message(PeloBuf_s&) override {}
  void onMdtData(PeloBuf_s&) override {}
  void onCommandReply(PeloBuf_s&) override {}
  void onRawMessage(PeloBuf_s&) override {}
  void onStreamEvent(int) override {}
};

}  // namespace Pelorvane

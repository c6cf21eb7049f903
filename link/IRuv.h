// Raw RUV traffic of the local gateway, for the runtime and the end point: every received message,
// the ones no front end handles, CAN frames, and sending any RUV message.
#pragma once

#include <cstdint>

#include "foundation/PeloBuf.h"

namespace Pelorvane {

// Called on the runtime's worker under the stream's lock (same rules as stream observers).
class IRuvObserver {
 public:
  virtual ~IRuvObserver() = default;
  // Every received message, after the front ends have seen it.
  virtual void onRuvFrame(PeloBuf_s& message) = 0;
  // Messages of identifiers that no front end handles.
  virtual void onOtherMessage(PeloBuf_s&) {}
  // Single CAN frames (RUV 0x95).
  virtual void onCanFrame(PeloBuf_s&) {}
  virtual void onStreamEvent(int code) = 0;
};

class IRuv {
 public:
  virtual ~IRuv() = default;
  // -2997 when already listed, else appended and 0.
  virtual int addObserver(IRuvObserver* observer) = 0;
  virtual int clearObservers() = 0;
  // Removes every equal entry; 0.
  virtual int removeObserver(IRuvObserver* observer) = 0;
  // Sends the RUV message (identifier, length field, `length` bytes of payload). Identifiers below
  // 0xD0 take up to 255 payload bytes, the others up to 1781 (1784 with their three header bytes);
  // anything longer is refused with -1386 and nothing is sent.
  virtual int send(uint8_t identifier, uint32_t length, const uint8_t* data) = 0;
};

}  // namespace Pelorvane

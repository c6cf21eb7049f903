// NMEA 2000 traffic of a protocol: decoded received messages to observers, and sending.
#pragma once

#include <cstdint>

#include "nmea/nmea2000/N2KMsg.h"

namespace Pelorvane {

// Called on the runtime's worker in order of registration, under the front end's observer lock:
// return quickly and do not add or remove observers of the same front end from inside a call.
class INMEA2kObserver_s {
 public:
  virtual ~INMEA2kObserver_s() = default;
  // The record lives until the call returns; copy what you keep.
  virtual void onN2kMessage(const N2KMsg_s& message) = 0;
  // A received message that did not decode, or a send that could not be built.
  virtual void onN2kError(int code) = 0;
};

class INMEA2k {
 public:
  virtual ~INMEA2k() = default;
  // A duplicate is ignored; 0.
  virtual int addObserver(INMEA2kObserver_s* observer) = 0;
  virtual int clearObservers() = 0;
  // Removes the first equal entry; 0.
  virtual int removeObserver(INMEA2kObserver_s* observer) = 0;
  // 0 when the message was written to the device; -959 for more than 224 data bytes; -1998 when
  // nothing could write it; else the device port's write error.
  virtual int send(uint8_t priority, uint32_t pgn, uint8_t destination, uint32_t length,
                   const uint8_t* data) = 0;
};

}  // namespace Pelorvane

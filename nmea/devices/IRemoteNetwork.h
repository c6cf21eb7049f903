// Where the NMEA 2000 network model hands the ISO Requests it wants sent: the owner collects them
// during its tick and transmits them afterwards, outside the model's locks.
#pragma once

#include <cstdint>

#include "link/Service.h"

namespace Pelorvane {

class IRemoteNetwork : public IService_s {
 public:
  // Appends (PGN, destination) to the requests to send; never blocks on the bus.
  virtual void queueIsoRequest(uint32_t pgn, uint8_t destination) = 0;
};

}  // namespace Pelorvane

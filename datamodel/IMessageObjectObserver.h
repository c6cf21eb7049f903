// A consumer of received messages: handed each message on the receiving thread, and flushed
// periodically on its owner's timer thread.
#pragma once

#include <memory>

#include "nmea/nmea2000/N2KMsg.h"

namespace Pelorvane {

class IMessageObjectObserver {
 public:
  virtual ~IMessageObjectObserver() = default;
  virtual void onMessage(std::shared_ptr<IMessageObject> message) = 0;
  virtual bool flush() = 0;
};

}  // namespace Pelorvane

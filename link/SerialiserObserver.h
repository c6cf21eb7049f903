// The links between a protocol's framing and its neighbours: SerialiserObserver writes finished
// frames to the device port (any sending thread); DeserialiserObserver hands finished messages to
// the stream (the runtime's worker), stamping the receive tick and swallowing what the stream
// throws so one bad message never stops the receive loop.
#pragma once

#include <memory>

#include "link/Deserialiser.h"
#include "link/IDevice.h"
#include "link/Serialiser.h"

namespace Pelorvane {

class Stream;

class SerialiserObserver : public RuntimeSync::ISerialiserObserver {
 public:
  explicit SerialiserObserver(const std::shared_ptr<IDevice_s>& device) : device_(device) {}
  // The port's write result; -1998 once the port is gone.
  int onSerialised(const uint8_t* data, uint64_t size) override;
  void onError(int) override {}

 private:
  std::weak_ptr<IDevice_s> device_;
};

class DeserialiserObserver : public RuntimeSync::IDeserialiserObserver {
 public:
  // The stream outlives the observer (both belong to one protocol object).
  explicit DeserialiserObserver(Stream* stream) : stream_(stream) {}
  void onStreamEvent(int code) override;
  void onMessage(PeloBuf_s& message, uint64_t byteCount, bool stamped) override;
  void onError(int code) override;

 private:
  Stream* stream_;
};

}  // namespace Pelorvane

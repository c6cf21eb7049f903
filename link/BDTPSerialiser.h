// The runtime's BDTP framing: the serialiser frames each outgoing RUV message and hands the frame
// to its observers (the device port); the deserialiser frames received bytes and hands each
// message to its observers (the stream). Senders may call from any thread, one frame at a time;
// the deserialiser is fed on the runtime's worker.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "link/FramingDeserialiser.h"
#include "link/Serialiser.h"
#include "link/StreamDeserialiser_BDTP.h"
#include "link/StreamSerialiser_BDTP.h"

namespace RuntimeSync {

class BDTPSerialiser : public Serialiser {
 public:
  void addObserver(const std::shared_ptr<ISerialiserObserver>& observer) override;
  void removeObserver(const std::shared_ptr<ISerialiserObserver>& observer) override;
  // 0 when the device port took the frame; -1998 when no frame could be made or nothing is
  // bound to write it; else the port's write error.
  int32_t serialise(const Pelorvane::PeloBuf_s& message) override;

 private:
  bool anyObserverBound();

  std::mutex mutex_;  // one frame at a time
  // Which observers were handed over, so that a frame nobody would write is reported rather
  // than counted as sent.
  std::mutex boundMutex_;
  std::vector<std::weak_ptr<ISerialiserObserver>> bound_;
  Pelorvane::StreamSerialiser_BDTP writer_;
};

class BDTPDeserialiser : public FramingDeserialiser {
 public:
  BDTPDeserialiser()
      : FramingDeserialiser(std::make_unique<Pelorvane::StreamDeserialiser_BDTP>()) {}
};

}  // namespace RuntimeSync

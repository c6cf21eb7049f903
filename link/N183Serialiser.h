// The runtime's NMEA 0183 framing: the serialiser writes sentence messages (0x9D) as lines for
// the device port and refuses everything else, so neither a BEM request nor an NMEA 2000 send
// leaves while the gateway speaks NMEA 0183; the deserialiser cuts received bytes into sentence
// messages for its observers (the stream). Senders may call from any thread, one line at a time;
// the deserialiser is fed on the runtime's worker.
#pragma once

#include <memory>
#include <mutex>

#include "link/FramingDeserialiser.h"
#include "link/Serialiser.h"
#include "link/StreamDeserialiser_N183.h"
#include "link/StreamSerialiser_N183.h"

namespace RuntimeSync {

class N183Serialiser : public Serialiser {
 public:
  // With `frameSentences` clear, messages pass to the observers as they are.
  explicit N183Serialiser(bool frameSentences) : frameSentences_(frameSentences) {}
  // 0 or the port's write error; -1998 (also told to the observers) when no line can be made.
  int32_t serialise(const Pelorvane::PeloBuf_s& message) override;

 private:
  static constexpr uint64_t kMaxLine = 100;

  bool frameSentences_;
  std::mutex mutex_;  // one line at a time
  Pelorvane::StreamSerialiser_N183 writer_{kMaxLine, true};
};

class N183Deserialiser : public FramingDeserialiser {
 public:
  // No message factory, no options, no error observer.
  N183Deserialiser()
      : FramingDeserialiser(std::make_unique<Pelorvane::StreamDeserialiser_N183>(
            nullptr, Pelorvane::N183ReaderOptions{}, nullptr)) {}
};

}  // namespace RuntimeSync

// The runtime's NMEA 0183 framing: the serialiser writes sentence messages (0x9D) as lines for
// the device port and refuses everything else, so neither a BEM request nor an NMEA 2000 send
// leaves while the gateway speaks NMEA 0183; the deserialiser cuts received bytes into sentence
// messages for its observers (the stream). Senders may call from any thread, one line at a time;
// the deserialiser is fed on the runtime's worker.
#pragma once

#include <memory>
#include <mutex>

#include "link/Deserialiser.h"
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

class N183Deserialiser : public Deserialiser, private Pelorvane::IStreamDeserialiserCallback {
 public:
  N183Deserialiser();
  void deserialise(const uint8_t* bytes, uint64_t count) override;
  // The framing counters, readable from any thread.
  const Pelorvane::IStreamDeserialiser& reader() const { return *reader_; }

 private:
  void onMessage(const std::shared_ptr<Pelorvane::Ruv::RuvMessage>& message,
                 uint32_t rawCount) override;

  std::unique_ptr<Pelorvane::IStreamDeserialiser> reader_;
};

}  // namespace RuntimeSync

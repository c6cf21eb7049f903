// A deserialiser that cuts received bytes with one framing reader and hands each message's bytes
// to its observers. Fed on the runtime's worker; the reader's counters may be read from any thread.
#pragma once

#include <memory>

#include "link/Deserialiser.h"
#include "link/IStreamDeserialiser.h"

namespace RuntimeSync {

class FramingDeserialiser : public Deserialiser, private Pelorvane::IStreamDeserialiserCallback {
 public:
  explicit FramingDeserialiser(std::unique_ptr<Pelorvane::IStreamDeserialiser> reader)
      : reader_(std::move(reader)) {}
  void deserialise(const uint8_t* bytes, uint64_t count) override;
  // The framing counters, readable from any thread.
  const Pelorvane::IStreamDeserialiser& reader() const { return *reader_; }

 private:
  void onMessage(const std::shared_ptr<Pelorvane::Ruv::RuvMessage>& message,
                 uint32_t rawCount) override;

  std::unique_ptr<Pelorvane::IStreamDeserialiser> reader_;
};

}  // namespace RuntimeSync

// The base of every deserialiser: turns received bytes into messages (derived classes) and hands
// each to up to four observers (not owned; in this system the one that feeds the stream). Fed on
// the runtime's active-object worker; the recursive lock lets an observer call back in.
#pragma once

#include <array>
#include <cstdint>

#include "foundation/PeloBuf.h"
#include "foundation/PeloMutex.h"

namespace RuntimeSync {

class IDeserialiserObserver {
 public:
  virtual ~IDeserialiserObserver() = default;
  virtual void onStreamEvent(int32_t code) = 0;
  // `stamped` false: the observer sets the view's timestamp to the receive tick.
  virtual void onMessage(Pelorvane::PeloBuf_s& message, uint64_t byteCount, bool stamped) = 0;
  virtual void onError(int32_t code) = 0;
};

class IDeserialiser {
 public:
  virtual ~IDeserialiser() = default;
  virtual void addObserver(IDeserialiserObserver* observer) = 0;
  virtual void removeObserver(IDeserialiserObserver* observer) = 0;
  virtual void deserialise(const uint8_t* bytes, uint64_t count) = 0;
};

class Deserialiser : public IDeserialiser {
 public:
  static constexpr std::size_t kPlaces = 4;

  // An observer already held stays in its one place; a fifth is silently refused.
  void addObserver(IDeserialiserObserver* observer) override;
  void removeObserver(IDeserialiserObserver* observer) override;

 protected:
  // onMessage(message, 0, false) of every observer in place order.
  void notifyMessage(Pelorvane::PeloBuf_s& message);

 private:
  DeviceLib::PeloRecursiveMutex mutex_{"Deserialiser"};
  std::array<IDeserialiserObserver*, kPlaces> places_{};
};

}  // namespace RuntimeSync

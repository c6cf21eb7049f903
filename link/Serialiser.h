// The base of every serialiser: turns an outgoing message into the bytes of its framing (derived
// classes) and hands each frame to up to four observers, held weakly (in this system the one that
// writes to the device port). Any thread may send; the places have a recursive lock so an
// observer may call back into the same serialiser.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "foundation/PeloBuf.h"
#include "foundation/PeloMutex.h"

namespace RuntimeSync {

class ISerialiserObserver {
 public:
  virtual ~ISerialiserObserver() = default;
  // 0, or the error that stops the frame (for example the port's write error).
  virtual int32_t onSerialised(const uint8_t* data, uint64_t size) = 0;
  virtual void onError(int32_t code) = 0;
};

class ISerialiser {
 public:
  virtual ~ISerialiser() = default;
  virtual void addObserver(const std::shared_ptr<ISerialiserObserver>& observer) = 0;
  virtual void removeObserver(const std::shared_ptr<ISerialiserObserver>& observer) = 0;
  // Frames the message and hands it on: 0 or a negative code.
  virtual int32_t serialise(const Pelorvane::PeloBuf_s& message) = 0;
};

class Serialiser : public ISerialiser {
 public:
  static constexpr std::size_t kPlaces = 4;

  // Forgets observers that no longer exist, then takes a free place; an observer already held
  // stays in its one place, and a fifth live observer is silently refused.
  void addObserver(const std::shared_ptr<ISerialiserObserver>& observer) override;
  void removeObserver(const std::shared_ptr<ISerialiserObserver>& observer) override;

 protected:
  // Each live observer in place order; the first non-zero result is returned at once. 0 also
  // when no observer is bound.
  int32_t notifySerialised(const uint8_t* bytes, uint64_t size);
  void notifyError(int32_t code);

 private:
  void purgeExpired();

  DeviceLib::PeloRecursiveMutex mutex_{"Serialiser"};
  std::array<std::weak_ptr<ISerialiserObserver>, kPlaces> places_;
};

}  // namespace RuntimeSync

// Turns one RUV message into the bytes of a wire envelope. Used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/PeloBuf.h"

namespace Pelorvane {

class IStreamSerialise {
 public:
  virtual ~IStreamSerialise() = default;
  // A newly made buffer holding the framed message, or nullptr when it cannot be framed.
  virtual std::unique_ptr<PeloBuf> serialise(const PeloBuf_s* message) = 0;
  // Bytes the framed message will take, or 0 when the framer gives no estimate.
  virtual uint64_t serialisedSize(const PeloBuf_s* message) = 0;
};

}  // namespace Pelorvane

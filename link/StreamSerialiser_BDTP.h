// Writes one RUV message inside the BDTP envelope: DLE STX, the message with every DLE doubled,
// a checksum that makes the byte sum zero, DLE ETX. Stateless; any thread.
#pragma once

#include "link/IStreamSerialise.h"

namespace Pelorvane {

inline constexpr uint8_t kDle = 0x10;
inline constexpr uint8_t kStx = 0x02;
inline constexpr uint8_t kEtx = 0x03;

class StreamSerialiser_BDTP : public IStreamSerialise {
 public:
  // nullptr for no message, a null data pointer with a non-zero size, or an empty message.
  std::unique_ptr<PeloBuf> serialise(const PeloBuf_s* message) override;
  uint64_t serialisedSize(const PeloBuf_s*) override { return 0; }
};

}  // namespace Pelorvane

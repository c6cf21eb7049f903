// Writes a sentence message (RUV 0x9D: identifier, text length, the text from its "$" or "!" up to
// the checksum) as an NMEA 0183 line: optional tag block, the text, "*", the checksum in two
// upper-case hexadecimal digits and, when asked, CR LF. One thread at a time.
#pragma once

#include <memory>

#include "link/IStreamSerialise.h"
#include "link/TagBlockWriter.h"

namespace Pelorvane {

inline constexpr uint8_t kSentenceIdentifier = 0x9D;

class StreamSerialiser_N183 : public IStreamSerialise {
 public:
  // A line (tag block not counted) must stay below `maxSize` bytes. The tag-block writer may be
  // null.
  StreamSerialiser_N183(uint64_t maxSize, bool crLf,
                        std::unique_ptr<TagBlockWriter> tagWriter = nullptr);

  // nullptr for anything but a 0x9D message of more than 2 bytes, for a line that would reach the
  // maximum size, and when memory runs out.
  std::unique_ptr<PeloBuf> serialise(const PeloBuf_s* message) override;
  // The line's size for a message serialise() would write, else 0.
  uint64_t serialisedSize(const PeloBuf_s* message) override;

 private:
  uint64_t maxSize_;
  bool crLf_;
  std::unique_ptr<TagBlockWriter> tagWriter_;
};

}  // namespace Pelorvane

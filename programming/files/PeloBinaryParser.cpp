/*
 * Reads a binary payload into a memory image in two passes over the same bytes. readHeader first
 * has the 16-byte header checked and stored in header_, then readData walks the segment records
 * between the stored offsets and adds a block for each non-empty record. Nothing is rolled back:
 * when a later record throws, the blocks of earlier ones are already in the image.
 */
#include "programming/files/PeloBinaryParser.h"

#include <fmt/format.h>

#include "foundation/ByteReader.h"
#include "foundation/DesktopErr.h"
#include "programming/files/IMemBlock.h"

namespace Pelorvane {

// The variant is checked before the rest is read, so after a rejected variant the other three
// fields keep their previous values.
void readSegmentPayloadHeader(const uint8_t* payload, uint64_t length, SegmentPayloadHeader& header,
                              const char* origin) {
  const PeloBuf_s view{length, length, 0, const_cast<uint8_t*>(payload)};
  ByteReader in(view);
  header.variant = in.readU32();
  if (header.variant < kFirstPayloadVariant || header.variant > kLastPayloadVariant) {
    throw DesktopErr(
        -193, fmt::format("Unrecognised Structure Variant ID (0x{:08X}) found", header.variant),
        origin);
  }
  header.dataStart = in.readU32();
  header.dataEnd = in.readU32();
  header.spare = in.readU32();
  if (header.dataStart == header.dataEnd) {
    throw DesktopErr(-193, "Firmware parser found header but no data", origin);
  }
}

void PeloBinaryParser::readHeader(const uint8_t* payload, uint64_t length, IMemBlock& image) {
  readSegmentPayloadHeader(payload, length, header_, "PeloBinaryParser::readHeader");
  readData(payload, length, image);
}

void PeloBinaryParser::readData(const uint8_t* payload, uint64_t length, IMemBlock& image) {
  constexpr const char* kOrigin = "PeloBinaryParser::readData";
  const PeloBuf_s view{length, length, 0, const_cast<uint8_t*>(payload)};
  ByteReader in(view);
  in.seek(header_.dataStart);
  for (uint64_t offset = header_.dataStart; offset < header_.dataEnd;) {
    if (in.error() != 0) return;
    const uint32_t size = in.readU32();
    const uint32_t start = in.readU32();
    const uint32_t end = in.readU32();
    if (in.error() != 0) {
      throw DesktopErr(-193, "Firmware parser reached end of file while reading a segment header",
                       kOrigin);
    }
    // The loop still ends on a run of zeros, because the reader moves on 12 bytes each time and
    // running out of payload throws.
    if (size == 0) continue;  // an empty record: its head is read, the offset stays
    // Must come before the subtractions below, which are unsigned: size 8 minus 12 would wrap to a
    // huge payload size. An end equal to the start is accepted.
    if (size < 12 || end < start) {
      throw DesktopErr(
          -193,
          fmt::format("Firmware segment is malformed (size {}, start 0x{:08X}, end 0x{:08X})", size,
                      start, end),
          kOrigin);
    }
    const uint64_t payloadSize = size - 12;
    const uint64_t remaining = length - in.position();
    // The low two bits of the start address give the number of alignment bytes before the data: 2
    // for 0x08000002.
    const uint64_t align = start & 3;
    if (remaining < payloadSize || payloadSize < uint64_t{end - start} + align) {
      throw DesktopErr(-193,
                       fmt::format("Firmware segment 0x{:08X}..0x{:08X} ({} payload bytes) extends "
                                   "beyond end of file ({} bytes remaining)",
                                   start, end, payloadSize, remaining),
                       kOrigin);
    }
    image.addBlock(start, end - start, payload + in.position() + align);
    // Skips alignment, data and filler together; position() has to be used above before it moves.
    in.skip(payloadSize);
    offset += size;
  }
}

}  // namespace Pelorvane

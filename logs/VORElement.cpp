/*
 * Picks the PGN and source out of a frame by its id byte, b[0], and tells frames from other
 * elements by their variant. Bytes too short for a field give the same result as a frame without
 * one.
 */
#include "logs/VORElement.h"

#include "link/RuvN2kDecoder.h"

namespace Pelorvane {

uint32_t ruvFramePgn(const uint8_t* b, size_t length) {
  if (b == nullptr || length == 0) return 0;
  switch (b[0]) {
    case 0x93:
    case 0x94:
      if (length < 6) return 0;
      // Low byte first: 12 F1 01 gives 0x01F112, which is 127250.
      return b[3] | static_cast<uint32_t>(b[4]) << 8 | static_cast<uint32_t>(b[5]) << 16;
    case 0x95:
    case 0xD0:
      return length < 8 ? 0 : canIdentifierPgn(b + 4);
    default:
      return 0;
  }
}

uint8_t ruvFrameSource(const uint8_t* b, size_t length) {
  if (b == nullptr || length == 0) return 255;
  switch (b[0]) {
    case 0x93:
      return length > 7 ? b[7] : 255;
    case 0x95:
    case 0xD0:
      // The CAN identifier starts here, and its lowest byte is the source.
      return length > 4 ? b[4] : 255;
    default:
      return 255;
  }
}

bool holdsRuvFrame(const MsgVariant& v) {
  switch (v.primary) {
    case kVariantEmpty:
    case kVariantInfoTag:
    case kVariantSentence:
    case kVariantRawBinary:
    case kVariantRawText:
      return false;
    default:
      return true;
  }
}

}  // namespace Pelorvane

// The classification of one logged message: what it is, how it is grouped and whether it was
// received intact. Plain values; any thread.
#pragma once

#include <cstdint>

namespace Pelorvane {

enum MsgVariantCode : uint8_t {
  kVariantEmpty = 0x00,
  kVariantInfoTag = 0x10,
  kVariantSentence = 0x20,
  kVariantRuvOther = 0x30,
  kVariantRuv11 = 0x31,
  kVariantRuvReserved = 0x32,
  kVariantRuvBadLength = 0x33,
  kVariantRuvBadChecksum = 0x34,
  kVariantCommand = 0x40,
  kVariantDebug = 0x41,
  kVariantProgramDb = 0x42,
  kVariantBootBase = 0x43,
  kVariantBootCodec = 0x44,
  kVariantMdt = 0x45,
  kVariantRuvC0 = 0x46,
  kVariantRuvC1 = 0x47,
  kVariantSentenceCommand = 0x48,
  kVariantN2k = 0x50,
  kVariantRawBinary = 0x60,
  kVariantRawText = 0x61,
  kVariantRuv96 = 0x70,
  kVariantCanFrame = 0x71,
  kVariantCanReserved = 0x72,
  kVariantHidden = 0xFE,
};

enum MsgVariantStatus : uint16_t {
  kVariantGood = 0,
  kVariantBadChecksum = 2,  // a sentence's checksum, or an armoured command that does not decode
};

struct MsgVariant {
  uint8_t primary = kVariantEmpty;    // the element itself
  uint8_t secondary = kVariantEmpty;  // grouping, filtering and counting
  uint16_t status = kVariantGood;

  bool operator==(const MsgVariant&) const = default;
};

// Group of a variant code: 0 empty, 1 information, 2 sentences, 3 RUV and commands, 4 NMEA 2000,
// 5 CAN, 6 text, 7 binary. Throws DesktopErr -193 "Variant Unrecognised" for any other code
// (also for kVariantHidden, which has no group).
int MsgVariantToGroup(uint8_t variant);

}  // namespace Pelorvane

/*
 * Maps a variant code to its group number with one switch, in which the codes of group 3 are
 * tested as ranges after the single codes.
 */
#include "logs/MsgVariant.h"

#include "foundation/DesktopErr.h"
#include "foundation/ZVRErrorCode.h"

namespace Pelorvane {

int MsgVariantToGroup(uint8_t variant) {
  switch (variant) {
    case kVariantEmpty:
      return 0;
    case kVariantInfoTag:
      return 1;
    case kVariantSentence:
      return 2;
    case kVariantN2k:
      return 4;
    case kVariantRuv96:
    case kVariantCanFrame:
    case kVariantCanReserved:
      return 5;
    case kVariantRawText:
      return 6;
    case kVariantRawBinary:
      return 7;
    default:
      // The ranges are 0x30 to 0x34 and 0x40 to 0x48; a code added beyond either end throws until
      // it is included.
      if ((variant >= kVariantRuvOther && variant <= kVariantRuvBadChecksum) ||
          (variant >= kVariantCommand && variant <= kVariantSentenceCommand)) {
        return 3;
      }
      throw DesktopErr(ZVR_VARIANT_UNRECOGNISED, "Variant Unrecognised", "MsgVariantToGroup");
  }
}

}  // namespace Pelorvane

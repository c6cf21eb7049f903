/*
 * Fills a product information record from a decoded command reply, from a raw PGN 126996 message
 * or from another record. The raw message is read field by field through the PGN dictionary, with
 * the field's position selecting the member it goes to. Each of the three routes finishes its
 * texts first and then derives the version and serial numbers from them, so the numbers match the
 * texts whatever the source.
 */
#include "nmea/devices/NMEAProductInfo_Deprecated.h"

#include "foundation/ReposValue.h"
#include "nmea/nmea2000/N2KMsg.h"
#include "nmea/nmea2000/N2kFieldText.h"
#include "nmea/nmea2000/ScaledValue.h"
#include "nmea/nmea2000/VersionText.h"

namespace Pelorvane {
namespace {

constexpr uint32_t kProductInfoPgn = 126996;
constexpr uint32_t kTypeFixedText = 3;

bool isIntegerType(uint32_t type) { return type >= 9 && type <= 19; }

// A reply text ends at its terminator or at the first 0xFF byte.
std::string replyText(const char (&text)[kProductInfoTextSize]) {
  std::string out;
  for (char c : text) {
    // An array with neither end mark is taken in full.
    if (c == 0 || static_cast<uint8_t>(c) == 0xFF) break;
    out.push_back(c);
  }
  return out;
}

}  // namespace

// Has to run after every change of softwareVersion or modelSerialCode, since nothing else sets
// these numbers.
void NMEAProductInfo_Deprecated::deriveNumbers() {
  versionFirstPart = getVersionPart(softwareVersion, 0);
  firmwareVersion = getVersionPart(softwareVersion, 1);
  serialNumber = leadingDecimal(modelSerialCode);
}

void NMEAProductInfo_Deprecated::applyDecoded(const DecodeNMEAProductInfo_s& reply) {
  formatCode = reply.structureVariant;
  nmea2000Version = reply.n2kVersion;
  productCode = reply.productCode;
  certificationLevel = reply.certificationLevel;
  loadEquivalency = reply.loadEquivalency;
  modelId = replyText(reply.modelId);
  softwareVersion = replyText(reply.softwareVersion);
  modelVersion = replyText(reply.modelVersion);
  modelSerialCode = replyText(reply.modelSerialCode);
  deriveNumbers();
  markInfoStateValid(&state);
}

bool NMEAProductInfo_Deprecated::applyMessage(const N2KMsg_s& msg) {
  bool loadValid = false;
  const PgnEntry* entry = findPgnEntry(kProductInfoPgn);
  // Compares the PGN again, so that an entry for a different PGN is not used to read this message.
  if (entry != nullptr && entry->pgn == kProductInfoPgn) {
    formatCode = 17;
    // Limits the reads to the data buffer even if the message states a greater length.
    const uint32_t size = msg.length < kN2kMaxData ? msg.length : kN2kMaxData;
    for (uint32_t i = 0; i < entry->fieldCount; ++i) {
      const PgnFieldEntry& field = entry->fields[i];
      const DataDictionaryEntry* dd = getDictionaryEntry(field.dictionaryIndex);
      // Skips a field without a dictionary entry or with the offset 65535, which cannot be used as
      // a position.
      if (dd == nullptr || field.bitOffset == 65535) continue;
      if (isIntegerType(dd->dataType)) {
        ReposValue_s v;
        decodeIntegerField(&v, field.dictionaryIndex, dd, msg.data, field.bits, field.bitOffset,
                           size);
        // A field without a valid value keeps what the record held before. For the load
        // equivalency it also leaves loadValid false.
        if (v.status != kStatusValid) continue;
        switch (i) {
          case 0:
            nmea2000Version = static_cast<uint16_t>(v.mantissa);
            break;
          case 1:
            productCode = static_cast<uint16_t>(v.mantissa);
            break;
          case 6:
            certificationLevel = static_cast<uint8_t>(v.mantissa);
            break;
          case 7:
            loadEquivalency = static_cast<uint8_t>(v.mantissa);
            loadValid = true;
            break;
          default:
            break;
        }
      } else if (dd->dataType == kTypeFixedText) {
        const uint32_t start = field.bitOffset / 8;
        // Must precede the subtraction below, which is unsigned and would wrap around for a field
        // starting past the data.
        if (start >= size) continue;
        uint32_t count = field.bits / 8;
        // Shortens a text cut off by the end of the message: with 20 bytes of data, a 32-byte text
        // starting at byte 4 is read as 16 bytes.
        if (count > size - start) count = size - start;
        std::string text;
        appendFixedFieldText(text, msg.data + start, count);
        switch (i) {
          case 2:
            modelId = std::move(text);
            break;
          case 3:
            softwareVersion = std::move(text);
            break;
          case 4:
            modelVersion = std::move(text);
            break;
          case 5:
            modelSerialCode = std::move(text);
            break;
          default:
            break;
        }
      }
    }
  }
  // The numbers always follow the texts, also when the load equivalency is missing.
  deriveNumbers();
  markInfoStateValid(&state);
  return loadValid;
}

void NMEAProductInfo_Deprecated::copyFrom(const NMEAProductInfo_Deprecated& other) {
  copyInfoState(&state, other.state.state);
  formatCode = other.formatCode;
  nmea2000Version = other.nmea2000Version;
  productCode = other.productCode;
  certificationLevel = other.certificationLevel;
  loadEquivalency = other.loadEquivalency;
  modelId = other.modelId;
  softwareVersion = other.softwareVersion;
  modelVersion = other.modelVersion;
  modelSerialCode = other.modelSerialCode;
  deriveNumbers();
}

std::string NMEAProductInfo_Deprecated::getCertificationLevelText() const {
  switch (certificationLevel) {
    case 0:
      return "A";
    case 1:
      return "B";
    case 2:
      return "Mandatory";
    // 255 is also the member's initial value, so a record never filled reads as not available; 3
    // to 254 are undefined.
    case 255:
      return "Not Available";
    default:
      return "Undefined";
  }
}

}  // namespace Pelorvane

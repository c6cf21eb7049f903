/*
 * Recognises a RUV message packed in a proprietary sentence and unpacks it into the caller's
 * buffer. The text is decoded from six-bit form, its byte sum is checked, and the trailing
 * checksum byte is cut off.
 */
#include "link/SentenceTunnel.h"

#include <cstring>
#include <string_view>

#include "link/StreamSerialiser_N183.h"
#include "nmea/nmea2000/SixBitDecoder.h"

namespace Pelorvane {

namespace {
constexpr std::string_view kTunnelAddress = "!PZVRB";
constexpr uint64_t kPayloadOffset = 13;  // after 0x9D, the length and "!PZVRB,1,1,"
}  // namespace

bool isTunnelledSentence(const PeloBuf_s& s) {
  // The 14th byte is the first payload character, so the subtraction of the 13-byte offset when
  // unwrapping cannot wrap.
  return s.data != nullptr && s.length >= 14 && s.data[0] == kSentenceIdentifier &&
         std::memcmp(s.data + 2, kTunnelAddress.data(), kTunnelAddress.size()) == 0;
}

int32_t unwrapTunnelledSentence(const PeloBuf_s& sentence, PeloBuf_s& out) {
  out.length = 0;
  out.timestamp = sentence.timestamp;
  SixBitDecoder_s decoder{&out, 0, 0};
  const std::string_view payload(reinterpret_cast<const char*>(sentence.data) + kPayloadOffset,
                                 sentence.length - kPayloadOffset);
  const int32_t code = decodeSixBit(&decoder, payload);
  if (code != ZVR_OK) {
    out.length = 0;
    return code;
  }
  if (out.length == 0) return ZVR_SHORT_DATA;
  // The sum is kept to eight bits. C0 01 55 adds up to 0x116, so its checksum byte is EA, which
  // brings the low byte to zero.
  uint8_t sum = 0;
  for (uint64_t i = 0; i < out.length; ++i) sum = static_cast<uint8_t>(sum + out.data[i]);
  if (sum != 0) {
    out.length = 0;
    return ZVR_TUNNEL_CHECKSUM;
  }
  --out.length;  // the checksum byte
  return ZVR_OK;
}

}  // namespace Pelorvane

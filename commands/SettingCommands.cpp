/*
 * Turns the arguments of setting, key/value and sampling commands into requests. Each constructor
 * keeps its arguments in members and gives the ReplyCommand base the caller's reply record, the
 * cipher, the reply key, the time-out and the retry count; encode() then writes the kept arguments
 * into request(). Key and value bytes are copied at construction, so the caller's buffers need not
 * outlive it. A bad argument shows only in the result of encode(), as the constructors report
 * nothing.
 */
#include "commands/SettingCommands.h"

#include <algorithm>

namespace Pelorvane {
namespace {

// Copies what the record can hold; the length is kept as given so the encoder can refuse it.
template <size_t N>
void copyBytes(const uint8_t* from, uint8_t length, uint8_t (&to)[N]) {
  // A null source copies nothing. The smaller of length and N bounds the copy, so a length of 200
  // for a 16-byte array would copy 16 bytes.
  if (from != nullptr) std::copy(from, from + std::min<size_t>(length, N), to);
}

}  // namespace

SetTotalTime::SetTotalTime(uint32_t value1, uint32_t value2, DecodeTotalTime_s* reply,
                           Encrypt* cipher, uint32_t timeoutMs)
    : ReplyCommand(reply, cipher, mainAppReplyKey(kBemTotalTime), timeoutMs, kRetries),
      value1_(value1),
      value2_(value2) {}

int SetTotalTime::encode() { return encodeSetTotalTime(request(), value1_, value2_); }

SetPortBaudrate::SetPortBaudrate(uint8_t port, uint32_t sessionBaud, uint32_t storeBaud,
                                 DecodePortBaudrate_s* reply, Encrypt* cipher, uint32_t timeoutMs)
    : ReplyCommand(reply, cipher, mainAppReplyKey(kBemPortBaudrate), timeoutMs, kRetries),
      port_(port),
      sessionBaud_(sessionBaud),
      storeBaud_(storeBaud) {}

int SetPortBaudrate::encode() {
  return encodeSetPortBaudrate(request(), port_, sessionBaud_, storeBaud_);
}

GetNonVolKeyValuePair::GetNonVolKeyValuePair(uint32_t variant, const uint8_t* key,
                                             uint8_t keyLength, DecodeNonVolKeyValuePair_s* reply,
                                             Encrypt* cipher, uint32_t timeoutMs)
    : ReplyCommand(reply, cipher, mainAppReplyKey(kBemNonVolKeyValuePair), timeoutMs, kRetries),
      variant_(variant),
      keyLength_(keyLength),
      missing_(key == nullptr && keyLength != 0) {
  // Runs for a null key as well, which copyBytes() skips; missing_ remembers that bytes were
  // promised but not given.
  copyBytes(key, keyLength, key_);
}

int GetNonVolKeyValuePair::encode() {
  // A null key with length 0 is an empty key and passes; only a null key with a length is refused,
  // before anything is written.
  if (missing_) return ZVR_MISSING_OBJECT;
  return encodeGetNonVolKeyValuePair(request(), variant_, key_, keyLength_);
}

// Waits under the same reply key as GetNonVolKeyValuePair, so the key alone does not tell a reply
// to the one from a reply to the other.
SetNonVolKeyValuePair::SetNonVolKeyValuePair(uint32_t variant, const uint8_t* key,
                                             uint8_t keyLength, const uint8_t* value,
                                             uint8_t valueLength, DecodeNonVolKeyValuePair_s* reply,
                                             Encrypt* cipher, uint32_t timeoutMs)
    : ReplyCommand(reply, cipher, mainAppReplyKey(kBemNonVolKeyValuePair), timeoutMs, kRetries),
      variant_(variant),
      keyLength_(keyLength),
      valueLength_(valueLength),
      missing_((key == nullptr && keyLength != 0) || (value == nullptr && valueLength != 0)) {
  copyBytes(key, keyLength, key_);
  copyBytes(value, valueLength, value_);
}

int SetNonVolKeyValuePair::encode() {
  if (missing_) return ZVR_MISSING_OBJECT;
  // Both lengths go on as the caller gave them, even where the copy was cut short, so the encoder
  // must refuse one that is too long before it reads the arrays.
  return encodeSetNonVolKeyValuePair(request(), variant_, key_, keyLength_, value_, valueLength_);
}

SetCANConfig::SetCANConfig(uint8_t preferredAddress, uint8_t systemInstance, uint8_t deviceInstance,
                           DecodeCANConfig_s* reply, Encrypt* cipher, uint32_t timeoutMs)
    : ReplyCommand(reply, cipher, mainAppReplyKey(kBemCANConfig), timeoutMs, kRetries),
      preferredAddress_(preferredAddress),
      systemInstance_(systemInstance),
      deviceInstance_(deviceInstance) {}

int SetCANConfig::encode() {
  return encodeSetCANConfig(request(), preferredAddress_, systemInstance_, deviceInstance_);
}

AnlgSampleRqst::AnlgSampleRqst(uint8_t channelType, uint8_t channel, uint8_t samples,
                               DecodeAnlgSample_s* reply, Encrypt* cipher, uint32_t timeoutMs)
    : ReplyCommand(reply, cipher, mainAppReplyKey(kBemAnlgSampleRqst), timeoutMs, kRetries),
      channelType_(channelType),
      channel_(channel),
      samples_(samples) {}

int AnlgSampleRqst::encode() {
  return encodeAnlgSampleRqst(request(), channelType_, channel_, samples_);
}

}  // namespace Pelorvane

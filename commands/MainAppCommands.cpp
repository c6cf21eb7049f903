/*
 * Implements the commands that read a device's identity and read or set its operating mode. Each
 * one encodes its request into the buffer from request() and decodes the answering frame into the
 * caller's reply structure. Most pass a frame straight to completeWith(), while GetNMEAProductInfo
 * gathers a reply that may span several frames and calls complete() itself. The reply pointers are
 * kept, not copied, so the structures must outlive the command's use of them.
 */
#include "commands/MainAppCommands.h"

#include <algorithm>
#include <cstring>

#include "commands/BemRequest.h"

namespace Pelorvane {

GetHardwareInfo::GetHardwareInfo(DecodeHardwareInfo_s* reply, Encrypt* cipher, uint32_t timeoutMs)
    : Command(cipher, kKeyHardwareInfo, timeoutMs, kRetries), reply_(reply) {}

int GetHardwareInfo::encode() { return encodeGetHardwareInfo(request()); }

void GetHardwareInfo::onResponse(const PeloBuf_s& frame) {
  completeWith(decodeHardwareInfo, frame, reply_);
}

// The caller chooses the retry count here, while the other commands use their class's kRetries.
GetOperatingMode::GetOperatingMode(DecodeOperatingMode_s* reply, Encrypt* cipher,
                                   uint32_t timeoutMs, uint32_t maxRetries)
    : Command(cipher, kKeyOperatingMode, timeoutMs, maxRetries), reply_(reply) {}

int GetOperatingMode::encode() { return encodeGetOperatingMode(request()); }

void GetOperatingMode::onResponse(const PeloBuf_s& frame) {
  completeWith(decodeOperatingMode, frame, reply_);
}

// Shares its key and reply decoder with GetOperatingMode, so a set is answered by the same
// operating mode structure as a get.
SetOperatingMode::SetOperatingMode(uint16_t mode, DecodeOperatingMode_s* reply, Encrypt* cipher,
                                   uint32_t timeoutMs)
    : Command(cipher, kKeyOperatingMode, timeoutMs, kRetries), mode_(mode), reply_(reply) {}

int SetOperatingMode::encode() { return encodeSetOperatingMode(request(), mode_); }

void SetOperatingMode::onResponse(const PeloBuf_s& frame) {
  completeWith(decodeOperatingMode, frame, reply_);
}

GetNMEAProductInfo::GetNMEAProductInfo(DecodeNMEAProductInfo_s* reply, Encrypt* cipher,
                                       uint32_t timeoutMs)
    : Command(cipher, kKeyNMEAProductInfo, timeoutMs, kRetries), reply_(reply) {}

int GetNMEAProductInfo::encode() { return encodeGetNMEAProductInfo(request()); }

void GetNMEAProductInfo::onResponse(const PeloBuf_s& frame) {
  constexpr uint64_t kPart1Size = 20;
  BemResponseHeader_s header{};
  // A frame whose header cannot be decoded, or whose part number is outside 1 to 6, is dropped
  // without completing the command.
  if (decodeBemResponseHeader(&frame, &header) != ZVR_OK) return;
  const uint32_t part = header.partNumber;
  if (part < 1 || part > 6) return;
  // Part number 1 is ambiguous, and the length settles it: exactly 20 bytes is the first of five
  // parts, any other length a whole reply. Part 6 is always handled as whole.
  if (part == 6 || (part == 1 && frame.length != kPart1Size)) {
    // A whole reply of another layout fills none of the fields: not a success.
    int rc = decodeNMEAProductInfo(&frame, reply_);
    if (rc == ZVR_OK && reply_->structureVariant != kProductInfoWholeVariant) {
      rc = ZVR_REPLY_LAYOUT;
    }
    if (rc == ZVR_OK) stampReply(reply_->ack);
    complete(rc, reply_->ack.header);
    return;
  }
  int rc = 0;
  if (part == 1) {
    DecodeNMEAProductInfoPart1_s p{};
    rc = decodeNMEAProductInfoPart1(&frame, &p);
    if (rc == ZVR_OK) {
      reply_->ack.header = p.ack.header;
      // Set by hand so that a reply assembled from parts carries the same variant as one that came
      // whole.
      reply_->structureVariant = kProductInfoWholeVariant;
      reply_->n2kVersion = p.n2kVersion;
      reply_->productCode = p.productCode;
      reply_->certificationLevel = p.certificationLevel;
      reply_->loadEquivalency = p.loadEquivalency;
    }
  } else {
    DecodeNMEAProductInfoText_s t{};
    rc = decodeNMEAProductInfoText(&frame, &t);
    // Parts 2 to 5 map to entries 0 to 3, so the order of this array is the order of the parts:
    // part 4, for instance, fills modelVersion.
    char* const texts[] = {reply_->modelId, reply_->softwareVersion, reply_->modelVersion,
                           reply_->modelSerialCode};
    std::memcpy(texts[part - 2], t.text, kProductInfoTextSize);
    if (part == 5 && rc == ZVR_OK) stampReply(reply_->ack);
  }
  // Parts 1 to 5 use slots 0 to 4; part 6 has returned above, so the index stays in range.
  received_[part - 1] = true;
  if (rc != ZVR_OK) {
    complete(rc, reply_->ack.header);
    return;
  }
  // Checks every slot instead of counting frames, so parts may arrive in any order and a repeated
  // part cannot complete the command early.
  if (std::all_of(std::begin(received_), std::end(received_), [](bool r) { return r; })) {
    complete(rc, reply_->ack.header);
  }
}

}  // namespace Pelorvane

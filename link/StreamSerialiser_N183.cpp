/*
 * Turns a sentence message into one line. serialisedSize() decides whether a message can be
 * written, and serialise() goes on only with a non-zero size, then appends tag block, text and
 * tail in that order.
 */
#include "link/StreamSerialiser_N183.h"

#include <string>

namespace Pelorvane {

StreamSerialiser_N183::StreamSerialiser_N183(uint64_t maxSize, bool crLf,
                                             std::unique_ptr<TagBlockWriter> tagWriter)
    : maxSize_(maxSize), crLf_(crLf), tagWriter_(std::move(tagWriter)) {}

uint64_t StreamSerialiser_N183::serialisedSize(const PeloBuf_s* message) {
  if (message == nullptr || message->data == nullptr || message->length <= 2 ||
      message->data[0] != kSentenceIdentifier) {
    return 0;
  }
  // Two header bytes go and "*hh" comes, a net 1, or 3 with CR LF: a 12-byte message gives 13 or
  // 15.
  const uint64_t size = message->length + (crLf_ ? 3 : 1);
  return size < maxSize_ ? size : 0;
}

std::unique_ptr<PeloBuf> StreamSerialiser_N183::serialise(const PeloBuf_s* message) {
  const uint64_t size = serialisedSize(message);
  if (size == 0) return nullptr;
  // Asked for after the size check, so a message refused there uses up no line number.
  const std::string tag =
      tagWriter_ != nullptr && tagWriter_->enabled() ? tagWriter_->nextBlock() : std::string();
  auto line = std::make_unique<PeloBuf>(size + tag.size());
  if (line->data() == nullptr) return nullptr;
  const uint8_t* text = message->data + 2;
  const uint64_t textLength = message->length - 2;
  uint8_t sum = 0;
  for (uint64_t i = 1; i < textLength; ++i) sum ^= text[i];
  static constexpr char kHex[] = "0123456789ABCDEF";
  const char tail[] = {'*', kHex[sum >> 4], kHex[sum & 0x0F], '\r', '\n'};
  line->append(tag.data(), tag.size());
  line->append(text, textLength);
  line->append(tail, crLf_ ? 5 : 3);
  line->setTimestamp(message->timestamp);
  return line;
}

}  // namespace Pelorvane

/*
 * Turns a byte stream, cut at any point, into whole messages and control frames. feed alternates
 * between two states: it gathers a header byte by byte until headerComplete can check it and set
 * up length and mask, then takes payload in runs until payloadComplete tells the handler and makes
 * ready for the next header. Control frames have their own buffer because they may come between
 * the fragments of a message. The first fault stays in refused_ and stops all further reading.
 */
#include "webview/WebSocketReader.h"

#include <algorithm>

#include "foundation/Utf8Text.h"

namespace Pelorvane {
namespace {

constexpr uint8_t kContinuation = 0x0;
constexpr uint8_t kText = 0x1;
constexpr uint8_t kBinary = 0x2;
constexpr uint8_t kClose = 0x8;
constexpr uint8_t kPing = 0x9;
constexpr uint8_t kPong = 0xA;
constexpr size_t kMaxControlPayload = 125;

bool isUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    if (static_cast<uint8_t>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    const size_t n = utf8SequenceLength(text.data(), text.size(), i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// The codes a peer may send (RFC 6455 7.4 and the IANA registry); 1004 to 1006 and 1015 are
// reserved, 1016 to 2999 are unassigned.
bool isSendableCloseCode(uint16_t code) {
  return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014) ||
         (code >= 3000 && code <= 4999);
}

// 0 for a sound close payload: nothing, or a sendable code followed by a UTF-8 reason.
uint16_t closePayloadFault(std::string_view payload) {
  if (payload.empty()) return 0;
  if (payload.size() == 1) return WebSocketReader::kProtocolError;
  // The code is big-endian: bytes 0x03 0xE8 give 3 * 256 + 232 = 1000.
  const auto code = static_cast<uint16_t>(static_cast<uint8_t>(payload[0]) << 8 |
                                          static_cast<uint8_t>(payload[1]));
  if (!isSendableCloseCode(code)) return WebSocketReader::kProtocolError;
  return isUtf8(payload.substr(2)) ? 0 : WebSocketReader::kInvalidPayload;
}

}  // namespace

uint16_t WebSocketReader::feed(std::string_view bytes, const Handler& handler) {
  size_t at = 0;
  while (refused_ == 0 && at < bytes.size()) {
    if (!inPayload_) {
      header_[headerHave_++] = static_cast<uint8_t>(bytes[at++]);
      if (headerHave_ == 2) {
        // Every browser frame is masked; the second byte tells how long the header is.
        if ((header_[1] & 0x80) == 0) {
          refused_ = kProtocolError;
          break;
        }
        const uint8_t length = header_[1] & 0x7F;
        // Two fixed bytes, the extended length, then four of mask: 6, 8 or 14 bytes in all, and 14
        // is the size of header_.
        headerNeed_ = 2 + (length == 126 ? 2 : length == 127 ? 8 : 0) + 4;
      }
      if (headerHave_ < headerNeed_) continue;
      refused_ = headerComplete();
      // An empty payload has no byte to bring the loop to the branch below, so its frame is
      // finished here.
      if (refused_ == 0 && payloadLeft_ == 0) refused_ = payloadComplete(handler);
      continue;
    }
    const auto take = static_cast<size_t>(std::min<uint64_t>(bytes.size() - at, payloadLeft_));
    std::string& into = opcode_ >= kClose ? control_ : message_;
    const size_t start = into.size();
    into.append(bytes.data() + at, take);
    for (size_t i = start; i < into.size(); ++i) {
      // maskAt_ runs on between calls, so a payload cut after its fifth byte resumes with mask
      // byte 5 & 3 = 1.
      into[i] = static_cast<char>(static_cast<uint8_t>(into[i]) ^ mask_[maskAt_++ & 3]);
    }
    at += take;
    payloadLeft_ -= take;
    if (payloadLeft_ == 0) refused_ = payloadComplete(handler);
  }
  return refused_;
}

uint16_t WebSocketReader::headerComplete() {
  const uint8_t first = header_[0];
  fin_ = (first & 0x80) != 0;
  opcode_ = first & 0x0F;
  if ((first & 0x70) != 0) return kProtocolError;  // no extension was agreed
  uint64_t length = header_[1] & 0x7F;
  size_t at = 2;
  if (length == 126) {
    length = uint64_t{header_[2]} << 8 | header_[3];
    at = 4;
  } else if (length == 127) {
    length = 0;
    for (size_t i = 2; i < 10; ++i) length = length << 8 | header_[i];
    if ((length >> 63) != 0) return kProtocolError;
    at = 10;
  }
  std::copy_n(header_.begin() + static_cast<ptrdiff_t>(at), 4, mask_.begin());

  if (opcode_ >= kClose) {
    // Control frames may not be fragmented, and their length is bounded here before control_ takes
    // any byte.
    if (opcode_ > kPong || !fin_ || length > kMaxControlPayload) return kProtocolError;
    control_.clear();
  } else {
    if (opcode_ == kContinuation) {
      if (!inMessage_) return kProtocolError;
    } else if (opcode_ == kText || opcode_ == kBinary) {
      if (inMessage_) return kProtocolError;
      inMessage_ = true;
      messageOpcode_ = opcode_;
      message_.clear();
    } else {
      return kProtocolError;
    }
    // message_ never outgrows the limit, so the subtraction cannot wrap, whereas adding a huge
    // length could. With a limit of 65536 and 40000 bytes held, a fragment may bring at most
    // 25536.
    if (length > maxMessageBytes_ - message_.size()) return kMessageTooBig;
  }
  payloadLeft_ = length;
  maskAt_ = 0;
  inPayload_ = true;
  return 0;
}

uint16_t WebSocketReader::payloadComplete(const Handler& handler) {
  inPayload_ = false;
  headerHave_ = 0;
  headerNeed_ = 2;
  if (opcode_ >= kClose) {
    const Kind kind = opcode_ == kClose ? Kind::kClose : opcode_ == kPing ? Kind::kPing : Kind::kPong;
    if (kind == Kind::kClose) {
      if (const uint16_t fault = closePayloadFault(control_)) return fault;
    }
    std::string payload = std::move(control_);
    // A moved-from string has unspecified content, so it is emptied explicitly.
    control_.clear();
    handler(kind, std::move(payload));
    return 0;
  }
  // message_ and inMessage_ stay as they are, so that a continuation frame can add to them.
  if (!fin_) return 0;
  inMessage_ = false;
  // Checked whole, as a character may be split between fragments.
  if (messageOpcode_ == kText && !isUtf8(message_)) return kInvalidPayload;
  std::string payload = std::move(message_);
  message_.clear();
  handler(messageOpcode_ == kText ? Kind::kText : Kind::kBinary, std::move(payload));
  return 0;
}

}  // namespace Pelorvane

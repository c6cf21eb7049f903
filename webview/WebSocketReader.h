// Reads the WebSocket frames a browser sends (RFC 6455, no extensions), from the bytes as they
// arrive in any pieces. It holds at most one message of up to `maxMessageBytes` and one control
// frame: a frame whose announced length would take its message past the limit is refused as soon
// as its header is complete, before any of its payload is read, so what a browser announces never
// decides what the server allocates. A text message that is not UTF-8, and a close frame whose
// code may not be sent or whose reason is not UTF-8, are refused too. Once it has refused the
// stream it stays refused.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace Pelorvane {

class WebSocketReader {
 public:
  enum class Kind { kText, kBinary, kPing, kPong, kClose };
  // Close codes this reader ends a stream with.
  static constexpr uint16_t kProtocolError = 1002;
  static constexpr uint16_t kInvalidPayload = 1007;  // text that is not UTF-8
  static constexpr uint16_t kMessageTooBig = 1009;

  // Told each complete message (fragments joined) and each control frame, payload unmasked.
  using Handler = std::function<void(Kind, std::string&& payload)>;

  explicit WebSocketReader(size_t maxMessageBytes) : maxMessageBytes_(maxMessageBytes) {}

  // Takes the next bytes of the stream; 0 while it is sound, else the close code to end it with
  // (the bytes after the fault are not looked at).
  uint16_t feed(std::string_view bytes, const Handler& handler);

 private:
  uint16_t headerComplete();
  // 0, or the close code when the payload breaks the protocol (then the handler is not told).
  uint16_t payloadComplete(const Handler& handler);

  const size_t maxMessageBytes_;
  uint16_t refused_ = 0;

  // The frame being read.
  std::array<uint8_t, 14> header_{};
  size_t headerHave_ = 0;
  size_t headerNeed_ = 2;
  bool inPayload_ = false;
  uint8_t opcode_ = 0;
  bool fin_ = false;
  uint64_t payloadLeft_ = 0;
  std::array<uint8_t, 4> mask_{};
  size_t maskAt_ = 0;
  std::string control_;

  // The message being joined from its fragments.
  bool inMessage_ = false;
  uint8_t messageOpcode_ = 0;
  std::string message_;
};

}  // namespace Pelorvane

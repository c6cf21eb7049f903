/*
 * Builds client frames by hand, feeds them to a WebSocketReader and compares the close code and
 * the events its handler was told. header writes only the start of a frame, so a test can announce
 * a payload that never comes; frame adds the masked payload. feed runs a list of pieces through
 * one reader, which lets the same stream be cut in different ways. The tests cover sound streams,
 * the size limit, malformed frames, and the checks of close payloads and text.
 */
#include "webview/WebSocketReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Pelorvane {
namespace {

using Kind = WebSocketReader::Kind;

// The defaulted comparison lets whole vectors of events be checked with one EXPECT_EQ, order
// included.
struct Event {
  Kind kind;
  std::string payload;
  bool operator==(const Event&) const = default;
};

// A frame as a browser sends it: masked, unless told otherwise.
std::string header(uint8_t first, uint64_t length, bool masked = true) {
  std::string out(1, static_cast<char>(first));
  const char maskBit = masked ? static_cast<char>(0x80) : 0;
  // Picks the shortest length form: up to 125 in the second byte itself, up to 65535 in two more
  // bytes, beyond that in eight. A length of 300 is written as 126, 0x01, 0x2C.
  if (length < 126) {
    out += static_cast<char>(maskBit | static_cast<char>(length));
  } else if (length < 65536) {
    out += static_cast<char>(maskBit | 126);
    out += static_cast<char>(length >> 8);
    out += static_cast<char>(length & 0xFF);
  } else {
    out += static_cast<char>(maskBit | 127);
    for (int i = 7; i >= 0; --i) out += static_cast<char>((length >> (8 * i)) & 0xFF);
  }
  // These must be the same four bytes as the mask in frame, or payloads would be unmasked to
  // something else.
  if (masked) out += "\x11\x22\x33\x44";
  return out;
}

std::string frame(uint8_t first, const std::string& payload, bool masked = true) {
  std::string out = header(first, payload.size(), masked);
  const char mask[4] = {0x11, 0x22, 0x33, 0x44};
  for (size_t i = 0; i < payload.size(); ++i) out += masked ? payload[i] ^ mask[i % 4] : payload[i];
  return out;
}

constexpr uint8_t kFin = 0x80;

struct Fed {
  uint16_t code = 0;
  std::vector<Event> events;
};

// The code kept is that of the last piece, which is enough because a refusal is returned again by
// every later feed.
Fed feed(size_t limit, const std::vector<std::string>& pieces) {
  WebSocketReader reader(limit);
  Fed fed;
  for (const std::string& piece : pieces) {
    fed.code = reader.feed(piece, [&](Kind kind, std::string&& payload) {
      fed.events.push_back({kind, std::move(payload)});
    });
  }
  return fed;
}

TEST(WebSocketReader, MessagesAndControlFramesInAnyPieces) {
  // 300 and 70000 bytes force the two-byte and the eight-byte length form.
  const std::string wide(300, 'w');
  const std::string wider(70000, 'x');
  // The ping sits between the fragments "ab" and "cd", so it is expected before the joined
  // "abcdef". The binary payload needs its explicit size, as its first byte is zero and would end
  // a C string.
  const std::string stream = frame(kFin | 1, "hello") + frame(kFin | 2, std::string("\0\1", 2)) +
                             frame(1, "ab") + frame(kFin | 9, "p") + frame(0, "cd") +
                             frame(kFin | 0, "ef") + frame(kFin | 1, "") + frame(kFin | 1, wide) +
                             frame(kFin | 1, wider) + frame(kFin | 0xA, "") +
                             frame(kFin | 8, "\x03\xE8");
  const std::vector<Event> expected = {
      {Kind::kText, "hello"}, {Kind::kBinary, std::string("\0\1", 2)},
      {Kind::kPing, "p"},     {Kind::kText, "abcdef"},
      {Kind::kText, ""},      {Kind::kText, wide},
      {Kind::kText, wider},   {Kind::kPong, ""},
      {Kind::kClose, "\x03\xE8"}};
  const size_t limit = 1 << 20;
  EXPECT_EQ(feed(limit, {stream}).events, expected);
  std::vector<std::string> bytes;
  // The first 4000 bytes go in singly. The header of the 70000-byte message ends at byte 378, so
  // this covers every header but the last two, and part of that long payload.
  for (char c : stream.substr(0, 4000)) bytes.emplace_back(1, c);
  bytes.push_back(stream.substr(4000));
  const Fed oneByOne = feed(limit, bytes);
  EXPECT_EQ(oneByOne.code, 0);
  EXPECT_EQ(oneByOne.events, expected);
  // Two pieces, cut at each place from 1 to 399: inside every header up to the 70000-byte
  // message's, inside the shorter payloads, and exactly between frames.
  for (size_t split = 1; split < 400; ++split) {
    ASSERT_EQ(feed(limit, {stream.substr(0, split), stream.substr(split)}).events, expected)
        << split;
  }
}

TEST(WebSocketReader, MessagesAreHeldUpToTheLimitAndRefusedFromTheirHeaderBeyondIt) {
  // The limit itself is still allowed, whether in one frame or as two fragments of 32768. It is
  // also the smallest length that header writes in the eight-byte form.
  const size_t limit = 65536;
  EXPECT_EQ(feed(limit, {frame(kFin | 1, std::string(limit, 'a'))}).events.size(), 1u);
  EXPECT_EQ(feed(limit, {frame(1, std::string(limit / 2, 'a')),
                         frame(kFin | 0, std::string(limit / 2, 'b'))})
                .events.size(),
            1u);
  struct Case {
    const char* name;
    std::vector<std::string> pieces;  // the payload the header announces never follows
  };
  // The largest length has its top bit clear, so it passes the protocol check and is refused for
  // its size. In the last case 40000 bytes are held and 25536 remain, fewer than the 40000
  // announced.
  const Case cases[] = {
      {"TextOneOverTheLimit", {header(kFin | 1, limit + 1)}},
      {"BinaryOneOverTheLimit", {header(kFin | 2, limit + 1)}},
      {"QuarterGigabyte", {header(kFin | 1, uint64_t{256} << 20)}},
      {"LargestLength", {header(kFin | 1, ~uint64_t{0} >> 1)}},
      {"FragmentsTogetherOver", {frame(1, std::string(40000, 'a')), header(kFin | 0, 40000)}},
  };
  for (const Case& c : cases) {
    const Fed fed = feed(limit, c.pieces);
    EXPECT_EQ(fed.code, WebSocketReader::kMessageTooBig) << c.name;
    // No event is expected for the fragments either, since the first was never completed to a
    // message.
    EXPECT_TRUE(fed.events.empty()) << c.name;
  }
}

TEST(WebSocketReader, MalformedStreamsAreProtocolErrors) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  // Each stream breaks one rule. The ping of 126 bytes is one past the control limit, and the
  // length with its top bit set must give a protocol error rather than kMessageTooBig, because
  // that bit is tested before the size.
  const Case cases[] = {
      {"Unmasked", frame(kFin | 1, "a", false)},
      {"ReservedBitSet", frame(kFin | 0x40 | 1, "a")},
      {"ReservedDataOpcode", frame(kFin | 3, "a")},
      {"ReservedControlOpcode", frame(kFin | 0xB, "")},
      {"ContinuationWithoutMessage", frame(kFin | 0, "a")},
      {"NewMessageInsideFragments", frame(1, "a") + frame(kFin | 1, "b")},
      {"FragmentedPing", frame(9, "a")},
      {"LongPing", frame(kFin | 9, std::string(126, 'p'))},
      {"LengthTopBitSet", header(kFin | 1, uint64_t{1} << 63)},
  };
  for (const Case& c : cases) {
    // The reader is made here rather than through feed, as both return values are checked: the
    // fault's own and that of the sound frame after it.
    WebSocketReader reader(65536);
    std::vector<Event> events;
    const auto handler = [&](Kind kind, std::string&& payload) {
      events.push_back({kind, std::move(payload)});
    };
    EXPECT_EQ(reader.feed(c.bytes, handler), WebSocketReader::kProtocolError) << c.name;
    // Refused for good: a sound frame after the fault is not read.
    EXPECT_EQ(reader.feed(frame(kFin | 1, "after"), handler), WebSocketReader::kProtocolError)
        << c.name;
    EXPECT_TRUE(events.empty()) << c.name;
  }
}

// RFC 6455: a close carries nothing or a code that may be sent, then a UTF-8 reason; the text of a
// message is UTF-8 once its fragments are joined.
TEST(WebSocketReader, ClosesAndTextsAreCheckedAsTheProtocolSays) {
  // Writes the code high byte first, as the reader expects: 1000 becomes 0x03 0xE8, then the
  // reason's bytes.
  const auto close = [](uint16_t code, const std::string& reason = {}) {
    return std::string{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)} + reason;
  };
  struct Case {
    const char* name;
    std::string bytes;
    uint16_t code;
    std::vector<Event> events;
  };
  // 999, 1004, 2999 and 5000 lie just outside the accepted ranges, 3000 just inside. Among the bad
  // texts, C0 AF is an overlong "/", ED A0 80 encodes the surrogate U+D800, and F4 90 80 80 would
  // be U+110000. E2 82 AC is one character split over two fragments, sound only once joined. C3 28
  // is refused as text or as a close reason but passes as binary.
  const Case cases[] = {
      {"CloseWithoutCode", frame(kFin | 8, ""), 0, {{Kind::kClose, ""}}},
      {"CloseNormal", frame(kFin | 8, close(1000)), 0, {{Kind::kClose, close(1000)}}},
      {"CloseWithReason", frame(kFin | 8, close(4000, "caf\xC3\xA9")), 0,
       {{Kind::kClose, close(4000, "caf\xC3\xA9")}}},
      {"CloseInternalError", frame(kFin | 8, close(1011)), 0, {{Kind::kClose, close(1011)}}},
      {"ClosePrivateLowest", frame(kFin | 8, close(3000)), 0, {{Kind::kClose, close(3000)}}},
      {"CloseOneByte", frame(kFin | 8, "\x03"), WebSocketReader::kProtocolError, {}},
      {"Close999", frame(kFin | 8, close(999)), WebSocketReader::kProtocolError, {}},
      {"Close1004", frame(kFin | 8, close(1004)), WebSocketReader::kProtocolError, {}},
      {"Close1005", frame(kFin | 8, close(1005)), WebSocketReader::kProtocolError, {}},
      {"Close1006", frame(kFin | 8, close(1006)), WebSocketReader::kProtocolError, {}},
      {"Close1015", frame(kFin | 8, close(1015)), WebSocketReader::kProtocolError, {}},
      {"Close2999", frame(kFin | 8, close(2999)), WebSocketReader::kProtocolError, {}},
      {"Close5000", frame(kFin | 8, close(5000)), WebSocketReader::kProtocolError, {}},
      {"CloseReasonNotUtf8", frame(kFin | 8, close(1000, "\xC3\x28")),
       WebSocketReader::kInvalidPayload, {}},
      {"TextOverlong", frame(kFin | 1, "\xC0\xAF"), WebSocketReader::kInvalidPayload, {}},
      {"TextSurrogate", frame(kFin | 1, "\xED\xA0\x80"), WebSocketReader::kInvalidPayload, {}},
      {"TextBeyondUnicode", frame(kFin | 1, "\xF4\x90\x80\x80"), WebSocketReader::kInvalidPayload,
       {}},
      {"TextCutShort", frame(kFin | 1, "ab\xE2\x82"), WebSocketReader::kInvalidPayload, {}},
      {"TextLoneContinuationByte", frame(kFin | 1, "a\x80"), WebSocketReader::kInvalidPayload, {}},
      {"TextSplitAcrossFragments", frame(1, "\xE2\x82") + frame(kFin | 0, "\xAC"), 0,
       {{Kind::kText, "\xE2\x82\xAC"}}},
      {"BinaryNeedNotBeText", frame(kFin | 2, "\xC3\x28"), 0, {{Kind::kBinary, "\xC3\x28"}}},
  };
  for (const Case& c : cases) {
    const Fed fed = feed(65536, {c.bytes});
    EXPECT_EQ(fed.code, c.code) << c.name;
    // Compared for refused streams too: a faulty close or text must not reach the handler.
    EXPECT_EQ(fed.events, c.events) << c.name;
  }
}

}  // namespace
}  // namespace Pelorvane

/*
 * Runs input strings through the reader and compares what comes out: sentence texts, character
 * counts, tag sources and reported errors. Small helpers compute the checksums, so a case states
 * only its text and what is wrong with it. readCut() feeds one string in chosen pieces and gathers
 * the results in an Outcome; readEverywhere() repeats that for other cuts and demands equal
 * outcomes, which catches state lost between two calls of deserialise(). The framing and tag-block
 * tables go through readEverywhere(), while the tests of exceptions, tag records and the factory
 * drive a reader directly.
 */
#include "link/StreamDeserialiser_N183.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace Pelorvane {
namespace stream_deserialiser_n183_test {

// "*hh" for a sentence or tag text that begins with its start character.
std::string checksumOf(const std::string& text) {
  uint8_t sum = 0;
  // Starts at 1 because the start character is not part of the sum. For "$GPGGA,1,;" the five
  // letters XOR to hexadecimal 56, the two commas cancel out, and "1" (31) and ";" (3B) bring it
  // to 5C.
  for (size_t i = 1; i < text.size(); ++i) sum ^= static_cast<uint8_t>(text[i]);
  char out[4];
  std::snprintf(out, sizeof out, "*%02X", sum);
  return out;
}
std::string line(const std::string& text, const char* end = "\r\n") {
  return text + checksumOf(text) + end;
}
// A tag block "\fields*hh\".
std::string tag(const std::string& fields) {
  // The backslash goes in front so that checksumOf() has a start character to skip; it is then cut
  // off and put back. "s:GPS1" becomes "\s:GPS1*3C\".
  return "\\" + line("\\" + fields, "").substr(1) + "\\";
}

std::string lowerCaseChecksum(std::string s) {
  // Only the part from "*" on changes, so the text and its checksum still match. Without a "*"
  // find() returns npos and the string stays as it is.
  for (size_t i = s.find('*'); i < s.size(); ++i) s[i] = static_cast<char>(std::tolower(s[i]));
  return s;
}

// All that one run of the reader shows to the outside. Equality covers every field, so two ways of
// cutting the input must agree on counters and errors as well as on texts.
struct Outcome {
  std::vector<std::string> texts;
  std::vector<uint32_t> raws;
  std::vector<std::string> sources;  // tag source of each sentence, "" when it had no tag
  std::vector<std::pair<int, char>> errors;
  uint32_t delivered = 0;
  uint32_t pending = 0;
  bool operator==(const Outcome&) const = default;
};

// Serves as sentence callback and error observer at once, writing both into the same Outcome.
// `out` must be set before the reader runs. `throwOn` is the index, from 0, of the sentence at
// which onMessage() throws; -1 matches none.
struct Collector : IStreamDeserialiserCallback, ITagBlockErrorObserver {
  Outcome* out;
  int throwOn = -1;
  void onMessage(const std::shared_ptr<Ruv::RuvMessage>& m, uint32_t raw) override {
    const PeloBuf_s& v = m->view();
    EXPECT_EQ(v.data[0], 0x9D);
    // The second byte counts the text without the two header bytes. The longest text of 254 makes
    // a message of 256 bytes, and the length still fits in one byte.
    EXPECT_EQ(v.data[1], static_cast<uint8_t>(v.length - 2));
    out->texts.emplace_back(reinterpret_cast<const char*>(v.data) + 2, v.length - 2);
    out->raws.push_back(raw);
    // Bit 0x04 tells whether the record has a source, so the field is read only when it is set.
    // "&" binds tighter than "?:", so the bit test is the condition.
    out->sources.emplace_back(m->tag().flags & 0x04 ? m->tag().source : "");
    // Thrown after the sentence has been recorded, so a test finds it in `texts` in spite of the
    // exception.
    if (static_cast<int>(out->texts.size()) - 1 == throwOn) throw std::runtime_error("observer");
  }
  void report(int code, char detail, IEndpoint*) override {
    out->errors.emplace_back(code, detail);
  }
};

// Reads the input in the given pieces (cut positions, ascending).
Outcome readCut(const std::string& input, const N183ReaderOptions& options,
                const std::vector<size_t>& cuts) {
  Outcome out;
  Collector c;
  c.out = &out;
  StreamDeserialiser_N183 reader(nullptr, options, &c);
  size_t from = 0;
  auto feed = [&](size_t to) {
    // The length is an unsigned difference, which is why the cuts must ascend and stay within the
    // input; a smaller cut after a larger one would wrap to a huge count.
    reader.deserialise(reinterpret_cast<const uint8_t*>(input.data()) + from, to - from, nullptr,
                       &c);
    from = to;
  };
  for (size_t cut : cuts) feed(cut);
  // Feeds what follows the last cut. With no cuts this is the whole input in a single call.
  feed(input.size());
  out.delivered = reader.deliveredByteCount();
  out.pending = reader.pendingByteCount();
  return out;
}

// Reads the input whole, byte by byte and split in two at every position; all must agree.
Outcome readEverywhere(const std::string& input, const N183ReaderOptions& options = {}) {
  const Outcome whole = readCut(input, options, {});
  std::vector<size_t> each;
  for (size_t i = 1; i < input.size(); ++i) each.push_back(i);
  EXPECT_EQ(readCut(input, options, each), whole) << "byte by byte: " << input;
  for (size_t i = 1; i < input.size(); ++i) {
    // {i} is a list with the single cut i, not a vector of i elements.
    EXPECT_EQ(readCut(input, options, {i}), whole) << "split at " << i << ": " << input;
  }
  return whole;
}

constexpr N183ReaderOptions kDefault{};
constexpr N183ReaderOptions kCrLf{1, 0, 0};
constexpr N183ReaderOptions kChecksumRequired{0, 1, 0};
constexpr N183ReaderOptions kTags{0, 0, 2};

// `texts` holds the sentences expected, in order of arrival, without checksum and line end.
struct Case {
  const char* name;
  std::string input;
  N183ReaderOptions options;
  std::vector<std::string> texts;
};

const std::string kGga = "$GPGGA,1,2";
const std::string kVdm = "!AIVDM,1,1,,A,13aG";
// "$GPTXT," has 7 characters, and 7 + 247 gives 254, the longest text the reader accepts.
const std::string kLong254 = "$GPTXT," + std::string(247, 'x');

// Each input with a refused sentence also holds a good one after it, so the case shows that the
// reader picks up again as well. Two literals need their odd form: the one with the control
// character is split because "\x01" followed directly by "2" would be read as one longer escape,
// and the noise string gives its length of 5 because a zero byte inside it would otherwise end it.
std::vector<Case> framingCases() {
  return {
      {"GoodChecksum", line(kGga), kDefault, {kGga}},
      {"LowerCaseChecksum", lowerCaseChecksum(line("$GPGGA,1,;")), kDefault, {"$GPGGA,1,;"}},
      {"BadChecksum", kGga + "*00\r\n" + line(kVdm), kDefault, {kVdm}},
      {"ChecksumNotHex", kGga + "*G1\r\n" + line(kVdm), kDefault, {kVdm}},
      {"MissingChecksumEndsAtCr", kGga + "\r\n" + line(kVdm), kDefault, {kGga, kVdm}},
      {"MissingChecksumEndsAtLf", kGga + "\n" + line(kVdm), kDefault, {kGga, kVdm}},
      {"MissingChecksumRefused", kGga + "\r\n" + line(kVdm), kChecksumRequired, {kVdm}},
      {"MissingChecksumCrLfMode", kGga + "\r\n" + line(kVdm), kCrLf, {kGga, kVdm}},
      {"MissingChecksumLfOnlyCrLfMode", kGga + "\n" + line(kVdm), kCrLf, {kVdm}},
      {"CrWithoutLf", line(kGga, "\r") + line(kVdm, "\r"), kDefault, {kGga, kVdm}},
      {"CrWithoutLfCrLfMode", line(kGga, "\r") + line(kVdm), kCrLf, {kVdm}},
      {"NoLineEndCrLfMode", line(kGga, "") + line(kVdm), kCrLf, {kVdm}},
      {"NoLineEnd", line(kGga, "") + line(kVdm, ""), kDefault, {kGga, kVdm}},
      {"CutByDollar", "$GPGGA,1,2" + line("$GPZDA,1"), kDefault, {"$GPZDA,1"}},
      {"CutByBang", "$GPGGA,1,2" + line(kVdm), kDefault, {kVdm}},
      {"CutInAddress", "$GPG" + line(kVdm), kDefault, {kVdm}},
      {"CutInChecksum", "$GPGGA,1,2*5" + line(kVdm), kDefault, {kVdm}},
      {"CutWhileWaitingForLf", line(kGga, "\r") + line(kVdm), kCrLf, {kVdm}},
      {"Longest", line(kLong254), kDefault, {kLong254}},
      {"OverLong", line(kLong254 + "y") + line(kGga), kDefault, {kGga}},
      {"OverLongNoChecksum", kLong254 + "yy\r\n" + line(kGga), kDefault, {kGga}},
      {"AddressOfThree", line("$GPG,1") + line(kGga), kDefault, {kGga}},
      {"AddressOfFour", line("$GPGG,1"), kDefault, {"$GPGG,1"}},
      {"AddressOf31",
       line("$" + std::string(31, 'A') + ",1"),
       kDefault,
       {"$" + std::string(31, 'A') + ",1"}},
      {"AddressOf32", line("$" + std::string(32, 'A') + ",1") + line(kGga), kDefault, {kGga}},
      {"UnderscoreInProprietary", line("$PABC_D,1"), kDefault, {"$PABC_D,1"}},
      {"UnderscoreTooEarly", line("$PAB_C,1") + line(kGga), kDefault, {kGga}},
      {"UnderscoreAfterBang", line("!PABC_D,1") + line(kGga), kDefault, {kGga}},
      {"UnderscoreNotProprietary", line("$GPGG_A,1") + line(kGga), kDefault, {kGga}},
      {"ControlCharInBody",
       "$GPGGA,1\x01"
       "2*00\r\n" +
           line(kVdm),
       kDefault,
       {kVdm}},
      {"TildeInBody", line("$GPGGA,~") + line(kVdm), kDefault, {kVdm}},
      {"HighByteInBody", line("$GPGGA,\xC3") + line(kVdm), kDefault, {kVdm}},
      {"BackslashInBodyWithoutTags", line("$GPGGA,\\") + line(kVdm), kDefault, {kVdm}},
      {"NoiseBetweenSentences",
       std::string("xx\x00\xff,", 5) + line(kGga) + "junk*12\r\n" + line(kVdm),
       kDefault,
       {kGga, kVdm}},
  };
}

TEST(StreamDeserialiser_N183, FramingSplitEverywhere) {
  for (const Case& c : framingCases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(readEverywhere(c.input, c.options).texts, c.texts);
  }
}

TEST(StreamDeserialiser_N183, CountsEveryCharacterOfDeliveredLines) {
  const std::string input = line(kGga) + line(kVdm) + "\r\n";
  const Outcome out = readEverywhere(input);
  // With default options a sentence is delivered at its second checksum digit, before the line end
  // is seen: 10 + 3 and 18 + 3 characters.
  EXPECT_EQ(out.raws, (std::vector<uint32_t>{13, 21}));  // up to the checksum
  // 15 and 23 characters for the two lines and 2 for the blank line after them, 40 in all.
  EXPECT_EQ(out.delivered, input.size());                // the line ends are counted too
  EXPECT_EQ(out.pending, 0u);

  // Dropped sentences and noise are not counted.
  EXPECT_EQ(readEverywhere("noise" + kGga + "*00\r\n" + line(kVdm)).delivered, 23u);
}

// "$GPGG" may still be an unfinished address and counts as 0. The comma completes the address, and
// from then on everything since the "$" counts, "*" included: 9, then 10. Once the sentence is
// delivered the count is back at 0.
TEST(StreamDeserialiser_N183, PendingCountsOnlyAnOpenBody) {
  EXPECT_EQ(readCut("$GPGG", {}, {}).pending, 0u);
  EXPECT_EQ(readCut("$GPGGA,12", {}, {}).pending, 9u);
  EXPECT_EQ(readCut("$GPGGA,12*", {}, {}).pending, 10u);
  EXPECT_EQ(readCut(line(kGga), {}, {}).pending, 0u);
}

TEST(StreamDeserialiser_N183, ThrowingCallbackLeavesTheReaderUsable) {
  Outcome out;
  Collector c;
  c.out = &out;
  c.throwOn = 0;
  StreamDeserialiser_N183 reader(nullptr, {}, nullptr);
  const std::string first = line(kGga) + "$GPZ";
  EXPECT_THROW(
      reader.deserialise(reinterpret_cast<const uint8_t*>(first.data()), first.size(), nullptr, &c),
      std::runtime_error);
  // The 10 characters of text and 3 of checksum are already published when the exception leaves
  // deserialise(). The CR LF and "$GPZ" behind them are not counted, and the next call starts with
  // a new line.
  EXPECT_EQ(reader.deliveredByteCount(), 13u);
  const std::string rest = line(kVdm);
  reader.deserialise(reinterpret_cast<const uint8_t*>(rest.data()), rest.size(), nullptr, &c);
  EXPECT_EQ(out.texts, (std::vector<std::string>{kGga, kVdm}));
}

// The tag record of the last sentence read from the input with tag records on.
Ruv::RuvTagRecord lastTagRecord(const std::string& input, uint32_t* delivered = nullptr) {
  struct Keep : IStreamDeserialiserCallback {
    Ruv::RuvTagRecord record{};
    void onMessage(const std::shared_ptr<Ruv::RuvMessage>& m, uint32_t) override {
      // Each sentence overwrites the record, so the last one remains; without any sentence it
      // stays zeroed.
      record = m->tag();
    }
  } keep;
  StreamDeserialiser_N183 reader(nullptr, kTags, nullptr);
  reader.deserialise(reinterpret_cast<const uint8_t*>(input.data()), input.size(), nullptr, &keep);
  if (delivered != nullptr) *delivered = reader.deliveredByteCount();
  return keep.record;
}

// The time in seconds is multiplied by 1000, "g:1-2-33" splits into sentence 1 of 2 in group 33,
// and of the two destinations the first is kept. The block's own characters count as delivered, so
// the total equals the input size.
TEST(StreamDeserialiser_N183, TagBlockGivesItsFieldsToTheSentenceRightAfter) {
  const std::string input = tag("s:GPS1,c:1700000000,n:7,g:1-2-33,d:AB,d:CD") + line(kGga);
  uint32_t delivered = 0;
  const Ruv::RuvTagRecord record = lastTagRecord(input, &delivered);
  EXPECT_STREQ(record.source, "GPS1");
  EXPECT_STREQ(record.destination, "AB");
  EXPECT_EQ(record.timeMs, 1'700'000'000'000ULL);
  EXPECT_EQ(record.lineCount, 7);
  EXPECT_EQ(record.groupSentence, 1);
  EXPECT_EQ(record.groupTotal, 2);
  EXPECT_EQ(record.groupId, 33);
  EXPECT_EQ(record.flags, 0x04 | 0x08 | 0x10 | 0x20 | 0x40 | 0x80);
  EXPECT_EQ(delivered, input.size());
}

// Thirteen digits are taken as milliseconds as they stand, whereas the ten digits of the test
// above are scaled up.
TEST(StreamDeserialiser_N183, TagBlockTimeInMillisecondsIsKept) {
  EXPECT_EQ(lastTagRecord(tag("s:A1,c:1700000000123") + line(kGga)).timeMs, 1'700'000'000'123ULL);
}

TEST(StreamDeserialiser_N183, TagBlocksSplitEverywhere) {
  const std::string good = tag("s:GPS1");
  // 80 characters in all is the longest block; 81 is refused.
  const std::string at80 = tag("s:GPS1,t:p" + std::string(80 - 15, 'x'));
  const std::string at81 = tag("s:GPS1,t:p" + std::string(81 - 15, 'x'));
  // The 15 taken off is the ten characters "s:GPS1,t:p", two backslashes, "*" and two digits.
  // ASSERT stops here if that sum goes wrong, since the cases below would then test other lengths
  // than they name.
  ASSERT_EQ(at80.size(), 80u);
  ASSERT_EQ(at81.size(), 81u);
  struct TagCase {
    const char* name;
    std::string input;
    std::vector<std::string> sources;
    std::vector<std::pair<int, char>> errors;
  };
  // A block belongs only to the sentence directly after it: a line end or a stray byte in between
  // detaches it without an error, and a cut sentence takes its tag with it. A faulty block is
  // reported once, and the sentence after it still arrives, untagged. In "SentenceStartInside" the
  // "!" or "$" that breaks the block also starts that sentence. With tag blocks on, a backslash in
  // a body drops the sentence and opens a block.
  const std::vector<TagCase> cases = {
      {"Attached", good + line(kGga) + line(kVdm), {"GPS1", ""}, {}},
      {"CrLfDetaches", good + "\r\n" + line(kGga), {""}, {}},
      {"NoiseDetaches", good + "x" + line(kGga), {""}, {}},
      {"Longest", at80 + line(kGga), {"GPS1"}, {}},
      {"OverLong", at81 + line(kGga), {""}, {{kTagTooLong, 0}}},
      {"BadChecksum", "\\s:GPS1*00\\" + line(kGga), {""}, {{kTagChecksumMismatch, 0}}},
      {"SentenceStartInside", "\\s:GP" + line(kGga), {""}, {{kTagFraming, 0}}},
      {"LineEndInside", "\\s:GP\r\n" + line(kGga), {""}, {{kTagFraming, 0}}},
      {"ControlCharInside", std::string("\\s:G\x01") + line(kGga), {""}, {{kTagFieldFormat, 0}}},
      {"BadSource", tag("s:GPS-1") + line(kGga), {""}, {{kTagBadSource, 's'}}},
      {"CutSentenceLosesTag", good + "$GPGGA,1" + line(kVdm), {""}, {}},
      {"BackslashCutsSentence", "$GPGGA,1" + good + line(kVdm), {"GPS1"}, {}},
  };
  for (const TagCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome out = readEverywhere(c.input, kTags);
    EXPECT_EQ(out.sources, c.sources);
    EXPECT_EQ(out.errors, c.errors);
  }
  // Without tag blocks the block is noise and the sentence after it is read alone.
  const Outcome plain = readEverywhere(good + line(kGga));
  EXPECT_EQ(plain.texts, (std::vector<std::string>{kGga}));
  EXPECT_EQ(plain.sources, (std::vector<std::string>{""}));
}

TEST(StreamDeserialiser_N183, FactoryMakesTheDeliveredMessage) {
  // Adds nothing to its base; only its dynamic type matters, so that the callback can tell a
  // factory-made message from a plain one.
  struct Tagged : Ruv::RuvMessage {
    using RuvMessage::RuvMessage;
  };
  struct Factory : IN183MessageFactory {
    std::shared_ptr<Ruv::RuvMessage> make(const PeloBuf_s& bytes, IEndpoint* context) override {
      return std::make_shared<Tagged>(bytes, context);
    }
  } factory;
  struct Check : IStreamDeserialiserCallback {
    int made = 0;
    void onMessage(const std::shared_ptr<Ruv::RuvMessage>& m, uint32_t) override {
      // The comparison is evaluated first and adds 0 or 1, so a plain message leaves the count
      // unchanged.
      made += dynamic_cast<Tagged*>(m.get()) != nullptr;
    }
  } check;
  auto reader = makeN183Deserialiser(&factory);
  const std::string input = line(kGga);
  reader->deserialise(reinterpret_cast<const uint8_t*>(input.data()), input.size(), nullptr,
                      &check);
  EXPECT_EQ(check.made, 1);
}

}  // namespace
}  // namespace Pelorvane

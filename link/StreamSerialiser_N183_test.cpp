/*
 * Checks written lines against literal text, the size limit on both sides, and the tag block in
 * front of a line. One test sends lines back through the N183 reader and expects the original
 * message, which ties the two classes to the same message layout and checksum. The last test also
 * calls TagBlockWriter alone, to reach its counter limit and its missing-time case.
 */
#include "link/StreamSerialiser_N183.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/StreamDeserialiser_N183.h"

namespace Pelorvane {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes sentenceMessage(const std::string& text) {
  Bytes m{0x9D, static_cast<uint8_t>(text.size())};
  m.insert(m.end(), text.begin(), text.end());
  return m;
}

// The written line as text, or "<none>".
std::string write(StreamSerialiser_N183& writer, Bytes message) {
  // `message` is a copy owned by this function, so the view's pointer stays valid for the whole
  // call.
  PeloBuf_s view{message.size(), message.size(), 0, message.data()};
  const auto line = writer.serialise(&view);
  if (line == nullptr) return "<none>";
  return std::string(reinterpret_cast<const char*>(line->data()), line->size());
}

// The expected checksums are written out, not computed, so an error in the calculation cannot
// cancel itself out.
TEST(StreamSerialiser_N183, WritesTextChecksumAndLineEnd) {
  StreamSerialiser_N183 crLf(100, true);
  StreamSerialiser_N183 bare(100, false);
  EXPECT_EQ(write(crLf, sentenceMessage("$GPGGA,1,;")), "$GPGGA,1,;*5C\r\n");
  EXPECT_EQ(write(bare, sentenceMessage("$GPGGA,1,;")), "$GPGGA,1,;*5C");
  // The start character is left out of the checksum, whichever it is.
  EXPECT_EQ(write(bare, sentenceMessage("!GPGGA,1,;")), "!GPGGA,1,;*5C");
}

TEST(StreamSerialiser_N183, RefusesWhatIsNotASentenceOrTooLong) {
  StreamSerialiser_N183 writer(100, true);
  EXPECT_EQ(write(writer, {0x9D, 0}), "<none>");
  EXPECT_EQ(write(writer, {0x93, 1, '$'}), "<none>");
  EXPECT_EQ(writer.serialise(nullptr), nullptr);
  // A line of 99 bytes fits below the maximum of 100; one of 100 does not.
  const std::string fits = "$GPTXT," + std::string(99 - 3 - 2 - 7, 'x');
  // 87 times "x" after the 7 characters "$GPTXT," makes a text of 94 and a message of 96 bytes; 96
  // + 3 is 99.
  EXPECT_EQ(write(writer, sentenceMessage(fits)).size(), 99u);
  Bytes longest = sentenceMessage(fits);
  PeloBuf_s longestView{longest.size(), longest.size(), 0, longest.data()};
  EXPECT_EQ(writer.serialisedSize(&longestView), 99u);
  EXPECT_EQ(write(writer, sentenceMessage(fits + "x")), "<none>");
  Bytes tooLong = sentenceMessage(fits + "x");
  PeloBuf_s view{tooLong.size(), tooLong.size(), 0, tooLong.data()};
  EXPECT_EQ(writer.serialisedSize(&view), 0u);
}

TEST(StreamSerialiser_N183, WrittenLineReadsBackUnchanged) {
  StreamSerialiser_N183 writer(1000, true);
  struct Keep : IStreamDeserialiserCallback {
    Bytes got;
    void onMessage(const std::shared_ptr<Ruv::RuvMessage>& m, uint32_t) override {
      got.assign(m->view().data, m->view().data + m->view().length);
    }
  } keep;
  // One text for each start character and one with an underscore, which the reader accepts only in
  // some addresses.
  for (const std::string text : {"$GPGGA,1,2", "!AIVDM,1,1,,A,13aG", "$PABC_D,x"}) {
    const Bytes message = sentenceMessage(text);
    const std::string line = write(writer, message);
    auto reader = makeN183Deserialiser();
    reader->deserialise(reinterpret_cast<const uint8_t*>(line.data()), line.size(), nullptr, &keep);
    EXPECT_EQ(keep.got, message) << text;
    // Without this, a line the reader dropped would leave the previous message in place.
    keep.got.clear();
  }
}

TEST(StreamSerialiser_N183, TagBlockWriterPrefixesEachLine) {
  uint64_t nowMs = 1'700'000'000'123ULL;
  TagBlockWriterSettings settings{true, 0, "GPS1", true, true};
  // The clock holds `nowMs` by reference, so that variable must outlive both tag writers.
  auto tags = std::make_unique<TagBlockWriter>(settings, [&] { return std::optional(nowMs); });
  StreamSerialiser_N183 writer(100, true, std::move(tags));
  EXPECT_EQ(write(writer, sentenceMessage("$GPGGA,1,;")),
            "\\s:GPS1,c:1700000000,n:1*06\\$GPGGA,1,;*5C\r\n");
  // The block has 28 characters. Only the line number changes from the first line, "1" (31) to "2"
  // (32), which flips two bits and turns checksum 06 into 05.
  EXPECT_EQ(write(writer, sentenceMessage("$GPGGA,1,;")).substr(0, 28),
            "\\s:GPS1,c:1700000000,n:2*05\\");

  // The IEC kind writes milliseconds; the line counter runs 1 to 999 and over to 1.
  TagBlockWriter iec({true, 1, "GPS1", true, true}, [&] { return std::optional(nowMs); });
  // These 998 calls use up the numbers 1 to 998, so the next block carries 999.
  for (int i = 1; i < 999; ++i) iec.nextBlock();
  EXPECT_EQ(iec.nextBlock().substr(0, 30), "\\s:GPS1,c:1700000000123,n:999*");
  EXPECT_EQ(iec.nextBlock().substr(0, 28), "\\s:GPS1,c:1700000000123,n:1*");

  // Without a known time the field is left out; without a source the plain kind is invalid.
  TagBlockWriter noClock({true, 0, "GPS1", true, false}, [] { return std::nullopt; });
  EXPECT_EQ(noClock.nextBlock(), "\\s:GPS1*3C\\");
  TagBlockWriter noSource({true, 0, "", false, true}, nullptr);
  EXPECT_EQ(noSource.nextBlock(), "");
}

}  // namespace
}  // namespace Pelorvane

/*
 * Checks the codec in both directions: encoding against exact bytes and by a round trip, decoding
 * against datagrams from DnsWriter or written out by hand. Records are chained behind one another
 * to show that decoding resumes at the right byte after each. Damaged datagrams are checked for
 * their records and their error together, since a failed decode still returns what it read before.
 */
#include "discovery/DnsMessage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simulator/MdnsResponder.h"

namespace Pelorvane::Discovery {
namespace {

using Simulator::DnsWriter;
using Bytes = std::vector<uint8_t>;

// An empty vector may hand over a null pointer, which the decoder takes as an empty datagram.
DnsMessage decode(const Bytes& b) { return decodeDnsMessage(b.data(), b.size()); }

Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

TEST(DnsMessageEncode, PtrQueryIsTheThirtyThreeBytesOfTheBrowse) {
  const DnsMessage q = encodeDnsMessage(2, "_ruv._tcp.local", kDnsTypePtr);
  // Twelve header bytes, then the name as 5 + 5 + 6 bytes and its closing zero, then type and
  // class with two bytes each: 12 + 17 + 4 = 33.
  const Bytes expected{0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
                       0x00, 0x04, '_',  'r',  'u',  'v',  0x04, '_',  't',  'c',  'p',
                       0x05, 'l',  'o',  'c',  'a',  'l',  0x00, 0x00, 0x0C, 0x00, 0x01};
  EXPECT_EQ(Bytes(q.bytes.begin(), q.bytes.begin() + static_cast<long>(q.length)), expected);
  EXPECT_EQ(q.length, 33u);
}

TEST(DnsMessageEncode, NoPartOfANameReadsAsItsEndOrAsAPointer) {
  const std::string longLabel(70, 'x');
  // The empty part between the two dots would be written as a zero length and end the name after
  // "a". The 70 characters do not fit a label length, which stops at 63, so seven of them are
  // lost.
  const DnsMessage q = encodeDnsMessage(1, "a.." + longLabel + ".local", kDnsTypeSrv);
  const DnsMessage back = decodeDnsMessage(q.bytes.data(), q.length);
  ASSERT_EQ(back.questions.size(), 1u) << back.error;
  EXPECT_EQ(back.questions[0].name, "a." + std::string(63, 'x') + ".local");
  EXPECT_EQ(back.questions[0].type, kDnsTypeSrv);
}

struct RecordCase {
  const char* what;
  Bytes datagram;
  // The type expected after decoding, which differs from the one written where the decoder does
  // not keep it: 47 comes back as 0.
  uint16_t type;
  std::string text;
};

TEST(DnsMessageDecode, RecordDataIsRenderedAsText) {
  Bytes v6(16, 0);
  // Bytes 0 and 1 form the first group, fe80, and byte 15 is the low half of the last, printed as
  // 1 without its leading zeros.
  v6[0] = 0xFE;
  v6[1] = 0x80;
  v6[15] = 1;
  const std::vector<RecordCase> cases = {
      {"A", DnsWriter().a("host1.local", "192.168.1.20").bytes(), kDnsTypeA, "192.168.1.20"},
      {"AAAA never shortened", DnsWriter().aaaa("host1.local", v6).bytes(), kDnsTypeAaaa,
       "fe80:0:0:0:0:0:0:1"},
      {"SRV without priority and weight",
       DnsWriter().srv("i._ruv._tcp.local", "host1.local", 8080).bytes(), kDnsTypeSrv,
       "host1.local:8080"},
      {"PTR", DnsWriter().ptr("_ruv._tcp.local", "KDF-1 7._ruv._tcp.local").bytes(),
       kDnsTypePtr, "KDF-1 7._ruv._tcp.local"},
      {"TXT gives its own name", DnsWriter().txt("i._ruv._tcp.local", {{'a'}}).bytes(),
       kDnsTypeTxt, "i._ruv._tcp.local"},
      {"ANY keeps its type", DnsWriter().record("x.local", 255, {1, 2}).bytes(), 255,
       kDnsUnknownType},
      {"type 256 keeps its type", DnsWriter().record("x.local", 256, {}).bytes(), 256,
       kDnsUnknownType},
      {"other types become 0", DnsWriter().record("x.local", 47, {1}).bytes(), 0,
       kDnsUnknownType},
  };
  for (const RecordCase& c : cases) {
    const DnsMessage m = decode(c.datagram);
    ASSERT_EQ(m.records.size(), 1u) << c.what << ": " << m.error;
    EXPECT_EQ(m.records[0].type, c.type) << c.what;
    EXPECT_EQ(m.records[0].text, c.text) << c.what;
    // A type that cannot be rendered is still a complete record, not an error.
    EXPECT_EQ(m.error, "") << c.what;
  }
}

TEST(DnsMessageDecode, TxtStringsEndAtAnEmptyOneAndTheNextRecordStartsAfterTheData) {
  const Bytes d = DnsWriter()
                      .txt("i._ruv._tcp.local", {bytesOf("a"), {}, bytesOf("b")})
                      .ptr("_ruv._tcp.local", "i._ruv._tcp.local")
                      .bytes();
  const DnsMessage m = decode(d);
  // The first record's data is 1 'a' 0 1 'b'. Reading stops at the zero, two bytes short of the
  // end, and the PTR is still found because the walk moves on by the declared length.
  ASSERT_EQ(m.records.size(), 2u) << m.error;
  EXPECT_EQ(m.records[0].txtStrings, std::vector<std::string>{"a"});
  EXPECT_EQ(m.records[1].type, kDnsTypePtr);
  EXPECT_EQ(m.records[1].text, "i._ruv._tcp.local");
}

TEST(DnsMessageDecode, AtMostFiftyOneTxtStringsAndTwentyLabelsAreRead) {
  std::vector<Bytes> strings;
  // The strings are s0 to s59, so the fifty-first and last one read is s50.
  for (int i = 0; i < 60; ++i) strings.push_back(bytesOf("s" + std::to_string(i)));
  std::string longName;
  // One letter per label from a to y, so a name cut after twenty labels ends at t.
  for (int i = 0; i < 25; ++i) longName += (i > 0 ? "." : "") + std::string(1, 'a' + i);
  const DnsMessage m = decode(DnsWriter().txt("i.local", strings).ptr(longName, "x.local").bytes());
  ASSERT_EQ(m.records.size(), 2u) << m.error;
  ASSERT_EQ(m.records[0].txtStrings.size(), 51u);
  EXPECT_EQ(m.records[0].txtStrings.back(), "s50");
  EXPECT_EQ(m.records[1].name, "a.b.c.d.e.f.g.h.i.j.k.l.m.n.o.p.q.r.s.t");
}

TEST(DnsMessageDecode, UnknownTypeBetweenTwoPtrsDoesNotStopDecoding) {
  const DnsMessage m = decode(DnsWriter()
                                  .ptr("_ruv._tcp.local", "one._ruv._tcp.local")
                                  .record("x.local", 47, {1, 2, 3})
                                  .ptr("_ruv._tcp.local", "two._ruv._tcp.local")
                                  .bytes());
  // The three data bytes of type 47 are stepped over unread; the second PTR is found only if
  // exactly those are skipped.
  ASSERT_EQ(m.records.size(), 3u) << m.error;
  EXPECT_EQ(m.records[1].text, kDnsUnknownType);
  EXPECT_EQ(m.records[2].text, "two._ruv._tcp.local");
}

TEST(DnsMessageDecode, CompressedNamesFollowPointersBackToEarlierNames) {
  const Bytes d = DnsWriter(0, 0x8400, true)
                      .question("_ruv._tcp.local", kDnsTypePtr)
                      .ptr("_ruv._tcp.local", "KDF-1 7._ruv._tcp.local")
                      .srv("KDF-1 7._ruv._tcp.local", "kdf.local", 4242)
                      .bytes();
  // The question's name starts right after the header and takes 5 + 5 + 6 = 16 bytes before its
  // zero. That zero, the type and the class fill five more, so the answer begins at 12 + 21.
  ASSERT_EQ(d[12 + 16], 0x00) << "the question's name ends at 12 + 16";
  ASSERT_EQ(d[12 + 21], 0xC0) << "the answer's name is a pointer";
  ASSERT_EQ(d[12 + 22], 12) << "to offset 12";
  const DnsMessage m = decode(d);
  ASSERT_EQ(m.questions.size(), 1u);
  ASSERT_EQ(m.records.size(), 2u) << m.error;
  EXPECT_EQ(m.records[0].name, "_ruv._tcp.local");
  // A name may mix both forms: its own first label, then a pointer for the rest. The space inside
  // the label is kept as it is.
  EXPECT_EQ(m.records[0].text, "KDF-1 7._ruv._tcp.local");
  EXPECT_EQ(m.records[1].name, "KDF-1 7._ruv._tcp.local");
  EXPECT_EQ(m.records[1].text, "kdf.local:4242");
}

// The header of a response with one answer, then `tail`.
Bytes oneAnswer(const Bytes& tail) {
  // Flags 0x8400, no question and one answer. The tail starts at offset 12, so a pointer to 12
  // placed first in it points to itself.
  Bytes d{0, 0, 0x84, 0, 0, 0, 0, 1, 0, 0, 0, 0};
  d.insert(d.end(), tail.begin(), tail.end());
  return d;
}

TEST(DnsMessageDecode, FailuresKeepWhatWasReadBeforeThem) {
  const Bytes three = DnsWriter()
                          .a("a.local", "10.0.0.1")
                          .a("b.local", "10.0.0.2")
                          .a("c.local", "10.0.0.3")
                          .bytes();
  // Takes away half of the third address, so that record is dropped whole while the two before it
  // stay.
  const Bytes cut(three.begin(), three.end() - 2);
  // Each case gives the number of records that must survive beside the error. In the last one, a
  // label claims three bytes with only one left, so the failure comes in the question and the
  // promised answer is never tried.
  struct Case {
    const char* what;
    Bytes datagram;
    size_t records;
    std::string error;
  } cases[] = {
      {"11 bytes", Bytes(11, 0), 0, kDnsOverrun},
      {"cut inside the third answer", cut, 2, kDnsOverrun},
      {"a pointer to itself", oneAnswer({0xC0, 12, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0}), 0,
       kDnsBadPointer},
      {"a pointer forwards", oneAnswer({0xC0, 14, 0x01, 'a', 0xC0, 12, 0, 1}), 0,
       kDnsBadPointer},
      {"a question cut short", Bytes{0, 0, 0x84, 0, 0, 1, 0, 1, 0, 0, 0, 0, 3, 'a'}, 0,
       kDnsOverrun},
  };
  for (const Case& c : cases) {
    const DnsMessage m = decode(c.datagram);
    EXPECT_EQ(m.records.size(), c.records) << c.what;
    EXPECT_EQ(m.error, c.error) << c.what;
  }
}

TEST(DnsMessageDecode, AnswersInTheAdditionalSectionAreNotRead) {
  // Such a record leaves the answer count at 0, so decoding ends before it, and bytes left over
  // are no error.
  const DnsMessage m = decode(DnsWriter().beginAdditional().a("a.local", "10.0.0.1").bytes());
  EXPECT_TRUE(m.records.empty());
  EXPECT_EQ(m.error, "");
}

TEST(DnsMessageDecode, IsResponseReadsTheQrBitAndNothingPastShortMessages) {
  EXPECT_TRUE(isResponse(decode(DnsWriter(0, 0x8400).bytes())));
  EXPECT_FALSE(isResponse(decode(DnsWriter(0, 0x0000).bytes())));
  // The third byte has the QR bit set, but half of the flags word is absent, so the answer is
  // still false.
  EXPECT_FALSE(isResponse(decode(Bytes{0, 0, 0x84})));
  EXPECT_FALSE(isResponse(decode(Bytes{})));
}

}  // namespace
}  // namespace Pelorvane::Discovery

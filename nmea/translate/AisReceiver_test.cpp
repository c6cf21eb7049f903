// AIS as receivers send it: sentences of both channels interleaved, cut messages, bad counters,
// and every rebuilt message type there and back. The sentences are written out as a
// dual-channel receiver sends them, checksums included.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "nmea/nmea2000/N2kDictionary.h"
#include "nmea/translate/testing/AisSentences.h"
#include "nmea/translate/testing/TestEngine.h"

namespace Pelorvane {
namespace {

using testing::AisPayload;
using testing::payloadBitsOf;
using testing::TestEngine;
using testing::withChecksum;

constexpr uint32_t kAisPgns[] = {129038, 129039, 129040, 129041, 129793, 129794, 129795, 129796,
                                 129797, 129798, 129801, 129802, 129809, 129810, 129811, 129812};

// A gateway that takes VDM and VDO in and sends the AIS PGNs, both as the configuration database
// builds them from the sentence table and the dictionary.
struct Receiver : TestEngine {
  Receiver() {
    for (const char* formatter : {"VDM", "VDO"}) {
      sentences.linkedSentence(formatter, kSentenceReceive, 1000);
    }
    for (uint32_t pgn : kAisPgns) pgns.linkedPgn(pgn, kPgnTransmit | 4, 0xFFFF);
    start();
  }
  const AisDropCounts& dropped() const { return engine.n183Input.ais.dropped; }
};

// The other way: the AIS PGNs in, VDM and VDO out.
struct Transmitter : TestEngine {
  Transmitter() {
    for (const char* formatter : {"VDM", "VDO"}) {
      sentences.linkedSentence(formatter, kSentenceTransmit, 1000);
    }
    for (uint32_t pgn : kAisPgns) pgns.linkedPgn(pgn, kPgnReceive, 0xFFFF);
    start();
  }
};

const PgnFieldEntry* fieldNamed(uint32_t pgn, const std::string& name) {
  const PgnEntry* entry = findPgnEntry(pgn);
  for (uint32_t i = 0; entry != nullptr && i < entry->fieldCount; ++i) {
    if (name == entry->fields[i].name) return &entry->fields[i];
  }
  return nullptr;
}

struct FieldIs {
  const char* name;
  uint64_t raw;                // the field's bits as the message carries them
  const char* text = nullptr;  // a text field's characters instead
};

struct PgnIs {
  uint32_t pgn;
  std::vector<FieldIs> fields;
};

void expectFields(const N2KMsg_s& m, const PgnIs& expected, const std::string& what) {
  ASSERT_EQ(m.pgn, expected.pgn) << what;
  for (const FieldIs& e : expected.fields) {
    const PgnFieldEntry* f = fieldNamed(m.pgn, e.name);
    ASSERT_NE(f, nullptr) << what << ": " << e.name;
    ASSERT_LE(f->bitOffset + f->bits, m.length * 8) << what << ": " << e.name;
    if (e.text != nullptr) {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.data + f->bitOffset / 8), f->bits / 8),
                e.text)
          << what << ": " << e.name;
      continue;
    }
    uint64_t raw = 0;
    for (uint32_t i = 0; i < f->bits; ++i) {
      const uint32_t bit = f->bitOffset + i;
      raw |= uint64_t{(m.data[bit / 8] >> (bit % 8)) & 1u} << i;
    }
    EXPECT_EQ(raw, e.raw) << what << ": " << e.name;
  }
}

std::vector<FieldIs> with(std::vector<FieldIs> fields, std::initializer_list<FieldIs> more) {
  fields.insert(fields.end(), more);
  return fields;
}

// A class A position report: MMSI 244123456, 2.0576117 W 5 N, COG 352.2, SOG 12.3 knots,
// heading 352, rate of turn index 20 (left unchanged it reads 400 / 77010 rad/s).
const std::string kPositionA = "!AIVDM,1,1,,A,13`l7@051swnU;j2o6h=hc0t218l,0*23";
const std::vector<FieldIs> kPosition = {
    {"Longitude", static_cast<uint32_t>(-20576117)},
    {"Latitude", 50000000},
    {"Position Accuracy", 1},
    {"RAIM", 1},
    {"Time Stamp", 30},
    {"COG", 61470},  // 6.14705 rad: the exact factor, not 71/4068 (61471)
    {"SOG", 633},
    {"Communication State", 0x1234},
    {"Heading", 61436},
    {"Rate of Turn", 166},
    {"Nav Status", 0},
};

// Static and voyage data of MMSI 244123456 in two parts (sequential id 1, channel A).
const std::vector<std::string> kStaticVoyage = {
    "!AIVDM,2,1,1,A,53`l7@02;=`10S7;?@0d@J1A84@E800000000016<PD575WfN=lSm51DQ0C@,0*29",
    "!AIVDM,2,2,1,A,00000000000,2*25"};
const std::vector<FieldIs> kStaticVoyageFields = {
    {"User ID", 244123456},
    {"IMO number", 9123456},
    {"Callsign", 0, "PH1234@"},
    {"Name", 0, "KDF TRADER@@@@@@@@@@"},
    {"Type of ship", 70},
    {"Length", 1200},  // 100 m to the bow and 20 m to the stern, in decimetres
    {"Beam", 120},
    {"Position reference from Starboard", 70},
    {"Position reference from Bow", 1000},
    {"ETA Date", 16967},  // 15 June, of 2016 while no date is known
    {"ETA Time", 522000000},
    {"Draft", 550},
    {"Destination", 0, "ROTTERDAM@@@@@@@@@@@"},
    {"GNSS type", 1},
    {"AIS Transceiver information", 0},
};

// Two ships' static data: ship A (244111111, "KDF ALPHA", for "HAMBURG NORTH PIER 1") and
// ship B (244222222, "KDF BRAVO", for "ANTWERP DOCK 7 SOUTH"), their destinations running into
// the second part.
std::vector<FieldIs> shipA(uint64_t transceiver) {
  return {{"User ID", 244111111},
          {"Name", 0, "KDF ALPHA@@@@@@@@@@@"},
          {"Destination", 0, "HAMBURG NORTH PIER 1"},
          {"AIS Transceiver information", transceiver}};
}
std::vector<FieldIs> shipB(uint64_t transceiver) {
  return {{"User ID", 244222222},
          {"Name", 0, "KDF BRAVO@@@@@@@@@@@"},
          {"Destination", 0, "ANTWERP DOCK 7 SOUTH"},
          {"AIS Transceiver information", transceiver}};
}
const char* const kShipA3[] = {
    "!AIVDM,2,1,3,A,53`kG1h2;1TM0777740d@J04i0P4000000000016<PD575WfN=j0C@UDQp3S,0*14",
    "!AIVDM,2,2,3,A,lU2842AD`<@,2*3B"};
const char* const kShipB3[] = {
    "!AIVDM,2,1,3,B,53`r93P2<f4q0;;;;80d@J0985Ht000000000016<PD575WfN=hCU5iDT813,0*4A",
    "!AIVDM,2,2,3,B,hjp=p4kmE20,2*5E"};

// The first part of ship A's static data with another sequential id.
std::string shipAFirstPart(int id) {
  return withChecksum("!AIVDM,2,1," + std::to_string(id) +
                      ",A,53`kG1h2;1TM0777740d@J04i0P4000000000016<PD575WfN=j0C@UDQp3S,0");
}
std::string shipASecondPart(int id) {
  return withChecksum("!AIVDM,2,2," + std::to_string(id) + ",A,lU2842AD`<@,2");
}

struct Counts {
  uint32_t cut = 0;
  uint32_t malformed = 0;
  uint32_t notTranslated = 0;
  uint32_t groupsLost = 0;
  uint32_t strayParts = 0;
};

struct ReceivedCase {
  const char* what;
  std::vector<std::string> sentences;
  std::vector<PgnIs> pgns;
  Counts dropped{};
};

TEST(AisReceiver, SentencesAsReceiversSendThemGiveTheirPgns) {
  const std::string positionBody = "!AIVDM,1,1,,A,13`l7@051swnU;j2o6h=hc0t218l,";
  const std::vector<ReceivedCase> cases = {
      {"position on channel A",
       {kPositionA},
       {{129038, with(kPosition, {{"User ID", 244123456}, {"AIS Transceiver information", 0}})}}},
      {"position on channel B",
       {"!AIVDM,1,1,,B,13`l7@@51swnU;j2o6h=hc0t218l,0*50"},
       {{129038, with(kPosition, {{"User ID", 244123457}, {"AIS Transceiver information", 1}})}}},
      {"own ship on channel A",
       {"!AIVDO,1,1,,A,13`dU0@51swnU;j2o6h=hc0t218l,0*4B"},
       {{129038, with(kPosition, {{"User ID", 244000001}, {"AIS Transceiver information", 2}})}}},
      {"own ship on channel B",
       {"!AIVDO,1,1,,B,13`dU0@51swnU;j2o6h=hc0t218l,0*48"},
       {{129038, {{"AIS Transceiver information", 3}}}}},
      {"own ship not broadcast",
       {"!AIVDO,1,1,,,13`dU0@51swnU;j2o6h=hc0t218l,0*0A"},
       {{129038, {{"AIS Transceiver information", 4}}}}},
      {"position cut after 60 of 168 bits", {"!AIVDM,1,1,,A,15RTgt0PAs,0*65"}, {}, {.cut = 1}},
      {"class B position cut after 85 of 168 bits",
       {"!AIVDM,1,1,,A,B5N7L000=wio;3P,5*45"},
       {},
       {.cut = 1}},
      {"class B position",
       {"!AIVDM,1,1,,B,B5N7L000=wio;3UlD81hQJV5j600,0*2B"},
       {{129039,
         {{"User ID", 367123456},
          {"Longitude", static_cast<uint32_t>(-123539083)},
          {"Latitude", 406666667},
          {"COG", 31416},
          {"Heading", 31590},
          {"AIS Transceiver information", 1}}}}},
      {"static and voyage data in two parts", kStaticVoyage, {{129794, kStaticVoyageFields}}},
      {"static data 4 bits short, as many transponders send it",
       {"!AIVDM,2,1,5,A,53`l7@02;=`10S7;?@0d@J1A84@E800000000016<PD575WfN=lSm51DQ0C@,0*2D",
        "!AIVDM,2,2,5,A,0000000000,0*13"},
       {{129794,
         {{"User ID", 244123456},
          {"Draft", 550},
          {"Destination", 0, "ROTTERDAM@@@@@@@@@@\xFF"},  // 19 characters reached
          {"DTE", 1}}}}},                                 // not reached: not available
      {"static data cut inside its destination",
       {"!AIVDM,2,1,5,A,53`l7@02;=`10S7;?@0d@J1A84@E800000000016<PD575WfN=lSm51DQ0C@,0*2D",
        "!AIVDM,2,2,5,A,0000000000,5*16"},
       {},
       {.cut = 1}},
      {"two ships' groups with one id on channels A and B",
       {kShipA3[0], kShipB3[0], kShipA3[1], kShipB3[1]},
       {{129794, shipA(0)}, {129794, shipB(1)}}},
      {"a channel B group inside a channel A group",
       {shipAFirstPart(4),
        "!AIVDM,2,1,5,B,53`r93P2<f4q0;;;;80d@J0985Ht000000000016<PD575WfN=hCU5iDT813,0*4C",
        "!AIVDM,2,2,5,B,hjp=p4kmE20,2*58", shipASecondPart(4)},
       {{129794, shipB(1)}, {129794, shipA(0)}}},
      {"a position report between the parts",
       {shipAFirstPart(6), kPositionA, shipASecondPart(6)},
       {{129038, {{"User ID", 244123456}}}, {129794, shipA(0)}}},
      {"own ship's group inside another's on the same channel and id",
       {shipAFirstPart(7),
        "!AIVDO,2,1,7,A,53`r93P2<f4q0;;;;80d@J0985Ht000000000016<PD575WfN=hCU5iDT813,0*4F",
        shipASecondPart(7), "!AIVDO,2,2,7,A,hjp=p4kmE20,2*5B"},
       {{129794, shipA(0)}, {129794, shipB(2)}}},
      {"fill bits above 5", {withChecksum(positionBody + "6")}, {}, {.malformed = 1}},
      {"fill bits not a number", {withChecksum(positionBody + "x")}, {}, {.malformed = 1}},
      {"fill bits missing", {withChecksum(positionBody)}, {}, {.malformed = 1}},
      {"fill bits on a part before the last",
       {withChecksum(kStaticVoyage[0].substr(0, kStaticVoyage[0].size() - 4) + "2"),
        kStaticVoyage[1]},
       {},
       {.malformed = 1, .groupsLost = 1, .strayParts = 1}},
      {"a part without its first", {kStaticVoyage[1]}, {}, {.strayParts = 1}},
      {"a part count of 0",
       {withChecksum("!AIVDM,0,1,,A,13`l7@051swnU;j2o6h=hc0t218l,0")},
       {},
       {.malformed = 1}},
      {"ETA on 30 February",
       {"!AIVDM,2,1,2,A,53`l7@02;=`10S7;?@0d@J1A84@E800000000016<PD574g>N=lSm51DQ0C@,0*43",
        "!AIVDM,2,2,2,A,00000000000,2*26"},
       {{129794, {{"ETA Date", 0xFFFF}, {"ETA Time", 522000000}}}}},
      {"ETA on 29 February of a leap year",
       {"!AIVDM,2,1,2,A,53`l7@02;=`10S7;?@0d@J1A84@E800000000016<PD574ffN=lSm51DQ0C@,0*1A",
        "!AIVDM,2,2,2,A,00000000000,2*26"},
       {{129794, {{"ETA Date", 16860}}}}},
      {"class B static data part A",
       {"!AIVDM,1,1,,B,H52MJh0d@J1=18U@D0000000000,2*0D"},
       {{129809,
         {{"User ID", 338123456},
          {"Name", 0, "KDF SPRITE@@@@@@@@@@"},
          {"AIS Transceiver information", 1}}}}},
      {"class B static data part B",
       {"!AIVDM,1,1,,B,H52MJh4U;46CGijG4;ijkl104210,0*10"},
       {{129810,
         {{"User ID", 338123456},
          {"Type of ship", 37},
          {"Vendor ID", 0, "KDFSW12"},
          {"Callsign", 0, "WDK1234"},
          {"Length", 120},
          {"Beam", 30},
          {"Position reference from Starboard", 10},
          {"Position reference from Bow", 80},
          {"Mothership User ID", 0xFFFFFFFF},
          {"AIS Transceiver information", 1}}}}},
      {"an auxiliary craft's part B names its mothership",
       {"!AIVDM,1,1,,A,H>``3h4O;46CGij0000000>S@M00,0*1E"},
       {{129810,
         {{"User ID", 982123456},
          {"Type of ship", 31},
          {"Mothership User ID", 244123456},
          {"Length", 0xFFFF},
          {"Beam", 0xFFFF},
          {"Position reference from Starboard", 0xFFFF},
          {"Position reference from Bow", 0xFFFF}}}}},
      {"class B static data part number 2",
       {"!AIVDM,1,1,,A,H52MJh8d@J1=18U@D0000000000,2*06"},
       {},
       {.malformed = 1}},
      {"long range broadcast", {"!AIVDM,1,1,,A,K3`l7@8h;f?nG:IH0,2*37"}, {}, {.notTranslated = 1}},
      {"UTC and date inquiry", {"!AIVDM,1,1,,A,:3`l7@0rE8?4,0*60"}, {}, {.notTranslated = 1}},
  };
  for (const ReceivedCase& c : cases) {
    Receiver r;
    for (const std::string& s : c.sentences) r.feed(s);
    ASSERT_EQ(r.sent.size(), c.pgns.size()) << c.what;
    for (size_t i = 0; i < c.pgns.size(); ++i) expectFields(r.sent[i], c.pgns[i], c.what);
    const AisDropCounts& d = r.dropped();
    EXPECT_EQ(d.cut, c.dropped.cut) << c.what;
    EXPECT_EQ(d.malformed, c.dropped.malformed) << c.what;
    EXPECT_EQ(d.notTranslated, c.dropped.notTranslated) << c.what;
    EXPECT_EQ(d.groupsLost, c.dropped.groupsLost) << c.what;
    EXPECT_EQ(d.strayParts, c.dropped.strayParts) << c.what;
  }
}

// A channel keeps a few groups at once: a fifth pushes the oldest out, which is counted, and
// its late part joins nothing.
TEST(AisReceiver, GroupsOfAChannelAreBoundedOldestFirst) {
  Receiver r;
  for (int id = 0; id < 5; ++id) r.feed(shipAFirstPart(id));
  // Channel B has a share of its own.
  r.feed(kShipB3[0]);
  for (int id = 0; id < 5; ++id) r.feed(shipASecondPart(id));
  r.feed(kShipB3[1]);
  ASSERT_EQ(r.sent.size(), 5u);
  for (size_t i = 0; i < 4; ++i) expectFields(r.sent[i], {129794, shipA(0)}, "channel A");
  expectFields(r.sent[4], {129794, shipB(1)}, "channel B");
  EXPECT_EQ(r.dropped().groupsLost, 1u);
  EXPECT_EQ(r.dropped().strayParts, 1u);
}

std::string bitText(const std::vector<bool>& bits) {
  std::string out;
  for (size_t i = 0; i < bits.size(); ++i)
    out += (i % 8 == 0 && i != 0 ? " " : "") + std::string(bits[i] ? "1" : "0");
  return out;
}

// Every message type that is translated comes back from its PGN as the same bits.
TEST(AisReceiver, EveryTranslatedTypeComesBackBitForBit) {
  struct RoundTrip {
    const char* what;
    std::vector<std::string> sentences;
  };
  const std::vector<RoundTrip> cases = {
      {"1", {kPositionA}},
      {"2", {"!AIVDM,1,1,,A,23`l7@3liswnU;j2o6h=hc0tP18l,0*40"}},
      {"3, nothing available", {"!AIVDM,1,1,,A,33`l7@5P?wdtSF0l4Q@>4?wp218l,0*69"}},
      {"4", {"!AIVDM,1,1,,A,402E341vPldRpwnU;j2o6h1002=5,0*7A"}},
      {"5",
       {"!AIVDM,2,1,8,A,53`l7@02;=`10S7;?@0d@J1A84@E800000000016<PD575WfN=j0C@UDQp3S,0*59",
        "!AIVDM,2,2,8,A,lU2842AD`<@,2*30"}},
      {"6, 84 bits of data", {"!AIVDM,1,1,,A,63`l7@4rE8?4>dbbbbbbbbbbbb,0*32"}},
      {"7, one destination", {"!AIVDM,1,1,,A,73`l7@0rE8?5,0*6C"}},
      {"8, 526 bits of data",
       {"!AIVDM,2,1,9,A,83`l7@2C9TjI<VC9TjI<VC9TjI<VC9TjI<VC9TjI<VC9TjI<VC9TjI<VC9Tj,0*7D",
        "!AIVDM,2,2,9,A,I<VC9TjI<VC9TjI<VC9TjI<VC9TjI<VC9Th,4*7E"}},
      {"9", {"!AIVDM,1,1,,A,91b55vQ;1pwnU;j2o6h:S3h2428R,0*63"}},
      {"11", {"!AIVDM,1,1,,A,;02E341vPldRpwnU;j2o6h1002=5,0*75"}},
      {"12", {"!AIVDM,1,1,,A,<3`l7@8rE8?6=C7P6?BPI?E,0*5D"}},
      {"13, one destination", {"!AIVDM,1,1,,A,=3`l7@0rE8?7,0*64"}},
      {"14", {"!AIVDM,1,1,,A,>3`l7@1<D=E8U@F1@E=@,2*41"}},
      {"18", {"!AIVDM,1,1,,B,B5N7L000=wio;3UlD81hQJV5j600,0*2B"}},
      {"19", {"!AIVDM,1,1,,B,C5N7L000=wio;3UlD81hQJV0F8=06b``:T0000000000B0P210SP,0*28"}},
      {"21", {"!AIVDM,1,1,,A,E>jMkTW5R3@1:Wdh77a:4000000OsBUq1KSH030H@Cb010,4*2D"}},
      {"24 part A", {"!AIVDM,1,1,,B,H52MJh0d@J1=18U@D0000000000,2*0D"}},
      {"24 part B", {"!AIVDM,1,1,,B,H52MJh4U;46CGijG4;ijkl104210,0*10"}},
      {"24 part B of an auxiliary craft", {"!AIVDM,1,1,,A,H>``3h4O;46CGij0000000>S@M00,0*1E"}},
      {"25, addressed", {"!AIVDM,1,1,,A,I3`l7@<rE8?4BBBBBBBBBB@,2*5D"}},
      {"25, broadcast", {"!AIVDM,1,1,,A,I3`l7@1248@Q248@P,2*15"}},
      {"26, addressed", {"!AIVDM,1,1,,A,J3`l7@<rE8?4A4A4A4A4A4A4A4A4@;btl,2*1F"}},
  };
  for (const RoundTrip& c : cases) {
    Receiver in;
    for (const std::string& s : c.sentences) in.feed(s);
    ASSERT_EQ(in.sent.size(), 1u) << c.what;
    Transmitter out;
    out.feed(in.sent[0]);
    ASSERT_FALSE(out.sentencesSent.empty()) << c.what;
    EXPECT_EQ(bitText(payloadBitsOf(out.sentencesSent)), bitText(payloadBitsOf(c.sentences)))
        << c.what;
    const std::vector<std::string> first = testing::sentenceFields(out.sentencesSent[0]);
    const std::vector<std::string> sent = testing::sentenceFields(c.sentences[0]);
    EXPECT_EQ(first[0], sent[0]) << c.what;
    EXPECT_EQ(first[4], sent[4]) << c.what;  // the channel
  }
}

// Only "0" to "W" and "`" to "w" are armour. Any other character in a payload is not a value
// ("X" would read as "P" and move a ship across the world): the sentence is refused and
// counted, and a group it is part of is lost.
TEST(AisReceiver, PayloadCharactersOutsideTheArmourAreRefused) {
  const std::string chars = "13`l7@051swnU;j2o6h=hc0t218l";
  for (const char bad : {'X', 'Y', '^', '_', 'x', '~', '!', ' ', '/', '\x7F', '\xB0'}) {
    std::string payload = chars;
    payload[11] = bad;  // inside the longitude
    Receiver r;
    r.feed(withChecksum("!AIVDM,1,1,,A," + payload + ",0"));
    EXPECT_TRUE(r.sent.empty()) << int(static_cast<uint8_t>(bad));
    EXPECT_EQ(r.dropped().malformed, 1u) << int(static_cast<uint8_t>(bad));
    EXPECT_EQ(r.dropped().groupsLost, 0u) << int(static_cast<uint8_t>(bad));
  }
  Receiver group;
  group.feed(kStaticVoyage[0]);
  group.feed(withChecksum("!AIVDM,2,2,1,A,00000X00000,2"));
  group.feed(kPositionA);
  ASSERT_EQ(group.sent.size(), 1u);
  EXPECT_EQ(group.sent[0].pgn, 129038u);
  EXPECT_EQ(group.dropped().malformed, 1u);
  EXPECT_EQ(group.dropped().groupsLost, 1u);
}

// The checksum is checked before anything of a sentence is used: one that is not the text's own
// (a character changed on the way, or no checksum after the star) is refused and counted.
TEST(AisReceiver, ASentenceWhoseChecksumIsWrongIsNotTranslated) {
  const std::string body = "!AIVDM,1,1,,A,13`l7@051swnU;j2o6h=hc0t218l,0";
  std::string changed = kPositionA;
  changed[20] = 'v';
  struct Case {
    std::string sentence;
    bool taken;
  };
  const Case cases[] = {
      {body + "*23", true}, {body + "*23\r\n", true}, {body, true},          {body + "*22", false},
      {body + "*2", false}, {body + "*", false},      {body + "*G3", false}, {changed, false},
  };
  for (const Case& c : cases) {
    Receiver r;
    EXPECT_EQ(r.feed(c.sentence), c.taken ? 0 : kErrChecksum) << c.sentence;
    EXPECT_EQ(r.sent.size(), c.taken ? 1u : 0u) << c.sentence;
    EXPECT_EQ(r.engine.n183Input.badChecksums, c.taken ? 0u : 1u) << c.sentence;
  }
  // The part of a group with a wrong checksum never arrives: the group stays incomplete.
  Receiver r;
  r.feed(kStaticVoyage[0]);
  r.feed("!AIVDM,2,2,1,A,00000000000,2*24");
  EXPECT_TRUE(r.sent.empty());
  EXPECT_EQ(r.engine.n183Input.badChecksums, 1u);
}

// A field of a message as it carries it: `width` bits from `offset`, least significant first.
uint64_t bitsAt(const N2KMsg_s& m, uint32_t offset, uint32_t width) {
  uint64_t raw = 0;
  for (uint32_t i = 0; i < width; ++i) {
    const uint32_t bit = offset + i;
    raw |= uint64_t{(m.data[bit / 8] >> (bit % 8)) & 1u} << i;
  }
  return raw;
}

std::string singleSentence(const AisPayload& p, char channel = 'A') {
  uint32_t fill;
  const std::string chars = p.armour(&fill);
  return withChecksum("!AIVDM,1,1,," + std::string(1, channel) + "," + chars + "," +
                      std::to_string(fill));
}

// An acknowledgement names one to four messages acknowledged: each destination is a repetition
// of its PGN's destination group, and all of them come back into the message.
TEST(AisReceiver, AcknowledgementsCarryEveryDestination) {
  constexpr uint64_t kDestinations[] = {321823389, 717096664, 244123456, 2442};
  constexpr uint32_t kFirstDestination = 48;
  constexpr uint32_t kGroupBits = 40;
  for (uint32_t type : {7u, 13u}) {
    for (uint32_t n = 1; n <= 4; ++n) {
      const std::string what = "type " + std::to_string(type) + ", " + std::to_string(n);
      AisPayload p;
      p.put(type, 6).put(0, 2).put(244000001, 30).put(0, 2);
      for (uint32_t i = 0; i < n; ++i) p.put(kDestinations[i], 30).put(3 - i, 2);
      Receiver in;
      in.feed(singleSentence(p));
      ASSERT_EQ(in.sent.size(), 1u) << what;
      const N2KMsg_s& m = in.sent[0];
      EXPECT_EQ(m.pgn, 129796u) << what;
      EXPECT_EQ(m.length, 6 + 5 * n) << what;
      EXPECT_EQ(bitsAt(m, 8, 32), 244000001u) << what;
      for (uint32_t i = 0; i < n; ++i) {
        const uint32_t at = kFirstDestination + i * kGroupBits;
        EXPECT_EQ(bitsAt(m, at, 32), kDestinations[i]) << what << ": destination " << i;
        EXPECT_EQ(bitsAt(m, at + 32, 2), 3 - i) << what << ": sequence number " << i;
        EXPECT_EQ(bitsAt(m, at + 34, 6), 0x3Fu) << what << ": reserved " << i;
      }
      Transmitter out;
      out.feed(m);
      EXPECT_EQ(bitText(payloadBitsOf(out.sentencesSent)), bitText(p.bits)) << what;
    }
  }
}

// Receivers pass on reports whose radio status at the very end was cut: every navigation field
// is whole, so the report is taken and its communication state reads as no data. A message cut
// before it is refused.
TEST(AisReceiver, OnlyTheTrailingCommunicationStateMayBeCut) {
  struct Report {
    const char* what;
    std::string sentence;
  };
  const Report reports[] = {
      {"class A position", kPositionA},
      {"class B position", "!AIVDM,1,1,,B,B5N7L000=wio;3UlD81hQJV5j600,0*2B"},
      {"base station", "!AIVDM,1,1,,A,402E341vPldRpwnU;j2o6h1002=5,0*7A"},
  };
  constexpr uint32_t kCommunicationState = 149;  // in all three, 19 bits to the end
  constexpr uint64_t kNoData = 0x7FFFF;
  for (const Report& r : reports) {
    Receiver whole;
    whole.feed(r.sentence);
    ASSERT_EQ(whole.sent.size(), 1u) << r.what;
    const N2KMsg_s& full = whole.sent[0];
    const PgnFieldEntry* state = fieldNamed(full.pgn, "Communication State");
    const PgnFieldEntry* longitude = fieldNamed(full.pgn, "Longitude");
    const PgnFieldEntry* latitude = fieldNamed(full.pgn, "Latitude");
    ASSERT_TRUE(state != nullptr && longitude != nullptr && latitude != nullptr) << r.what;
    const std::vector<bool> bits = payloadBitsOf({r.sentence});
    ASSERT_EQ(bits.size(), 168u) << r.what;
    for (uint32_t length : {167u, 163u, 150u, 149u, 148u, 145u, 120u}) {
      const std::string what = std::string(r.what) + " cut to " + std::to_string(length);
      AisPayload cut{std::vector<bool>(bits.begin(), bits.begin() + length)};
      Receiver in;
      in.feed(singleSentence(cut, testing::sentenceFields(r.sentence)[4][0]));
      if (length < kCommunicationState) {
        EXPECT_TRUE(in.sent.empty()) << what;
        EXPECT_EQ(in.dropped().cut, 1u) << what;
        continue;
      }
      ASSERT_EQ(in.sent.size(), 1u) << what;
      EXPECT_EQ(in.dropped().cut, 0u) << what;
      const N2KMsg_s& m = in.sent[0];
      EXPECT_EQ(bitsAt(m, state->bitOffset, state->bits), kNoData) << what;
      for (const PgnFieldEntry* f : {longitude, latitude}) {
        EXPECT_EQ(bitsAt(m, f->bitOffset, f->bits), bitsAt(full, f->bitOffset, f->bits)) << what;
      }
    }
  }
}

}  // namespace
}  // namespace Pelorvane

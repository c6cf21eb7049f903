/*
 * Tests the walkers, and the DBAccess, DBAccessBuilder and DBAnlg classes, on images built in
 * memory with the Testing record writer. Two reference images, one translate and one analogue,
 * serve as good input; tests read them whole, cut them short or patch single fields in a copy. Cut
 * and corrupt images mostly go through exactCopy into a buffer of just their size and then through
 * readEverything, so that a read past the end shows up under a memory checker as well as in the
 * bounds expectations.
 */
#include "configdb/DBRecordWalkers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "configdb/DBAccess.h"
#include "configdb/DBAnlg.h"
#include "configdb/DBRecordKeys.h"
#include "configdb/ImageBytes.h"
#include "configdb/testing/RecordWriter.h"

namespace Pelorvane {
namespace {

using Testing::Bytes;
using Testing::operator+;

// Two sentences with three fields, two PGNs with three fields.
Bytes translateReference() {
  using namespace Testing;
  // HDT owns sentence field 0, RMC fields 1 and 2. HDT is flagged receive (0x40) and RMC transmit
  // (0x80), a difference the flag checks rely on.
  const std::vector<Bytes> sentences = {
      sentenceRecord(
          {.formatter = "HDT", .talker = "HC", .firstField = 0, .fieldCount = 1, .flags = 0x40}),
      sentenceRecord({.formatter = "RMC",
                      .talker = "GP",
                      .firstField = 1,
                      .fieldCount = 2,
                      .flags = 0x80,
                      .groupId = 1}),
  };
  const std::vector<Bytes> sentenceFields = {
      sentenceFieldRecord({.number = 0, .dataType = 6, .unitType = 3, .unitField = 1, .item = 70}),
      sentenceFieldRecord({.number = 2, .dataType = 2, .unitType = 0, .item = 73}),
      sentenceFieldRecord({.number = 4, .dataType = 3, .unitType = 0, .item = 75}),
  };
  // PGN 127250 owns fields 0 and 1, PGN 129025 field 2. Flags 0x42 include the receive bit 0x40,
  // 0x82 the transmit bit 0x80.
  const std::vector<Bytes> pgns = {
      pgnRecord({.pgn = 127250,
                 .firstField = 0,
                 .fieldCount = 2,
                 .size = 8,
                 .flags = 0x42,
                 .period = 100}),
      pgnRecord({.pgn = 129025,
                 .firstField = 2,
                 .fieldCount = 1,
                 .size = 8,
                 .position = 1,
                 .flags = 0x82,
                 .period = 100}),
  };
  const std::vector<Bytes> pgnFields = {
      pgnFieldRecord(
          {.ddIndex = 95, .flags = 2, .bitOffset = 8, .bits = 16, .number = 1, .item = 70}),
      pgnFieldRecord(
          {.ddIndex = 75, .flags = 8, .bitOffset = 56, .bits = 2, .number = 4, .item = 1}),
      pgnFieldRecord(
          {.ddIndex = 73, .flags = 2, .bitOffset = 0, .bits = 32, .number = 0, .item = 73}),
  };
  // Tests depend on this block order: sentences come before PGNs, so a broken length in the
  // sentence block hides the PGNs, while damage to the PGN block leaves the sentences readable.
  return image(kDbKindTranslate, "Reference",
               {block(kDbKeySentences, sentences), block(kDbKeySentenceFields, sentenceFields),
                block(kDbKeyPgns, pgns), block(kDbKeyPgnFields, pgnFields)});
}

// One PGN, two channels with a parameter record each, an empty extras block.
Bytes analogueReference() {
  using namespace Testing;
  // Sixteen bytes: three 32-bit values and four single bytes. Behind the 8-byte head of the second
  // parameter record they make the 24 bytes that ViewsFollowTheDatabaseKind expects.
  Bytes gaugeData;
  putU32(gaugeData, 1);
  putU32(gaugeData, 1);
  putU32(gaugeData, 0);
  gaugeData.insert(gaugeData.end(), {1, 0, 0, 0});
  return image(
      kDbKindAnalogue, "Engine",
      {block(kDbKeyPgns, {pgnRecord({.pgn = 127488,
                                     .firstField = 0,
                                     .fieldCount = 0,
                                     .size = 8,
                                     .flags = 0x82,
                                     .period = 100})}),
       block(kDbKeyPgnFields, {}),
       block(kDbKeyAnalogueChannels, {channelRecord(0, 0, 0), channelRecord(14, 3, 1)}, true),
       block(kDbKeyAnalogueParameters,
             {parameterRecord(6, 200, 0, kParamPlain),
              parameterRecord(37, 0, 255, kParamSenderGauge, gaugeData)},
             true),
       block(kDbKeyAnalogueExtras, {}, true)});
}

// Offset of the header of the top record's child with that key.
size_t childOffset(const Bytes& image, uint32_t key) {
  // Starts behind the 16-byte top header and steps by the children's length fields. It takes those
  // lengths as they are, so pass an intact image: tests look offsets up before they corrupt
  // anything.
  for (size_t at = 16; at + 16 <= image.size();) {
    if (readLe32(image.data() + at) == key) return at;
    at += readLe32(image.data() + at + 4);
  }
  throw std::runtime_error("no such child");
}

// Header fields sit at +0 key, +4 length, +8 count and +12 flags, so setU32(image, 4, v) replaces
// the top record's length.
void setU32(Bytes& image, size_t at, uint32_t v) { writeLe32(image.data() + at, v); }

// A heap copy of exactly n bytes, so that any read past them is caught.
std::unique_ptr<uint8_t[]> exactCopy(const Bytes& image, size_t n) {
  // n must not exceed image.size(). For n = 0 the pointer is still non-null, so the walkers' size
  // check is tried and not their null check.
  auto copy = std::make_unique<uint8_t[]>(n);
  if (n > 0) std::memcpy(copy.get(), image.data(), n);
  return copy;
}

bool inside(const void* p, size_t bytes, const uint8_t* begin, size_t n) {
  const auto* q = static_cast<const uint8_t*>(p);
  return q >= begin && q + bytes <= begin + n;
}

// Reads everything the views and the analogue access hand out, checking that each record lies
// in the n bytes at `begin` and has its type's alignment; returns a sum so nothing is skipped.
uint32_t readEverything(const uint8_t* begin, size_t n) {
  uint32_t sum = 0;
  PgnRecordView pgns;
  pgnViewOf(pgns, begin, n, kDbKindTranslate);
  for (int i = 0; const DBPgnRecord* r = pgnRecordAt(pgns, i); ++i) {
    EXPECT_TRUE(inside(r, sizeof *r, begin, n));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(r) % alignof(DBPgnRecord), 0u);
    sum += r->pgn + r->flags;
    for (uint32_t f = 0; f < r->fieldCount; ++f) {
      // A record's field count can claim more than the field block holds; pgnFieldOf answers null
      // for those.
      if (const DBPgnFieldRecord* field = pgnFieldOf(&pgns.records, r, f)) {
        EXPECT_TRUE(inside(field, sizeof *field, begin, n));
        sum += field->descriptor + field->item;
      }
    }
  }
  SentenceRecordView sentences;
  sentenceViewOf(sentences, begin, n, kDbKindTranslate);
  // Runs even when the sentence view is not valid: records without usable fields are still handed
  // out and have to lie in bounds.
  for (int i = 0; const DBSentenceRecord* r = sentenceRecordAt(sentences, i); ++i) {
    EXPECT_TRUE(inside(r, sizeof *r, begin, n));
    sum += r->formatter + r->period;
    for (uint32_t f = 0; f < r->fieldCount; ++f) {
      if (const DBSentenceFieldRecord* field = sentenceFieldOf(&sentences.records, r, f)) {
        EXPECT_TRUE(inside(field, sizeof *field, begin, n));
        sum += field->item;
      }
    }
  }
  // The same bytes are read as translate and as analogue. The kind an image does not hold gives
  // empty views, so one function serves both references.
  const DBAnlg analogue(begin, n, kDbKindAnalogue);
  for (uint32_t i = 0; i < analogue.channelCount(); ++i) {
    if (const uint8_t* r = analogue.channelRecord(i)) {
      EXPECT_TRUE(inside(r, kChannelRecordBytes, begin, n));
      sum += r[0] + r[7];
    }
  }
  for (uint32_t i = 0; i < analogue.parameterCount(); ++i) {
    for (uint8_t b : analogue.parameterRecordBytes(i)) sum += b;
  }
  sum += static_cast<uint32_t>(imageDatabaseName(begin, n, kDbKindTranslate).size());
  return sum;
}

TEST(RecordWalkers, FindPgnRecordSearchesEverySizeOfView) {
  // PGNs run 100, 200, 300 and so on, which leaves gaps to probe. The counts cover the smallest
  // views, where first, middle and last partly coincide, and a long one.
  for (uint32_t count : {1u, 2u, 3u, 200u}) {
    std::vector<Bytes> records;
    for (uint32_t i = 0; i < count; ++i) {
      records.push_back(Testing::pgnRecord(
          {.pgn = 100 * (i + 1), .firstField = -1, .fieldCount = 0, .size = 8, .flags = 0x40}));
    }
    const Bytes image =
        Testing::image(kDbKindTranslate, "Search", {Testing::block(kDbKeyPgns, records)});
    PgnRecordView view;
    pgnViewOf(view, image.data(), image.size(), kDbKindTranslate);
    ASSERT_TRUE(view.valid);
    ASSERT_EQ(view.records.recordCount, count);
    // count / 2 is the middle index: 0 for one record, giving PGN 100; 1 for three, giving 200;
    // 100 for 200 records, giving 10100.
    const uint32_t middle = 100 * (count / 2 + 1);
    for (uint32_t pgn : {100u, middle, 100 * count}) {
      const DBPgnRecord* r = findPgnRecord(&view.records, pgn);
      ASSERT_NE(r, nullptr) << count << " records, PGN " << pgn;
      EXPECT_EQ(r->pgn, pgn);
    }
    // Absent values below the first record, just above it and above the last; with one record the
    // latter two are both 150.
    for (uint32_t pgn : {50u, 150u, 100 * count + 50}) {
      EXPECT_EQ(findPgnRecord(&view.records, pgn), nullptr) << count << " records, PGN " << pgn;
    }
  }
}

TEST(RecordWalkers, SentenceRecordsAreKeyedByTheirPackedFormatter) {
  const Bytes image = translateReference();
  DBAccess access;
  access.load(image.data(), image.size());
  const DBSentenceView view = access.sentenceView();
  const DBSentenceRecord* rmc = findSentenceRecord(&view, "RMC");
  ASSERT_NE(rmc, nullptr);
  // R, M and C are 0x52, 0x4D and 0x43, packed from the top byte down with the low byte 0.
  EXPECT_EQ(rmc->formatter, 0x524D4300u);
  EXPECT_TRUE(sentenceRecordTransmitted(rmc));
  EXPECT_FALSE(sentenceRecordReceived(rmc));
  EXPECT_EQ(findSentenceRecord(&view, "GGA"), nullptr);
  const DBPgnRecord* heading = findPgnRecord(&access.pgnRecordView().records, 127250);
  EXPECT_TRUE(pgnRecordReceived(heading));
  EXPECT_FALSE(pgnRecordTransmitted(heading));
  EXPECT_FALSE(pgnRecordReceived(nullptr));
  EXPECT_EQ(access.pgnCount(), 2);
  EXPECT_EQ(imageDatabaseName(image.data(), image.size(), kDbKindTranslate), "Reference");
  EXPECT_EQ(recordKey(nullptr), 0x7FFFFFFFu);
  EXPECT_EQ(recordKey(image.data()), kDbKindTranslate);
}

TEST(RecordWalkers, ViewsFollowTheDatabaseKind) {
  const Bytes analogue = analogueReference();
  // The analogue image has a PGN block too, but under a top record of another kind, so asking for
  // translate finds no top record and the view stays cleared.
  PgnRecordView asTranslate;
  pgnViewOf(asTranslate, analogue.data(), analogue.size(), kDbKindTranslate);
  EXPECT_FALSE(asTranslate.valid);
  EXPECT_EQ(asTranslate.records.recordCount, 0u);
  EXPECT_EQ(asTranslate.records.records, nullptr);
  PgnRecordView asAnalogue;
  pgnViewOf(asAnalogue, analogue.data(), analogue.size(), kDbKindAnalogue);
  EXPECT_TRUE(asAnalogue.valid);
  ASSERT_NE(pgnRecordAt(asAnalogue, 0), nullptr);
  EXPECT_EQ(pgnRecordAt(asAnalogue, 0)->pgn, 127488u);
  EXPECT_EQ(pgnRecordAt(asAnalogue, 1), nullptr);

  DBAnlg channels(analogue.data(), analogue.size(), kDbKindAnalogue);
  EXPECT_TRUE(channels.valid);
  ASSERT_EQ(channels.channelCount(), 2u);
  EXPECT_EQ(channels.channelRecord(1)[0], 14);
  // The parameter data is 32 bytes with records at offsets 0 and 8, so the sizes are 8 - 0 = 8 and
  // 32 - 8 = 24.
  EXPECT_EQ(channels.parameterRecordBytes(0).size(), 8u);   // up to the next record
  EXPECT_EQ(channels.parameterRecordBytes(1).size(), 24u);  // up to the block's end
  EXPECT_EQ(channels.parameterRecord(2), nullptr);
  EXPECT_EQ(channels.extraCount(), 0u);
  const DBAnlg none(nullptr, 0, kDbKindAnalogue);
  EXPECT_FALSE(none.valid);

  // Sentence records without field records make no valid view.
  const Bytes noFields =
      Testing::image(kDbKindTranslate, "NoFields",
                     {Testing::block(kDbKeySentences, {Testing::sentenceRecord({.formatter = "HDT",
                                                                                .talker = "HC",
                                                                                .firstField = 0,
                                                                                .fieldCount = 1,
                                                                                .flags = 0x40})})});
  SentenceRecordView sentences;
  sentenceViewOf(sentences, noFields.data(), noFields.size(), kDbKindTranslate);
  EXPECT_FALSE(sentences.valid);
  // The sentence block was still taken, so the count is 1 although the view is not valid.
  EXPECT_EQ(sentences.records.recordCount, 1u);
}

TEST(RecordWalkers, SubRecordWalkStopsWhereTheImageSaysSo) {
  Bytes image = translateReference();
  DBSubRecord block;
  EXPECT_EQ(findSubRecord(image.data(), block, kDbKeyPgnFields, image.size()), 0);
  EXPECT_EQ(block.count, 3u);
  EXPECT_EQ(findSubRecord(nullptr, block, kDbKeyPgns, image.size()), kDbErrNotFound);

  Bytes tooLong = image;
  // One above the limit of 0x8000, so the record is refused before a child is looked at.
  setU32(tooLong, 4, 0x8001);
  EXPECT_EQ(findSubRecord(tooLong.data(), block, kDbKeyPgns, tooLong.size()), kDbErrNotFound);
  EXPECT_EQ(block.data, nullptr);

  Bytes zeroChild = image;
  // A child length of 0 ends the walk at the sentence block: the version record before it is still
  // found, the PGN block behind it is not.
  setU32(zeroChild, childOffset(image, kDbKeySentences) + 4, 0);
  EXPECT_EQ(findSubRecord(zeroChild.data(), block, kDbKeyVersion, zeroChild.size()), 0);
  EXPECT_EQ(findSubRecord(zeroChild.data(), block, kDbKeyPgns, zeroChild.size()), kDbErrNotFound);

  // A key in erased flash reads 0xFFFFFFFF, so a search for that very value would match at offset
  // 0 if the record count were not checked first.
  const Bytes erased(64, 0xFF);
  EXPECT_EQ(findTopRecord(erased.data(), erased.size(), 0xFFFFFFFF, 0), nullptr);
  EXPECT_EQ(findTopRecord(image.data(), image.size(), kDbKindTranslate, 1), nullptr);
  EXPECT_EQ(findTopRecord(image.data(), image.size(), kDbKindTranslate, 0), image.data());
}

TEST(RecordWalkers, AccessCopiesIntoAtLeast8192Bytes) {
  const Bytes image = translateReference();
  DBAccess access;
  // The allocation stays at its minimum of 8192 while imageSize reports the 100 bytes given.
  access.load(image.data(), 100);
  EXPECT_EQ(access.allocated(), 8192u);
  EXPECT_EQ(access.imageSize(), 100u);
  EXPECT_EQ(std::memcmp(access.imageData(), image.data(), 100), 0);
  // Cut inside the sentence block: only what lies whole in the 100 bytes is seen.
  EXPECT_FALSE(access.sentenceRecordView().valid);
  EXPECT_EQ(access.pgnCount(), 0);

  const DBAccessBuilder builder(image.data(), image.size());
  EXPECT_EQ(builder.getAccess().pgnCount(), 2);
  EXPECT_TRUE(builder.getAccess().sentenceRecordView().valid);
  access.release();
  EXPECT_EQ(access.imageData(), nullptr);
  EXPECT_EQ(access.sentenceView().records, nullptr);
}

TEST(RecordWalkers, EveryTruncationStaysInsideItsBytes) {
  for (const Bytes& image : {translateReference(), analogueReference()}) {
    // The top record's length plus 8, so the cuts run from no bytes at all, through the blocks, to
    // a few bytes past the record's end.
    const size_t used = readLe32(image.data() + 4) + 8;
    for (size_t n = 0; n <= used; ++n) {
      const auto copy = exactCopy(image, n);
      readEverything(copy.get(), n);
      DBAccess access;
      access.load(copy.get(), n);
      EXPECT_EQ(access.imageSize(), n);
    }
  }
}

TEST(RecordWalkers, CorruptImagesGiveEmptyViewsOrNoRecords) {
  const Bytes reference = translateReference();
  const size_t pgns = childOffset(reference, kDbKeyPgns);
  const size_t pgnFields = childOffset(reference, kDbKeyPgnFields);
  const size_t sentences = childOffset(reference, kDbKeySentences);
  const size_t name = childOffset(reference, kDbKeyName);
  // What a damaged image should still give. pgnFieldCount is 0 wherever pgnsValid is false,
  // because pgnViewOf returns before it takes the field block.
  struct Expect {
    bool pgnsValid;
    uint32_t pgnFieldCount;
    bool sentencesValid;
  };
  // Each row overwrites one 32-bit header field. Blocks ahead of the damage stay readable, so the
  // PGN rows keep the sentences, while the name rows lose both, as the name stands ahead of them:
  // a length of 0 or 3 stops the walk, 0x7FFFFFF0 steps past the end, and 34 lands where no header
  // starts. Flags of 2 make the walker take an offset table out of the block, and the unchanged
  // records no longer fit behind it.
  const struct {
    const char* what;
    size_t at;
    uint32_t value;
    Expect expect;
  } cases[] = {
      {"PGN count past the block", pgns + 8, 40, {false, 0, true}},
      {"PGN count 0xFFFFFFFF", pgns + 8, 0xFFFFFFFF, {false, 0, true}},
      {"field count past the block", pgnFields + 8, 4, {true, 0, true}},
      {"PGN block longer than the top record", pgns + 4, 0x1000, {false, 0, true}},
      {"PGN block length 0 ends the walk", pgns + 4, 0, {false, 0, true}},
      {"name length huge", name + 4, 0x7FFFFFF0, {false, 0, false}},
      {"name length 0", name + 4, 0, {false, 0, false}},
      {"name length 3", name + 4, 3, {false, 0, false}},
      {"name length not a multiple of 4", name + 4, 34, {false, 0, false}},
      {"top record length 0x8001", 4, 0x8001, {false, 0, false}},
      {"top record length cut before the PGNs", 4, static_cast<uint32_t>(pgns), {false, 0, true}},
      {"top record erased", 8, 0xFFFFFFFF, {false, 0, false}},
      {"offset table with a count past the block", sentences + 12, 2, {true, 3, false}},
      {"offset table leaving the records no room", pgns + 12, 2, {false, 0, true}},
  };
  for (const auto& c : cases) {
    Bytes image = reference;
    setU32(image, c.at, c.value);
    // Read from the intact reference, since a row may overwrite the length field itself.
    const size_t used = readLe32(reference.data() + 4);
    const auto copy = exactCopy(image, used);
    PgnRecordView pgnView;
    pgnViewOf(pgnView, copy.get(), used, kDbKindTranslate);
    EXPECT_EQ(pgnView.valid, c.expect.pgnsValid) << c.what;
    EXPECT_EQ(pgnView.records.fieldCount, c.expect.pgnFieldCount) << c.what;
    // pgnRecordAt looks at the count and not at valid, so an invalid view must also be empty.
    if (!pgnView.valid) {
      EXPECT_EQ(pgnView.records.recordCount, 0u) << c.what;
    }
    SentenceRecordView sentenceView;
    sentenceViewOf(sentenceView, copy.get(), used, kDbKindTranslate);
    EXPECT_EQ(sentenceView.valid, c.expect.sentencesValid) << c.what;
    readEverything(copy.get(), used);
  }

  // A first-field index pointing past the field records gives no field.
  Bytes image = reference;
  writeLe16(image.data() + pgns + 16 + 4, 2);  // the first PGN's first field, 2 fields from 2
  PgnRecordView view;
  pgnViewOf(view, image.data(), image.size(), kDbKindTranslate);
  const DBPgnRecord* first = pgnRecordAt(view, 0);
  ASSERT_NE(first, nullptr);
  // Index 2 + 0 is the last of the three field records; 2 + 1 = 3 is past them.
  EXPECT_NE(pgnFieldOf(&view.records, first, 0), nullptr);
  EXPECT_EQ(pgnFieldOf(&view.records, first, 1), nullptr);
}

TEST(RecordWalkers, CorruptAnalogueOffsetsGiveNoRecords) {
  const Bytes reference = analogueReference();
  const size_t channels = childOffset(reference, kDbKeyAnalogueChannels);
  const size_t parameters = childOffset(reference, kDbKeyAnalogueParameters);
  // Table entries are two bytes each behind the 16-byte header, so +18 is the entry of record 1.
  // Offsets count from the data, not from the table: the channel data is 16 bytes, so 12 leaves 4
  // of the 8 a record needs and 16 leaves none; the parameter data is 32 bytes, so 32 leaves none.
  // Each row also checks a record of the other block, which has to stay reachable.
  const struct {
    const char* what;
    size_t at;
    uint16_t offset;
    uint32_t channel;  // index checked
    bool channelFound;
    uint32_t parameter;  // index checked
    bool parameterFound;
  } cases[] = {
      {"channel offset past the block", channels + 18, 16, 1, false, 1, true},
      {"channel offset leaving under 8 bytes", channels + 18, 12, 1, false, 1, true},
      {"parameter offset past the block", parameters + 18, 0xFFF0, 0, true, 1, false},
      {"parameter offset at the block's end", parameters + 18, 32, 0, true, 1, false},
  };
  for (const auto& c : cases) {
    Bytes image = reference;
    writeLe16(image.data() + c.at, c.offset);
    const size_t used = readLe32(reference.data() + 4);
    const auto copy = exactCopy(image, used);
    const DBAnlg access(copy.get(), used, kDbKindAnalogue);
    EXPECT_EQ(access.channelRecord(c.channel) != nullptr, c.channelFound) << c.what;
    EXPECT_EQ(access.parameterRecord(c.parameter) != nullptr, c.parameterFound) << c.what;
    EXPECT_EQ(access.parameterRecordBytes(c.parameter).empty(), !c.parameterFound) << c.what;
    readEverything(copy.get(), used);
  }
  // A block with records but no offset table hands none out, however many it counts.
  Bytes image = reference;
  // findSubRecord accepts such a block, since it weighs a count only when a table is flagged; the
  // access itself has to answer 0.
  setU32(image, channels + 8, 0x5C5C5C5C);
  setU32(image, channels + 12, 0);
  const DBAnlg access(image.data(), image.size(), kDbKindAnalogue);
  EXPECT_EQ(access.channelCount(), 0u);
  EXPECT_EQ(access.channelRecord(0), nullptr);
}

TEST(RecordWalkers, RecordsAreHandedOutOnlyAtTheirAlignment) {
  // A child of 18 bytes puts the PGN block's records two bytes off a 4-byte boundary.
  using Testing::header;
  const Bytes odd = Testing::pgnRecord(
      {.pgn = 127250, .firstField = -1, .fieldCount = 0, .size = 8, .flags = 0x40});
  // The top record is 16 + 18 + 32 = 66 bytes. The PGN header starts at 16 + 18 = 34 and its
  // record at 50, which is 2 more than a multiple of 4.
  Bytes image = header(kDbKindTranslate, 16 + 18 + 32, 1, 0) + header(kDbKeyName, 18, 1, 0) +
                Bytes{'X', 0} + header(kDbKeyPgns, 32, 1, 0) + odd;
  // The image is far longer than the record, so size cannot be the reason for refusing it, only
  // alignment.
  image.resize(128, 0xFF);
  PgnRecordView view;
  pgnViewOf(view, image.data(), image.size(), kDbKindTranslate);
  EXPECT_FALSE(view.valid);
  EXPECT_EQ(pgnRecordAt(view, 0), nullptr);
  // The name is read as bytes and has no alignment to keep, so it is still found.
  EXPECT_EQ(imageDatabaseName(image.data(), image.size(), kDbKindTranslate), "X");
}

}  // namespace
}  // namespace Pelorvane

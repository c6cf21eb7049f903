// The three payload readers against hand-made payloads: one case per thing that can be wrong.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "foundation/DesktopErr.h"
#include "programming/files/ELF2BinaryParser.h"
#include "programming/files/IntelHexParser.h"
#include "programming/files/MemBlocks.h"
#include "programming/files/PeloBinaryParser.h"
#include "programming/testing/ErrorOutcome.h"
#include "programming/testing/PvnpWriter.h"

namespace Pelorvane {
namespace {

using Testing::Bytes;

using Testing::errorOf;
using Testing::ErrorOutcome;

// Runs a fresh parser on the text's bytes and hands back what it threw; code 0 means that nothing
// was thrown. The length is passed separately, so no terminating zero is needed.
ErrorOutcome parseHex(const std::string& text, MemBlocks& image) {
  return errorOf([&] {
    IntelHexParser().parse(reinterpret_cast<const uint8_t*>(text.data()), text.size(), image);
  });
}

// Writes the lowest byte first, whatever the byte order of the host: uint32_t 0x110000 becomes 00
// 00 11 00. T decides how many bytes are written, which is why callers spell out uint32_t for
// literals.
template <typename T>
void appendLe(Bytes& b, T v) {
  for (size_t i = 0; i < sizeof(T); ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Four little-endian words, 16 bytes in all. The data start and end are offsets from the beginning
// of the payload, this header included, so 16 is the first byte after it.
Bytes header(uint32_t variant, uint32_t dataStart, uint32_t dataEnd) {
  Bytes b;
  appendLe(b, variant);
  appendLe(b, dataStart);
  appendLe(b, dataEnd);
  appendLe(b, uint32_t{0});
  return b;
}

TEST(IntelHexParserTest, Errors) {
  // Appended to most faulty records so that the missing end-of-file record does not become a
  // second fault in the same text.
  const std::string eof = ":00000001FF\r\n";
  struct Case {
    const char* what;
    std::string text;
    int32_t code;
    const char* message;
  };
  // Many rows share code -193, so the message is what tells them apart. Apart from the two rows
  // that expect -91, the complete records carry a correct checksum, which makes all bytes sum to 0
  // modulo 256: 01+00+00+00+01+FE = 0x100. In the last row the upper half FFFF and the offset FFF8
  // give 0xFFFFFFF8, and 16 data bytes from there would end at 0x100000008.
  const Case cases[] = {
      {"lower-case digits", ":0400000001020a0b00\r\n" + eof, -91,
       "Intel Hex File has bad checksum"},
      {"no end-of-file record", ":0100000001FE\r\n", -193, "Bad Intel Hex File - no EOF found"},
      {"empty payload", "", -193, "Bad Intel Hex File - no EOF found"},
      // The CR that ends a record is its own; three more characters come before the ':'.
      {"three characters before ':'", ":0100000001FE\r\n\r\n" + eof, -193,
       "Intel Hex File has wrong file length"},
      {"bad checksum", ":0100000001FF\r\n" + eof, -91, "Intel Hex File has bad checksum"},
      {"count above the bytes", ":0200000001FD\r\n" + eof, -193,
       "Intel Hex File has wrong file length"},
      {"extended segment address", ":020000021000EC\r\n" + eof, -193,
       "Intel Hex Extended Segment Address Record not supported"},
      {"start segment address", ":0400000300003800C1\r\n" + eof, -193,
       "Intel Hex Start Segment Address Record not supported"},
      {"unknown type", ":00000006FA\r\n" + eof, -193,
       "Bad Intel Hex File - Unrecognised Record Type"},
      {"short linear address", ":0100000408F3\r\n" + eof, -193,
       "Intel Hex Extended Linear Address Record must hold 2 bytes"},
      {"line too long", ":" + std::string(2 * 262, '0') + "\r\n" + eof, -197,
       "Bad Intel Hex File - line too long"},
      {"data past 32 bits", ":02000004FFFFFC\r\n:10FFF800" + std::string(32, '0') + "F9\r\n" + eof,
       -1396, "Block runs past the end of the 32-bit address space"},
  };
  for (const Case& c : cases) {
    MemBlocks image;
    const ErrorOutcome o = parseHex(c.text, image);
    EXPECT_EQ(o.code, c.code) << c.what;
    EXPECT_EQ(o.message, c.message) << c.what;
  }
}

// The extended linear address record supplies the upper 16 bits, 0x0800, so the data record's
// offset 0x0010 lands at 0x08000010. The text also mixes LF with CR LF endings and goes on after
// the end-of-file record.
TEST(IntelHexParserTest, RecordsLandAtTheirAddresses) {
  const std::string text =
      ":020000040800F2\n"
      ":0400100001020304E2\r\n\r"  // two characters between records
      ":04000005000000CD2A\r\n"    // start linear address: ignored
      ":00000001FF\r\n"
      "after the end, never read";
  MemBlocks image;
  image.addBlock(0x500, 1, Bytes{9}.data());  // emptied first
  const ErrorOutcome o = parseHex(text, image);
  EXPECT_EQ(o.code, 0) << o.message;
  // Only the data record makes a block; the address, start and end-of-file records add none, and
  // the block placed at 0x500 beforehand is gone.
  EXPECT_EQ(image.blockCount(), 1u);
  // The bytes 01 02 03 04 are read back as a little-endian word.
  EXPECT_EQ(image.readU32(0x08000010), 0x04030201u);
  // An address without data reads as 0xFF, which shows that the 9 stored there earlier was
  // dropped.
  EXPECT_EQ(image.readU8(0x500), 0xFF);
}

// The 32 bytes at 0 arrive as two records of 16 and the segment at 0x30 as a third, hence three
// blocks. Coalescing joins the two that touch; the gap from 0x20 to 0x2F keeps the last one apart,
// so two remain.
TEST(IntelHexParserTest, EveryRecordIsItsOwnBlockUntilCoalesced) {
  const Testing::Segments segments = {{0x0000, Bytes(32, 1)}, {0x0030, Bytes(16, 2)}};
  const std::string text = Testing::intelHex(segments);
  MemBlocks image;
  ASSERT_EQ(parseHex(text, image).code, 0);
  EXPECT_EQ(image.blockCount(), 3u);
  EXPECT_EQ(image.coalesce(), 2u);
  EXPECT_TRUE(image.matches(Testing::toMemBlocks(segments)));
}

// The size is a parameter and is not derived from the payload, so that a test can state a wrong
// one. A correct size counts the 12 head bytes as well: 16 for four data bytes.
Bytes segmentRecord(uint32_t size, uint32_t start, uint32_t end, const Bytes& payload) {
  Bytes b;
  appendLe(b, size);
  appendLe(b, start);
  appendLe(b, end);
  b.insert(b.end(), payload.begin(), payload.end());
  return b;
}

// Puts a matching header before the records: the data end is 16 plus their length, so one 16-byte
// record gives an end of 32.
Bytes binary(const Bytes& records, uint32_t variant = 0x110000) {
  Bytes b = header(variant, 16, static_cast<uint32_t>(16 + records.size()));
  b.insert(b.end(), records.begin(), records.end());
  return b;
}

TEST(PeloBinaryParserTest, Errors) {
  struct Case {
    const char* what;
    Bytes payload;
    const char* message;
  };
  // The well-formed record: 12 head bytes and 4 data bytes for 0x100 up to, but not including,
  // 0x104.
  const Bytes ok = segmentRecord(16, 0x100, 0x104, {1, 2, 3, 4});
  // For the three-byte payload to reach the "no data" message, its bytes must still read as a
  // variant in range and the two missing offsets as equal numbers. The record of size 17 has 5
  // payload bytes but needs 6, two for alignment and four for data. The record of size 40 claims
  // 28 payload bytes where 4 are left.
  const Case cases[] = {
      {"unknown variant", binary(ok, 0x120000),
       "Unrecognised Structure Variant ID (0x00120000) found"},
      {"short header", Bytes{0x00, 0x00, 0x11}, "Firmware parser found header but no data"},
      {"header without data", header(0x110000, 16, 16), "Firmware parser found header but no data"},
      {"record shorter than its head", binary(segmentRecord(8, 0x100, 0x104, {})),
       "Firmware segment is malformed (size 8, start 0x00000100, end 0x00000104)"},
      {"end below start", binary(segmentRecord(16, 0x104, 0x100, {1, 2, 3, 4})),
       "Firmware segment is malformed (size 16, start 0x00000104, end 0x00000100)"},
      {"unaligned start without room",
       binary(segmentRecord(17, 0x08000002, 0x08000006, {0, 0, 1, 2, 3})),
       "Firmware segment 0x08000002..0x08000006 (5 payload bytes) extends beyond end of file (5 "
       "bytes "
       "remaining)"},
      {"segment past the end", binary(segmentRecord(40, 0x100, 0x104, {1, 2, 3, 4})),
       "Firmware segment 0x00000100..0x00000104 (28 payload bytes) extends beyond end of file (4 "
       "bytes remaining)"},
  };
  for (const Case& c : cases) {
    MemBlocks image;
    const ErrorOutcome o =
        errorOf([&] { PeloBinaryParser().readHeader(c.payload.data(), c.payload.size(), image); });
    EXPECT_EQ(o.code, -193) << c.what;
    EXPECT_EQ(o.message, c.message) << c.what;
  }
  // A record list that claims more than the payload holds ends inside a segment head.
  Bytes cut = binary(ok);
  // Byte 8 is the lowest byte of the data end, which rises from 32 to 52 without a carry.
  cut[8] += 20;
  // The payload is now 35 bytes long. After the good record the parser stands at 32, still below
  // 52, and finds 3 bytes where a head needs 12.
  cut.insert(cut.end(), {1, 0, 0});
  MemBlocks image;
  const ErrorOutcome o =
      errorOf([&] { PeloBinaryParser().readHeader(cut.data(), cut.size(), image); });
  EXPECT_EQ(o.message, "Firmware parser reached end of file while reading a segment header");
  // The source shows that the header was accepted and that the failure came from the record loop.
  EXPECT_EQ(o.source, "PeloBinaryParser::readData");
}

// Size 20 leaves 8 payload bytes after the head. The start address ends in binary 10, so 2 bytes
// are skipped, 4 are data and the last 2 are filler; the 0xEE marks would show up in the word read
// back if the offset were wrong.
TEST(PeloBinaryParserTest, UnalignedSegmentTakesItsDataAfterTheAlignmentBytes) {
  const Bytes payload =
      binary(segmentRecord(20, 0x08000002, 0x08000006, {0xEE, 0xEE, 1, 2, 3, 4, 0xEE, 0xEE}));
  MemBlocks image;
  image.addBlock(0x10, 1, Bytes{7}.data());  // not emptied
  PeloBinaryParser parser;
  const ErrorOutcome o = errorOf([&] { parser.readHeader(payload.data(), payload.size(), image); });
  EXPECT_EQ(o.code, 0) << o.message;
  EXPECT_EQ(parser.structureVariantId(), 0x110000u);
  // The block added beforehand and the one segment.
  EXPECT_EQ(image.blockCount(), 2u);
  EXPECT_EQ(image.readU32(0x08000002), 0x04030201u);
  // The segment's end 0x08000006 is exclusive, so the last byte lies one below it.
  EXPECT_EQ(image.highestAddress(), 0x08000005u);
}

// The binary header and an image header declaring `count` segments, no digest.
Bytes elf2Start(uint8_t count) {
  // The start and end differ, as a header with data requires. The 24 image header bytes after it
  // are zero except for the segment count at index 1, so the first segment head begins at offset
  // 40.
  Bytes b = header(0x110000, 16, 64);
  Bytes image(24, 0);
  image[1] = count;
  b.insert(b.end(), image.begin(), image.end());
  return b;
}

TEST(ELF2BinaryParserTest, PaddingRunsToTheNextSixteenByteBoundary) {
  // Without the 16-byte header the segments start at 24: no data ends at 32 (16 padding bytes),
  // one byte at 33 (15).
  for (uint32_t length : {0u, 1u}) {
    Bytes payload(24, 0);
    payload[1] = 1;
    appendLe(payload, uint32_t{0x3F400020});
    appendLe(payload, length);
    // The expected checksum starts at 0xEF and is XORed with each data byte: without data it stays
    // 0xEF, with the single 0x5A it becomes 0xB5.
    uint8_t checksum = 0xEF;
    for (uint32_t i = 0; i < length; ++i) {
      payload.push_back(0x5A);
      checksum ^= 0x5A;
    }
    // Both payloads end at 48. Data that already ends on a boundary still gets a full 16 bytes,
    // because the checksum needs a place.
    const size_t padding = length == 0 ? 16 : 15;
    // The checksum is the last byte of the padding, so one zero fewer is written.
    payload.insert(payload.end(), padding - 1, 0);
    payload.push_back(checksum);
    MemBlocks image;
    ELF2BinaryParser parser;
    const ErrorOutcome o =
        errorOf([&] { parser.parse(payload.data(), payload.size(), image, false); });
    EXPECT_EQ(o.code, 0) << length << o.message;
    EXPECT_TRUE(parser.isParsed());
    EXPECT_TRUE(parser.footer().empty()) << length;
    // Works as a count because the lengths are 0 and 1: a segment without data adds no block, one
    // byte of data adds one.
    EXPECT_EQ(image.blockCount(), length);
  }
}

TEST(ELF2BinaryParserTest, Errors) {
  using Testing::Elf2Options;
  const Testing::Segments one = {{0x3F400020, Bytes(40, 0x11)}};
  struct Case {
    const char* what;
    Bytes payload;
    int32_t code;
    const char* message;
  };
  Elf2Options badChecksum;
  badChecksum.badChecksum = true;
  Elf2Options badDigest;
  badDigest.badDigest = true;
  Elf2Options bigFooter;
  bigFooter.footer = Bytes(8193, 0);
  Elf2Options seventeen;
  seventeen.segmentCount = 17;
  // Declares 100 bytes and supplies 10; the end in the expected message is 0x3F400020 + 100 =
  // 0x3F400084.
  Bytes cut = elf2Start(1);
  appendLe(cut, uint32_t{0x3F400020});
  appendLe(cut, uint32_t{100});
  cut.insert(cut.end(), 10, 0);
  // 0xFFFFFFF0 + 32 is 0x100000010, past the 32-bit range. The 48 bytes that follow cover the
  // declared 32, so a lack of payload cannot be the reason for the error.
  Bytes wrapping = elf2Start(1);
  appendLe(wrapping, uint32_t{0xFFFFFFF0});
  appendLe(wrapping, uint32_t{32});
  wrapping.insert(wrapping.end(), 48, 0);
  // The limits are tested one step beyond: 8193 footer bytes, 17 segments and variant 0x110100,
  // the first above 0x1100FF. The last row has a valid 16-byte header and nothing after it, so the
  // image header is what is missing.
  const Case cases[] = {
      {"checksum", Testing::elf2Payload(one, badChecksum), -193,
       "Bad ELF2 File - Checksum mismatch"},
      {"digest", Testing::elf2Payload(one, badDigest), -193,
       "Bad ELF2 File - Validity hash (SHA-256) mismatch"},
      {"footer above 8192", Testing::elf2Payload(one, bigFooter), -193,
       "Bad ELF2 File - Footer remaining size too big"},
      {"seventeen segments", Testing::elf2Payload(one, seventeen), -193,
       "Bad ELF2 File - 17 segments, at most 16 allowed"},
      {"segment past the payload", cut, -193,
       "Firmware segment 0x3F400020..0x3F400084 (100 payload bytes) extends beyond end of file (10 "
       "bytes remaining)"},
      {"segment past 32 bits", wrapping, -193,
       "Firmware segment at 0xFFFFFFF0 of 32 bytes runs past the 32-bit address space"},
      {"unknown variant", header(0x1100FF + 1, 16, 32), -193,
       "Unrecognised Structure Variant ID (0x00110100) found"},
      {"header without data", header(0x110000, 16, 16), -193,
       "Firmware parser found header but no data"},
      {"image header cut", header(0x110000, 16, 32), -193,
       "Firmware parser reached end of file while reading a segment header"},
  };
  // The last parse argument is left at its default here, with which the parser expects the 16-byte
  // header first.
  for (const Case& c : cases) {
    MemBlocks image;
    const ErrorOutcome o =
        errorOf([&] { ELF2BinaryParser().parse(c.payload.data(), c.payload.size(), image); });
    EXPECT_EQ(o.code, c.code) << c.what;
    EXPECT_EQ(o.message, c.message) << c.what;
  }
}

// The footer size counts only the bytes after the digest, so a payload that ends with its digest
// has a footer of 0. 8192 is the largest accepted size, the counterpart of the 8193 rejected in
// the Errors test.
TEST(ELF2BinaryParserTest, AcceptedFooters) {
  using Testing::Elf2Options;
  const Testing::Segments two = {{0x3F400020, Bytes(40, 0x11)}, {0x3FFB0000, Bytes(7, 0x22)}};
  struct Case {
    const char* what;
    Elf2Options options;
    size_t footer;
  };
  Elf2Options tenAfterBadDigest;
  tenAfterBadDigest.badDigest = true;  // with further footer bytes the digest is not checked
  tenAfterBadDigest.footer = Bytes(10, 0xAB);
  Elf2Options largest;
  largest.footer = Bytes(8192, 0);
  Elf2Options noDigest;
  noDigest.digest = false;  // taken without a hash test
  const Case cases[] = {{"digest", {}, 0},
                        {"ten footer bytes", tenAfterBadDigest, 10},
                        {"8192 footer bytes", largest, 8192},
                        {"no digest flag", noDigest, 0}};
  for (const Case& c : cases) {
    const Bytes payload = Testing::elf2Payload(two, c.options);
    MemBlocks image;
    // This block is not part of the expected segments, so the comparisons below also depend on its
    // removal.
    image.addBlock(0x10, 1, Bytes{1}.data());  // emptied first
    ELF2BinaryParser parser;
    const ErrorOutcome o = errorOf([&] { parser.parse(payload.data(), payload.size(), image); });
    EXPECT_EQ(o.code, 0) << c.what << ": " << o.message;
    EXPECT_EQ(parser.footer().size(), c.footer) << c.what;
    EXPECT_EQ(parser.segmentCount(), 2u);
    EXPECT_EQ(parser.structureVariantId(), 0x110000u);
    // Compared in both directions, so that data present on only one side is noticed even if a
    // comparison walks the blocks of just one image.
    EXPECT_TRUE(image.matches(Testing::toMemBlocks(two))) << c.what;
    EXPECT_TRUE(Testing::toMemBlocks(two).matches(image)) << c.what;
  }
}

}  // namespace
}  // namespace Pelorvane

#include "configdb/DBMemImage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "configdb/DBRecordKeys.h"
#include "configdb/DBRecordWalkers.h"
#include "configdb/ImageBytes.h"
#include "foundation/CRC32STM32.h"
#include "foundation/DesktopErr.h"

namespace Pelorvane {
namespace {

int32_t codeOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const DesktopErr& e) {
    return e.code();
  }
  return 0;
}

std::vector<uint8_t> bytesOf(const DBMemImage& image, uint32_t from, uint32_t n) {
  return std::vector<uint8_t>(image.data() + from, image.data() + from + n);
}

// The check value as the device computes it: the words fed one by one, least significant byte
// first in memory.
uint32_t deviceCrc(const uint8_t* bytes, size_t words) {
  CRC32STM32 crc;
  for (size_t i = 0; i < words; ++i) crc.updateWord(readLe32(bytes + 4 * i));
  return crc.value();
}

TEST(DBMemImage, RefusesWritesUntilItHasACapacityAndKeepsItsLimits) {
  DBMemImage image;
  EXPECT_EQ(image.capacity(), 0u);
  EXPECT_EQ(codeOf([&] { image.putByte(1); }), kDbErrOutOfRange);
  EXPECT_EQ(image.cursor(), 0u);

  EXPECT_EQ(codeOf([&] { image.setFixedImageCapacity(16385); }), kDbErrCapacityTooBig);
  EXPECT_EQ(image.capacity(), 0u);
  image.setFixedImageCapacity(16384);
  EXPECT_EQ(image.capacity(), 16384u);

  image.setAlignment(4);
  EXPECT_EQ(codeOf([&] { image.setAlignment(3); }), kDbErrBadAlignment);
  EXPECT_EQ(image.alignment(), 1u);

  image.setFixedImageCapacity(64);
  EXPECT_EQ(codeOf([&] { image.setAddress(64); }), kDbErrOutOfRange);
  image.setAddress(63);
  EXPECT_EQ(image.cursor(), 63u);
  image.putByte(0xAB);
  EXPECT_EQ(codeOf([&] { image.putByte(0xCD); }), kDbErrOutOfRange);
  EXPECT_EQ(image.cursor(), 64u);
  EXPECT_EQ(image.data()[63], 0xAB);

  // A block without room for its header is not opened.
  image.setAddress(50);
  EXPECT_EQ(codeOf([&] { image.beginRecord(kDbKeyPgns, false); }), kDbErrOutOfRange);
  EXPECT_EQ(image.openBlockCount(), 0u);
}

TEST(DBMemImage, AlignsRecordsAndPadsWithErasedBytes) {
  DBMemImage image;
  image.setFixedImageCapacity(128);
  image.setAlignment(4);
  image.beginRecord(kDbKeyName, false);
  image.putString("Pelorvane DB");
  image.moveBlock(1);
  // 16-byte header, 12 characters, NUL, three bytes of 0xFF.
  EXPECT_EQ(image.cursor(), 32u);
  EXPECT_EQ(image.usedSize(), 32u);
  EXPECT_EQ(readLe32(image.data()), kDbKeyName);
  EXPECT_EQ(readLe32(image.data() + 4), 32u);
  EXPECT_EQ(readLe32(image.data() + 8), 1u);
  EXPECT_EQ(readLe32(image.data() + 12), 0u);
  EXPECT_EQ(std::memcmp(image.data() + 16, "Pelorvane DB", 13), 0);
  EXPECT_EQ(bytesOf(image, 29, 4), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));

  image.setAlignment(8);
  image.setAddress(33);
  EXPECT_EQ(image.cursor(), 40u);

  // fill empties the bytes but keeps a block being written.
  image.beginRecord(kDbKeyPgns, false);
  image.fill(0xFF);
  EXPECT_EQ(image.openBlockCount(), 1u);
  EXPECT_EQ(image.usedSize(), 0u);
  EXPECT_EQ(image.alignment(), 1u);
}

TEST(DBMemImage, OffsetTableGoesBeforeTheMarkedElements) {
  DBMemImage image;
  image.setFixedImageCapacity(256);
  image.setAlignment(4);
  image.beginRecord(kDbKeyAnalogueParameters, true);
  const uint8_t first[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  const uint8_t second[12] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
  const uint8_t third[4] = {3, 3, 3, 3};
  image.markElement();
  image.putBytes(first, 8);
  image.markElement();
  image.putBytes(second, 12);
  image.markElement();
  image.putBytes(third, 4);
  image.moveBlock(3);

  EXPECT_EQ(readLe32(image.data() + 4), 16u + 8 + 24);
  EXPECT_EQ(readLe32(image.data() + 8), 3u);
  EXPECT_EQ(readLe32(image.data() + 12), kDbFlagOffsetTable);
  EXPECT_EQ(bytesOf(image, 16, 8),
            (std::vector<uint8_t>{0x00, 0x00, 0x08, 0x00, 0x14, 0x00, 0xFF, 0xFF}));
  // The elements sit 8 bytes later than they were written.
  EXPECT_EQ(image.data()[24], 1);
  EXPECT_EQ(image.data()[32], 2);
  EXPECT_EQ(image.data()[44], 3);
  EXPECT_EQ(image.data()[48], 0xFF);
  EXPECT_EQ(image.cursor(), 48u);

  // Asked for a table but without elements: a bare header, flags 0.
  image.beginRecord(kDbKeyAnalogueExtras, true);
  image.moveBlock(0);
  EXPECT_EQ(bytesOf(image, 48, 16),
            (std::vector<uint8_t>{0x00, 0x20, 0x01, 0x00, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(image.openBlockCount(), 0u);
}

// Writer and readers size the table from the whole count; counting with only the low byte of
// count + 1 put the first element of a 255-element block 512 bytes too early.
TEST(DBMemImage, TableOf255ElementsIsFoundWhereItWasWritten) {
  for (uint32_t count : {1u, 254u, 255u, 256u, 600u}) {
    DBMemImage image;
    image.setFixedImageCapacity(8192);
    image.setAlignment(4);
    image.beginRecord(kDbKindAnalogue, false);
    image.beginRecord(kDbKeyAnalogueChannels, true);
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t element[4] = {static_cast<uint8_t>(i), 0xA5, 0x5A,
                                  static_cast<uint8_t>(i >> 8)};
      image.markElement();
      image.putBytes(element, 4);
    }
    image.moveBlock(count);
    image.moveBlock(1);

    DBSubRecord block;
    ASSERT_EQ(findSubRecord(image.data(), block, kDbKeyAnalogueChannels, image.usedSize()), 0)
        << count;
    EXPECT_EQ(block.count, count);
    EXPECT_EQ(block.data - block.offsets, static_cast<ptrdiff_t>(offsetTableBytes(count)));
    EXPECT_EQ(block.data[0], 0);
    EXPECT_EQ(block.data[1], 0xA5);
    EXPECT_EQ(readLe16(block.offsets + 2 * (count - 1)), 4 * (count - 1)) << count;
    EXPECT_EQ(block.size, 4u * count);
  }
}

TEST(DBMemImage, FailedBlockMoveLeavesTheHeaderWrittenAndTheBlockOpen) {
  DBMemImage image;
  image.setFixedImageCapacity(40);
  image.beginRecord(kDbKeyAnalogueChannels, true);
  const uint8_t element[8] = {};
  image.markElement();
  image.putBytes(element, 8);  // 24 bytes used; with its 4-byte table the move needs 44
  EXPECT_EQ(codeOf([&] { image.moveBlock(1); }), kDbErrOutOfRange);
  EXPECT_EQ(readLe32(image.data()), kDbKeyAnalogueChannels);
  EXPECT_EQ(image.openBlockCount(), 1u);
}

TEST(DBMemImage, ExportEndsInTheDeviceCheckValue) {
  DBMemImage image;
  image.setFixedImageCapacity(8192);
  image.setAlignment(4);
  image.beginRecord(kDbKindTranslate, false);
  image.beginRecord(kDbKeyName, false);
  image.putString("Pelorvane DB");
  image.moveBlock(1);
  image.moveBlock(1);

  const auto whole = image.getImage(0);
  ASSERT_EQ(whole->size(), 8192u);
  EXPECT_EQ(std::memcmp(whole->data(), image.data(), image.usedSize()), 0);
  EXPECT_EQ(whole->data()[image.usedSize()], 0xFF);
  EXPECT_EQ(whole->data()[8187], 0xFF);
  EXPECT_EQ(readLe32(whole->data() + 8188), deviceCrc(whole->data(), 2047));

  const auto used = image.getImage(-1);
  ASSERT_EQ(used->size(), image.usedSize() + 4u);
  EXPECT_EQ(readLe32(used->data() + image.usedSize()),
            deviceCrc(used->data(), image.usedSize() / 4));
}

// A length without room for the check value used to give an empty buffer (which a write would
// take for a blank image) or lose the CRC bytes; now it is an error.
TEST(DBMemImage, ExportWithoutRoomForTheCheckValueFails) {
  DBMemImage image;
  image.setFixedImageCapacity(64);
  const uint8_t data[20] = {};
  image.putBytes(data, 20);
  const struct {
    int length;
    int32_t code;
  } cases[] = {{24, 0}, {23, kDbErrOutOfRange}, {20, kDbErrOutOfRange}, {8, kDbErrOutOfRange}};
  for (const auto& c : cases) {
    EXPECT_EQ(codeOf([&] { EXPECT_EQ(image.getImage(c.length)->size(), 24u); }), c.code)
        << c.length;
  }
}

TEST(DBMemImage, LoadsBytesOnlyWhenTheyFit) {
  DBMemImage image;
  image.setFixedImageCapacity(4);
  const uint8_t five[5] = {1, 2, 3, 4, 5};
  image.loadBytes(five, 5);
  EXPECT_EQ(image.data()[0], 0xFF);
  image.loadBytes(five, 4);
  EXPECT_EQ(bytesOf(image, 0, 5), (std::vector<uint8_t>{1, 2, 3, 4, 0xFF}));
  EXPECT_EQ(image.usedSize(), 0u);
}

}  // namespace
}  // namespace Pelorvane

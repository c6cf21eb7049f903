#include "simulator/ProgramStore.h"

#include <gtest/gtest.h>

namespace Pelorvane::Simulator {
namespace {

Message request(uint8_t id, uint8_t command, std::vector<uint8_t> payload) {
  Message m{id, static_cast<uint8_t>(payload.size() + 1), command};
  m.insert(m.end(), payload.begin(), payload.end());
  return m;
}

int32_t errorOf(const Message& reply) {
  return static_cast<int32_t>(reply[10] | reply[11] << 8 | reply[12] << 16 | reply[13] << 24);
}

TEST(ProgramStore, Crc32IsTheStandardOne) {
  const std::string check = "123456789";
  EXPECT_EQ(crc32(std::vector<uint8_t>(check.begin(), check.end())), 0xCBF43926u);
}

TEST(ProgramStore, SectorNeedsSelectingAndKeepsItsBounds) {
  ProgramStore store(0x132, 77);
  store.addSector(5, 8192);
  EXPECT_EQ(errorOf(store.answer(request(0xA4, 0x01, {}))[0]), ProgramStore::kErrorNoSector);
  EXPECT_EQ(errorOf(store.answer(request(0xA4, 0x00, {6, 0, 0, 0}))[0]),
            ProgramStore::kErrorNoSector);
  const Message selected = store.answer(request(0xA4, 0x00, {5, 0, 0, 0}))[0];
  EXPECT_EQ(errorOf(selected), 0);
  EXPECT_EQ(selected.size(), 14u + 9);
  EXPECT_EQ(selected[18] | selected[19] << 8, 8192);

  // The last byte of the sector can be written, one beyond cannot.
  EXPECT_EQ(errorOf(store.answer(request(0xA4, 0x02, {0xFF, 0x1F, 0, 0, 1, 0x42}))[0]), 0);
  EXPECT_EQ(errorOf(store.answer(request(0xA4, 0x02, {0xFF, 0x1F, 0, 0, 2, 1, 2}))[0]),
            ProgramStore::kErrorRange);
  EXPECT_EQ(store.sector(5)->back(), 0x42);

  const uint32_t crc = crc32(*store.sector(5));
  EXPECT_EQ(errorOf(store.answer(request(0xA4, 0x03, {0, 0, 0, 0}))[0]), ProgramStore::kErrorCrc);
  EXPECT_FALSE(store.finalisedCrc(5));
  const Message fin = store.answer(request(
      0xA4, 0x03, {uint8_t(crc), uint8_t(crc >> 8), uint8_t(crc >> 16), uint8_t(crc >> 24)}))[0];
  EXPECT_EQ(errorOf(fin), 0);
  EXPECT_EQ(store.finalisedCrc(5), crc);
}

std::vector<uint8_t> le32(uint32_t a, uint32_t b) {
  return {uint8_t(a), uint8_t(a >> 8), uint8_t(a >> 16), uint8_t(a >> 24),
          uint8_t(b), uint8_t(b >> 8), uint8_t(b >> 16), uint8_t(b >> 24)};
}

TEST(ProgramStore, SectionEraseRepliesThenReportsEachPage) {
  ProgramStore store(0x132, 77);
  const uint32_t base = ProgramStore::kFlashBase;
  const uint32_t end = base + ProgramStore::kFlashSize;
  // Unaligned start, last before start, last beyond the flash: refused, nothing reported.
  for (const auto& [start, last] :
       {std::pair{base + 1, base + 10}, std::pair{base + 4096, base}, std::pair{base, end}}) {
    const std::vector<Message> out = store.answer(request(0xA8, 0x03, le32(start, last)));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(errorOf(out[0]), ProgramStore::kErrorRange) << start << " " << last;
  }
  const std::vector<Message> out = store.answer(request(0xA8, 0x03, le32(base, end - 1)));
  const size_t pages = ProgramStore::kFlashSize / ProgramStore::kPageSize;
  ASSERT_EQ(out.size(), 1 + pages);
  EXPECT_EQ(out[0][2], 0x03);
  EXPECT_EQ(errorOf(out[0]), 0);
  for (size_t i = 1; i < out.size(); ++i) {
    EXPECT_EQ(out[i][0], 0xA7);
    EXPECT_EQ(out[i][2], 0xF0);
    EXPECT_EQ(out[i].size(), 14u + 16);
    EXPECT_EQ(out[i][14], i);
  }
}

TEST(ProgramStore, TransferOfSamplesInBlocks) {
  ProgramStore store(0x132, 77);
  AnalogueSamples samples;
  samples.raw.assign(150, 7);
  store.setAnalogueSamples(3, samples);
  const auto out = store.answer(request(0xA9, 0x02, {1, 39, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 3, 1}));
  ASSERT_EQ(out.size(), 1u + 1 + 2 + 1);  // accepted, start, 300 bytes in two blocks, end
  EXPECT_EQ(out[0][0], 0xA9);
  EXPECT_EQ(out[1][2], 0x00);
  EXPECT_EQ(out[2][0], 0xC0);
  EXPECT_EQ(out[2].size(), 8u + ProgramStore::kMdtBlockBytes);
  EXPECT_EQ(out[4][2], 0x01);

  store.setTransferFaults({true, false});
  EXPECT_EQ(store.transfer(9, 3).size(), 3u);
}

}  // namespace
}  // namespace Pelorvane::Simulator

/*
 * Checks the memory rules and the wire layout of ProgramStore by handing it hand-built requests
 * and reading the answers byte by byte. Replies are read as a 14-byte header, the error in its
 * bytes 10 to 13, with the content behind it. The cases go from the two CRCs through sector
 * selection, writing and finalising to injected read faults, section erase and sample transfers.
 * The store keeps its selected sector and its faults from one request to the next, so the order of
 * calls within a test matters.
 */
#include "simulator/ProgramStore.h"

#include <gtest/gtest.h>

namespace Pelorvane::Simulator {
namespace {

// The length byte counts the command and the payload, but neither the identifier nor itself: a
// payload of four bytes gives 5. Being one byte, it limits the payload to 254 bytes.
Message request(uint8_t id, uint8_t command, std::vector<uint8_t> payload) {
  Message m{id, static_cast<uint8_t>(payload.size() + 1), command};
  m.insert(m.end(), payload.begin(), payload.end());
  return m;
}

// Needs a reply of at least 14 bytes. The cast brings back the sign: the bytes 8C FA FF FF make
// 0xFFFFFA8C, which is -1396.
int32_t errorOf(const Message& reply) {
  return static_cast<int32_t>(reply[10] | reply[11] << 8 | reply[12] << 16 | reply[13] << 24);
}

TEST(ProgramStore, Crc32IsTheStandardOne) {
  const std::string check = "123456789";
  // The well-known check value of CRC-32 over these nine ASCII digits.
  EXPECT_EQ(crc32(std::vector<uint8_t>(check.begin(), check.end())), 0xCBF43926u);
}

TEST(ProgramStore, WordCrcIsTheMicrocontrollersUnit) {
  // The word 0x12345678 taken from its little-endian bytes, and nothing.
  EXPECT_EQ(crc32Stm32Words({0x78, 0x56, 0x34, 0x12}), 0xDF8A8A2Bu);
  // With no word fed in, the initial value comes out unchanged, because there is no final XOR.
  EXPECT_EQ(crc32Stm32Words({}), 0xFFFFFFFFu);
  // A partial word is completed with erased bytes.
  EXPECT_EQ(crc32Stm32Words({0x12, 0x34}), crc32Stm32Words({0x12, 0x34, 0xFF, 0xFF}));
}

TEST(ProgramStore, SectorNeedsSelectingAndKeepsItsBounds) {
  ProgramStore store(0x132, 77);
  store.addSector(5, 8192);
  // Sector 5 exists but is not selected yet, so the erase has nothing to act on.
  EXPECT_EQ(errorOf(store.answer(request(0xA4, 0x01, {}))[0]), ProgramStore::kErrorNoSector);
  EXPECT_EQ(errorOf(store.answer(request(0xA4, 0x00, {6, 0, 0, 0}))[0]),
            ProgramStore::kErrorNoSector);
  const Message selected = store.answer(request(0xA4, 0x00, {5, 0, 0, 0}))[0];
  EXPECT_EQ(errorOf(selected), 0);
  EXPECT_EQ(selected.size(), 14u + 9);
  // The size starts at byte 18, low byte first: 8192 is 0x2000 and arrives as 00 20.
  EXPECT_EQ(selected[18] | selected[19] << 8, 8192);

  // The last byte of the sector can be written, one beyond cannot.
  EXPECT_EQ(errorOf(store.answer(request(0xA4, 0x02, {0xFF, 0x1F, 0, 0, 1, 0x42}))[0]), 0);
  // Two bytes from offset 0x1FFF would reach 0x2000, the first offset outside the sector.
  EXPECT_EQ(errorOf(store.answer(request(0xA4, 0x02, {0xFF, 0x1F, 0, 0, 2, 1, 2}))[0]),
            ProgramStore::kErrorRange);
  // Still 0x42 and not 1: the refused write did not store even the byte that would have fitted.
  EXPECT_EQ(store.sector(5)->back(), 0x42);

  // The CRC leaves out the sector's last word, which holds the image's own copy of it.
  const std::vector<uint8_t> bytes = *store.sector(5);
  const uint32_t crc = crc32Stm32Words({bytes.begin(), bytes.end() - 4});
  EXPECT_EQ(errorOf(store.answer(request(0xA4, 0x03, {0, 0, 0, 0}))[0]), ProgramStore::kErrorCrc);
  // A refused finalise must leave no CRC on record.
  EXPECT_FALSE(store.finalisedCrc(5));
  const std::vector<uint8_t> crcBytes{uint8_t(crc), uint8_t(crc >> 8), uint8_t(crc >> 16),
                                      uint8_t(crc >> 24)};
  const Message fin = store.answer(request(0xA4, 0x03, crcBytes))[0];
  EXPECT_EQ(errorOf(fin), 0);
  EXPECT_EQ(store.finalisedCrc(5), crc);
  // The sector still ends in FF FF FF 42, which is not the CRC, so the finalise is accepted but
  // the CRC counts as not stored.
  EXPECT_FALSE(store.finalisedCrcStored(5));

  std::vector<uint8_t> sealed = bytes;
  std::copy(crcBytes.begin(), crcBytes.end(), sealed.end() - 4);
  store.setSector(5, sealed);
  // The same CRC still matches, because only the four bytes it leaves out have changed. The
  // selection made earlier also has to outlast setSector().
  EXPECT_EQ(errorOf(store.answer(request(0xA4, 0x03, crcBytes))[0]), 0);
  EXPECT_TRUE(store.finalisedCrcStored(5));
}

TEST(ProgramStore, ProgramDBFaultsLastForTheirCount) {
  ProgramStore store(0x132, 77);
  store.addSector(5, 256);
  store.setBlockCapacity(48);
  const Message selected = store.answer(request(0xA4, 0x00, {5, 0, 0, 0}))[0];
  EXPECT_EQ(selected[22], 48);
  // Asks for 8 bytes at offset 0x10. The reply names the address from byte 18 and the count in
  // byte 22, with the data from byte 23.
  const Message read = request(0xA4, 0x04, {0x10, 0, 0, 0, 8});

  store.setProgramDBFault(ProgramStore::kRead, ProgramDBFault::kSilent, 1);
  EXPECT_TRUE(store.answer(read).empty());
  store.setProgramDBFault(ProgramStore::kRead, ProgramDBFault::kShortRead, 1);
  EXPECT_EQ(store.answer(read)[0][22], 7);
  store.setProgramDBFault(ProgramStore::kRead, ProgramDBFault::kHalfRead, 1);
  const Message half = store.answer(read)[0];
  EXPECT_EQ(half[22], 4);
  EXPECT_EQ(half.size(), 23u + 4);
  // The length byte must follow the shortened content: 27 bytes in all, less the identifier and
  // the length byte itself, give 25.
  EXPECT_EQ(half[1], half.size() - 2);
  store.setProgramDBFault(ProgramStore::kRead, ProgramDBFault::kEmptyRead, 1);
  const Message empty = store.answer(read)[0];
  EXPECT_EQ(empty[22], 0);
  EXPECT_EQ(empty.size(), 23u);
  store.setProgramDBFault(ProgramStore::kRead, ProgramDBFault::kOtherAddress, 1);
  // The next block starts at 0x10 + 8 = 0x18.
  EXPECT_EQ(store.answer(read)[0][18], 0x18);
  store.setProgramDBFault(ProgramStore::kRead, ProgramDBFault::kDeviceError, 1);
  // The store's default device error, as this test sets no other.
  EXPECT_EQ(errorOf(store.answer(read)[0]), -2199);
  store.setProgramDBFault(ProgramStore::kRead, ProgramDBFault::kLate, 1);
  EXPECT_TRUE(store.answer(read).empty());
  // The late reply leaves ahead of the next answer, which is the proper one again.
  const std::vector<Message> next = store.answer(read);
  ASSERT_EQ(next.size(), 2u);
  EXPECT_EQ(next[0], next[1]);
  EXPECT_EQ(next[1][22], 8);
  // Seven faulty requests and one proper one: those left without an answer are counted too.
  EXPECT_EQ(store.programDBRequests(ProgramStore::kRead), 8u);
}

// The payload of a section erase, start address first: 0x08000000 goes out as 00 00 00 08.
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
  // The last address is inclusive, so end - 1 covers the whole flash: 65536 / 2048 = 32 pages,
  // hence 33 messages with the reply.
  const std::vector<Message> out = store.answer(request(0xA8, 0x03, le32(base, end - 1)));
  const size_t pages = ProgramStore::kFlashSize / ProgramStore::kPageSize;
  ASSERT_EQ(out.size(), 1 + pages);
  EXPECT_EQ(out[0][2], 0x03);
  EXPECT_EQ(errorOf(out[0]), 0);
  for (size_t i = 1; i < out.size(); ++i) {
    EXPECT_EQ(out[i][0], 0xA7);
    EXPECT_EQ(out[i][2], 0xF0);
    EXPECT_EQ(out[i].size(), 14u + 16);
    // Page reports count from 1, which here equals their place behind the reply.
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
  // Called directly, a transfer has no accepting reply. With the last block dropped, the Start,
  // the first block and the End remain.
  EXPECT_EQ(store.transfer(9, 3).size(), 3u);
}

}  // namespace
}  // namespace Pelorvane::Simulator

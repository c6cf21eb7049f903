/*
 * Checks the writer against golden files and fixed values, so that a change in the written format
 * shows up here. Binary results pass through dump to become hex text that can be compared and read
 * in a failure message. The last tests decipher a container and look up pointers in built images
 * directly.
 */
#include "programming/testing/PvnpWriter.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "link/IEncrypt.h"

namespace Pelorvane::Testing {
namespace {

// Binary mode keeps the CR LF line ends of the HEX file. A file that cannot be opened reads as
// empty text, which makes the comparison fail.
std::string golden(const std::string& name) {
  std::ifstream in(std::string(QUAYSET_PVNP_GOLDEN) + "/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Sixteen bytes to a line with no trailing space. The last byte ends its line exactly once, even
// when the length is a multiple of 16.
std::string dump(const Bytes& bytes) {
  std::string text;
  for (size_t i = 0; i < bytes.size(); ++i) {
    text += fmt::format("{:02X}", bytes[i]);
    text += (i % 16 == 15 || i + 1 == bytes.size()) ? "\n" : " ";
  }
  return text;
}

Bytes counting(uint8_t first, size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(first + i);
  return b;
}

TEST(PvnpWriterTest, IntelHexMatchesGolden) {
  // The first segment crosses into page 0x0801 and is split 8 + 4. The second lies on that same
  // page, so it must not bring another address record.
  const Segments image = {{0x0800FFF8, counting(0, 12)}, {0x08010020, {0xAA, 0xBB, 0xCC}}};
  EXPECT_EQ(intelHex(image), golden("two_pages.hex"));
}

TEST(PvnpWriterTest, BinaryPayloadMatchesGolden) {
  // Needs both 2 alignment bytes and 1 filler byte.
  EXPECT_EQ(dump(binaryPayload({{0x08000002, counting(1, 5)}})), golden("binary.txt"));
}

TEST(PvnpWriterTest, Elf2PayloadMatchesGolden) {
  // The default options add the digest: 64 bytes up to the checksum, then 32 more.
  EXPECT_EQ(dump(elf2Payload({{0x3F400020, {0xDE, 0xAD, 0xBE, 0xEF}}})), golden("elf2.txt"));
}

TEST(PvnpWriterTest, MetaBlockAndPlainContainerMatchGolden) {
  EXPECT_EQ(metaBlock({{"encrypt_id", "0"},
                       {"model_id", "14"},
                       {"model_id", "27"},
                       {"crc32_id", "0x1A2B3C4D"}}) +
                "\n",
            golden("meta.txt"));
  EXPECT_EQ(dump(containerBytes(0, {'a', 'b', 'c'})), golden("container0.txt"));
}

// Types above 4 carry the STM32 CRC of every byte fed as a word (0x9C518B2C for "abc", worked
// out bit by bit apart from the project's CRC code).
TEST(PvnpWriterTest, ScrambledContainerCarriesTheStm32Crc) {
  const Bytes file = containerBytes(5, {'a', 'b', 'c'});
  // Fatal on mismatch, since the buffers below point at fixed offsets: 1 cipher byte, 4 CRC bytes,
  // 3 content bytes.
  ASSERT_EQ(file.size(), 8u);
  EXPECT_EQ(file[0], 5);
  // One fresh cipher deciphers the CRC first and then the body, the order in which they were
  // enciphered.
  const auto cipher = createEncrypt(5, 1);
  PeloBuf crc(file.data() + 1, 4, 4);
  cipher->decrypt(crc.body());
  EXPECT_EQ(Bytes(crc.data(), crc.data() + 4), (Bytes{0x2C, 0x8B, 0x51, 0x9C}));
  PeloBuf body(file.data() + 5, 3, 3);
  cipher->decrypt(body.body());
  EXPECT_EQ(Bytes(body.data(), body.data() + 3), (Bytes{'a', 'b', 'c'}));
}

TEST(PvnpWriterTest, ImagesPlaceTheirTablePointers) {
  const Segments product = buildImage(productImage(11));
  const ImagePlaces p = placesOf(productImage(11));
  EXPECT_EQ(p.codeStart, 0x08020000u);
  EXPECT_EQ(get32(product, 0x0807FFFC), p.cvt);
  // The product image has its table pointer in the last word and this one unset; the bootloader
  // image below has it the other way round.
  EXPECT_EQ(get32(product, 0x0807FFF8), 0xFFFFFFFFu);
  EXPECT_EQ(get32(product, p.cvt), 2u);
  EXPECT_EQ(get32(product, p.cvt + 4), p.mainInfo);

  const Segments boot = buildImage(bootloaderImage(9));
  EXPECT_EQ(get32(boot, 0x0803FFF8), 0x08000510u);
  EXPECT_EQ(get32(boot, 0x0803FFFC), 0xFFFFFFFFu);

  const Segments esp = buildImage(productImage(14));
  EXPECT_EQ(esp.begin()->first, 0x3F400020u);
  EXPECT_EQ(get32(esp, 0x3F400020), placesOf(productImage(14)).cvt);
}

}  // namespace
}  // namespace Pelorvane::Testing

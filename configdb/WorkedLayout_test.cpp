/*
 * Pins the binary layout of a composed configuration image with a tree small enough to work out by
 * hand. The fixture switches on a few sentences and PGNs and composes them into an image. One test
 * checks the block headers, the erased remainder and the check value, then reads the tables back
 * through the access views; the other compares the used bytes with a golden hex file.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "configdb/DBAccess.h"
#include "configdb/DBElementN2KPGN.h"
#include "configdb/DBElementN2KPGNs.h"
#include "configdb/DBMemImage.h"
#include "configdb/DBN183Sentence.h"
#include "configdb/DBN183Sentences.h"
#include "configdb/DBRecordKeys.h"
#include "configdb/ImageBytes.h"
#include "configdb/testing/RecordWriter.h"
#include "configdb/testing/TreeImage.h"
#include "foundation/CRC32STM32.h"

namespace Pelorvane {
namespace worked_layout_test {

using Testing::Bytes;

const std::string kGolden = std::string(QUAYSET_CONFIGDB_TESTDATA) + "/worked_layout.hex";

// A gateway's tree with three sentences and two PGNs switched on.
class WorkedLayout : public ::testing::Test {
 protected:
  void SetUp() override {
    auto* sentences = new DBN183Sentences(0, "N183s", nullptr);
    auto* pgns = new DBElementN2KPGNs(0, "N2Ks", nullptr, excluded_);
    root_.add(sentences);
    root_.add(pgns);
    sentences->findByFormatter("HDT")->rxEnabled = true;
    sentences->findByFormatter("GSV")->txEnabled = true;
    sentences->findByFormatter("MWV")->rxEnabled = true;
    pgns->findByPgn(127250)->setRxEnabled(true);
    pgns->findByPgn(129540)->setTxEnabled(true);
    Testing::composeImage(image_, root_, kDbKindTranslate, "Pelorvane DB");
  }

  // Declared before the tree, so it is destroyed after the PGN list that was constructed with it.
  std::set<uint32_t> excluded_;
  DBComponent root_;
  DBMemImage image_;
};

TEST_F(WorkedLayout, BlocksLandAtTheirOffsets) {
  const uint32_t s = 3, t = 1 + 5 + 2, p = 2, q = 4 + 9;
  const uint8_t* bytes = image_.data();
  auto header = [&](uint32_t at) { return Bytes(bytes + at, bytes + at + 16); };
  // The fixed 152 bytes are the leading header (16), the name block (32), the version block (40)
  // and the headers of the four tables (4 * 16). With 3 sentences, 8 sentence fields, 2 PGNs and
  // 13 PGN fields the end is 152 + 60 + 64 + 32 + 104 = 412.
  const uint32_t end = 152 + 20 * s + 8 * t + 16 * p + 8 * q;
  EXPECT_EQ(header(0), Testing::header(kDbKindTranslate, end, 1, 0));
  EXPECT_EQ(header(16), Testing::header(kDbKeyName, 32, 1, 0));
  // The name's twelve characters and their terminator are filled up to 16 bytes with 0xFF.
  EXPECT_EQ(Bytes(bytes + 32, bytes + 48), (Bytes{'P', 'e', 'l', 'o', 'r', 'v', 'a', 'n', 'e', ' ',
                                                  'D', 'B', 0, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(header(48), Testing::header(kDbKeyVersion, 40, 1, 0));
  EXPECT_EQ(readLe32(bytes + 64 + 12), 30030u);
  EXPECT_EQ(header(88), Testing::header(kDbKeySentences, 16 + 20 * s, s, 0));
  // Each table starts where the one before it ends: sentences at 88, their fields at 164, PGNs at
  // 244 and PGN fields at 292, which with 16 + 104 bytes reaches 412.
  EXPECT_EQ(header(104 + 20 * s), Testing::header(kDbKeySentenceFields, 16 + 8 * t, t, 0));
  EXPECT_EQ(header(120 + 20 * s + 8 * t), Testing::header(kDbKeyPgns, 16 + 16 * p, p, 0));
  EXPECT_EQ(header(136 + 20 * s + 8 * t + 16 * p),
            Testing::header(kDbKeyPgnFields, 16 + 8 * q, q, 0));
  EXPECT_EQ(image_.usedSize(), end);
  for (uint32_t at = end; at < image_.capacity(); ++at) ASSERT_EQ(bytes[at], 0xFF) << at;

  const auto exported = image_.getImage(0);
  ASSERT_EQ(exported->size(), 8192u);
  CRC32STM32 crc;
  // The 2047 words cover 8188 bytes. The last word is left out because it holds the check value
  // itself.
  for (uint32_t word = 0; word < 2047; ++word)
    crc.updateWord(readLe32(exported->data() + 4 * word));
  EXPECT_EQ(readLe32(exported->data() + 8188), crc.value());
  // With -1 the export is the used bytes and a four-byte check value, here 416 bytes, without the
  // erased remainder.
  EXPECT_EQ(image_.getImage(-1)->size(), end + 4);

  // Read back through the views the translation engine uses.
  DBAccess access;
  access.load(exported->data(), exported->size());
  EXPECT_EQ(access.sentenceView().recordCount, s);
  EXPECT_EQ(access.sentenceView().fieldCount, t);
  EXPECT_EQ(access.pgnView().recordCount, p);
  EXPECT_EQ(access.pgnView().fieldCount, q);
  const DBSentenceView sentences = access.sentenceView();
  const DBSentenceRecord* gsv = findSentenceRecord(&sentences, "GSV");
  ASSERT_NE(gsv, nullptr);
  EXPECT_EQ(gsv->firstField, 0u);  // GSV comes before HDT and MWV
  EXPECT_EQ(sentenceFieldOf(&sentences, gsv, 1)->item, 65);
}

// The whole used image, byte for byte. After an intended change, regenerate with
// QUAYSET_UPDATE_GOLDENS=1 and review the diff (configdb/testdata/README.md).
TEST_F(WorkedLayout, MatchesItsGoldenImage) {
  const auto used = image_.getImage(-1);
  const Bytes bytes(used->data(), used->data() + used->size());
  if (std::getenv("QUAYSET_UPDATE_GOLDENS") != nullptr) {
    // The temporary stream closes the file at the end of this statement, so the read below sees
    // the complete text. In an updating run the comparison therefore checks the bytes against
    // themselves.
    std::ofstream(kGolden) << "# configdb/WorkedLayout_test.cpp: the gateway tree of the worked "
                              "layout, used bytes and check value\n"
                           << Testing::toHex(bytes);
  }
  std::ifstream in(kGolden);
  ASSERT_TRUE(in) << kGolden;
  std::stringstream text;
  text << in.rdbuf();
  // The file's text is parsed and formatted again, so its heading and line breaks do not count,
  // and a mismatch is printed as hex.
  EXPECT_EQ(Testing::toHex(bytes), Testing::toHex(Testing::fromHex(text.str())));
}

}  // namespace
}  // namespace Pelorvane

/*
 * Drives the builders from outside: an image is exported, sometimes altered, and loaded into
 * another builder, and the list settings and image bytes are compared before and after. Further
 * tests cover enable lists, single conversions, hex text, a destroyed tree, listeners and the kind
 * queries. Each test has a temporary home in place before it makes a builder. Types 4 and 8 serve
 * as translating builders, type 9 as the analogue one.
 */
#include "configdb/DBBuilder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "configdb/DBBuilderFactory.h"
#include "configdb/DBBuilderN2KAnlg.h"
#include "configdb/DBBuilderTranslate.h"
#include "configdb/DBElementN2KPGN.h"
#include "configdb/DBElementN2KPGNs.h"
#include "configdb/DBRecordKeys.h"
#include "configdb/DBRecordWalkers.h"
#include "configdb/ImageBytes.h"
#include "configdb/PGNEnableList.h"
#include "configdb/TreeNode.h"
#include "configdb/testing/BuilderSettings.h"
#include "datamodel/IGridObserver.h"
#include "foundation/DesktopErr.h"
#include "foundation/testing/TempHome.h"
#include "programming/files/MemBlocks.h"

namespace Pelorvane {
namespace {

using Bytes = std::vector<uint8_t>;
using Testing::imageBytes;
using Testing::listSettings;

// The factory hands out the interface; ownership of the same object moves to a DBBuilder pointer,
// which is null if the object is of another class.
std::unique_ptr<DBBuilder> make(uint32_t type) {
  std::unique_ptr<IDBBuilder> b = DBBuilderFactory(type, {});
  return std::unique_ptr<DBBuilder>(dynamic_cast<DBBuilder*>(b.release()));
}

// The header of the top record's child block with that key, inside the bytes.
uint8_t* blockHeader(Bytes& image, uint32_t key) {
  const uint8_t* top = nullptr;
  // The caller does not say which kind the image is, so both are tried and the first hit is kept.
  for (uint32_t kind : {kDbKindTranslate, kDbKindAnalogue}) {
    if (top == nullptr) top = findTopRecord(image.data(), image.size(), kind, 0);
  }
  DBSubRecord block;
  EXPECT_EQ(findSubRecord(top, block, key, image.size()), 0);
  // The block's data follows its header and, where the block has offsets, the offset table.
  // Stepping back over both from the data gives the header's start.
  const size_t table = block.offsets != nullptr ? offsetTableBytes(block.count) : 0;
  return const_cast<uint8_t*>(block.data) - table - kDbHeaderBytes;
}

// The home is a member, so it exists before the test body makes a builder and outlives the
// builders made there.
class DBBuilderLoad : public ::testing::TestWithParam<uint32_t> {
 protected:
  Testing::TempHome home_;
};

// Everything the tree writes comes back from the image: a fresh builder of the type loads an
// export and writes it again byte for byte, the time stamp and check value apart.
TEST_P(DBBuilderLoad, RoundTripsItsPreset) {
  const auto source = make(GetParam());
  // The name and the conversion move the source off its preset; a load that merely kept the fresh
  // builder's own preset would fail the comparisons below.
  source->setDatabaseName("Saloon gateway");
  source->setConversion(127488, true, false, 250);
  source->serialiseImage();
  const Bytes exported = imageBytes(*source);

  const auto loaded = make(GetParam());
  // Blank refers to the raw image and not to the lists: the fresh builder already holds its preset
  // here.
  EXPECT_TRUE(loaded->isImageBlank());
  ASSERT_EQ(loaded->loadFromImage(exported), 0);
  EXPECT_FALSE(loaded->isImageBlank());
  EXPECT_EQ(loaded->getDatabaseName(), "Saloon gateway");
  loaded->serialiseImage();
  EXPECT_EQ(imageBytes(*loaded, true), imageBytes(*source, true));
  EXPECT_EQ(listSettings(*loaded), listSettings(*source));
}

INSTANTIATE_TEST_SUITE_P(Types, DBBuilderLoad, ::testing::Values(1u, 3u, 4u, 6u, 7u, 8u, 9u, 11u),
                         [](const auto& info) { return "Type" + std::to_string(info.param); });

TEST(DBBuilder, LoadedImageIsWhatItExportsUntilTheNextSerialisation) {
  Testing::TempHome home;
  const auto large = make(4);
  const Bytes exported = imageBytes(*large);
  const auto small = make(8);  // its own image is far shorter
  ASSERT_EQ(small->loadFromImage(exported), 0);
  EXPECT_EQ(imageBytes(*small), exported);
  MemBlocks blocks;
  // The write has to use the loaded bytes at their full length, in one block from address 0. A
  // length kept from the type 8 image would cut the end off.
  small->writeImageTo(blocks);
  ASSERT_EQ(blocks.blockCount(), 1u);
  Bytes written;
  blocks.copyRange(written);
  EXPECT_EQ(blocks.lowestAddress(), 0u);
  EXPECT_EQ(written, exported);
}

// The load returns an error and still changes the builder: the lists go back to the preset and the
// image is serialised anew. That differs from an image of another kind, which leaves everything
// alone.
TEST(DBBuilder, ErasedImageBringsThePresetBack) {
  Testing::TempHome home;
  const auto builder = make(8);
  const auto preset = listSettings(*builder);
  // Without this edit the lists would equal the preset anyway, and the comparison could not tell a
  // rebuild from an untouched tree.
  builder->setConversion(129025, true, true, 100);
  const Bytes erased(8192, 0xFF);
  EXPECT_EQ(builder->loadFromImage(erased), kDbErrNoV2Equivalent);
  EXPECT_EQ(listSettings(*builder), preset);
  EXPECT_TRUE(builder->isImageBlank());
  EXPECT_EQ(recordKey(imageBytes(*builder).data()), kDbKindTranslate);  // serialised again
}

TEST(DBBuilder, ImageWithoutNameRecordIsNotLoaded) {
  Testing::TempHome home;
  const auto source = make(4);
  Bytes image = imageBytes(*source);
  // Raising the key by one hides the name record from the lookup while the rest of the block stays
  // as it was. The load must then stop before it replaces the lists or the name.
  writeLe32(blockHeader(image, kDbKeyName), kDbKeyName + 1);
  const auto builder = make(8);
  const auto before = listSettings(*builder);
  EXPECT_EQ(builder->loadFromImage(image), kDbErrNotFound);
  EXPECT_EQ(listSettings(*builder), before);
  EXPECT_EQ(builder->getDatabaseName(), "Pelorvane DB");
}

// One damage case: the label used in the test's name, the builder type that exports the image, and
// the key of the block whose count is overwritten.
struct DamageCase {
  const char* name;
  uint32_t type;
  uint32_t key;
};

class DBBuilderDamage : public ::testing::TestWithParam<DamageCase> {
 protected:
  Testing::TempHome home_;
};

// A block that claims more records than it holds makes the load fail, so the document never
// takes a damaged image for one read from the device.
TEST_P(DBBuilderDamage, BlockClaimingMoreThanItHoldsFailsTheLoad) {
  const DamageCase& c = GetParam();
  const auto source = make(c.type);
  Bytes image = imageBytes(*source);
  // The record count lies 8 bytes into the block header; it is set to 0x1000, that is 4096
  // records.
  writeLe32(blockHeader(image, c.key) + 8, 0x1000);
  // The loading builder has the type of the exporting one, so the failure comes from the count and
  // not from a mismatch of kinds.
  const auto builder = make(c.type);
  EXPECT_NE(builder->loadFromImage(image), 0);
}

INSTANTIATE_TEST_SUITE_P(Blocks, DBBuilderDamage,
                         ::testing::Values(DamageCase{"Pgns", 4, kDbKeyPgns},
                                           DamageCase{"PgnFields", 4, kDbKeyPgnFields},
                                           DamageCase{"Sentences", 4, kDbKeySentences},
                                           DamageCase{"SentenceFields", 4, kDbKeySentenceFields},
                                           DamageCase{"AnaloguePgns", 9, kDbKeyPgns}),
                         [](const auto& info) { return std::string(info.param.name); });

// Another kind's lists are not in this builder's tree: the image is refused and nothing changes.
TEST(DBBuilder, ImageOfAnotherKindIsRefusedWhole) {
  Testing::TempHome home;
  const auto analogue = make(9);
  const auto translate = make(4);
  const Bytes analogueImage = imageBytes(*analogue);
  const Bytes translateImage = imageBytes(*translate);

  const auto before = listSettings(*translate);
  EXPECT_EQ(translate->loadFromImage(analogueImage), kDbErrNoV2Equivalent);
  EXPECT_EQ(translate->getDatabaseKind(), kDbKindTranslate);
  EXPECT_EQ(listSettings(*translate), before);
  // The refused bytes are not kept as the raw image either.
  EXPECT_TRUE(translate->isImageBlank());
  // The comparison takes in the whole image, so the builder still exports exactly what it did
  // before the refused load.
  EXPECT_EQ(imageBytes(*translate), translateImage);

  EXPECT_EQ(analogue->loadFromImage(translateImage), kDbErrNoV2Equivalent);
  EXPECT_EQ(analogue->getDatabaseKind(), kDbKindAnalogue);
  EXPECT_EQ(imageBytes(*analogue), analogueImage);
}

// Four entries cover the four outcomes: 127250 loses only sending, 130577 matches its present
// state, 129025 gains receiving, and 126208 has no element to change.
TEST(DBBuilder, EnableListChangesOnlyWhatDiffersAndMarksIt) {
  Testing::TempHome home;
  const auto builder = make(8);  // 127250 and 130577 received and sent
  auto enables = std::make_shared<PGNEnableList>();
  auto entry = [&](uint32_t pgn, bool rx, bool tx) {
    PGNEnableEntry e;
    e.pgn = pgn;
    // The wanted value and the value as read are set alike, as in a list that nobody has edited
    // since it was read.
    e.rxEnabled = e.rxEnabledAsRead = rx;
    e.txEnabled = e.txEnabledAsRead = tx;
    enables->entries[pgn] = e;
  };
  entry(127250, true, false);
  entry(130577, true, true);
  entry(129025, true, false);
  entry(126208, true, true);  // not in the list
  const auto before = listSettings(*builder);
  builder->applyPgnEnables(enables);

  DBElementN2KPGNs* pgns = builder->findN2KsOrNull();
  const DBElementN2KPGN* heading = pgns->findByPgn(127250);
  EXPECT_TRUE(heading->rxEnabled());
  EXPECT_FALSE(heading->txEnabled());
  // Receiving was on and stays on, so only the sending side carries a mark.
  EXPECT_FALSE(heading->marks().rxFromList);
  EXPECT_TRUE(heading->marks().txFromList);
  const DBElementN2KPGN* direction = pgns->findByPgn(130577);
  EXPECT_FALSE(direction->marks().rxFromList || direction->marks().txFromList);
  const DBElementN2KPGN* position = pgns->findByPgn(129025);
  EXPECT_TRUE(position->rxEnabled());
  EXPECT_TRUE(position->marks().rxFromList);
  EXPECT_FALSE(position->marks().txFromList);
  EXPECT_FALSE(position->marks().periodFromList);

  auto after = listSettings(*builder);
  size_t changed = 0;
  for (size_t i = 0; i < after.size(); ++i) changed += !(after[i] == before[i]);
  // The two are 127250 and 129025; the matching entry and the unlisted PGN leave no trace in the
  // settings.
  EXPECT_EQ(changed, 2u);

  // The element pointers taken earlier are read again afterwards, so clearing the marks must leave
  // the elements in place.
  builder->clearChangeMarks();
  EXPECT_FALSE(heading->marks().txFromList);
  EXPECT_FALSE(position->marks().rxFromList);
}

// Switching both directions of an absent PGN off is already fulfilled and gives null; switching
// one on cannot be fulfilled and throws. The sentence overload throws for an unknown formatter
// even when both flags are false.
TEST(DBBuilder, ConversionsNameWhatTheyDoNotFind) {
  Testing::TempHome home;
  const auto builder = make(8);
  EXPECT_EQ(builder->setConversion(126208, false, false, 1000), nullptr);  // excluded
  try {
    builder->setConversion(126208, true, false, 1000);
    FAIL();
  } catch (const DesktopErr& e) {
    EXPECT_EQ(e.code(), -2897);
    EXPECT_STREQ(e.what(),
                 "DBBuilder::setConversion did not find PGN 126208 within its NMEA 2000 Database");
  }
  DBElementN2KPGN* found = builder->setConversion(129025, true, false, 250);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->getTxPeriod(), 250u);
  try {
    builder->setConversion("XYZ", false, "", false, "GP", 1000);
    FAIL();
  } catch (const DesktopErr& e) {
    EXPECT_EQ(e.code(), -898);
    EXPECT_STREQ(e.what(),
                 "DBBuilderTranslate::setConversion did not find sentence_formatter XYZ within "
                 "its NMEA 0183 Database");
  }
  // The analogue tree has no sentence list, so the error is that of the missing list, not the -898
  // of a missing sentence.
  const auto analogue = make(9);
  try {
    analogue->setConversion("GGA", true, "", true, "GP", 1000);
    FAIL();
  } catch (const DesktopErr& e) {
    EXPECT_EQ(e.code(), kDbErrNotFound);
  }
}

TEST(DBBuilder, HexTextIsTheRawImageOnly) {
  Testing::TempHome home;
  const auto builder = make(8);
  const auto before = imageBytes(*builder);
  EXPECT_TRUE(builder->isImageBlank());
  // Digits are taken in pairs of either case: 0a gives 0x0A and Ff gives 0xFF. In z1 the z counts
  // as 0, giving 0x01, and the lone 2 at the end is filled up with 0 to 0x20.
  EXPECT_EQ(builder->loadFromHexText("0aFfz12"), 0);
  EXPECT_EQ(builder->getRawImage(), (Bytes{0x0A, 0xFF, 0x01, 0x20}));
  std::string text = "raw:";
  // The dump appends to the text it is given, so the prefix survives.
  builder->dumpImageHex(text);
  EXPECT_EQ(text, "raw:0AFF0120");
  EXPECT_FALSE(builder->isImageBlank());
  EXPECT_EQ(imageBytes(*builder), before);
  // Empty text empties the raw image, which makes the builder blank again.
  builder->loadFromHexText("");
  EXPECT_TRUE(builder->isImageBlank());
}

TEST(DBBuilder, DestroyedTreeRefusesEveryTreeOperation) {
  Testing::TempHome home;
  const auto builder = make(8);
  builder->destroyTree();
  // Turns an operation into the code of the DesktopErr it throws, or 0 when it returns normally,
  // so a result of 0 below would mean that the operation was not refused.
  auto code = [](auto op) {
    try {
      op();
    } catch (const DesktopErr& e) {
      return e.code();
    }
    return 0;
  };
  EXPECT_EQ(code([&] { builder->serialiseImage(); }), -1998);
  EXPECT_EQ(code([&] { builder->getDatabaseName(); }), -1998);
  EXPECT_EQ(code([&] { builder->setConversion(127250, true, true, 100); }), -1998);
  TreeNode node;
  EXPECT_EQ(code([&] { builder->dumpTree(node); }), -1998);
  // Unlike the operations above, this one does not throw without a tree: it reports success,
  // having had nothing to switch off.
  EXPECT_EQ(builder->disableAll(), 0);  // each list skipped
}

// Counts only onDataChanged, the one call the builder makes to its listeners; the other two
// notifications are ignored.
struct CountingListener : IGridObserver {
  void onGridChanged(std::shared_ptr<IGrid>) override {}
  void onTableChanged(std::shared_ptr<IGridTable>) override {}
  void onDataChanged() override { ++told; }
  int told = 0;
};

// Every rebuild of the lists destroys the elements a list view shows: the views are told each
// time, whichever operation rebuilt them.
TEST(DBBuilder, ListenersHearOfEveryRebuild) {
  Testing::TempHome home;
  // Made directly and not through the factory, because addListener belongs to this class and not
  // to DBBuilder.
  DBBuilderTranslate builder(8, {}, 8192);
  CountingListener listener;
  builder.addListener(&listener);
  // The count restarts for each operation, and any number above 0 passes, since one operation may
  // notify more than once.
  auto told = [&](auto op) {
    listener.told = 0;
    op();
    return listener.told > 0;
  };
  EXPECT_TRUE(told([&] { builder.disableAll(); }));
  EXPECT_TRUE(told([&] { builder.enableAll(); }));
  EXPECT_TRUE(told([&] { builder.loadFromImage(Bytes(8192, 0xFF)); }));
  EXPECT_TRUE(told([&] { builder.setSv(21000); }));
  EXPECT_TRUE(told([&] { builder.setTranslateType(3); }));
  // Type 0 applies no preset, yet the listeners are told all the same.
  EXPECT_TRUE(told([&] { builder.setTranslateType(0); }));
  EXPECT_TRUE(told([&] { builder.clearChangeMarks(); }));
  builder.removeListener(&listener);
  EXPECT_FALSE(told([&] { builder.disableAll(); }));
}

// The queries judge the kind passed in and not the builder's own: this analogue builder answers
// yes to the translate kind when asked whether that is a translate kind.
TEST(DBBuilder, KindQueriesTestTheKindGiven) {
  Testing::TempHome home;
  const auto builder = make(9);
  EXPECT_TRUE(builder->isKnownKind(kDbKindN2k));
  EXPECT_FALSE(builder->isKnownKind(0x10004));
  EXPECT_TRUE(builder->isTranslateKind(kDbKindTranslate));
  EXPECT_FALSE(builder->isAnalogueKind(kDbKindTranslate));
  EXPECT_TRUE(builder->isAnalogueKind(kDbKindAnalogue));
  TreeNode dump;
  builder->dumpTree(dump);
  EXPECT_EQ(dump.text(), "DefaultN2KAnlg");
  EXPECT_EQ(dump.children().size(), 2u);  // "AnlgIns" and "N2Ks"
}

}  // namespace
}  // namespace Pelorvane

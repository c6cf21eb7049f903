/*
 * Checks the sentence list from its table to the image bytes and back. Several tests build a fresh
 * SentenceTree, enable sentences by formatter, compose an image and compare its records with ones
 * built by the Testing helpers. Others cover a failing write, the list's contents and order,
 * applying an image to the list, and the text dump. The expected values depend on the built-in
 * sentence table, so a change to its rows can require changes here.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "configdb/DBAccess.h"
#include "configdb/DBMemImage.h"
#include "configdb/DBN183Field.h"
#include "configdb/DBN183Sentence.h"
#include "configdb/DBN183Sentences.h"
#include "configdb/DBRecordKeys.h"
#include "configdb/TreeNode.h"
#include "configdb/testing/RecordWriter.h"
#include "configdb/testing/TreeImage.h"
#include "nmea/nmea2000/ReposDataType.h"

namespace Pelorvane {
namespace db_n183_test {

using Testing::Bytes;

// A translation tree holding only the "N183s" list.
struct SentenceTree {
  SentenceTree() {
    list = new DBN183Sentences(0, "N183s", nullptr);
    root.add(list);
  }
  DBN183Sentence& sentence(const std::string& formatter) {
    DBN183Sentence* s = list->findByFormatter(formatter);
    // Throws instead of returning null, so a formatter missing from the list ends the test with a
    // message, not a crash.
    if (s == nullptr) throw std::runtime_error("sentence not in the list");
    return *s;
  }
  // The view is taken over the bytes of image, so the tree has to outlive it.
  SentenceRecordView compose() {
    Testing::composeImage(image, root, kDbKindTranslate, "Pelorvane DB");
    SentenceRecordView view;
    sentenceViewOf(view, image.data(), image.usedSize(), kDbKindTranslate);
    return view;
  }

  DBComponent root;
  DBN183Sentences* list;
  DBMemImage image;
};

Bytes recordBytes(const void* record, size_t n) {
  const auto* p = static_cast<const uint8_t*>(record);
  return Bytes(p, p + n);
}

// Positions in image order, which shows both which definitions became fields and the order they
// were written in.
std::vector<uint8_t> fieldNumbers(const SentenceRecordView& view) {
  std::vector<uint8_t> numbers;
  for (uint32_t i = 0; i < view.records.fieldCount; ++i) {
    numbers.push_back(view.records.fields[i].position);
  }
  return numbers;
}

TEST(N183Elements, SentenceRecordsFollowTheTable) {
  // The flags follow from the enable used: GSV is transmitted, 0x80, plus 1 for a multi-part
  // sentence, giving 0x81; RMA is only received, giving 0x40.
  const struct {
    const char* what;
    const char* formatter;
    bool rx;
    Testing::SentenceRecordSpec record;  // group id: the index to parent unless given
    std::vector<uint8_t> fields;
  } cases[] = {
      {"GSV: multi-part, its satellites repeat",
       "GSV",
       false,
       {.formatter = "GSV",
        .talker = "",
        .firstField = 0,
        .fieldCount = 5,
        .flags = 0x81,
        .tupleField = 1,
        .tupleSize = 4,
        .tupleRepository = RD_GNSSNumSVsInView,
        .tupleMaximum = 4,
        .tupleFieldIndex = 1},
       {2, 3, 4, 5, 6}},
      {"ABM: armoured, dedicated, multi-part with sequence identifier",
       "ABM",
       true,
       {.formatter = "ABM", .talker = "", .firstField = 0, .fieldCount = 3, .flags = 0x67},
       {4, 6, 7}},
      {"VDM: its sequence identifier feeds nothing and stays out",
       "VDM",
       true,
       {.formatter = "VDM", .talker = "", .firstField = 0, .fieldCount = 3, .flags = 0x67},
       {3, 4, 5}},
      {"RMA: group 200",
       "RMA",
       true,
       {.formatter = "RMA",
        .talker = "",
        .firstField = 0,
        .fieldCount = 5,
        .flags = 0x40,
        .groupId = 200},
       {1, 3, 7, 8, 9}},
      {"AAM",
       "AAM",
       false,
       {.formatter = "AAM", .talker = "", .firstField = 0, .fieldCount = 4, .flags = 0x80},
       {0, 1, 2, 4}},
  };
  for (const auto& c : cases) {
    // A new tree for each case leaves one sentence enabled, so the image holds one record and its
    // first field is 0.
    SentenceTree tree;
    DBN183Sentence& s = tree.sentence(c.formatter);
    (c.rx ? s.rxEnabled : s.txEnabled) = true;
    const SentenceRecordView view = tree.compose();
    ASSERT_EQ(view.records.recordCount, 1u) << c.what;
    Testing::SentenceRecordSpec expected = c.record;
    // Talker and period are taken from the element and its table row, so the cases need not repeat
    // table values.
    const std::string talker = s.talker();
    expected.talker = talker.c_str();
    // 0 stands for a group id the case leaves out; only RMA gives its own.
    if (expected.groupId == 0) expected.groupId = static_cast<uint8_t>(s.indexToParent());
    expected.period = static_cast<uint16_t>(s.entry()->period);
    EXPECT_EQ(recordBytes(sentenceRecordAt(view, 0), 20), Testing::sentenceRecord(expected))
        << c.what;
    EXPECT_EQ(fieldNumbers(view), c.fields) << c.what;
  }
  // The formatter's characters read backwards in the image.
  SentenceTree tree;
  tree.sentence("AAM").txEnabled = true;
  const SentenceRecordView view = tree.compose();
  EXPECT_EQ(recordBytes(sentenceRecordAt(view, 0), 4), (Bytes{0x00, 0x4D, 0x41, 0x41}));
}

TEST(N183Elements, FieldRecordsCarryUnitsValidityAndAlternatives) {
  SentenceTree tree;
  tree.sentence("MWV").rxEnabled = true;
  const SentenceRecordView view = tree.compose();
  // The unit letter and the status get no records of their own; the angle's record refers to them
  // by field number.
  ASSERT_EQ(view.records.fieldCount, 2u);
  // The wind angle: reference letter in field 1, validated by the status in field 4 (kind 2);
  // its received letter may name any unit of the chain.
  EXPECT_EQ(recordBytes(&view.records.fields[0], 8),
            Testing::sentenceFieldRecord({.number = 0,
                                          .dataType = 6,
                                          .unitType = 27,
                                          .unitField = 1,
                                          .item = RD_WindDirection,
                                          .decimals = -1,
                                          .validityField = 4,
                                          .flags = 0x62}));
  // The speed is the second record but sentence field 2: the number is the place in the sentence,
  // counted from 0, not in the block.
  EXPECT_EQ(recordBytes(&view.records.fields[1], 8),
            Testing::sentenceFieldRecord(
                {.number = 2, .dataType = 6, .unitType = 0, .item = RD_WindSpeed, .flags = 0x60}));
}

TEST(N183Elements, DisabledSentencesWriteNothingAndLeaveNoGap) {
  SentenceTree tree;
  tree.sentence("AAM").txEnabled = true;
  tree.sentence("APB").rxEnabled = true;  // ABM between them stays disabled
  const SentenceRecordView view = tree.compose();
  ASSERT_EQ(view.records.recordCount, 2u);
  EXPECT_EQ(sentenceRecordAt(view, 0)->firstField, 0u);
  EXPECT_EQ(sentenceRecordAt(view, 1)->formatter, 0x41504200u);
  // AAM's four fields take places 0 to 3, so APB starts at 4; ABM's three fields take none.
  EXPECT_EQ(sentenceRecordAt(view, 1)->firstField, 4u);
  EXPECT_EQ(view.records.fieldCount, 4u + 9u);
  // ABM's record number is that of the slot it would have, not written.
  EXPECT_EQ(sentenceRecordAt(view, 1)->source, tree.sentence("APB").indexToParent());
}

TEST(N183Elements, OverflowingPeriodStopsTheRecord) {
  SentenceTree tree;
  DBN183Sentence& hdt = tree.sentence("HDT");
  hdt.rxEnabled = true;
  // The first value that no longer fits the record's 16-bit period.
  hdt.txPeriod = 65536;
  // 64 bytes are ample for one 20-byte record, so lack of room is not what makes the write throw.
  tree.image.setFixedImageCapacity(64);
  EXPECT_THROW(hdt.writeOwnRecord(tree.image, kDbKeySentences), std::runtime_error);
  EXPECT_EQ(tree.image.cursor(), 0u);
}

TEST(N183Elements, ListHoldsSentencesWithData) {
  SentenceTree tree;
  EXPECT_EQ(tree.list->findByFormatter("ACK"), nullptr);  // a number that feeds nothing
  EXPECT_EQ(tree.list->findByFormatter("ALM"), nullptr);  // counters and unconverted words
  EXPECT_EQ(tree.list->findByFormatter("ZZZ"), nullptr);
  // getId returns the table row, so this offers HDT a second time; the equal element stays and
  // null comes back.
  EXPECT_EQ(tree.list->addSentence(tree.sentence("HDT").getId()), nullptr);  // present: no field
  uint32_t previous = 0;
  for (const auto& child : tree.list->childNodes()) {
    const auto& s = dynamic_cast<const DBN183Sentence&>(*child);
    // Strictly greater, so a sentence listed twice would fail as well.
    EXPECT_GT(s.formatterValue(), previous);  // the device searches them in this order
    previous = s.formatterValue();
  }
}

TEST(N183Elements, ApplyingAnImageSetsEnablesAndPeriodsOnly) {
  SentenceTree tree;
  // Everything starts enabled so that sentences missing from the image can be seen to go off.
  tree.list->enableAll();
  tree.sentence("RMC").txPeriod = 3000;
  // HDT is received only, 0x40, at 500 ms. XYZ has both enables set but is not in the list, so
  // applying it must change nothing and raise no error.
  const Bytes image = Testing::image(
      kDbKindTranslate, "Device",
      {Testing::block(kDbKeySentences, {Testing::sentenceRecord({.formatter = "HDT",
                                                                 .talker = "XX",
                                                                 .firstField = 0,
                                                                 .fieldCount = 1,
                                                                 .flags = 0x40,
                                                                 .period = 500}),
                                        Testing::sentenceRecord({.formatter = "XYZ",
                                                                 .talker = "GP",
                                                                 .firstField = 1,
                                                                 .fieldCount = 0,
                                                                 .flags = 0xC0})}),
       Testing::block(kDbKeySentenceFields, {Testing::sentenceFieldRecord(
                                                {.number = 0, .dataType = 6, .unitType = 3})})});
  DBAccess access;
  access.load(image.data(), image.size());
  tree.list->applyImage(access.sentenceRecordView());
  DBN183Sentence& hdt = tree.sentence("HDT");
  EXPECT_TRUE(hdt.rxEnabled);
  EXPECT_FALSE(hdt.txEnabled);
  EXPECT_EQ(hdt.txPeriod, 500u);
  EXPECT_NE(hdt.talker(), "XX");
  // The image holds no RMC record, so its enables go off while the edited period survives.
  EXPECT_FALSE(tree.sentence("RMC").isEnabled());
  EXPECT_EQ(tree.sentence("RMC").txPeriod, 3000u);
}

TEST(N183Elements, DumpExplainsTheSentence) {
  SentenceTree tree;
  // No image is composed in this test, so the indices that the dump prints are refreshed here.
  tree.root.refreshIndices();
  TreeNode node;
  tree.sentence("GSV").dumpTree(node);
  EXPECT_EQ(node.text(), "GSV - GNSS Satellites in View");
  std::vector<std::string> lines;
  for (const TreeNode& line : node.children()) lines.push_back(line.text());
  ASSERT_GE(lines.size(), 15u);
  // The base element's four lines come first, so the sentence's own lines begin at 4 and this is
  // the fourth of them.
  EXPECT_EQ(lines[7], "Multi Part Settings : Std Multi part");
  EXPECT_EQ(lines[8], "N183 Field Size 5");
  EXPECT_EQ(lines[9], "First tuple field index: 1");
  EXPECT_EQ(lines[12], "Tuple repos : RD_GNSSNumSVsInView");

  TreeNode wind;
  tree.sentence("MWV").dumpTree(wind);
  // The two fields are the last children of the node, after the sentence's own lines; the angle is
  // the first of them.
  const TreeNode& angle = wind.children()[wind.children().size() - 2];
  EXPECT_EQ(angle.text(), "0: Wind angle");
  std::vector<std::string> fieldLines;
  for (const TreeNode& line : angle.children()) fieldLines.push_back(line.text());
  EXPECT_EQ(fieldLines[4], "Field Type : DT0183_VariableNumber(6)");
  EXPECT_EQ(fieldLines[7], "Unit Type  : N183U_WindReference(27)");
  EXPECT_EQ(fieldLines[9], "Validity Field 4");
}

}  // namespace
}  // namespace Pelorvane

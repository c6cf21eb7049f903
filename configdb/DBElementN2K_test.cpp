/*
 * Checks the PGN list, its PGN elements and their fields against the dictionary, from construction
 * to the bytes written. Most tests build a PgnTree, enable a few PGNs, compose an image and read
 * the records back through a view. Expected field records are derived from the dictionary and link
 * tables, while PGN records are spelled out in the test. Other cases cover refused values, legacy
 * structures, applying a device image, list contents and the text dump.
 */
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "configdb/DBAccess.h"
#include "configdb/DBElementN2KField.h"
#include "configdb/DBElementN2KPGN.h"
#include "configdb/DBElementN2KPGNs.h"
#include "configdb/DBMemImage.h"
#include "configdb/DBRecordKeys.h"
#include "configdb/LegacyStructure.h"
#include "configdb/TreeNode.h"
#include "configdb/testing/RecordWriter.h"
#include "configdb/testing/TreeImage.h"
#include "foundation/DesktopErr.h"
#include "nmea/nmea2000/N2kDictionary.h"

namespace Pelorvane {
namespace {

using Testing::Bytes;

// A translation tree holding only the "N2Ks" list.
struct PgnTree {
  explicit PgnTree(uint32_t structureVersion = 0,
                   const std::set<uint32_t>& excluded = std::set<uint32_t>{})
      : excluded(excluded) {
    // The list keeps a reference to the set, so it must be bound to the member; the parameter of
    // the same name may be a temporary that is gone after construction.
    list = new DBElementN2KPGNs(0, "N2Ks", nullptr, this->excluded);
    list->setStructureVersion(structureVersion);
    // The list's constructor has already filled it for version 0, so it has to be filled again
    // once the version is set.
    list->populate();
    root.add(list);
    // Tree and image must agree on the version, because fields are chosen by the list's version
    // and indexes are mapped by the image's.
    image.setStructureVersion(structureVersion);
  }
  DBElementN2KPGN& pgn(uint32_t number) {
    DBElementN2KPGN* p = list->findByPgn(number);
    // Throwing makes a missing PGN fail the test with a message instead of a null dereference.
    if (p == nullptr) throw std::runtime_error("PGN not in the list");
    return *p;
  }
  // The PGN and PGN field blocks written, with their counts.
  PgnRecordView compose() {
    // The view is made over the image's own bytes, so the tree must outlive it.
    Testing::composeImage(image, root, kDbKindTranslate, "Pelorvane DB");
    PgnRecordView view;
    pgnViewOf(view, image.data(), image.usedSize(), kDbKindTranslate);
    return view;
  }

  // Declared before root so that it is destroyed after it, since the list refers to this set.
  std::set<uint32_t> excluded;
  DBComponent root;
  DBElementN2KPGNs* list;
  DBMemImage image;
};

Bytes recordBytes(const void* record, size_t n) {
  const auto* p = static_cast<const uint8_t*>(record);
  return Bytes(p, p + n);
}

// The field record a field of the dictionary should become: its dictionary index, offset and
// width from the dictionary, the role bits and byte 7 as given.
Bytes expectedField(uint32_t pgn, uint8_t number, uint8_t flags, uint8_t item) {
  // Uses the dictionary index unmapped, so the result fits only images of the current structure.
  const PgnFieldEntry* f = findPgnField(findPgnEntry(pgn), number);
  return Testing::pgnFieldRecord({f->dictionaryIndex, flags, f->bitOffset, f->bits, number, item});
}

// The role bits a linked field takes from its link row.
uint8_t linkFlags(uint32_t pgn, uint8_t number) {
  // Mirrors the lowest three descriptor bits set by DBElementN2KField::buildRecord. The link is
  // not tested for null, so call it only for a linked field.
  const FieldRepositoryLinkEntry* link = findFieldRepositoryLink(pgn, number);
  return static_cast<uint8_t>((link->flag1 ? 1 : 0) | (link->flag2 ? 2 : 0) |
                              (link->reservedCheck ? 4 : 0));
}

// One expected field record, in the order written. The item is byte 7: the reference type for a
// reference field, otherwise the repository type.
struct FieldCase {
  uint8_t number;
  uint8_t roles;  // unlinked: 8 reference, 16 instance; a linked field takes its link's flags
  uint8_t item;
};

TEST(N2kElements, PgnRecordsFollowTheDictionary) {
  // The outer flags only switch the enables, while the record's flags also contain the priority:
  // 0x40 with priority 2 is expected as 0x42. In the heading case field 4 comes last, although it
  // is added before the data field whose link names it, so the records do not follow the order of
  // insertion.
  const struct {
    const char* what;
    uint32_t pgn;
    uint8_t flags;  // enables
    Testing::PgnRecordSpec record;
    std::vector<FieldCase> fields;
    bool withoutGroup = false;
  } cases[] = {
      {"the modifier enters as reference field",
       127250,
       0x40,
       {.pgn = 127250, .firstField = 0, .fieldCount = 4, .size = 8, .flags = 0x42, .period = 100},
       {{1, 0, 70}, {2, 0, 76}, {3, 0, 77}, {4, 8, 1}}},
      {"an instance field",
       127488,
       0x80,
       {.pgn = 127488, .firstField = 0, .fieldCount = 4, .size = 8, .flags = 0x82, .period = 100},
       {{0, 16, 0}, {1, 0, 36}, {2, 0, 25}, {3, 0, 38}}},
      {"repeating group present, variable size kept",
       129540,
       0xC0,
       {.pgn = 129540,
        .firstField = 0,
        .fieldCount = 9,
        .size = 255,
        .tupleIndex = 2,
        .tupleSize = 7,
        .tupleBits = 96,
        .countItem = 51,
        .flags = 0xC6,
        .period = 1000},
       {{1, 0, 55},
        {3, 0, 51},
        {4, 0, 65},
        {5, 0, 64},
        {6, 0, 63},
        {7, 0, 68},
        {8, 0, 67},
        {9, 0, 66},
        {10, 0, 0}}},
      {"repeating group absent, size of the fixed part",
       129540,
       0x40,
       {.pgn = 129540, .firstField = 0, .fieldCount = 2, .size = 3, .flags = 0x46, .period = 1000},
       {{1, 0, 55}, {3, 0, 51}},
       true},
  };
  for (const auto& c : cases) {
    // A fresh tree for each case leaves just one PGN enabled, which is why exactly one record is
    // expected.
    PgnTree tree;
    DBElementN2KPGN& pgn = tree.pgn(c.pgn);
    pgn.setRxEnabled((c.flags & 0x40) != 0);
    pgn.setTxEnabled((c.flags & 0x80) != 0);
    if (c.withoutGroup) {
      // Group fields are gathered first and removed afterwards, because removing a child during
      // the walk would disturb the iteration. The record is then expected with size 3 instead of
      // 255 and with no tuple.
      std::vector<std::shared_ptr<DBLeaf>> group;
      for (const auto& child : pgn.childNodes()) {
        if (dynamic_cast<DBElementN2KField&>(*child).inRepeatingGroup()) group.push_back(child);
      }
      for (const auto& field : group) pgn.remove(field);
    }
    const PgnRecordView view = tree.compose();
    ASSERT_EQ(view.records.recordCount, 1u) << c.what;
    Testing::PgnRecordSpec expected = c.record;
    // The position depends on how many elements precede this one in the list, so it is taken from
    // the tree and not written into the table.
    expected.position = static_cast<uint8_t>(pgn.indexToParent());
    EXPECT_EQ(recordBytes(pgnRecordAt(view, 0), 16), Testing::pgnRecord(expected)) << c.what;
    ASSERT_EQ(view.records.fieldCount, c.fields.size()) << c.what;
    for (size_t i = 0; i < c.fields.size(); ++i) {
      const FieldCase& f = c.fields[i];
      // Linked fields get their role bits from the link table; the case's own roles value is
      // ignored for them.
      const bool linked = findFieldRepositoryLink(c.pgn, f.number) != nullptr;
      const uint8_t roles = linked ? linkFlags(c.pgn, f.number) : f.roles;
      EXPECT_EQ(recordBytes(&view.records.fields[i], 8),
                expectedField(c.pgn, f.number, roles, f.item))
          << c.what << ", field " << int{f.number};
    }
  }
}

TEST(N2kElements, ValuesThatDoNotFitStopTheRecordWithNothingAppended) {
  PgnTree tree;
  DBElementN2KPGN& heading = tree.pgn(127250);
  heading.setRxEnabled(true);
  tree.image.setFixedImageCapacity(256);
  const uint32_t cursor = tree.image.cursor();
  // One more than the record's 16-bit period can hold; the setter accepts it and the error appears
  // on writing.
  heading.setTxPeriod(65536);
  try {
    heading.writeOwnRecord(tree.image, kDbKeyPgns);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Assert_Range: Overflowing range");
  }
  // The record is assembled in a local buffer before it reaches the image, so the cursor must not
  // have moved.
  EXPECT_EQ(tree.image.cursor(), cursor);
  heading.setTxPeriod(65535);
  EXPECT_EQ(heading.writeOwnRecord(tree.image, kDbKeyPgns), 1u);

  // 256 field elements: any dictionary fields will do.
  for (uint32_t g = 0; heading.childCount() < 256; ++g) heading.addField(g, nullptr, 0, false);
  // The field count is a single byte, so 256 children overflow it while the period of 65535 is
  // still valid.
  const uint32_t before = tree.image.cursor();
  EXPECT_THROW(heading.writeOwnRecord(tree.image, kDbKeyPgns), std::runtime_error);
  EXPECT_EQ(tree.image.cursor(), before);

  // A dictionary index wider than the record's ten bits is refused, not cut.
  const auto* field = dynamic_cast<DBElementN2KField*>(heading.childNodes().begin()->get());
  uint8_t record[8];
  EXPECT_THROW(field->buildRecord(1024, record), std::runtime_error);
  field->buildRecord(1023, record);
  // Joins the little-endian descriptor and shifts out the six low bits, leaving the index alone.
  EXPECT_EQ((record[0] | record[1] << 8) >> 6, 1023);
}

TEST(N2kElements, FieldRolesAreExclusive) {
  PgnTree tree;
  DBElementN2KPGN& heading = tree.pgn(127250);
  const FieldRepositoryLinkEntry* link = findFieldRepositoryLink(127250, 1);
  const PgnEntry* entry = heading.entry();
  // Returns the message of a DesktopErr, or an empty string when nothing was thrown. Other
  // exception types pass through and fail the test.
  auto codeOf = [&](auto make) {
    try {
      make();
    } catch (const DesktopErr& e) {
      return std::string(e.what());
    }
    return std::string();
  };
  EXPECT_EQ(
      codeOf([&] { DBElementN2KField(entry->firstField + 1, "N2Ks", &heading, link, 0, true); }),
      "Field cannot be both a repository (data) and instance at the same time");
  EXPECT_EQ(
      codeOf([&] { DBElementN2KField(entry->firstField + 4, "N2Ks", &heading, nullptr, 1, true); }),
      "Field cannot be both a reference type and instance at the same time");
  // The row count is the first invalid index. No roles conflict here, so the check on the row is
  // the one reached.
  EXPECT_THROW(DBElementN2KField(kPgnFieldCount, "N2Ks", &heading, nullptr, 0, false),
               std::runtime_error);
}

TEST(N2kElements, LegacyStructureLeavesOutWhatOlderFirmwareDoesNotKnow) {
  EXPECT_EQ(legacyExcludedPgnIndices().size(), 35u);
  // Both parts of the legacy setup are needed: the excluded set removes whole PGNs, and the
  // version removes single fields from those that remain.
  PgnTree legacy(21000, legacyExcludedPgnIndices());
  for (uint32_t index : legacyExcludedPgnIndices()) {
    EXPECT_EQ(legacy.list->findByPgn(getPgnEntryByIndex(index)->pgn), nullptr) << index;
  }
  // 127489's fields have dictionary indexes 109 to 120: 116 stays out, 117 and up move down.
  DBElementN2KPGN& engine = legacy.pgn(127489);
  engine.setTxEnabled(true);
  const PgnRecordView view = legacy.compose();
  ASSERT_EQ(view.records.recordCount, 1u);
  std::vector<uint32_t> written;
  for (uint32_t i = 0; i < view.records.fieldCount; ++i) {
    written.push_back(fieldDictionaryIndex(view.records.fields[i]));
  }
  // Indexes 109 to 115 keep their numbers, while 117 to 120 are written as 116 to 119. The value
  // 116 in this list is therefore the former 117.
  EXPECT_EQ(written,
            (std::vector<uint32_t>{105, 109, 110, 111, 112, 113, 114, 115, 116, 117, 118, 119}));
  // No field of the legacy list has an index without an older equivalent.
  for (const auto& child : legacy.list->childNodes()) {
    for (const auto& field : dynamic_cast<DBElementN2KPGN&>(*child).childNodes()) {
      const auto& f = dynamic_cast<DBElementN2KField&>(*field).definition();
      EXPECT_TRUE(mapDdIndexToV2(f.dictionaryIndex).found) << f.pgn << " field " << f.number;
    }
  }
  EXPECT_LT(legacy.pgn(129284).childCount(), findPgnEntry(129284)->fieldCount);

  // A field made for the current structure and written into a legacy image has no equivalent.
  PgnTree current;
  current.pgn(127489).setTxEnabled(true);
  // Only the image is switched to the legacy structure. The tree was filled for version 0 and
  // still holds the field with index 116, so the mapping fails during writing.
  current.image.setStructureVersion(21000);
  try {
    current.compose();
    FAIL() << "no error";
  } catch (const DesktopErr& e) {
    EXPECT_EQ(e.code(), -3199);
    EXPECT_STREQ(e.what(),
                 "DBElementN2KField::makeControlDDIndex : DD index 116 of PGN 127489 has no v2 "
                 "library equivalent - field should have been excluded");
  }
}

TEST(N2kElements, DisabledPgnsWriteNothingAndLeaveNoGap) {
  PgnTree tree;
  tree.pgn(127250).setRxEnabled(true);
  tree.pgn(127257).setTxEnabled(true);  // 127251 between them stays disabled
  // Confirms that the disabled PGN really lies between the two enabled ones; otherwise the test
  // would say nothing about gaps.
  ASSERT_LT(tree.pgn(127250).indexToParent(), tree.pgn(127251).indexToParent());
  ASSERT_LT(tree.pgn(127251).indexToParent(), tree.pgn(127257).indexToParent());
  const PgnRecordView view = tree.compose();
  ASSERT_EQ(view.records.recordCount, 2u);
  EXPECT_EQ(pgnRecordAt(view, 0)->pgn, 127250u);
  EXPECT_EQ(pgnRecordAt(view, 0)->firstField, 0u);
  EXPECT_EQ(pgnRecordAt(view, 1)->pgn, 127257u);
  // The four heading fields take indexes 0 to 3, so the next enabled PGN starts at 4. The fields
  // of 127251 are not counted.
  EXPECT_EQ(pgnRecordAt(view, 1)->firstField, 4u);
  EXPECT_EQ(view.records.fieldCount, 4u + 3u);
  // The last argument counts from the PGN's own first field: 2 selects the third one, at index 4 +
  // 2 = 6 of the whole block.
  const DBPgnFieldRecord* roll = pgnFieldOf(&view.records, pgnRecordAt(view, 1), 2);
  ASSERT_NE(roll, nullptr);
  EXPECT_EQ(roll->fieldNumber, 3);
}

TEST(N2kElements, ApplyingAnImageSetsEnablesAndPeriods) {
  PgnTree tree;
  // Everything starts enabled, so an enable that is off at the end was cleared by applyImage. The
  // two periods set next differ from the image: 500 must be replaced by 250, and 700 must survive
  // because 127251 has no record.
  tree.list->enableAll();
  tree.pgn(127250).setTxPeriod(500);
  tree.pgn(127251).setTxPeriod(700);
  const Bytes image =
      Testing::image(kDbKindTranslate, "Device",
                     {Testing::block(kDbKeyPgns, {Testing::pgnRecord({.pgn = 127250,
                                                                      .firstField = -1,
                                                                      .fieldCount = 0,
                                                                      .size = 8,
                                                                      .flags = 0x40,
                                                                      .period = 250}),
                                                  Testing::pgnRecord({.pgn = 127257,
                                                                      .firstField = -1,
                                                                      .fieldCount = 0,
                                                                      .size = 8,
                                                                      .flags = 0x87,
                                                                      .period = 2000}),
                                                  Testing::pgnRecord({.pgn = 65280,
                                                                      .firstField = -1,
                                                                      .fieldCount = 0,
                                                                      .size = 8,
                                                                      .flags = 0xC0,
                                                                      .period = 10})})});
  DBAccess access;
  access.load(image.data(), image.size());
  tree.list->applyImage(access.pgnRecordView());
  EXPECT_TRUE(tree.pgn(127250).rxEnabled());
  EXPECT_FALSE(tree.pgn(127250).txEnabled());
  EXPECT_EQ(tree.pgn(127250).getTxPeriod(), 250u);
  // Flags 0x87 mean transmit only, with 7 in the priority bits; the element nevertheless keeps its
  // dictionary priority of 3.
  EXPECT_FALSE(tree.pgn(127257).rxEnabled());
  EXPECT_TRUE(tree.pgn(127257).txEnabled());
  EXPECT_EQ(tree.pgn(127257).getTxPeriod(), 2000u);
  EXPECT_EQ(tree.pgn(127257).priority(), 3);  // priority is not applied
  EXPECT_FALSE(tree.pgn(127251).isEnabled());
  EXPECT_EQ(tree.pgn(127251).getTxPeriod(), 700u);
}

TEST(N2kElements, ListHoldsThePgnsTheDeviceCanCarry) {
  // Both lists keep a reference to this set, so it is declared ahead of them.
  const std::set<uint32_t> none;
  DBElementN2KPGNs other(0, "Other", nullptr, none);
  EXPECT_EQ(other.childCount(), 0u);

  // ISO Acknowledgment: plain unsigned fields without links or groups give no element.
  const PgnEntry* ack = findPgnEntry(59392);
  // Asserts the conditions the next checks rest on: with a linked or repeating field in this PGN,
  // the expected null would no longer follow.
  for (uint32_t i = 0; i < ack->fieldCount; ++i) {
    ASSERT_EQ(findFieldRepositoryLink(59392, ack->fields[i].number), nullptr);
    ASSERT_FALSE(isRepeatingField(59392, ack->fields[i].number));
  }
  DBElementN2KPGNs list(0, "N2Ks", nullptr, none);
  EXPECT_EQ(list.findByPgn(59392), nullptr);
  EXPECT_EQ(list.addPgn(ack->index), nullptr);
  EXPECT_EQ(list.addPgn(28), nullptr);  // present already

  // PGN elements are the list's UI clients, named as the dictionary names the PGN.
  EXPECT_EQ(list.children().size(), list.childCount());
  DBElementN2KPGN* heading = list.findByPgn(127250);
  ASSERT_NE(heading, nullptr);
  // An element carries two names: the UI client shows the dictionary's, while the tree name is
  // inherited from the list and passed on to the fields.
  EXPECT_EQ(heading->uiClient()->getName(), "Vessel Heading");
  EXPECT_EQ(heading->DBLeaf::getName(), "N2Ks");
  list.populate();  // a refill leaves no client of the old elements listed
  EXPECT_EQ(list.children().size(), list.childCount());
  // Clients are added in the same order as the elements, so the first of each must belong
  // together.
  EXPECT_EQ(list.children().at(0),
            dynamic_cast<DBElementN2KPGN&>(**list.childNodes().begin()).uiClient());
}

TEST(N2kElements, DumpNamesThePgnAndItsFields) {
  PgnTree tree;
  DBElementN2KPGN& heading = tree.pgn(127250);
  heading.setRxEnabled(true);
  // No image is composed in this test, so the indexes are refreshed directly before the dump
  // prints them.
  tree.root.refreshIndices();
  TreeNode node;
  heading.dumpTree(node);
  EXPECT_EQ(node.text(), "127250:Vessel Heading");
  std::vector<std::string> lines;
  for (const TreeNode& line : node.children()) lines.push_back(line.text());
  // The base class contributes the first four lines, and the ten from DBElementN2KPGN::describe
  // occupy positions 4 to 13. At least one field node must follow them.
  ASSERT_GE(lines.size(), 4u + 11u);
  EXPECT_EQ(lines[0], "-Enabled: Yes");
  EXPECT_EQ(lines[4], "Number variants: 1");
  EXPECT_EQ(lines[5], "First Field index: 0");
  EXPECT_EQ(lines[6], "Size(Bytes) 8");
  EXPECT_EQ(lines[7], "Tx Rate 100 ms");
  EXPECT_EQ(lines[11], "Received: Yes");
  EXPECT_EQ(lines[12], "Transmitted: No");
  // Field nodes come after the text lines, so the last child is the last field, here the heading's
  // reference field.
  const TreeNode& reference = node.children().back();
  EXPECT_EQ(reference.text(), "4: Reference");
  std::vector<std::string> fieldLines;
  for (const TreeNode& line : reference.children()) fieldLines.push_back(line.text());
  EXPECT_EQ(fieldLines[4], "FieldNum:4");
  // Position 7 combines the bit offset into bytes and bits: the reference field starts at bit 56,
  // hence 7:0.
  EXPECT_EQ(fieldLines[7], "Field Index As Bytes::Bits:7:0");
  EXPECT_EQ(fieldLines[10], "Repository RD_NONE");
  EXPECT_EQ(fieldLines[12], "Reference Type:1");
}

}  // namespace
}  // namespace Pelorvane

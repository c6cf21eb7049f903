/*
 * Checks the tree's rules on small hand-built trees: order and duplicates, lookup, numbering,
 * writing, dumping and serial numbers. Most nodes are test classes whose enabled state and output
 * are fixed at construction, so the results rest on the tree code and not on the real elements.
 * Nodes handed to add belong to the tree from then on; the raw pointers kept beside them are valid
 * only while the tree holds the node.
 */
#include "configdb/DBComponent.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "configdb/DBElementN2KPGNs.h"
#include "configdb/DBMemImage.h"
#include "configdb/TreeNode.h"
#include "foundation/DesktopErr.h"

namespace Pelorvane {
namespace {

// A node of a test tree: enabled as told; for key 1 it writes its id as one byte when `writes`.
template <class Base>
class Node : public Base {
 public:
  Node(uint32_t id, std::string name, DBComposite* parent, bool enabled = true, bool writes = false)
      : Base(id, std::move(name), parent), enabled_(enabled), writes_(writes) {}
  bool isEnabled() const override { return enabled_; }
  uint32_t writeOwnRecord(DBMemImage& image, uint32_t key) override {
    // The 0 for another key, or for a node that does not write, is what makes a composite descend.
    if (key != 1 || !writes_) return 0;
    // With one byte per record, the image shows which nodes wrote and in which order.
    image.putByte(static_cast<uint8_t>(this->getId()));
    return 1;
  }

 private:
  bool enabled_;
  bool writes_;
};
using Leaf = Node<DBLeaf>;
using Element = Node<DBComposite>;

std::vector<uint32_t> idsOf(const DBComposite& c) {
  std::vector<uint32_t> ids;
  for (const auto& child : c.childNodes()) ids.push_back(child->getId());
  return ids;
}

TEST(ComponentTree, ChildrenAreOrderedByIdThenNameAndNumbered) {
  DBComposite list(0, "N2Ks", nullptr);
  // Added as 5, 2, 9, so the sorted result cannot come from the order of insertion.
  list.add(new Leaf(5, "N2Ks", &list));
  list.add(new Leaf(2, "N2Ks", &list));
  list.add(new Leaf(9, "N2Ks", &list));
  EXPECT_EQ(idsOf(list), (std::vector<uint32_t>{2, 5, 9}));
  std::vector<int> positions;
  for (const auto& child : list.childNodes()) positions.push_back(child->indexToParent());
  EXPECT_EQ(positions, (std::vector<int>{0, 1, 2}));

  // The same id and name: the first stays.
  const std::shared_ptr<DBLeaf> five = list.findChildById(5);
  // The newcomer is disabled, so both the pointer and the enabled state show that the earlier node
  // stayed.
  list.addChild(std::make_shared<Leaf>(5, "N2Ks", &list, false));
  EXPECT_EQ(list.childCount(), 3u);
  EXPECT_EQ(list.findChildById(5), five);
  EXPECT_TRUE(list.findChildById(5)->isEnabled());

  // The same id: ordered by name, a prefix first.
  DBComposite names(0, "names", nullptr);
  for (const char* n : {"b", "ab", "a"}) names.add(new Leaf(1, n, &names));
  std::vector<std::string> order;
  for (const auto& child : names.childNodes()) order.push_back(child->getName());
  EXPECT_EQ(order, (std::vector<std::string>{"a", "ab", "b"}));

  // Removing keeps the others' positions.
  list.remove(five);
  EXPECT_EQ(idsOf(list), (std::vector<uint32_t>{2, 9}));
  // 9 is now the second child but still says 2, because only addChild renumbers.
  EXPECT_EQ(list.findChildById(9)->indexToParent(), 2);

  const std::shared_ptr<DBLeaf> missing = list.findChildById(4);
  ASSERT_NE(missing, nullptr);
  EXPECT_TRUE(missing->getName().empty());

  Leaf leaf(1, "leaf", nullptr);
  // The refused leaf is freed by add itself, so the test has nothing to delete.
  EXPECT_THROW(leaf.add(new Leaf(2, "x", nullptr)), std::runtime_error);
  EXPECT_THROW(leaf.remove(missing), std::runtime_error);
}

TEST(ComponentTree, FindLooksAtItselfAndItsDirectChildrenOnly) {
  DBComponent root;
  root.setName("Pelorvane DB");
  auto* list = new Element(0, "N2Ks", nullptr);
  root.add(list);
  // The leaf shares id 0 with the list and the root, so only its depth keeps the root's find from
  // reaching it.
  list->add(new Leaf(0, "Deep", list));
  EXPECT_EQ(root.find(0, "N2Ks"), list);
  EXPECT_EQ(root.find(0, "Pelorvane DB"), &root);
  EXPECT_EQ(root.find(0, "Deep"), nullptr);

  // A list of another type under the name is no list; a missing one is an error.
  EXPECT_EQ(root.findN2Ks("N2Ks"), nullptr);
  try {
    root.findN183s("N183s");
    FAIL() << "no error";
  } catch (const DesktopErr& e) {
    EXPECT_EQ(e.code(), -3196);
    EXPECT_STREQ(e.what(), "Database \"N183s\" Not Found");
  }
  const std::set<uint32_t> none;
  auto* pgns = new DBElementN2KPGNs(0, "N2Ks", nullptr, none);
  DBComponent other;
  other.add(pgns);
  EXPECT_EQ(other.findN2Ks("N2Ks"), pgns);
}

// The middle element and one field under each of b and c are disabled, so gaps would show at both
// depths if disabled nodes took a number.
TEST(ComponentTree, EnabledNodesOfEachDepthAreNumberedWithoutGaps) {
  DBComponent root;
  auto* list = new Element(0, "N2Ks", nullptr);
  root.add(list);
  auto* a = new Element(1, "N2Ks", list);
  auto* b = new Element(2, "N2Ks", list, false);
  auto* c = new Element(3, "N2Ks", list);
  for (Element* e : {a, b, c}) list->add(e);
  a->add(new Leaf(10, "N2Ks", a));
  a->add(new Leaf(11, "N2Ks", a));
  b->add(new Leaf(20, "N2Ks", b));
  b->add(new Leaf(21, "N2Ks", b, false));
  c->add(new Leaf(30, "N2Ks", c, false));
  c->add(new Leaf(31, "N2Ks", c));
  root.refreshIndices();

  EXPECT_EQ(list->finalIndex(), 0);
  EXPECT_EQ(a->finalIndex(), 0);
  EXPECT_EQ(b->finalIndex(), 0);  // disabled
  EXPECT_EQ(c->finalIndex(), 1);
  // Fields count across their elements by their own state, also under a disabled element.
  auto finals = [](const DBComposite& e) {
    std::vector<int> out;
    for (const auto& child : e.childNodes()) out.push_back(child->finalIndex());
    return out;
  };
  // In tree order the enabled fields 10, 11, 20 and 31 take 0, 1, 2 and 3; the disabled 21 and 30
  // get 0.
  EXPECT_EQ(finals(*a), (std::vector<int>{0, 1}));
  EXPECT_EQ(finals(*b), (std::vector<int>{2, 0}));
  EXPECT_EQ(finals(*c), (std::vector<int>{0, 3}));
  EXPECT_EQ(a->firstEnabledChildIndex(), 0u);
  // Field 30 comes first but is disabled, so the answer is the 3 of field 31 and not the 0 of
  // field 30.
  EXPECT_EQ(c->firstEnabledChildIndex(), 3u);
  // This element only names the list as its parent; it is never added to it and so has no effect
  // on the numbering.
  Element empty(4, "N2Ks", list);
  EXPECT_EQ(empty.firstEnabledChildIndex(), 0xFFFFFFFFu);
}

// The writer reports one record of its own, so its leaf 7 is never asked. The silent element
// reports 0, so its leaves 8 and 9 write instead: three records in all, as the bytes 1, 8 and 9.
TEST(ComponentTree, NodesThatWriteTheirOwnRecordDoNotDescend) {
  DBComposite list(0, "list", nullptr);
  auto* writer = new Element(1, "list", &list, true, true);
  auto* silent = new Element(2, "list", &list, true, false);
  list.add(writer);
  list.add(silent);
  writer->add(new Leaf(7, "list", writer, true, true));
  silent->add(new Leaf(8, "list", silent, true, true));
  silent->add(new Leaf(9, "list", silent, true, true));
  DBMemImage image;
  image.setFixedImageCapacity(16);
  EXPECT_EQ(list.writeRecords(image, 1), 3u);
  EXPECT_EQ(image.data()[0], 1);
  EXPECT_EQ(image.data()[1], 8);
  EXPECT_EQ(image.data()[2], 9);
  // No node answers to key 2, so the walk visits the whole tree and adds up to 0.
  EXPECT_EQ(list.writeRecords(image, 2), 0u);
}

TEST(ComponentTree, DumpDescribesEveryNode) {
  DBComponent root;
  root.setName("Pelorvane DB");
  auto* list = new Element(0, "N2Ks", nullptr);
  root.add(list);
  for (uint32_t id : {1u, 3u, 5u}) list->add(new Leaf(id, "N2Ks", list));
  list->add(new Leaf(7, "N2Ks", list, false));
  root.refreshIndices();
  TreeNode dump;
  root.dumpTree(dump);
  EXPECT_EQ(dump.text(), "Pelorvane DB");
  EXPECT_TRUE(dump.isHeading());
  // The root describes itself by its text and heading flag and adds no lines, which leaves the
  // list as its only child.
  ASSERT_EQ(dump.children().size(), 1u);
  const TreeNode& listNode = dump.children()[0];
  ASSERT_EQ(listNode.children().size(), 4u + 4u);  // its own four lines, then its four children
  // Entries 0 to 3 are the list's own lines, so entry 7 is the child at position 3, the disabled
  // leaf with id 7.
  const TreeNode& disabled = listNode.children()[7];
  std::vector<std::string> lines;
  for (const TreeNode& line : disabled.children()) lines.push_back(line.text());
  EXPECT_EQ(lines, (std::vector<std::string>{"-Enabled: No", "-Index Orig: 7", "-Index Final: 0",
                                             "-Index To Parent: 3"}));
}

TEST(ComponentTree, NodesMadeOnSeveralThreadsGetDistinctSerials) {
  constexpr int kThreads = 4;
  constexpr int kEach = 2000;
  // Sized before the threads start, so that each thread appends only to its own inner vector and
  // no lock is needed.
  std::vector<std::vector<int>> serials(kThreads);
  {
    // The threads join when this vector leaves the inner block, so the serials are complete before
    // they are read.
    std::vector<std::jthread> makers;
    for (int t = 0; t < kThreads; ++t) {
      // The index is captured by value, since the loop changes it while the thread is running.
      makers.emplace_back([&serials, t] {
        for (int i = 0; i < kEach; ++i) serials[t].push_back(DBLeaf(0, "", nullptr).serial());
      });
    }
  }
  std::set<int> distinct;
  for (const auto& s : serials) distinct.insert(s.begin(), s.end());
  // 4 threads with 2000 nodes each must give 8000 different numbers; a serial handed out twice
  // would make the set smaller.
  EXPECT_EQ(distinct.size(), static_cast<size_t>(kThreads * kEach));
}

}  // namespace
}  // namespace Pelorvane

/*
 * Checks the listener, value, visibility and warning rules of the client base through small test
 * clients, and the child list on its own. Most checks sit in a table of named lambdas; the first
 * test runs each on a newly built Family, so counts such as reflects start from zero. The observer
 * cases cover both orders of destruction, client first and observer first.
 */
#include "datamodel/uiclients/UiClientBase.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

#include "datamodel/testing/UiTestClients.h"

namespace Pelorvane {
namespace {

using Testing::ItemsClient;
using Testing::RecordingReflect;

// A channel-like parent with one child, and an observer on the child.
struct Family {
  // Destruction runs in reverse: the observer goes first, then the child, then the parent the
  // child points to.
  ItemsClient parent{{"a"}};
  ItemsClient child{{"x", "yy"}, &parent};
  RecordingReflect observer;
  Family() { child.addObserver(&observer); }
};

struct BaseCase {
  const char* what;
  std::function<void(Family&)> check;
};

const BaseCase kBaseCases[] = {
    {"an empty value changes nothing, acknowledged or not",
     [](Family& f) {
       f.parent.setValue("kept", false);
       f.parent.setWarnings(3);
       RecordingReflect watcher;
       f.parent.addObserver(&watcher);
       // Asks for acknowledgement on purpose: the empty text must return before that step, so the
       // 3 warnings stay.
       f.parent.setValue("", true);
       EXPECT_EQ(f.parent.getValue(), "kept");
       EXPECT_EQ(f.parent.getWarnings(), 3);
       EXPECT_EQ(watcher.reflects, 0);
     }},
    {"a value is stored and every listener told once",
     [](Family& f) {
       f.child.setValue("yy", false);
       EXPECT_EQ(f.child.getValue(), "yy");
       EXPECT_EQ(f.observer.reflects, 1);
     }},
    {"the same observer added twice is attached and told once",
     [](Family& f) {
       f.child.addObserver(&f.observer);
       // The second add returns before attach, so the count stays at 1.
       EXPECT_EQ(f.observer.attaches, 1);
       EXPECT_EQ(f.observer.attachedClient(), &f.child);
       EXPECT_EQ(f.child.listeners().size(), 1u);
       f.child.notifyListeners();
       EXPECT_EQ(f.observer.reflects, 1);
     }},
    {"a client without items is not visible, flag or not",
     [](Family& f) {
       EXPECT_TRUE(f.child.isVisible());
       f.child.setVisible(false);
       EXPECT_FALSE(f.child.isVisible());
       // Its visible flag is still set by default; the missing items alone hide it.
       ItemsClient empty;
       EXPECT_FALSE(empty.isVisible());
     }},
    {"an empty only item is one character wide; else the longest item",
     [](Family& f) {
       EXPECT_EQ(f.child.maxStringLength(), 2u);
       // The search for the longest item starts at 1, so an item of length 0 cannot lower it.
       EXPECT_EQ(ItemsClient({""}).maxStringLength(), 1u);
       EXPECT_EQ(ItemsClient().maxStringLength(), 1u);
     }},
    {"a child's acknowledgement goes to its parent",
     [](Family& f) {
       f.parent.setWarnings(4);
       f.child.setWarnings(2);
       // The parent's count moves from 4 to 0 with 4 kept as the previous count, while the child
       // keeps its 2.
       f.child.setValue("x", true);
       EXPECT_EQ(f.child.getWarnings(), 2);
       EXPECT_EQ(f.parent.getWarnings(), 0);
       EXPECT_TRUE(f.parent.warningsChanged());
     }},
    {"warningsChanged reports one transition",
     [](Family& f) {
       f.parent.setWarnings(3);
       // The first call leaves 0 and 3 as previous and current, the second 3 and 3, so no change
       // is left to report.
       f.parent.setWarnings(3);
       EXPECT_FALSE(f.parent.warningsChanged());
       f.parent.setWarnings(0);
       EXPECT_TRUE(f.parent.warningsChanged());
       // Moves the current 0 into the previous count, which was 3, so both are equal again.
       f.parent.acknowledgeWarnings();
       EXPECT_FALSE(f.parent.warningsChanged());
     }},
    {"a listener added while the list notifies is told as well",
     [](Family& f) {
       RecordingReflect late;
       // `late` lands at index 1 while index 0 is being told; the loop reads the size again and
       // reaches it in the same pass.
       f.observer.onReflect = [&] { f.child.addObserver(&late); };
       f.child.notifyListeners();
       EXPECT_EQ(late.reflects, 1);
       // The lambda refers to `late`, which dies before the observer does.
       f.observer.onReflect = nullptr;
     }},
    {"removing an observer takes it off and detaches it; a stranger is left alone",
     [](Family& f) {
       RecordingReflect stranger;
       f.parent.addObserver(&stranger);
       // The child never listed the stranger, so nothing is erased and detach is not called.
       f.child.removeObserver(&stranger);
       EXPECT_EQ(stranger.detaches, 0);
       EXPECT_EQ(stranger.attachedClient(), &f.parent);
       f.child.removeObserver(&f.observer);
       EXPECT_TRUE(f.child.listeners().empty());
       EXPECT_EQ(f.observer.detaches, 1);
       EXPECT_EQ(f.observer.attachedClient(), nullptr);
     }},
    {"destroying an observed client detaches its observers",
     [](Family& f) {
       RecordingReflect second;
       {
         ItemsClient observed({"a"});
         // The family's child lists this observer too; only the dying client detaches it here.
         observed.addObserver(&f.observer);
         observed.addObserver(&second);
       }
       EXPECT_EQ(f.observer.attachedClient(), nullptr);
       EXPECT_EQ(f.observer.detaches, 1);
       EXPECT_EQ(second.detaches, 1);
     }},
    {"an observer destroyed first leaves no listener behind",
     [](Family& f) {
       {
         RecordingReflect shortLived;
         f.child.addObserver(&shortLived);
       }
       // Only the family's own observer is left.
       EXPECT_EQ(f.child.listeners().size(), 1u);
       f.child.setValue("yy", false);  // would reach freed memory under ASan
       EXPECT_EQ(f.observer.reflects, 1);
     }},
    {"an observer of two clients takes itself off both when it dies",
     [](Family& f) {
       {
         RecordingReflect both;
         // Attached to two clients in turn, so one remembered client would not be enough to leave
         // both lists.
         f.parent.addObserver(&both);
         f.child.addObserver(&both);
       }
       EXPECT_TRUE(f.parent.listeners().empty());
       EXPECT_EQ(f.child.listeners().size(), 1u);
     }},
};

TEST(UiClientBase, SharedSemantics) {
  for (const BaseCase& c : kBaseCases) {
    SCOPED_TRACE(c.what);
    Family family;
    c.check(family);
  }
}

TEST(UiClientBase, DefaultsOfTheConcreteBase) {
  ItemsClient client;
  EXPECT_EQ(client.getUiType(), kUiChoiceList);
  EXPECT_TRUE(client.showsLabels());
  EXPECT_FALSE(client.isGroup());
  EXPECT_FALSE(client.getSpareFlag());
  EXPECT_EQ(client.selectedKey(), 0);
  EXPECT_EQ(client.getValue(), "");
  EXPECT_EQ(client.getParent(), nullptr);
  client.selectByKey(3, true);
  client.normaliseValue();
  EXPECT_EQ(client.getValue(), "");
}

TEST(UiClients, KeepsOrderRefusesNullAndRepeatsAndThrowsPastTheEnd) {
  ItemsClient a;
  ItemsClient b;
  UiClients list;
  list.add(&a);
  list.add(nullptr);
  list.add(&b);
  // A repeat is dropped, so `b` stays at index 1 and the size at 2.
  list.add(&a);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list.at(0), &a);
  EXPECT_EQ(list.at(1), &b);
  // An index equal to the size is already past the end.
  EXPECT_THROW(list.at(2), std::out_of_range);
  list.clear();
  EXPECT_THROW(list.at(0), std::out_of_range);

  // A client's own item count is its child count unless it says otherwise.
  UiClientConcreteBase group(nullptr);
  group.children().add(&a);
  EXPECT_EQ(group.itemCount(), 1u);
}

}  // namespace
}  // namespace Pelorvane

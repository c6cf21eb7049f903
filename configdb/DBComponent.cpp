/*
 * Holds the database's nodes in order and walks them to number, write and dump them. Each walk
 * handles the composite's own node first and then its children in set order, through virtual
 * calls, so an element class need replace only the step for its own node. Writing and dumping do
 * not renumber: refreshIndices must run after a change of children or enabled states, or the final
 * indexes are stale.
 */
#include "configdb/DBComponent.h"

#include <atomic>
#include <stdexcept>

#include "configdb/DBEl_AnlgIns.h"
#include "configdb/DBElementN2KPGNs.h"
#include "configdb/DBN183Sentences.h"
#include "configdb/DBRecordKeys.h"
#include "configdb/TreeNode.h"
#include "foundation/DesktopErr.h"

namespace Pelorvane {
namespace {

// Relaxed order is enough, because only the uniqueness of the numbers matters and no other data is
// passed between threads through the counter.
std::atomic<int> nodeSerial{0};

template <class List>
List* findList(DBComponent& root, const std::string& name) {
  DBLeaf* node = root.find(0, name);
  if (node == nullptr) {
    throw DesktopErr(kDbErrNotFound, "Database \"" + name + "\" Not Found");
  }
  return dynamic_cast<List*>(node);
}

}  // namespace

DBLeaf::DBLeaf(uint32_t id, std::string name, DBComposite* parent)
    : serial_(nodeSerial.fetch_add(1, std::memory_order_relaxed)),
      id_(id),
      name_(std::move(name)),
      parent_(parent) {}

DBLeaf::~DBLeaf() = default;

void DBLeaf::collectRepositoryTypes(std::set<int>&) const {}

void DBLeaf::assignFinalIndices(std::vector<int>& counters, uint32_t depth) {
  // The vector grows as deeper nodes are met, so a caller can start with an empty one.
  if (counters.size() <= depth) counters.resize(depth + 1, 0);
  if (isEnabled()) {
    finalIndex_ = counters[depth]++;
  } else {
    // A disabled node shares 0 with the first enabled one, so isEnabled has to tell them apart:
    // enabled, disabled, enabled gives 0, 0, 1.
    finalIndex_ = 0;
  }
}

uint32_t DBLeaf::writeRecords(DBMemImage& image, uint32_t key) {
  return writeOwnRecord(image, key);
}

// Returning 0 means nothing was written here, which sends a composite on to its children.
uint32_t DBLeaf::writeOwnRecord(DBMemImage&, uint32_t) { return 0; }

void DBLeaf::dumpTree(TreeNode& node) const { describe(node); }

void DBLeaf::describe(TreeNode& node) const {
  node.addLine("-Enabled: %s", isEnabled() ? "Yes" : "No");
  node.addLine("-Index Orig: %d", static_cast<int>(getId()));
  node.addLine("-Index Final: %d", finalIndex_);
  node.addLine("-Index To Parent: %d", indexToParent_);
}

void DBLeaf::add(DBLeaf* node) {
  // The node was handed over: it goes, not leaks.
  std::unique_ptr<DBLeaf> refused(node);
  throw std::runtime_error("DBLeaf: Can't add to a leaf");
}

void DBLeaf::remove(const std::shared_ptr<DBLeaf>&) {
  throw std::runtime_error("DBLeaf: Can't remove from a leaf");
}

bool DBLeafComp::operator()(const std::shared_ptr<DBLeaf>& a,
                            const std::shared_ptr<DBLeaf>& b) const {
  // Nodes equal in both parts count as the same child. Neither pointer may be null, and a child's
  // id and name must not change while it is in the set, or the set's order breaks.
  if (a->getId() != b->getId()) return a->getId() < b->getId();
  return a->name() < b->name();
}

DBComposite::DBComposite(uint32_t id, std::string name, DBComposite* parent)
    : DBLeaf(id, std::move(name), parent) {}

DBComposite::~DBComposite() = default;

void DBComposite::collectRepositoryTypes(std::set<int>& types) const {
  for (const auto& child : children_) child->collectRepositoryTypes(types);
}

void DBComposite::assignFinalIndices(std::vector<int>& counters, uint32_t depth) {
  DBLeaf::assignFinalIndices(counters, depth);
  // The children are numbered even when this node is disabled, so their numbers depend on their
  // own state alone.
  for (const auto& child : children_) child->assignFinalIndices(counters, depth + 1);
}

uint32_t DBComposite::writeRecords(DBMemImage& image, uint32_t key) {
  uint32_t written = writeOwnRecord(image, key);
  // A node's own record stands for its whole subtree; descending as well would add the children's
  // records to it.
  if (written != 0) return written;
  for (const auto& child : children_) written += child->writeRecords(image, key);
  return written;
}

void DBComposite::dumpTree(TreeNode& node) const {
  describe(node);
  for (const auto& child : children_) {
    TreeNode sub;
    child->dumpTree(sub);
    node.addChild(sub);
  }
}

// If an equal child exists, the new node is destroyed before this returns, so the caller must not
// go on using its pointer unchecked.
void DBComposite::add(DBLeaf* node) { addChild(std::shared_ptr<DBLeaf>(node)); }

void DBComposite::remove(const std::shared_ptr<DBLeaf>& node) {
  if (node != nullptr) children_.erase(node);
}

void DBComposite::addChild(std::shared_ptr<DBLeaf> node) {
  if (node == nullptr) return;
  children_.insert(std::move(node));
  int position = 0;
  // An insertion can shift later children: adding 5 to 2 and 9 moves 9 from position 1 to 2.
  for (const auto& child : children_) child->indexToParent_ = position++;
}

std::shared_ptr<DBLeaf> DBComposite::findChildById(int id) const {
  for (const auto& child : children_) {
    if (child->getId() == static_cast<uint32_t>(id)) return child;
  }
  // The blank leaf is not attached to the tree, so changes made to it are lost; its empty name
  // shows that nothing was found.
  return std::make_shared<DBLeaf>(0, std::string(), nullptr);
}

DBLeaf* DBComposite::find(int id, const std::string& name) {
  const auto wanted = static_cast<uint32_t>(id);
  if (getId() == wanted && this->name() == name) return this;
  for (const auto& child : children_) {
    if (child->getId() == wanted && child->name() == name) return child.get();
  }
  return nullptr;
}

uint32_t DBComposite::firstEnabledChildIndex() const {
  for (const auto& child : children_) {
    // Disabled children are passed over because their 0 would look like a real index.
    if (child->isEnabled()) return static_cast<uint32_t>(child->finalIndex());
  }
  return 0xFFFFFFFF;
}

DBComponent::DBComponent() : DBComposite(0, std::string(), nullptr) {}

void DBComponent::describe(TreeNode& node) const {
  node.setText("%s", name().c_str());
  node.setHeading(true);
}

DBEl_AnlgIns* DBComponent::findAnlgIns(const std::string& name) {
  return findList<DBEl_AnlgIns>(*this, name);
}

DBElementN2KPGNs* DBComponent::findN2Ks(const std::string& name) {
  return findList<DBElementN2KPGNs>(*this, name);
}

DBN183Sentences* DBComponent::findN183s(const std::string& name) {
  return findList<DBN183Sentences>(*this, name);
}

void DBComponent::refreshIndices() {
  for (const auto& child : childNodes()) {
    // Fresh counters for each list: entry 0 counts the list itself, entry 1 its elements and entry
    // 2 their fields. The root gets no number.
    std::vector<int> counters;
    child->assignFinalIndices(counters, 0);
  }
}

}  // namespace Pelorvane

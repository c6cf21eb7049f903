// The configuration database as a tree: a root component whose children are the lists
// ("N183s", "N2Ks", "AnlgIns"), whose children are the elements (sentences, PGNs, analogue
// inputs), whose children are the elements' fields. DBLeaf has no children, DBComposite keeps
// them ordered by id then name, DBComponent is the root. The element classes override a few of
// the virtual operations. A tree is built, edited, written and dumped on one thread at a time;
// it holds no lock. Nodes are shared by their composite; parent pointers do not own.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Pelorvane {

class DBComposite;
class DBElementN2KPGNs;
class DBEl_AnlgIns;
class DBMemImage;
class DBN183Sentences;
class TreeNode;

class DBLeaf {
 public:
  // id: the node's index in its source table (0 for the root and the lists).
  DBLeaf(uint32_t id, std::string name, DBComposite* parent);
  DBLeaf(const DBLeaf&) = delete;
  DBLeaf& operator=(const DBLeaf&) = delete;
  virtual ~DBLeaf();

  // Adds the repository data types the node feeds.
  virtual void collectRepositoryTypes(std::set<int>& types) const;
  virtual uint32_t getId() const { return id_; }
  virtual std::string getName() const { return name_; }
  virtual void setName(const std::string& name) { name_ = name; }
  virtual DBComposite* getParent() const { return parent_; }
  virtual bool isEnabled() const { return true; }
  virtual void clearChildren() {}
  virtual size_t childCount() const { return 0; }
  // Numbers the enabled nodes of each depth consecutively (one counter per depth).
  virtual void assignFinalIndices(std::vector<int>& counters, uint32_t depth);
  // The number of records of that key written by the node and, where it writes none itself, by
  // its children.
  virtual uint32_t writeRecords(DBMemImage& image, uint32_t key);
  virtual uint32_t writeOwnRecord(DBMemImage& image, uint32_t key);
  virtual void dumpTree(TreeNode& node) const;
  // The four common lines.
  virtual void describe(TreeNode& node) const;
  // A leaf has no children: both throw std::runtime_error (add frees the node it was given).
  virtual void add(DBLeaf* node);
  virtual void remove(const std::shared_ptr<DBLeaf>& node);

  // Taken from a process-wide counter; builders run on more than one thread.
  int serial() const { return serial_; }
  int indexToParent() const { return indexToParent_; }
  int finalIndex() const { return finalIndex_; }
  const std::string& name() const { return name_; }

 private:
  friend class DBComposite;

  int serial_;
  uint32_t id_;
  std::string name_;
  DBComposite* parent_;
  int indexToParent_ = -1;
  int finalIndex_ = 0;
};

// By id, then by name byte by byte (a prefix before the longer name).
struct DBLeafComp {
  bool operator()(const std::shared_ptr<DBLeaf>& a, const std::shared_ptr<DBLeaf>& b) const;
};

class DBComposite : public DBLeaf {
 public:
  using Children = std::set<std::shared_ptr<DBLeaf>, DBLeafComp>;

  DBComposite(uint32_t id, std::string name, DBComposite* parent);
  ~DBComposite() override;

  void collectRepositoryTypes(std::set<int>& types) const override;
  void clearChildren() override { children_.clear(); }
  size_t childCount() const override { return children_.size(); }
  void assignFinalIndices(std::vector<int>& counters, uint32_t depth) override;
  uint32_t writeRecords(DBMemImage& image, uint32_t key) override;
  void dumpTree(TreeNode& node) const override;
  // Takes ownership, then addChild.
  void add(DBLeaf* node) override;
  // Erases the child equal to the node; the others keep their index to parent.
  void remove(const std::shared_ptr<DBLeaf>& node) override;
  // Inserts unless an equal child is present (that one stays), then renumbers the children's
  // index to parent in order.
  virtual void addChild(std::shared_ptr<DBLeaf> node);
  // The first child with that id; a new blank leaf (empty name), never null, when none has it.
  virtual std::shared_ptr<DBLeaf> findChildById(int id) const;
  // Itself, or a direct child, with that id and name; null otherwise.
  virtual DBLeaf* find(int id, const std::string& name);
  // The final index of the first enabled child; 0xFFFFFFFF when none is enabled.
  virtual uint32_t firstEnabledChildIndex() const;

  const Children& childNodes() const { return children_; }

 private:
  Children children_;
};

class DBComponent : public DBComposite {
 public:
  DBComponent();

  // The node's text is the name; it is the dump's heading.
  void describe(TreeNode& node) const override;
  // The list of that name under the root, null when the node there is of another type; a
  // missing one throws DesktopErr -3196 'Database "<name>" Not Found'.
  DBEl_AnlgIns* findAnlgIns(const std::string& name);
  DBElementN2KPGNs* findN2Ks(const std::string& name);
  DBN183Sentences* findN183s(const std::string& name);
  // Numbers every list's subtree from 0 at each depth; run before every write and dump.
  void refreshIndices();
};

}  // namespace Pelorvane

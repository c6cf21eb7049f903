// A VOR log held in memory as classified, time-stamped elements, with a filtered index that
// viewers and the replay walk through iterators.
//
// Threads: load on one thread at a time; any thread may read and iterate meanwhile. An iterator
// holds the contents and the index it was made from, so a reload never frees what an iterator
// still hands out; it sees the new contents only through a new iterator.
// Failures of load throw DesktopErr; the document then keeps what was read and parsed so far.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "logs/VORElement.h"

namespace Pelorvane {

class ILogger;
class PeloBuf;

// What a viewer shows of a document.
struct VORDocFilters {
  enum Flag : uint32_t {
    kShowFastPacketParts = 1,
    kShowAssembled = 2,
    kHideSent = 4,
    kHideReceived = 8,
    kShowTimeTags = 16,
  };
  uint32_t flags = kShowAssembled;
  std::set<uint32_t> shownPgns;  // every PGN and source met is added while parsing
  std::set<uint8_t> shownSources;
  uint32_t rangeFirst = 0;
  uint8_t rangeFirstEnabled = 0;
  uint32_t rangeLast = 0;
  uint8_t rangeLastEnabled = 0;
};

struct VorColumn {
  std::string name;
  uint64_t width = 0;  // characters
  uint8_t visible = 1;
};

// Ordered list columns, unique by name.
class VorColumnSet {
 public:
  void add(const std::string& name, uint64_t width);  // an existing name is left alone
  void clear() { columns_.clear(); }
  const std::vector<VorColumn>& columns() const { return columns_; }

 private:
  std::vector<VorColumn> columns_;
};

// Observers of a document; the document keeps the list but notifies nothing yet.
class IVORDocObserver {
 public:
  virtual ~IVORDocObserver() = default;
};

class VORDoc {
 public:
  // Called with (position, total) while parsing; returning false cancels the load.
  using Progress = std::function<bool(uint64_t, uint64_t)>;

  enum Kind : uint32_t { kMixed = 0, kN2k = 1, kN183 = 2, kRuvCommands = 3, kCanFrames = 4 };
  static constexpr uint64_t kMaxFileSize = 999999999;
  static constexpr size_t kMaxTimeTags = 10;

  class iterator;

  VORDoc();
  virtual ~VORDoc();
  VORDoc(const VORDoc&) = delete;
  VORDoc& operator=(const VORDoc&) = delete;

  // Null and listed pointers are ignored; both return 0.
  virtual int addObserver(IVORDocObserver* observer);
  virtual int removeObserver(IVORDocObserver* observer);

  // readDocument then parse. Throws DesktopErr: -198 cannot open, -193 empty, -180 too large,
  // -485 cancelled by the progress callback.
  void load(const std::string& path, const Progress& progress = {});
  void readDocument(const std::string& path);
  void parse(const Progress& progress);
  void clear();
  // Rebuilds the filtered index from the filters.
  void rebuildIndex();

  uint32_t getElementCount() const;
  // The file's bytes (unescaped once parsed) and their count; valid until the next load or clear.
  const uint8_t* getData() const;
  uint64_t getSize() const;
  std::string getFileName() const;
  std::shared_ptr<ILogger> getLogger() const;
  void setLogger(std::shared_ptr<ILogger> logger);
  // Shared with the document: change it, then rebuildIndex.
  std::shared_ptr<VORDocFilters> getFilters();

  uint32_t predominantKind() const { return predominantKind_.load(); }
  VorColumnSet listColumns() const;
  std::vector<uint64_t> timeTags() const;  // the first ten TimeUTC values
  double parseDurationMs() const;

  iterator begin() const;
  iterator end() const;
  // With an empty index the iterator refers to no document; the position is not checked.
  iterator iteratorAt(uint32_t position) const;

 private:
  friend class VORDocParser;
  struct Contents;

  // Called by the parser while it fills contents that are not yet published.
  void addElement(Contents& contents, const VORElement& element);
  void addTimestamp(uint64_t fileTime);
  void noteShown(uint32_t pgn, uint8_t source);
  static void attachWrappedN2k(Contents& contents);
  void selectListColumns();
  uint32_t workOutPredominantKind() const;
  void publish(std::shared_ptr<Contents> contents);
  iterator makeIterator(uint64_t position, bool noDocumentWhenEmpty) const;

  mutable std::shared_mutex indexLock_;  // taken before elementLock_ when both are needed
  std::shared_ptr<VORDocFilters> filters_;
  std::shared_ptr<const std::vector<uint32_t>> index_;

  mutable std::shared_mutex elementLock_;
  std::shared_ptr<const Contents> contents_;
  std::shared_ptr<Contents> building_;  // read but not yet parsed
  std::vector<IVORDocObserver*> observers_;
  std::shared_ptr<ILogger> logger_;
  std::vector<uint64_t> timeTags_;
  VorColumnSet columns_;
  std::string path_;
  double parseDurationMs_ = -1;

  std::atomic<uint32_t> predominantKind_{kMixed};
  std::atomic<uint32_t> countN183_{0};
  std::atomic<uint32_t> countN2k_{0};
  std::atomic<uint32_t> countCommands_{0};  // group 3 and hidden elements
  std::atomic<uint32_t> countCan_{0};
  std::atomic<uint32_t> countOther_{0};  // groups 0, 6 and 7
};

// A position in a document's filtered index. Holds the contents and index it was made from.
class VORDoc::iterator {
 public:
  iterator() = default;
  virtual ~iterator() = default;

  // The static empty element (source 255, no data) when there is no document or the position
  // lies outside the index.
  VORElementView getElement() const;
  // A copy of the element's bytes, time-stamped with its time in milliseconds; never null.
  std::shared_ptr<PeloBuf> getMessage() const;
  // The element's time in 100-ns units since the file's first TimeUTC tag.
  uint64_t getTimestamp() const;
  uint64_t position() const { return position_; }
  bool pastEnd() const { return !index_ || position_ >= index_->size(); }

  iterator& operator++() {
    if (document_ != nullptr) ++position_;
    return *this;
  }
  // Equal positions of one document, or both past the end of the index each was made from: a
  // loop against end() also ends when a reload changed the index under it.
  bool operator==(const iterator& other) const {
    if (document_ != other.document_) return false;
    return position_ == other.position_ || (pastEnd() && other.pastEnd());
  }

 private:
  friend class VORDoc;
  iterator(uint64_t position, const VORDoc* document, std::shared_ptr<const Contents> contents,
           std::shared_ptr<const std::vector<uint32_t>> index);

  uint64_t position_ = 0;
  const VORDoc* document_ = nullptr;
  std::shared_ptr<const Contents> contents_;
  std::shared_ptr<const std::vector<uint32_t>> index_;
};

}  // namespace Pelorvane

// The "N183s" list of a translating gateway's database: one element for every sentence of the
// sentence table that carries data, in table order, which is ascending formatter order as the
// device's binary search needs.
#pragma once

#include <cstdint>
#include <string>

#include "configdb/DBComponent.h"
#include "configdb/DBRecordWalkers.h"

namespace Pelorvane {

class DBN183Sentence;

class DBN183Sentences : public DBComposite {
 public:
  // Filled at once, every sentence with both enables off.
  DBN183Sentences(uint32_t id, std::string name, DBComposite* parent);

  void describe(TreeNode& node) const override;

  void clear() { clearChildren(); }
  void populate();
  // The element when it was added: only sentences with at least one field are.
  DBN183Sentence* addSentence(uint32_t index);
  void disableAll();
  void enableAll();
  void clearEditMarks();
  void clearListMarks();
  // The element of the table's sentence with that formatter; null when there is none.
  DBN183Sentence* findByFormatter(const std::string& formatter) const;
  // Receive, transmit and period from an image read from a device; sentences it does not hold
  // end with both enables off. Talkers are not applied.
  void applyImage(const SentenceRecordView& view);

 private:
  template <class Fn>
  void forEachSentence(Fn fn) const;
};

}  // namespace Pelorvane

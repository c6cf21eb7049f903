// The "N2Ks" list: one PGN element for every PGN of the data dictionary that the device database
// may carry (all but the builder's excluded PGN-table indexes), in PGN-table order, which is
// ascending PGN order as the device's binary search needs. Also the list's UI client, whose
// children are the PGN elements' clients.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "configdb/DBComponent.h"
#include "configdb/DBElementUiClient.h"
#include "configdb/DBRecordWalkers.h"

namespace Pelorvane {

class DBElementN2KPGN;

class DBElementN2KPGNs : public DBComposite, public DBElementUiClient {
 public:
  // `excluded` is the builder's set of PGN-table indexes left out; it must outlive the list.
  DBElementN2KPGNs(uint32_t id, std::string name, DBComposite* parent,
                   const std::set<uint32_t>& excluded);

  void describe(TreeNode& node) const override;

  // Rebuilds the elements with dictionary defaults and both enables off; a list not named
  // "N2Ks" stays empty.
  void populate();
  // The new element, or null when the PGN is present already, unknown, or has no field the
  // device needs.
  DBElementN2KPGN* addPgn(uint32_t index);
  void reset();
  void disableAll();
  void enableAll();
  void clearEditMarks();
  void clearListMarks();
  // The first element of that PGN number, or null.
  DBElementN2KPGN* findByPgn(uint32_t pgn) const;
  // Receive, transmit and period from an image read from a device; PGNs it does not hold end
  // with both enables off (their periods stay).
  void applyImage(const PgnRecordView& view);

  uint32_t structureVersion() const { return structureVersion_; }
  // Takes effect at the next populate.
  void setStructureVersion(uint32_t version) { structureVersion_ = version; }

 private:
  template <class Fn>
  void forEachPgn(Fn fn) const;

  const std::set<uint32_t>& excluded_;
  uint32_t structureVersion_ = 0;
};

}  // namespace Pelorvane

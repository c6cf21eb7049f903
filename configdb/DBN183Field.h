// One field of a sentence element: a field definition that carries data the device translates.
// It writes the 8-byte sentence field record.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "configdb/DBComponent.h"
#include "configdb/N183Definitions.h"

namespace Pelorvane {

class DBN183Sentence;

class DBN183Field : public DBLeaf {
 public:
  // defIndex: the row of the field-definition table; past the table the field has no definition
  // (and its sentence does not keep it).
  DBN183Field(uint32_t defIndex, std::string name, DBN183Sentence* parent);

  void collectRepositoryTypes(std::set<int>& types) const override;
  // As its sentence.
  bool isEnabled() const override;
  // The field record for key 0x10503 while the sentence is enabled: 1, else 0.
  uint32_t writeOwnRecord(DBMemImage& image, uint32_t key) override;
  void describe(TreeNode& node) const override;

  void buildRecord(uint8_t out[8]) const;
  const std::optional<N183FieldDefinition>& definition() const { return definition_; }

 private:
  std::optional<N183FieldDefinition> definition_;
  int8_t decimals_ = 0;
  bool critical_ = false;
  bool includeInValidCount_ = true;
};

}  // namespace Pelorvane

/*
 * Turns a translate type into a ready builder by checking the range, choosing class and capacity,
 * and then applying a structure version, which refills the PGN list and puts the preset back.
 */
#include "configdb/DBBuilderFactory.h"

#include "configdb/DBBuilderN2KAnlg.h"
#include "configdb/DBBuilderTranslate.h"
#include "foundation/DesktopErr.h"

namespace Pelorvane {

std::unique_ptr<IDBBuilder> DBBuilderFactory(uint32_t type, const std::vector<int>& exclusions) {
  if (type > kDbTranslateTypeLarge) {
    throw DesktopErr(-3, "DBTranslateType_e::Not recognised in DBBuilderFactory");
  }
  if (type == kDbTranslateTypeAnalogue) {
    return std::make_unique<DBBuilderN2KAnlg>(type, "DefaultN2KAnlg");
  }
  const uint32_t capacity = type == kDbTranslateTypeLarge ? 16384 : 8192;
  return std::make_unique<DBBuilderTranslate>(type, exclusions, capacity);
}

std::unique_ptr<IDBBuilder> createDbBuilder(uint32_t type, const std::vector<int>& exclusions,
                                            uint32_t structureVersion) {
  std::unique_ptr<IDBBuilder> builder = DBBuilderFactory(type, exclusions);
  if (structureVersion != 0) builder->setSv(static_cast<int>(structureVersion));
  return builder;
}

uint32_t legacyStructureVersion(float firmwareVersion, uint16_t family) {
  // A NaN fails these comparisons and is decided by family, like 0 or 65535. A known version
  // outweighs the family: 3.0 with family 1 gives 0.
  if (firmwareVersion > 0 && firmwareVersion < 65535) {
    return firmwareVersion < 3.0f ? kDbLegacyStructureVersion : 0;
  }
  return family == 1 || family == 3 ? kDbLegacyStructureVersion : 0;
}

}  // namespace Pelorvane

/*
 * Sets up the database of an engine-monitoring unit: an 8192-byte analogue builder whose PGN list
 * leaves out a fixed set, with gauge questions passed on to its analogue inputs.
 */
#include "configdb/DBBuilderN2KAnlg.h"

#include <fmt/format.h>

#include "configdb/DBEl_AnlgIns.h"
#include "configdb/DBRecordKeys.h"
#include "configdb/LegacyStructure.h"
#include "foundation/DesktopErr.h"

namespace Pelorvane {
namespace {

// Navigation, AIS, DSC, tide and weather data: an engine-monitoring unit neither sends nor
// translates them.
std::set<uint32_t> analogueExclusions() {
  // Both ends of a range count: {129025, 129029} is five PGNs, and the 28 ranges cover 75.
  return pgnTableIndexes({{126992, 126992}, {127237, 127237}, {127245, 127245}, {127250, 127252},
                          {127258, 127258}, {128259, 128259}, {128267, 128267}, {128275, 128275},
                          {128520, 128520}, {129025, 129029}, {129033, 129033}, {129038, 129041},
                          {129044, 129045}, {129283, 129285}, {129291, 129291}, {129301, 129302},
                          {129538, 129542}, {129545, 129547}, {129549, 129551}, {129556, 129556},
                          {129792, 129798}, {129800, 129813}, {130052, 130054}, {130306, 130306},
                          {130313, 130313}, {130315, 130315}, {130320, 130324}, {130577, 130578}});
}

}  // namespace

DBBuilderN2KAnlg::DBBuilderN2KAnlg(uint32_t type, const std::string& name)
    : DBBuilder(kDbKindAnalogue, type, 8192), exclusions_(analogueExclusions()) {
  // Named before the tree is built, because buildTree ends up serialising and the first image
  // should already carry the name.
  setDatabaseName(name);
  buildTree(&exclusions_);
}

// The tree uses exclusions_, which is destroyed before ~DBBuilder runs, so the tree has to go
// first, here.
DBBuilderN2KAnlg::~DBBuilderN2KAnlg() { destroyTree(); }

bool DBBuilderN2KAnlg::usesCustomGauge() const {
  DBEl_AnlgIns* inputs = rootComponent().findAnlgIns("AnlgIns");
  // A destroyed tree does not get this far: rootComponent() throws -1998 before.
  if (inputs == nullptr) throw DesktopErr(kDbErrNotFound, "Database \"AnlgIns\" Not Found");
  return inputs->usesCustomGauge();
}

std::vector<MissingGauge> DBBuilderN2KAnlg::missingGauges() const {
  DBEl_AnlgIns* inputs = rootComponent().findAnlgIns("AnlgIns");
  if (inputs == nullptr) throw DesktopErr(kDbErrNotFound, "Database \"AnlgIns\" Not Found");
  return inputs->missingGauges();
}

}  // namespace Pelorvane

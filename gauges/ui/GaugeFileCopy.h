// The file work of the gauge manager's export and import: a copy that replaces its target only
// once it is whole, and the name an imported file takes in the gauge folder. Any thread.
#pragma once

#include <string>

namespace Pelorvane {

// Copies `source` to `target` through a temporary file in the target's folder, renamed over the
// target only after every byte was written and flushed, so a failed copy leaves an old target as
// it was and no partial file behind. Empty text on success, else what failed, for the user.
std::string copyFileOver(const std::string& source, const std::string& target);

// The chosen file's name with ".pvnj" as its extension: "Boost.json" gives "Boost.pvnj", "Boost"
// gives "Boost.pvnj", "Boost.PVNJ" gives "Boost.pvnj".
std::string importedGaugeFileName(const std::string& chosenPath);

}  // namespace Pelorvane

/*
 * Passes document operations on to the controller held in controller_, each as a lambda run by
 * callShowingError, where a throw from the controller or from the check for a missing one ends.
 * Operations with a result set a neutral value first and overwrite it inside the lambda, so a
 * throw leaves the neutral value. setController has to come first for an operation to succeed.
 */
#include "shell/app/ConfigFacade.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

#include "controllers/ConfigController.h"
#include "foundation/DesktopErr.h"
#include "shell/menus/MessageBoxes.h"

namespace Pelorvane::Quayset {


// Null is accepted and takes the controller away; later operations then fail through controller().
void ConfigFacade::setController(std::shared_ptr<ConfigController> controller) {
  controller_ = std::move(controller);
}

ConfigController& ConfigFacade::controller() const {
  // Before the controllers exist a document cannot be served; say so rather than crash.
  if (!controller_) throw std::runtime_error("The configuration controller is not running");
  return *controller_;
}

bool ConfigFacade::closeDoc(const std::string& docName) {
  return callShowingError("closeDoc", [&] { controller().closeDoc(docName); });
}

void ConfigFacade::getDocDescription(const std::string& docName, std::string& description,
                                     std::string& syncText) {
  description.clear();
  syncText.clear();
  callShowingError("getDocDescription", [&] {
    // Both parts are fetched before either output is assigned, so a throw here leaves both strings
    // empty.
    auto [text, sync] = controller().getDocDescription(docName);
    description = std::move(text);
    syncText = std::move(sync);
  });
}

bool ConfigFacade::isNewConfigNameUnique(const std::string& name,
                                         const std::shared_ptr<NMEADeviceInfo>& device) {
  // False also stands for a failed check; only the box tells it from a name that is taken.
  bool unique = false;
  callShowingError("isNewConfigNameUnique",
              [&] { unique = controller().isNewConfigNameUnique(name, device); });
  return unique;
}

bool ConfigFacade::isDocSync(const std::string& docName) {
  bool inSync = false;
  callShowingError("isDocSync", [&] { inSync = controller().isDocSync(docName); });
  return inSync;
}

bool ConfigFacade::applyControlSelection(const std::string& docName,
                                         const std::string& controlName,
                                         const std::string& selection) {
  // Null in place of the operation's name keeps the box away, so the returned false is the
  // caller's only sign of failure.
  return callShowingError(nullptr,
                     [&] { controller().applyControlSelection(docName, controlName, selection); });
}

bool ConfigFacade::changeControlValue(const std::string& docName, const std::string& controlName,
                                      const std::string& value) {
  return callShowingError("changeControlValue",
                     [&] { controller().changeControlValue(docName, controlName, value); });
}

void ConfigFacade::changeGrid(const std::string& docName) {
  callShowingError("changeGrid", [&] { controller().publishDocWarnings(docName); });
}

std::string ConfigFacade::extractNewDocName(const std::string& json) {
  std::string name;
  callShowingError("extractNewDocName", [&] {
    // The last two arguments make malformed text throw and let a comment in the JSON count as
    // malformed.
    const nlohmann::json parsed = nlohmann::json::parse(json, nullptr, true, false);
    // A missing key throws in at() and a value such as 7 throws in get(), so name stays empty.
    name = parsed.at("new_doc_name").get<std::string>();
  });
  return name;
}

}  // namespace Pelorvane::Quayset

// The configuration controller's configuration-file content: the JSON object a document is saved
// as, and applying such an object to a document.
#include <ctime>
#include <sstream>

#include "BuildVersion.h"
#include "configdb/DBBuilderFactory.h"
#include "controllers/ConfigController.h"
#include "controllers/ConfigFileCheck.h"
#include "controllers/HRBDocumentControls.h"
#include "controllers/JQADocumentControls.h"
#include "datamodel/IGridObserver.h"
#include "foundation/BoundedJson.h"
#include "foundation/DesktopErr.h"
#include "foundation/Utf8Text.h"

namespace Pelorvane::Quayset {

using nlohmann::json;

namespace {

std::string utcText(std::chrono::system_clock::time_point when) {
  const std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm calendar{};
  gmtime_r(&t, &calendar);
  char buffer[32];
  const size_t n = std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &calendar);
  return std::string(buffer, n);
}

// The family a configuration names: "base_model_id", else the family of the device model
// "model_id", as a document is opened from it.
int familyNamed(const json& configuration) {
  if (const auto base = configuration.find("base_model_id"); base != configuration.end()) {
    return static_cast<int>(configWholeNumber(*base, "base_model_id", 0xFFFF));
  }
  if (const auto model = configuration.find("model_id"); model != configuration.end()) {
    const auto id = static_cast<uint16_t>(configWholeNumber(*model, "model_id", 0xFFFF));
    return ProductModel(id).getFamily();
  }
  throw ConfigFileError("it names no kind of device: it has no \"base_model_id\"");
}

// The views of a scratch document's lists: they show nothing.
class UnshownLists : public IGridObserver {
 public:
  void onGridChanged(std::shared_ptr<IGrid>) override {}
  void onTableChanged(std::shared_ptr<IGridTable>) override {}
};

bool isGatewayFamily(int family) { return family == 1 || family == 4 || family == 6 || family == 7; }

}  // namespace

void ConfigController::getConfigData(json& out, DocumentControls& document) {
  constexpr const char* kContext = "ConfigController::getConfigData";
  std::chrono::system_clock::time_point now;
  {
    std::lock_guard lock(mutex_);
    now = saveClock_();
  }
  out["_format_version"] = 1;
  out["_generator"] = "Pelorvane Quayset";
  out["_generator_version"] = std::string(QUAYSET_VERSION_TEXT) + "+" + QUAYSET_GIT_COMMIT;
  out["_build_number"] = QUAYSET_BUILD_NUMBER;
  out["_saved_at"] = utcText(now);

  const int family = document.getBaseModelId();
  const auto translateType = static_cast<unsigned>(document.getTranslateType());
  const DBVersionInfo& versions = document.getDatabaseVersions();
  // A database read from a device, or a file's that named its layout, is in a layout the
  // firmware rule would only guess at when the file is opened again: the file names it, whatever
  // the translate type, or the next open loses the PGNs the guessed layout lacks.
  const bool ownLayout = !document.isDatabaseBlank() || document.namedLayout().has_value();
  const auto writeN2kVersions = [&] {
    out["n2k_build_number"] = versions.n2kBuildNumber;
    out["n2k_version_supported"] = versions.n2kVersionSupported;
  };
  json selected = json::array();
  if (family == 3) {
    requireKind<JQADocumentControls>(document, kContext).writeSelectedData(selected);
    if (translateType == 0 || ownLayout) writeN2kVersions();
  } else {
    auto& gateway = requireKind<HRBDocumentControls>(document, kContext);
    gateway.writeSettingsData(out);
    gateway.writeGridJson(selected);
    if (ownLayout) writeN2kVersions();
    if (translateType == 0 && ownLayout) {
      out["n183_build_number"] = versions.n183BuildNumber;
      out["n183_version_supported"] = versions.n183VersionSupported;
    }
  }
  out["type"] = "selected_data";
  out["base_model_id"] = static_cast<unsigned>(family);
  out["translate_type"] = translateType;
  out["controls_selected_data"] = std::move(selected);
}

void ConfigController::setControlsData(const std::string& text, DocumentControls& document) {
  constexpr const char* kContext = "ConfigController::setConfigData";
  std::ostringstream clean;
  sanitiseUtf8(text, clean);
  const json configuration = parseBoundedJson(clean.str());
  if (!configuration.is_object()) {
    throw ConfigFileError("it holds " + shownValue(configuration) + ", not a configuration object");
  }
  const int family = familyNamed(configuration);
  // A file without a translate type opens with its family's default, so it must apply too.
  if (const auto type = configuration.find("translate_type"); type != configuration.end()) {
    (void)configWholeNumber(*type, "translate_type", kDbTranslateTypeLarge);
  }
  // The layout the data was made in; without it the firmware rule decides, as for older files.
  std::optional<uint32_t> layout;
  if (const auto named = configuration.find("n2k_version_supported");
      named != configuration.end()) {
    layout = static_cast<uint32_t>(configWholeNumber(*named, "n2k_version_supported", 0xFFFFFFFF));
  }
  const std::string mismatch = std::string(kContext) + " - document controls type mismatch";
  if (family == 3) {
    auto* jqa = dynamic_cast<JQADocumentControls*>(&document);
    if (jqa == nullptr) throw DesktopErr(-4486, mismatch);
    // Every entry is checked before anything is taken: a layout taken and given back again
    // comes back through an image, which does not keep the values as the document showed them.
    // The controls are the same in every layout.
    const std::vector<JQADocumentControls::SelectedValue> values =
        jqa->checkSelectedData(configuration);
    jqa->setBaseModelId(3);
    if (layout) jqa->setNamedLayout(layout);
    JQADocumentControls::applySelectedData(values);
  } else if (isGatewayFamily(family)) {
    auto* gateway = dynamic_cast<HRBDocumentControls*>(&document);
    if (gateway == nullptr) throw DesktopErr(-4486, mismatch);
    const HRBDocumentControls::Settings settings = gateway->checkSettingsData(configuration);
    // The rows are checked as they are applied: a failure of any part puts back the family, the
    // layout, the rows and the settings, so that no half of a file is left to be sent.
    const int before = gateway->getBaseModelId();
    const std::optional<uint32_t> layoutBefore = gateway->namedLayout();
    json rows = json::array();
    gateway->writeGridJson(rows);
    const HRBDocumentControls::Settings settingsBefore = gateway->currentSettings();
    try {
      gateway->setBaseModelId(family);
      if (layout) gateway->setNamedLayout(layout);
      gateway->readGridJson(configuration);
      gateway->applySettings(settings);
    } catch (...) {
      gateway->setBaseModelId(before);
      gateway->setNamedLayout(layoutBefore);
      gateway->readGridJson(json{{"controls_selected_data", std::move(rows)}});
      gateway->applySettings(settingsBefore);
      throw;
    }
  } else {
    throw DesktopErr(-4486, "ConfigController::setControlsData - Unknown Model ID");
  }
}

void ConfigController::checkControlsData(const std::string& configName, const std::string& text,
                                         int family, int translateType) {
  {
    std::ostringstream clean;
    sanitiseUtf8(text, clean);
    const json configuration = parseBoundedJson(clean.str());
    if (!configuration.is_object()) {
      throw ConfigFileError("it holds " + shownValue(configuration) +
                            ", not a configuration object");
    }
    (void)familyNamed(configuration);  // a text that names no family says so
  }
  // Declared first, so that it outlives the lists that tell it.
  UnshownLists lists;
  std::unique_ptr<DocumentControls> scratch;
  if (family == 3) {
    scratch = std::make_unique<JQADocumentControls>(configName, "", nullptr, true, translateType);
  } else if (isGatewayFamily(family)) {
    scratch = std::make_unique<HRBDocumentControls>(configName, "", nullptr, true, translateType);
    scratch->setBaseModelId(family);
  } else {
    throw ConfigFileError("it names device family " + std::to_string(family) +
                          ", which this program does not configure");
  }
  // As the document's view has them before the text is applied: its controls registered and its
  // lists attached.
  json description = json::object();
  createControls(description, *scratch);
  scratch->attachGrids(&lists, &lists);
  setControlsData(text, *scratch);
}

void ConfigController::getSelectedDataForDoc(const std::string& docName) {
  const std::shared_ptr<DocumentControls> document = findDocControls(docName);
  if (!document) {
    emitDocData(docName, "");
    return;
  }
  json out = json::object();
  getConfigData(out, *document);
  emitDocData(docName, out.dump(-1, ' ', false, json::error_handler_t::replace));
}

void ConfigController::copyConfigToDoc(const std::string& sourceDocName,
                                       const std::string& targetDocName) {
  json out = json::object();
  getConfigData(out, *findDocControls(sourceDocName));
  setControlsData(out.dump(), *findDocControls(targetDocName));
}

}  // namespace Pelorvane::Quayset

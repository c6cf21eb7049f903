// The configuration controller's configuration-file content: the JSON object a document is saved
// as, and applying such an object to a document.
#include <ctime>
#include <sstream>

#include "BuildVersion.h"
#include "controllers/ConfigController.h"
#include "controllers/HRBDocumentControls.h"
#include "controllers/JQADocumentControls.h"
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

// A number, or a text of decimal digits; the JSON library's type error for anything else.
int numberMember(const json& object, const char* key) {
  const json& value = object.at(key);
  if (value.is_string()) {
    const std::string text = value.get<std::string>();
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
      throw json::type_error::create(302, std::string("\"") + key + "\" is not a number", &value);
    }
    return std::stoi(text);
  }
  return value.get<int>();
}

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
  const json configuration = json::parse(clean.str());
  const int family = numberMember(configuration, "base_model_id");
  // A file without a translate type opens with its family's default, so it must apply too.
  if (configuration.contains("translate_type")) (void)numberMember(configuration, "translate_type");
  // The layout the data was made in; without it the firmware rule decides, as for older files.
  std::optional<uint32_t> layout;
  if (configuration.contains("n2k_version_supported")) {
    layout = static_cast<uint32_t>(numberMember(configuration, "n2k_version_supported"));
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
    HRBDocumentControls::checkSettingsData(configuration);
    // The rows are checked as they are applied: a failure puts back the family, the layout and
    // the rows.
    const int before = gateway->getBaseModelId();
    const std::optional<uint32_t> layoutBefore = gateway->namedLayout();
    json rows = json::array();
    gateway->writeGridJson(rows);
    try {
      gateway->setBaseModelId(family);
      if (layout) gateway->setNamedLayout(layout);
      gateway->readGridJson(configuration);
    } catch (...) {
      gateway->setBaseModelId(before);
      gateway->setNamedLayout(layoutBefore);
      gateway->readGridJson(json{{"controls_selected_data", std::move(rows)}});
      throw;
    }
    gateway->readSettingsData(configuration);
  } else {
    throw DesktopErr(-4486, "ConfigController::setControlsData - Unknown Model ID");
  }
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

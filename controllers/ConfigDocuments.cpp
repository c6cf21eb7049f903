// The configuration controller's document operations: creating, naming, attaching and closing
// documents, their control descriptions and controls data, edits, warnings and grids.
#include "configdb/PGNEnableList.h"
#include "controllers/ConfigController.h"
#include "controllers/HRBDocumentControls.h"
#include "controllers/JQADocumentControls.h"
#include "datamodel/RuntimeManager.h"
#include "foundation/DesktopErr.h"
#include "nmea/devices/NMEADeviceInfo.h"
#include "nmea/devices/NmeaDeviceInfoMap.h"

namespace Pelorvane::Quayset {

using nlohmann::json;

namespace {

// The families that HRBDocumentControls serves; 3 belongs to JQADocumentControls, and a number
// outside both, such as 2, is refused with -4486. Both makeDocumentControls and requireKind depend
// on this list, so a new gateway family starts here.
bool isGatewayFamily(int family) {
  return family == 1 || family == 4 || family == 6 || family == 7;
}

}  // namespace

// Checks the family number first and the object's real type second, because the two can part:
// attachToDevice overwrites the family with the device's. An HRB document whose family became 3
// passes the first test for JQADocumentControls and fails the cast with "type mismatch"; family 2
// fails at once with "Unknown Model ID".
template <class Document>
Document& ConfigController::requireKind(DocumentControls& document, const char* context) {
  const int family = document.getBaseModelId();
  const bool wanted =
      std::is_same_v<Document, JQADocumentControls> ? family == 3 : isGatewayFamily(family);
  if (!wanted) throw DesktopErr(-4486, std::string(context) + " - Unknown Model ID");
  auto* typed = dynamic_cast<Document*>(&document);
  if (typed == nullptr) {
    throw DesktopErr(-4486, std::string(context) + " - document controls type mismatch");
  }
  return *typed;
}

// The template's body is in this source file, so other sources can link only against the kinds
// instantiated here; a further document kind needs its own line.
template JQADocumentControls& ConfigController::requireKind<JQADocumentControls>(DocumentControls&,
                                                                                 const char*);
template HRBDocumentControls& ConfigController::requireKind<HRBDocumentControls>(DocumentControls&,
                                                                                 const char*);

std::shared_ptr<DocumentControls> ConfigController::createDocument(
    const std::string& configName, std::shared_ptr<NMEADeviceInfo> device, int family,
    int translateType, bool inSync) {
  std::string docName;
  {
    // The lock ends before makeDocumentControls is called, since that method takes mutex_ itself;
    // the lookup for the return value locks once more.
    std::lock_guard lock(mutex_);
    targetDevice_ = device;
    docName = composeName(configName, device);
    if (documents_.contains(docName)) {
      throw DesktopErr(-4488, "Document name:" + docName + " already exists");
    }
  }
  makeDocumentControls(configName, docName, std::move(device), family, translateType, inSync);
  std::lock_guard lock(mutex_);
  return documents_[docName];
}

// Builds the document, hands it the pending device image if one is waiting, and enters it in
// documents_ last. An unhandled family or an image that will not load throws before that, so no
// half-made document can be found by name.
void ConfigController::makeDocumentControls(const std::string& configName,
                                            const std::string& docName,
                                            std::shared_ptr<NMEADeviceInfo> device, int family,
                                            int translateType, bool inSync) {
  std::shared_ptr<DocumentControls> document;
  if (family == 3) {
    document = std::make_shared<JQADocumentControls>(configName, docName, std::move(device), inSync,
                                                     translateType);
  } else if (isGatewayFamily(family)) {
    // A document the shell still holds may outlive the controller.
    auto writer = [this, alive = std::weak_ptr<void>(alive_)](
                      const std::shared_ptr<NMEADeviceInfo>& target, const std::string& baud,
                      int32_t pCodeKey) {
      // When the controller is gone the weak pointer has expired and the call gives -1 without
      // touching this, the same code writeDeviceSettings gives for a missing device.
      return alive.expired() ? -1 : writeDeviceSettings(target, baud, pCodeKey);
    };
    document = std::make_shared<HRBDocumentControls>(configName, docName, std::move(device), inSync,
                                                     translateType, writer);
    document->setBaseModelId(family);
  } else {
    throw DesktopErr(-4486, "Unhandled Model ID: " + std::to_string(family));
  }

  std::vector<uint8_t> image;
  std::shared_ptr<PGNEnableList> lists;
  {
    std::lock_guard lock(mutex_);
    if (deviceImage_.blockCount() != 0) {
      deviceImage_.copyRange(image);
      // A read's results go to one document only, whether or not it takes them.
      deviceImage_.clear();
      if (enableLists_ && !enableLists_->entries.empty()) lists = enableLists_;
      // A new list replaces the old one instead of the old being cleared: the document may now
      // share it through lists, and clearing would empty it there too.
      enableLists_ = std::make_shared<PGNEnableList>();
    }
  }
  if (!image.empty()) {
    if (document->loadImage(image) != 0) {
      throw DesktopErr(-4485,
                       "Set Database Device Image Failed for Model ID:" + std::to_string(family));
    }
    if (lists) document->applyPgnEnables(lists);
  }
  std::lock_guard lock(mutex_);
  documents_[docName] = document;
}

// Compares the composed document name, so "Engine" may be taken offline and still be free for a
// device. The answer holds for this moment; createDocument looks again and throws on a duplicate.
bool ConfigController::isNewConfigNameUnique(const std::string& configName,
                                             const std::shared_ptr<NMEADeviceInfo>& device) const {
  const std::string docName = composeName(configName, device);
  std::lock_guard lock(mutex_);
  return !documents_.contains(docName);
}

void ConfigController::attachToDevice(std::shared_ptr<NMEADeviceInfo> device, bool advanced,
                                      const std::string& docName) {
  {
    std::lock_guard lock(mutex_);
    targetDevice_ = device;
  }
  if (!device) throw DesktopErr(-4498, "The selected device is no longer available");
  {
    std::lock_guard lock(mutex_);
    advancedMode_ = advanced;
  }
  const std::shared_ptr<DocumentControls> document = findDocControls(docName);
  document->setBaseModelId(device->getHardwareInfo().getProductModel().getFamily());
  attachWithKnownLayout(*document, device);
  document->attachToDevice(device, device->getDisplayName());
  document->updateSyncText();
}

// Moves a document to its node's new record after the node's instances, which are part of its
// NAME, were changed. It returns false, leaving the document where it is, when the old record is
// still listed or the new one is not beyond doubt.
bool ConfigController::followRenamedDevice(const std::string& docName) {
  const std::shared_ptr<DocumentControls> document = findDocControls(docName);
  const std::shared_ptr<NMEADeviceInfo> attached = document->getDevice();
  const std::shared_ptr<RuntimeManager> runtime = lockRuntimeManager();
  if (!attached || !runtime || runtime->findDeviceByKey(attached->getDeviceKey())) return false;
  const uint64_t name = attached->getNmeaName().getName();
  NmeaDeviceInfoMap devices;
  runtime->copyDevices(devices, attached->getSourceKind());
  std::vector<std::shared_ptr<NMEADeviceInfo>> renamed;
  // A candidate differs in its NAME but agrees once the instances are taken out: a node going from
  // device instance 0 to 6 matches, one that differs in another field does not.
  DeviceVisitorFn sameNode([&](const std::shared_ptr<NMEADeviceInfo>& device) {
    const uint64_t other = device->getNmeaName().getName();
    if (other != name && nameWithoutInstances(other) == nameWithoutInstances(name)) {
      renamed.push_back(device);
    }
  });
  devices.forEachDevice(sameNode);
  // Two matches leave open which one is the node, and a different firmware is no match. The size
  // test comes first, so front() is not reached on an empty list.
  if (renamed.size() != 1 || renamed.front()->getProductInfo().getFirmwareVersion() !=
                                 attached->getProductInfo().getFirmwareVersion()) {
    return false;
  }
  const std::shared_ptr<NMEADeviceInfo>& now = renamed.front();
  {
    std::lock_guard lock(mutex_);
    const uint64_t newName = now->getNmeaName().getName();
    // The layout known for the old NAME is copied to the new one before the document moves, so it
    // can be found under either.
    if (auto it = knownLayouts_.find(name); it != knownLayouts_.end() && newName != name) {
      knownLayouts_[newName] = it->second;
    }
  }
  document->followRenamedDevice(now);
  runtime->log(0, "'" + docName + "' now follows device '" + now->getDisplayName() +
                      "', the NAME its instances give it now");
  return true;
}

bool ConfigController::noteDevicePresence(const std::string& docName) {
  const std::shared_ptr<DocumentControls> document = findDocControls(docName);
  const std::shared_ptr<NMEADeviceInfo> attached = document->getDevice();
  if (!attached) return false;
  const std::shared_ptr<RuntimeManager> runtime = lockRuntimeManager();
  const bool listed = runtime && runtime->findDeviceByKey(attached->getDeviceKey()) != nullptr;
  return document->setDeviceAway(!listed);
}

void ConfigController::closeDoc(const std::string& docName) {
  std::shared_ptr<DocumentControls> closing;
  {
    std::lock_guard lock(mutex_);
    auto it = documents_.find(docName);
    if (it == documents_.end()) return;
    // The document is moved out of the map and let go at the end of the method, after the lock is
    // released, so its destructor does not run under mutex_. A holder elsewhere keeps it alive.
    closing = std::move(it->second);
    documents_.erase(it);
  }
}

std::pair<std::string, std::string> ConfigController::getDocDescription(
    const std::string& docName) const {
  const std::shared_ptr<DocumentControls> document = findDocControls(docName);
  return {document->getDescription(), document->getSyncText()};
}

bool ConfigController::isDocSync(const std::string& docName) const {
  return findDocControls(docName)->isInSync();
}

ProductModel ConfigController::getDeviceModelIdForDevice(
    const std::shared_ptr<NMEADeviceInfo>& device) {
  if (!device) {
    throw DesktopErr(-4499, "ConfigController::getDeviceModelIdForDevice - device info empty!");
  }
  return device->getHardwareInfo().getProductModel();
}

void ConfigController::createControls(json& out, DocumentControls& document) {
  constexpr const char* kContext = "ConfigController::createControls";
  // Family 3 fills "groups", the others "global_controls"; requireKind throws for a family or type
  // that fits neither, and then nothing is published.
  if (document.getBaseModelId() == 3) {
    json groups = json::array();
    requireKind<JQADocumentControls>(document, kContext).createGroupControls(groups);
    out["groups"] = std::move(groups);
  } else {
    json controls = json::array();
    requireKind<HRBDocumentControls>(document, kContext).createGlobalControls(controls);
    out["global_controls"] = std::move(controls);
  }
  out["type"] = "controls";
}

void ConfigController::publishDocControls(const std::string& docName) {
  const std::shared_ptr<DocumentControls> document = findDocControls(docName);
  if (!document) {
    emitDocData(docName, "");
    return;
  }
  json out = json::object();
  createControls(out, *document);
  emitDocData(docName, out.dump());
}

void ConfigController::buildControlsData(json& out, DocumentControls& document) {
  json items = json::array();
  document.appendAllControlsData(items);
  out["controls_data"] = std::move(items);
  out["type"] = "data";
}

void ConfigController::publishControlsData(const std::string& docName) {
  const std::shared_ptr<DocumentControls> document = findDocControls(docName);
  if (!document) {
    emitDocData(docName, "");
    return;
  }
  json out = json::object();
  buildControlsData(out, *document);
  emitDocData(docName, out.dump());
}

void ConfigController::setDocControlsData(const std::string& docName, const std::string& text) {
  setControlsData(text, *findDocControls(docName));
}

void ConfigController::requestLoadDeviceSettings(const std::string& docName) {
  findDocControls(docName)->loadDeviceSettings();
  emitDocData(docName, json{{"type", "LoadDeviceSettings"}}.dump());
}

void ConfigController::refreshJQADocuments() {
  std::map<std::string, std::shared_ptr<DocumentControls>> documents;
  {
    std::lock_guard lock(mutex_);
    // Works on a copy of the map: its shared pointers keep a document alive if it is closed
    // meanwhile, and the signal is sent without mutex_ held, so a receiver may call the
    // controller.
    documents = documents_;
  }
  for (const auto& [name, document] : documents) {
    if (!document || document->getBaseModelId() != 3) continue;
    if (auto* jqa = dynamic_cast<JQADocumentControls*>(document.get())) {
      emitDocData(name, jqa->refreshGaugeControls());
    }
  }
}

namespace {

// Both kinds of edit come through here and differ in echo alone. The items are sent on only when
// applyControlValue returns true; otherwise they are dropped.
void applyEdit(ConfigController& controller, const std::string& docName,
               const std::string& controlName, const std::string& value, bool echo) {
  json items = json::array();
  if (controller.findDocControls(docName)->applyControlValue(controlName, value, items, echo)) {
    controller.emitDocData(docName,
                           json{{"controls_data", std::move(items)}, {"type", "data"}}.dump());
  }
}

}  // namespace

void ConfigController::applyControlSelection(const std::string& docName,
                                             const std::string& controlName,
                                             const std::string& value) {
  applyEdit(*this, docName, controlName, value, true);
}

void ConfigController::changeControlValue(const std::string& docName,
                                          const std::string& controlName,
                                          const std::string& value) {
  applyEdit(*this, docName, controlName, value, false);
}

void ConfigController::publishDocWarnings(const std::string& docName) {
  const std::shared_ptr<DocumentControls> document = findDocControls(docName);
  document->setDocSync(false);
  if (const std::string warnings = document->getConfigWarnings(); !warnings.empty()) {
    emitDocError(docName, "Configuration Warning", warnings);
  }
}

void ConfigController::registerDocGrid(const std::string& docName, const std::string& gridName,
                                       IGridObserver* grid) {
  std::lock_guard lock(mutex_);
  // The controller stores the bare pointer and does not own the grid, so it has to stay valid
  // until unregisterDocGrids or until a new grid under the same name replaces it.
  docGrids_[docName][gridName] = grid;
}

void ConfigController::unregisterDocGrids(const std::string& docName) {
  std::lock_guard lock(mutex_);
  docGrids_.erase(docName);
}

IGridObserver* ConfigController::getDocGrid(const std::string& docName,
                                            const std::string& gridName) {
  std::lock_guard lock(mutex_);
  // operator[] adds a null pointer for a name it does not know, so an unregistered grid comes back
  // as nullptr and not as an error.
  return docGrids_[docName][gridName];
}

void ConfigController::refreshDocGrids(const std::string& docName) {
  const std::shared_ptr<DocumentControls> document = findDocControls(docName);
  IGridObserver* sentences = getDocGrid(docName, "n183_sentences_grid");
  IGridObserver* pgns = getDocGrid(docName, "n2k_pgns_grid");
  // attachGrids takes the PGN grid first and the sentence grid second; both have the same type, so
  // a swap would compile unnoticed. Either may be null.
  document->attachGrids(pgns, sentences);
}

}  // namespace Pelorvane::Quayset

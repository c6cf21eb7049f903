/*
 * Keeps one configuration document: the builder that holds its database, the device it may be
 * attached to, and the UI clients through which it is edited. Attaching a device, setting the base
 * model or naming a layout ends in applyStructureVersion, which asks structureVersion for the
 * layout and, if it differs, rebuilds the builder's lists and puts settings and change marks back.
 * On the UI side appendControlJson both describes a client and registers it, so it must run before
 * applyControlValue or appendAllControlsData can reach that client. Clients hold single-byte text
 * and the JSON holds UTF-8, so names and values are converted on each crossing.
 */
#include "controllers/DocumentControls.h"

#include <map>
#include <set>

#include "configdb/DBBuilder.h"
#include "configdb/DBBuilderFactory.h"
#include "configdb/DBElementN2KPGN.h"
#include "configdb/DBElementN2KPGNs.h"
#include "configdb/DBN183Sentence.h"
#include "configdb/DBN183Sentences.h"
#include "configdb/DBRecordWalkers.h"
#include "configdb/LegacyStructure.h"
#include "configdb/PGNEnableList.h"
#include "datamodel/uiclients/IUiClient.h"
#include "datamodel/uiclients/SelectProgress.h"
#include "datamodel/uiclients/UiClientBase.h"
#include "foundation/DesktopErr.h"
#include "foundation/Utf8Text.h"
#include "nmea/devices/NMEADeviceInfo.h"

namespace Pelorvane::Quayset {

using nlohmann::json;

// One vector, made on the first call and shared by reference; each document's constructor passes
// it to createDbBuilder.
const std::vector<int>& documentExcludedPgnPositions() {
  static const std::vector<int> positions = {36,  43,  46,  47,  58,  59,  60,  66,  67, 68,
                                             69,  70,  77,  79,  80,  81,  82,  84,  85, 165,
                                             166, 167, 170, 171, 174, 175, 178, 185, 198};
  return positions;
}

namespace {

// 0 stands for every current layout, as the builder takes it.
uint32_t layoutOf(uint32_t structureVersion) {
  return isLegacyStructureVersion(structureVersion) ? structureVersion : 0;
}

// The firmware version arrives in thousandths: 2600 becomes 2.6. Without a device it counts as
// 0.0, which leaves the base model, cut to 16 bits, as the only real input.
uint32_t structureVersionFor(const std::shared_ptr<NMEADeviceInfo>& device, int baseModelId) {
  const float firmware =
      device ? static_cast<float>(device->getProductInfo().getFirmwareVersion()) / 1000.0f : 0.0f;
  return legacyStructureVersion(firmware, static_cast<uint16_t>(baseModelId));
}

}  // namespace

DocumentControls::DocumentControls(std::string configName, std::string docName, int baseModelId,
                                   std::shared_ptr<NMEADeviceInfo> device, bool inSync,
                                   int translateType)
    : docName_(std::move(docName)),
      description_(device ? "Online configuration" : "Offline configuration"),
      configName_(std::move(configName)),
      inSync_(inSync),
      device_(std::move(device)),
      baseModelId_(baseModelId) {
  updateSyncText();
  // A negative type must not wrap into a valid one.
  const uint32_t type = translateType < 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(translateType);
  // Made in the body rather than the initialiser list because structureVersion reads device_ and
  // baseModelId_, which must be set by then.
  builder_ = createDbBuilder(type, documentExcludedPgnPositions(), structureVersion());
  builder_->setDatabaseName(configName_);
}

DocumentControls::~DocumentControls() { image_.clear(); }

bool DocumentControls::isSendToDeviceAllowed(const std::shared_ptr<NMEADeviceInfo>&) {
  return true;
}

void DocumentControls::attachGrids(IGridObserver*, IGridObserver*) {}

void DocumentControls::setDocSync(bool inSync) {
  // A document without a device has nothing to be in step with: the flag stays as it was and the
  // text keeps saying it is not attached.
  if (!device_) return;
  inSync_ = inSync;
  updateSyncText();
}

void DocumentControls::updateSyncText() {
  if (!device_) {
    syncText_ = "Configuration not attached to any Device";
  } else {
    syncText_ = isInSync() ? "Configuration and Device synchronized"
                           : "Configuration and Device not synchronized";
  }
}

bool DocumentControls::setDeviceAway(bool away) {
  // False means nothing changed: either there is no device, or it was already in that state. The
  // texts are rebuilt only on a real change.
  if (!device_ || away == deviceAway_) return false;
  deviceAway_ = away;
  describeAttachment();
  updateSyncText();
  return true;
}

void DocumentControls::describeAttachment() {
  // Until a device is attached by name the description stays the one the document was made with.
  if (!deviceText_) return;
  description_ = "This configuration is attached to device '" + *deviceText_ + "'";
  if (deviceAway_) description_ += ", which is no longer on the network";
}

uint64_t DocumentControls::getDeviceNameKey() const {
  return device_ ? device_->getNmeaName().getName() : 0;
}

// The device must be in place before applyStructureVersion, which picks the layout by it. The sync
// flag and its text are not touched here; they follow with setDocSync.
void DocumentControls::attachToDevice(std::shared_ptr<NMEADeviceInfo> device,
                                      const std::string& deviceText) {
  device_ = std::move(device);
  deviceText_ = deviceText;
  deviceAway_ = false;
  describeAttachment();
  applyStructureVersion();
}

void DocumentControls::followRenamedDevice(std::shared_ptr<NMEADeviceInfo> device) {
  // The held layout is keyed by device name. If the device was 5 and is now 9, the key moves from
  // 5 to 9; otherwise structureVersion would no longer match it and would fall back to the
  // firmware rule. This has to precede attachToDevice, since getDeviceNameKey reads the old
  // device.
  if (device && device_ && heldLayout_ && heldLayout_->deviceName == getDeviceNameKey()) {
    heldLayout_->deviceName = device->getNmeaName().getName();
  }
  // Read before the move on the next line empties the pointer.
  const std::string text = device ? device->getDisplayName() : std::string();
  attachToDevice(std::move(device), text);
}

void DocumentControls::setBaseModelId(int baseModelId) {
  baseModelId_ = baseModelId;
  applyStructureVersion();
}

namespace {

// What applyStructureVersion carries over a rebuild: the enables and period serve PGNs new to the
// layout, the marks serve those that were there before.
struct PgnSetting {
  bool rx;
  bool tx;
  uint32_t period;
  DBChangeMarks marks;
};

// Visits the children that are of type Element and skips the others; a null list counts as empty.
// The list is const but its elements are not, so fn may change them.
template <class Element, class List, class Fn>
void forEachOf(const List* list, Fn fn) {
  if (list == nullptr) return;
  for (const auto& child : list->childNodes()) {
    if (const auto element = std::dynamic_pointer_cast<Element>(child)) fn(*element);
  }
}

// Copies the values out, so the map stays good after setSv has rebuilt the list. Should a PGN
// occur twice, the later entry wins.
std::map<uint32_t, PgnSetting> pgnSettings(const DBBuilder* builder) {
  std::map<uint32_t, PgnSetting> settings;
  if (builder == nullptr) return settings;
  forEachOf<DBElementN2KPGN>(builder->findN2KsOrNull(), [&](const DBElementN2KPGN& pgn) {
    settings[pgn.pgn()] = {pgn.rxEnabled(), pgn.txEnabled(), pgn.getTxPeriod(), pgn.marks()};
  });
  return settings;
}

std::map<std::string, DBChangeMarks> sentenceMarks(const DBBuilder* builder) {
  std::map<std::string, DBChangeMarks> marks;
  if (builder == nullptr) return marks;
  forEachOf<DBN183Sentence>(builder->findN183sOrNull(), [&](const DBN183Sentence& sentence) {
    marks[sentence.formatterText()] = sentence.marks();
  });
  return marks;
}

}  // namespace

void DocumentControls::applyStructureVersion() {
  const auto wanted = static_cast<int>(structureVersion());
  // Current layouts all reduce to 0, so a builder on any of them matches a wanted 0 and nothing is
  // rebuilt.
  if (layoutOf(static_cast<uint32_t>(builder_->getSv())) == static_cast<uint32_t>(wanted)) return;
  // The lists as they stand, taken back after the new layout has rebuilt them; the raw image
  // stays the one the document was made from.
  std::string raw;
  // Dumped before serialising, so that raw is the image as it stood and can be put back at the
  // end.
  builder_->dumpImageHex(raw);
  builder_->serialiseImage();
  const std::shared_ptr<PeloBuf> held = builder_->getImage(0);
  // If the cast fails, both maps stay empty and the function ends after the reload: the image is
  // carried over, but no marks.
  auto* db = dynamic_cast<DBBuilder*>(builder_.get());
  const std::map<uint32_t, PgnSetting> before = pgnSettings(db);
  const std::map<std::string, DBChangeMarks> sentencesBefore = sentenceMarks(db);
  // This rebuilds the lists, so the old settings have to be copied before it and the new layout's
  // defaults read after it.
  builder_->setSv(wanted);
  // PGNs the old layout could not hold start as a new document of this layout has them; the
  // image, which lacks them, would switch them off.
  std::map<uint32_t, PgnSetting> fresh = pgnSettings(db);
  // Leaves only what the new layout adds. With PGNs 1 and 2 before and 1, 2 and 3 now, fresh keeps
  // 3: it gets its defaults back below, while 1 and 2 take their values from the image and their
  // marks from before.
  std::erase_if(fresh, [&](const auto& entry) { return before.contains(entry.first); });
  builder_->loadFromImage(std::vector<uint8_t>(held->data(), held->data() + held->size()));
  builder_->loadFromHexText(raw);
  if (db == nullptr) return;
  // The load clears the lists' marks: what the user changed still shows as changed.
  forEachOf<DBElementN2KPGN>(db->findN2KsOrNull(), [&](DBElementN2KPGN& pgn) {
    if (const auto it = fresh.find(pgn.pgn()); it != fresh.end()) {
      pgn.setRxEnabled(it->second.rx);
      pgn.setTxEnabled(it->second.tx);
      pgn.setTxPeriod(it->second.period);
    } else if (const auto was = before.find(pgn.pgn()); was != before.end()) {
      pgn.marks() = was->second.marks;
    }
  });
  // Only marks are restored here; a sentence the old layout lacked keeps what the load left it
  // with.
  forEachOf<DBN183Sentence>(db->findN183sOrNull(), [&](DBN183Sentence& sentence) {
    const auto was = sentencesBefore.find(sentence.formatterText());
    if (was != sentencesBefore.end()) sentence.marks() = was->second;
  });
}

int DocumentControls::getTranslateType() const {
  return static_cast<int>(builder_->getTranslateType());
}

bool DocumentControls::setTranslateType(int type) {
  const bool changed = builder_->setTranslateType(static_cast<uint32_t>(type));
  // Only a real change puts the document out of step with its device; without a device setDocSync
  // does nothing.
  if (changed) setDocSync(false);
  return changed;
}

bool DocumentControls::isDatabaseBlank() const { return builder_->isImageBlank(); }

const DBVersionInfo& DocumentControls::getDatabaseVersions() const {
  return *builder_->getVersionInfo();
}

// Order of precedence: the layout held for exactly this device, then, offline only, the layout the
// data names, then the firmware rule. A layout held for another device is passed over but kept.
// Since 0 is a valid layout, the optionals and not the value tell whether one is known.
uint32_t DocumentControls::structureVersion() const {
  if (heldLayout_ && device_ && device_->getNmeaName().getName() == heldLayout_->deviceName) {
    return heldLayout_->structureVersion;
  }
  // Offline, the firmware rule is only a guess; a layout the data names is known.
  if (!device_ && namedLayout_) return *namedLayout_;
  return structureVersionFor(device_, baseModelId_);
}

// An empty argument drops the named layout, so an offline document returns to the firmware rule.
// While a device is attached the value is stored but has no say.
void DocumentControls::setNamedLayout(std::optional<uint32_t> structureVersion) {
  namedLayout_.reset();
  if (structureVersion) namedLayout_ = layoutOf(*structureVersion);
  applyStructureVersion();
}

// One layout is held at a time, so a second call replaces the first. It takes effect at the next
// applyStructureVersion made while the device of that name is attached.
void DocumentControls::setDeviceLayout(uint64_t deviceName, uint32_t structureVersion) {
  // Not applied here: a layout taken on the way to another device could drop what both hold.
  heldLayout_ = HeldLayout{deviceName, layoutOf(structureVersion)};
}

// The name is set before serialising so that the builder works with the current one. The returned
// reference is to a member that the next call clears and fills again, so use or copy it before
// then.
MemBlocks& DocumentControls::prepareWriteImage() {
  image_.clear();
  builder_->setDatabaseName(configName_);
  builder_->serialiseImage();
  builder_->writeReport(false, "_written");
  builder_->writeImageTo(image_);
  return image_;
}

int DocumentControls::loadImage(const std::vector<uint8_t>& bytes) {
  // Its own layout, whatever the device's firmware suggests: written back as it came, the
  // database keeps every PGN it held, and the device gets the layout it already runs.
  const uint32_t held = imageStructureVersion(bytes.data(), bytes.size());
  // A version of 0 is not taken as a layout, and without a device there is no name to hold one
  // for; in both cases the image is loaded into the layout the builder already has.
  if (device_ && held != 0) {
    heldLayout_ = HeldLayout{device_->getNmeaName().getName(), layoutOf(held)};
    // The names now match, so structureVersion returns the layout just held. It must be set before
    // the load, which fills the lists of the builder's layout.
    builder_->setSv(static_cast<int>(structureVersion()));
  }
  // A failed load returns the builder's code and writes no report; the held layout and the
  // builder's version have changed by then.
  if (const int code = builder_->loadFromImage(bytes); code != 0) return code;
  builder_->writeReport(false, "_read");
  return 0;
}

void DocumentControls::applyPgnEnables(const std::shared_ptr<PGNEnableList>& enables) {
  builder_->applyPgnEnables(enables);
}

IUiClient* DocumentControls::findControl(const std::string& controlName) const {
  for (IUiClient* client : controls_) {
    if (client != nullptr && client->getControlName() == controlName) return client;
  }
  return nullptr;
}

// The description carries the clients' single-byte texts as UTF-8, as the controls data does, so
// a Latin-1 gauge name can be dumped at all.
void DocumentControls::appendLabelJson(IUiClient& client, json& out) const {
  const std::string name = client.getName();
  // A client without a name gets no label entry.
  if (name.empty()) return;
  out.push_back({{"control_type", "labe"},
                 {"control_name", "labe"},
                 {"name", latin1ToUtf8(name)},
                 {"visible", true}});
}

void DocumentControls::appendControlJson(IUiClient& client, json& out) {
  json control = {{"control_type", controlTypeName(client.getUiType())},
                  {"control_name", latin1ToUtf8(client.getControlName())},
                  {"control_max_string_len", client.maxStringLength()}};
  if (client.getUiType() == kUiChoiceList) control["control_warnings"] = client.getWarnings();
  out.push_back(std::move(control));
  // Kept as a bare pointer, so the client must live as long as it can be reached through
  // controls_. Describing a client twice lists it twice.
  controls_.push_back(&client);
}

void DocumentControls::appendControlData(IUiClient* client, json& out) const {
  if (client == nullptr) return;
  json item = {{"control_name", latin1ToUtf8(client->getControlName())}};
  switch (client->getUiType()) {
    case kUiChoiceList: {
      json values = json::array();
      const uint64_t count = client->itemCount();
      for (uint64_t i = 0; i < count; ++i) {
        values.push_back({{"value", latin1ToUtf8(client->itemText(i))}});
      }
      item["size"] = count;
      item["values"] = std::move(values);
      item["cur_selection"] = latin1ToUtf8(client->getValue());
      break;
    }
    case kUiProgressBar:
      // The range is given only by a SelectProgress; another client of this type sends its value
      // alone.
      if (const auto* progress = dynamic_cast<const SelectProgress*>(client)) {
        item["min"] = progress->getMin();
        item["max"] = progress->getMax();
      }
      item["value"] = latin1ToUtf8(client->getValue());
      break;
    case kUiEditBox:
    case kUiButton:
      item["value"] = latin1ToUtf8(client->getValue());
      break;
    // Other types send just their name, warnings and visibility.
    default:
      break;
  }
  item["warnings"] = client->getWarnings();
  item["visible"] = client->isVisible();
  out.push_back(std::move(item));
}

void DocumentControls::appendAllControlsData(json& out) const {
  for (IUiClient* client : controls_) appendControlData(client, out);
}

// Returns whether anything was added to out. False means the value was set and there is nothing to
// send back.
bool DocumentControls::applyControlValue(const std::string& controlName, const std::string& value,
                                         json& out, bool echo) {
  // The view knows the names and values as the UTF-8 the descriptions carried.
  IUiClient* client = findControl(controlName);
  // The plain name is tried first. A name with an accented letter takes two bytes for it in UTF-8
  // but one in the client, and is found only after conversion.
  if (client == nullptr) client = findControl(utf8ToLatin1(controlName));
  if (client == nullptr) {
    throw DesktopErr(-4449, "Cannot find selected control_name: " + controlName);
  }
  // Checked before any value is set, so a control that fails here is left unchanged; the listeners
  // further down are reached through this type.
  auto* base = dynamic_cast<UiClientBase*>(client);
  if (base == nullptr)
    throw DesktopErr(-4448, "dynamic_cast failed for control_name: " + controlName);

  const std::string text = utf8ToLatin1(value);
  switch (client->getUiType()) {
    case kUiChoiceList:
    case kUiButton:
      client->setValue(text, true);
      break;
    case kUiEditBox:
      client->setValue(text, true);
      // Without echo the edit box returns before its listeners are looked at, so their data is not
      // sent either.
      if (!echo) return false;
      break;
    case kUiProgressBar:
      client->setValue(text, true);
      // Answers only if an echo is wanted and the client settled on something else: sent "150" and
      // kept at "100" it goes on, kept at "150" it returns false.
      if (!echo || client->getValue() == text) return false;
      break;
    default:
      break;
  }
  appendControlData(client, out);
  // Names already sent, so that the last loop does not add the same control again.
  std::set<std::string> published = {client->getControlName()};
  for (IUiReflect* listener : base->listeners()) {
    // Listeners that are not UI clients have no control data and are skipped.
    if (auto* follower = dynamic_cast<UiClientConcreteBase*>(listener)) {
      appendControlData(follower, out);
      published.insert(follower->getControlName());
    }
  }
  // Controls that do not listen to this one are sent only if they carry warnings.
  for (IUiClient* other : controls_) {
    if (other != nullptr && !published.contains(other->getControlName()) &&
        other->getWarnings() != 0) {
      appendControlData(other, out);
    }
  }
  return true;
}

}  // namespace Pelorvane::Quayset

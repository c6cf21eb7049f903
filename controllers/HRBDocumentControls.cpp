#include "controllers/HRBDocumentControls.h"

#include "configdb/DBBuilderTranslate.h"
#include "configdb/DBElementN2KPGN.h"
#include "configdb/DBElementN2KPGNs.h"
#include "configdb/DBElementN2KPGNsGridTableAdaptor.h"
#include "configdb/DBN183Sentence.h"
#include "configdb/DBN183Sentences.h"
#include "configdb/DBN183SentencesGridTableAdaptor.h"
#include "datamodel/Grid.h"
#include "datamodel/uiclients/IUiClient.h"
#include "foundation/DesktopErr.h"
#include "foundation/Utf8Text.h"
#include "nmea/devices/NMEADeviceInfo.h"
#include "nmea/nmea2000/ProductModel.h"

namespace Pelorvane::Quayset {

using nlohmann::json;

namespace {

constexpr const char* kBaudRateControl = "Serial Baud Rate";
constexpr const char* kPCodeControl = "ZVR P-Codes";
constexpr uint32_t kConvertMode = 4;

struct Enables {
  bool rx = false;
  bool tx = false;
};

template <class Element, class List>
Enables enablesOf(const List* list) {
  Enables found;
  if (list == nullptr) return found;
  for (const auto& child : list->childNodes()) {
    const auto element = std::dynamic_pointer_cast<Element>(child);
    if (!element) continue;
    found.rx = found.rx || element->rxEnabled();
    found.tx = found.tx || element->txEnabled();
    if (found.rx && found.tx) break;
  }
  return found;
}

Enables sentenceEnablesOf(const DBN183Sentences* list) {
  Enables found;
  if (list == nullptr) return found;
  for (const auto& child : list->childNodes()) {
    const auto sentence = std::dynamic_pointer_cast<DBN183Sentence>(child);
    if (!sentence) continue;
    found.rx = found.rx || sentence->rxEnabled;
    found.tx = found.tx || sentence->txEnabled;
    if (found.rx && found.tx) break;
  }
  return found;
}

std::string optionalText(const json& configuration, const char* key) {
  return configuration.contains(key) ? configuration.at(key).get<std::string>() : std::string();
}

template <class Table>
std::shared_ptr<IGridTable> makeTable(DBBuilderTranslate& builder, Grid& grid,
                                      IGridObserver* observer) {
  auto table = std::make_shared<Table>(&builder);
  builder.addListener(table.get());
  grid.addTable(table);
  table->addObserver(observer);
  observer->onTableChanged(table);
  return table;
}

}  // namespace

HRBDocumentControls::HRBDocumentControls(std::string configName, std::string docName,
                                         std::shared_ptr<NMEADeviceInfo> device, bool inSync,
                                         int translateType, SettingsWriter settingsWriter)
    : DocumentControls(std::move(configName), std::move(docName), 1, std::move(device), inSync,
                       translateType),
      grid_(std::make_shared<Grid>("hrb_config")),
      settingsWriter_(std::move(settingsWriter)) {}

HRBDocumentControls::~HRBDocumentControls() { detachTables(); }

void HRBDocumentControls::detachTables() {
  if (auto* builder = dynamic_cast<DBBuilderTranslate*>(&getBuilder())) {
    for (const auto& table : tables_) {
      builder->removeListener(dynamic_cast<IGridObserver*>(table.get()));
    }
  }
  tables_.clear();
}

void HRBDocumentControls::createGlobalControls(json& controls) {
  clearControls();
  UiClients* clients = getBuilder().getAnalogueInputs();
  if (clients == nullptr) return;
  for (size_t i = 0; i < clients->size(); ++i) {
    IUiClient* client = clients->at(i);
    if (client == nullptr || client->isGroup() || client->itemCount() == 0) continue;
    if (client->showsLabels()) appendLabelJson(*client, controls);
    appendControlJson(*client, controls);
  }
}

void HRBDocumentControls::writeGridJson(json& tables) const { grid_->toJson(tables); }

void HRBDocumentControls::readGridJson(const json& configuration) { grid_->fromJson(configuration); }

void HRBDocumentControls::checkSettingsData(const json& configuration) {
  (void)optionalText(configuration, "serial_baud_rate");
  (void)optionalText(configuration, "p_code");
}

// The translating builder keeps the two lists out of its own client list, so they are found
// there when no description registered them.
IUiClient* HRBDocumentControls::settingsClient(const std::string& controlName) {
  if (IUiClient* client = findControl(controlName)) return client;
  auto* builder = dynamic_cast<DBBuilderTranslate*>(&getBuilder());
  if (builder == nullptr) return nullptr;
  if (controlName == kBaudRateControl) return &builder->baudRateList();
  if (controlName == kPCodeControl) return &builder->pCodeList();
  return nullptr;
}

void HRBDocumentControls::writeSettingsData(json& configuration) {
  if (IUiClient* baud = settingsClient(kBaudRateControl)) {
    configuration["serial_baud_rate"] = latin1ToUtf8(baud->getValue());
  }
  if (IUiClient* pCodes = settingsClient(kPCodeControl)) {
    configuration["p_code"] = latin1ToUtf8(pCodes->getValue());
  }
}

void HRBDocumentControls::readSettingsData(const json& configuration) {
  const std::string baud = utf8ToLatin1(optionalText(configuration, "serial_baud_rate"));
  const std::string pCode = utf8ToLatin1(optionalText(configuration, "p_code"));
  if (IUiClient* client = settingsClient(kBaudRateControl); client != nullptr && !baud.empty()) {
    client->setValue(baud, true);
  }
  if (IUiClient* client = settingsClient(kPCodeControl); client != nullptr && !pCode.empty()) {
    client->setValue(pCode, true);
  }
}

std::string HRBDocumentControls::getConfigWarnings() {
  const auto* builder = dynamic_cast<DBBuilder*>(&getBuilder());
  if (builder == nullptr) return {};
  const Enables pgns = enablesOf<DBElementN2KPGN>(builder->findN2KsOrNull());
  const Enables sentences = sentenceEnablesOf(builder->findN183sOrNull());
  if (pgns.rx && pgns.tx && sentences.rx && sentences.tx) return {};
  std::string text = "The following are required before sending to a device:\n\n";
  if (!pgns.rx) text += "  - At least one PGN must be enabled for Receive (Rx)\n";
  if (!pgns.tx) text += "  - At least one PGN must be enabled for Transmit (Tx)\n";
  if (!sentences.rx) text += "  - At least one Sentence must be enabled for Receive (Rx)\n";
  if (!sentences.tx) text += "  - At least one Sentence must be enabled for Transmit (Tx)\n";
  text +=
      "\nA configuration missing any of these will cause the device to be unable to process data "
      "correctly, which may make it unstable.";
  return text;
}

bool HRBDocumentControls::isSendToDeviceAllowed(const std::shared_ptr<NMEADeviceInfo>& target) {
  if (const std::string warnings = getConfigWarnings(); !warnings.empty()) {
    throw DesktopErr(-4485, warnings);
  }
  if (!target) return true;
  const PeloHardwareInfo hardware = target->getHardwareInfo();
  const auto modes = hardware.getProductModel().getOperatingModes();
  bool offersConvert = false;
  for (const auto& mode : modes) offersConvert = offersConvert || mode.first == kConvertMode;
  if (offersConvert && modes.size() > 1 && hardware.getOperatingMode() != kConvertMode) {
    throw DesktopErr(-4485, "The device must be in Convert mode to receive a configuration database.");
  }
  return true;
}

int HRBDocumentControls::writeControlsConfig() {
  if (!settingsWriter_) return 0;
  std::string baud;
  int32_t pCodeKey = -1;
  if (IUiClient* client = settingsClient(kBaudRateControl)) baud = client->getValue();
  if (IUiClient* client = settingsClient(kPCodeControl); client && !client->getValue().empty()) {
    pCodeKey = client->selectedKey();
  }
  if (baud.empty() && pCodeKey < 0) return 0;
  return settingsWriter_(getDevice(), baud, pCodeKey);
}

void HRBDocumentControls::attachGrids(IGridObserver* pgnGrid, IGridObserver* sentenceGrid) {
  auto* builder = dynamic_cast<DBBuilderTranslate*>(&getBuilder());
  if (builder == nullptr) return;
  // The replaced tables must leave the builder's notify list, which would otherwise outlive them.
  detachTables();
  grid_->clearTables();
  if (pgnGrid != nullptr) {
    tables_.push_back(makeTable<DBElementN2KPGNsGridTableAdaptor>(*builder, *grid_, pgnGrid));
  }
  if (sentenceGrid != nullptr) {
    tables_.push_back(makeTable<DBN183SentencesGridTableAdaptor>(*builder, *grid_, sentenceGrid));
  }
}

}  // namespace Pelorvane::Quayset

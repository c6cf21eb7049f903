/*
 * Ties a translation-database document to its setting lists, its grid tables and the check made
 * before sending. The lists and the transmit-load estimate belong to the builder that getBuilder()
 * returns, and the code here casts it to the kind it needs and does without when the cast fails.
 * Text is UTF-8 in configuration JSON and Latin-1 in the lists, so it is converted on the way in
 * and out. attachGrids puts in the grid the tables that readGridJson looks up by name, so it has
 * to come first for file rows to land.
 */
#include "controllers/HRBDocumentControls.h"

#include "configdb/DBBuilderTranslate.h"
#include "configdb/DBElementN2KPGN.h"
#include "configdb/DBElementN2KPGNs.h"
#include "configdb/DBElementN2KPGNsGridTableAdaptor.h"
#include "configdb/DBN183Sentence.h"
#include "configdb/DBN183Sentences.h"
#include "configdb/DBN183SentencesGridTableAdaptor.h"
#include "controllers/ConfigFileCheck.h"
#include "datamodel/Grid.h"
#include "datamodel/uiclients/IUiClient.h"
#include "foundation/DesktopErr.h"
#include "foundation/Utf8Text.h"
#include "nmea/devices/NMEADeviceInfo.h"
#include "nmea/nmea2000/ProductModel.h"

namespace Pelorvane::Quayset {

using nlohmann::json;

namespace {

// These texts are lookup keys: settingsClient passes them to findControl and then compares against
// them, so a changed text no longer matches a control registered under the old one.
constexpr const char* kBaudRateControl = "Serial Baud Rate";
constexpr const char* kPCodeControl = "ZVR P-Codes";
constexpr uint32_t kConvertMode = 4;

// Whether at least one entry is enabled in each direction; the two flags may come from different
// entries.
struct Enables {
  bool rx = false;
  bool tx = false;
};

// Ors the flags of the list's children together. A null list gives the same answer as an empty
// one: nothing enabled.
template <class Element, class List>
Enables enablesOf(const List* list) {
  Enables found;
  if (list == nullptr) return found;
  for (const auto& child : list->childNodes()) {
    const auto element = std::dynamic_pointer_cast<Element>(child);
    if (!element) continue;
    found.rx = found.rx || element->rxEnabled();
    found.tx = found.tx || element->txEnabled();
    // The flags only ever go from false to true, so once both are set no later child can change
    // the result.
    if (found.rx && found.tx) break;
  }
  return found;
}

// The same scan as enablesOf, kept apart because a sentence exposes its flags as data members, not
// as methods the template could call.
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

// A settings member as text, empty when absent.
std::string settingsText(const json& configuration, const char* key) {
  const auto it = configuration.find(key);
  if (it == configuration.end()) return {};
  // A JSON null lands here too: only a member that is not there at all counts as absent.
  if (!it->is_string()) {
    throw ConfigFileError(std::string("\"") + key + "\" " + shownValue(*it) + " is not a text");
  }
  return it->get<std::string>();
}

// Strips spaces at both ends, but no tabs. For "  4800 " first is 2 and the last non-space is 5,
// so 5 - 2 + 1 = 4 characters are kept. A text of spaces alone gives an empty one.
std::string withoutBlanks(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The member's text as the list holds its texts; refused when the list has other choices only.
std::string listChoice(const json& configuration, const char* key, IUiClient* list) {
  const std::string given = settingsText(configuration, key);
  const std::string text = utf8ToLatin1(given);
  // With no list, or a list without items, there is nothing to compare with, so the text passes as
  // given.
  if (text.empty() || list == nullptr || list->itemCount() == 0) return text;
  std::string choices;
  for (uint64_t i = 0; i < list->itemCount(); ++i) {
    const std::string item = list->itemText(i);
    // The match is exact, blanks included; withoutBlanks only tidies the choices shown in the
    // message.
    if (item == text) return text;
    choices += (i == 0 ? "" : ", ") + latin1ToUtf8(withoutBlanks(item));
  }
  throw ConfigFileError(std::string("\"") + key + "\" " + shownValue(json(given)) +
                        " is not one of its choices (" + choices + ")");
}

// Builds a table over the builder and hooks it up on both sides: the builder notifies the table,
// and the table notifies the observer. The observer is used unchecked, so it must not be null.
template <class Table>
std::shared_ptr<IGridTable> makeTable(DBBuilderTranslate& builder, Grid& grid,
                                      IGridObserver* observer) {
  auto table = std::make_shared<Table>(&builder);
  // The builder gets a raw pointer here, so the caller has to keep the returned table in tables_
  // for detachTables to take it off again.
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

// The base class is still whole while this body runs, so detachTables can still reach the builder.
HRBDocumentControls::~HRBDocumentControls() { detachTables(); }

void HRBDocumentControls::detachTables() {
  if (auto* builder = dynamic_cast<DBBuilderTranslate*>(&getBuilder())) {
    for (const auto& table : tables_) {
      // tables_ holds the tables as IGridTable, so a cross cast finds the observer side that
      // removeListener takes.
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
    // Groups and clients without items are left out together with their labels.
    if (client == nullptr || client->isGroup() || client->itemCount() == 0) continue;
    if (client->showsLabels()) appendLabelJson(*client, controls);
    appendControlJson(*client, controls);
  }
}

void HRBDocumentControls::writeGridJson(json& tables) const { grid_->toJson(tables); }

// Searches in grid order, so the first table wins if two share a name.
std::shared_ptr<IGridTable> HRBDocumentControls::tableNamed(const std::string& name) const {
  for (uint64_t i = 0; i < grid_->getTableCount(); ++i) {
    std::shared_ptr<IGridTable> table = grid_->getTable(i);
    if (table && table->getName() == name) return table;
  }
  return nullptr;
}

void HRBDocumentControls::readGridJson(const json& configuration) {
  const auto tables = configuration.find("controls_selected_data");
  if (tables == configuration.end()) return;
  if (!tables->is_array()) {
    throw ConfigFileError("\"controls_selected_data\" " + shownValue(*tables) +
                          " is not a list of tables");
  }
  for (size_t t = 0; t < tables->size(); ++t) {
    const json& item = (*tables)[t];
    // Messages count from 1: index 0 is reported as table 1, and rows below are counted the same
    // way.
    const std::string where = "table " + std::to_string(t + 1) + " of \"controls_selected_data\"";
    if (!item.is_object()) {
      throw ConfigFileError(where + " " + shownValue(item) + " is not an object");
    }
    const auto name = item.find("table_name");
    if (name == item.end()) throw ConfigFileError(where + " has no \"table_name\"");
    if (!name->is_string()) {
      throw ConfigFileError("\"table_name\" " + shownValue(*name) + " of " + where +
                            " is not a text");
    }
    // The lookup comes before the rows are examined, so missing or malformed rows of an unknown
    // table raise nothing.
    const std::shared_ptr<IGridTable> table = tableNamed(name->get<std::string>());
    if (!table) continue;  // a list this document has not: nothing takes its rows
    const std::string list = "\"" + name->get<std::string>() + "\"";
    const auto rows = item.find("rows");
    if (rows == item.end()) throw ConfigFileError(where + " (" + list + ") has no \"rows\"");
    if (!rows->is_array()) {
      throw ConfigFileError("\"rows\" " + shownValue(*rows) + " of " + list + " is not a list");
    }
    for (size_t r = 0; r < rows->size(); ++r) {
      const json& row = (*rows)[r];
      const std::string rowWhere = "row " + std::to_string(r + 1) + " of " + list;
      if (!row.is_object()) {
        throw ConfigFileError(rowWhere + " " + shownValue(row) + " is not an object");
      }
      // Whatever standard exception the table raises becomes a ConfigFileError that starts with
      // the row's place, such as "row 2 of" and the table name.
      try {
        table->rowFromJson(row);
      } catch (const std::exception& error) {
        throw ConfigFileError(rowWhere + ": " + plainReason(error));
      }
    }
    // Sent once per table after its last row, not per row; a row that throws ends the read before
    // this point.
    table->notifyGridChanged(grid_);
  }
}

HRBDocumentControls::Settings HRBDocumentControls::checkSettingsData(const json& configuration) {
  Settings settings;
  settings.baudRate =
      listChoice(configuration, "serial_baud_rate", settingsClient(kBaudRateControl));
  settings.pCode = listChoice(configuration, "p_code", settingsClient(kPCodeControl));
  return settings;
}

// The texts come back in the lists' own encoding, as from checkSettingsData, so the result can be
// handed to applySettings later to restore them. A missing list leaves its text empty, which
// applySettings skips.
HRBDocumentControls::Settings HRBDocumentControls::currentSettings() {
  Settings settings;
  if (IUiClient* baud = settingsClient(kBaudRateControl)) settings.baudRate = baud->getValue();
  if (IUiClient* pCodes = settingsClient(kPCodeControl)) settings.pCode = pCodes->getValue();
  return settings;
}

void HRBDocumentControls::applySettings(const Settings& settings) {
  IUiClient* baud = settingsClient(kBaudRateControl);
  const bool baudSet = baud != nullptr && !settings.baudRate.empty();
  if (baudSet) baud->setValue(settings.baudRate, true);  // the estimate follows the list
  if (IUiClient* pCodes = settingsClient(kPCodeControl);
      pCodes != nullptr && !settings.pCode.empty()) {
    pCodes->setValue(settings.pCode, true);
  }
  // Rows taken without a baud rate change the estimate all the same.
  if (auto* builder = dynamic_cast<DBBuilderTranslate*>(&getBuilder()); builder && !baudSet) {
    builder->updateTransmitLoad();
  }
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

// The reverse of the conversion in listChoice. A setting without a client is not written, and an
// empty value is written as an empty text, which changes nothing when read back.
void HRBDocumentControls::writeSettingsData(json& configuration) {
  if (IUiClient* baud = settingsClient(kBaudRateControl)) {
    configuration["serial_baud_rate"] = latin1ToUtf8(baud->getValue());
  }
  if (IUiClient* pCodes = settingsClient(kPCodeControl)) {
    configuration["p_code"] = latin1ToUtf8(pCodes->getValue());
  }
}

void HRBDocumentControls::readSettingsData(const json& configuration) {
  applySettings(checkSettingsData(configuration));
}

// An empty result means the configuration may be sent; isSendToDeviceAllowed refuses on any other
// text. The four conditions are reported separately: with PGNs enabled for Rx only and no sentence
// list, three lines appear.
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

// Either returns true or throws, never false. The configuration is checked first, so its warnings
// come up even without a target.
bool HRBDocumentControls::isSendToDeviceAllowed(const std::shared_ptr<NMEADeviceInfo>& target) {
  if (const std::string warnings = getConfigWarnings(); !warnings.empty()) {
    throw DesktopErr(-4485, warnings);
  }
  if (!target) return true;
  const PeloHardwareInfo hardware = target->getHardwareInfo();
  const auto modes = hardware.getProductModel().getOperatingModes();
  bool offersConvert = false;
  for (const auto& mode : modes) offersConvert = offersConvert || mode.first == kConvertMode;
  // A device whose only mode is Convert passes whatever mode it reports. With modes 1 and 4 it
  // must be in 4; with modes 1 and 2 Convert is not offered and nothing is demanded.
  if (offersConvert && modes.size() > 1 && hardware.getOperatingMode() != kConvertMode) {
    throw DesktopErr(-4485, "The device must be in Convert mode to receive a configuration database.");
  }
  return true;
}

int HRBDocumentControls::writeControlsConfig() {
  if (!settingsWriter_) return 0;
  std::string baud;
  // Stays -1 when there is no P-code list or its value is empty. Key 0 counts as a real choice,
  // since only negative keys mean leave alone.
  int32_t pCodeKey = -1;
  if (IUiClient* client = settingsClient(kBaudRateControl)) baud = client->getValue();
  if (IUiClient* client = settingsClient(kPCodeControl); client && !client->getValue().empty()) {
    pCodeKey = client->selectedKey();
  }
  // The writer is skipped only when both settings are unset; with one set, it is called and the
  // other goes along as an empty text or -1.
  if (baud.empty() && pCodeKey < 0) return 0;
  return settingsWriter_(getDevice(), baud, pCodeKey);
}

// A null observer leaves its table out. With a builder of another kind nothing happens, and tables
// attached earlier stay.
void HRBDocumentControls::attachGrids(IGridObserver* pgnGrid, IGridObserver* sentenceGrid) {
  auto* builder = dynamic_cast<DBBuilderTranslate*>(&getBuilder());
  if (builder == nullptr) return;
  // The replaced tables must leave the builder's notify list, which would otherwise outlive them.
  detachTables();
  grid_->clearTables();
  if (pgnGrid != nullptr) {
    // Kept here as well as in the grid, because detachTables works from tables_ alone.
    tables_.push_back(makeTable<DBElementN2KPGNsGridTableAdaptor>(*builder, *grid_, pgnGrid));
  }
  if (sentenceGrid != nullptr) {
    tables_.push_back(makeTable<DBN183SentencesGridTableAdaptor>(*builder, *grid_, sentenceGrid));
  }
}

}  // namespace Pelorvane::Quayset

// The document controls of the gateway families (1, 4, 6, 7), whose database is a translation
// database: the builder's own settings as global controls, the PGN and sentence lists as the
// two tables of the grid "hrb_config", the baud rate and P-code settings kept beside them in
// configuration files, the check that a configuration can work before it is sent, and the
// target's operating-mode check.
#pragma once

#include <functional>
#include <string>

#include "controllers/DocumentControls.h"

namespace Pelorvane {
class Grid;
class IGridTable;
class IUiClient;
}  // namespace Pelorvane

namespace Pelorvane::Quayset {

class HRBDocumentControls : public DocumentControls {
 public:
  // Writes the baud rate text and the P-code list's key (an empty text or a negative key: leave
  // that setting alone) to the attached device; 0 or the first failure's code.
  using SettingsWriter = std::function<int(const std::shared_ptr<NMEADeviceInfo>& device,
                                           const std::string& baudRate, int32_t pCodeKey)>;

  HRBDocumentControls(std::string configName, std::string docName,
                      std::shared_ptr<NMEADeviceInfo> device, bool inSync, int translateType,
                      SettingsWriter settingsWriter = {});
  // Takes the grid tables off the builder's notify list before the builder goes.
  ~HRBDocumentControls() override;

  // Registers the controls anew: the builder's own clients, each after its label.
  void createGlobalControls(nlohmann::json& controls);
  void writeGridJson(nlohmann::json& tables) const;
  // Applies the file's rows to the lists of those names; a list this document has not is left
  // out. ConfigFileError naming the table, the row and the key for anything of the wrong kind
  // (the rows before it stay: the caller puts them back).
  void readGridJson(const nlohmann::json& configuration);
  void writeSettingsData(nlohmann::json& configuration);

  // The baud rate and P-code texts of a configuration, as the lists hold texts; empty: leave that
  // list alone.
  struct Settings {
    std::string baudRate;
    std::string pCode;
  };
  // Each settings member, when there, must be a text its list holds (or empty): any other text
  // would reach the device as a setting the list never offered. ConfigFileError naming the key
  // otherwise.
  Settings checkSettingsData(const nlohmann::json& configuration);
  // What the lists hold now.
  Settings currentSettings();
  // Sets the texts that are not empty, warnings acknowledged, and has the transmit-load estimate
  // follow the lists as they now stand.
  void applySettings(const Settings& settings);
  // Both members are checked before either is applied; an empty text changes nothing.
  void readSettingsData(const nlohmann::json& configuration);

  std::string getConfigWarnings() override;
  // DesktopErr -4485 with the warnings, or when the target must be in Convert mode and is not.
  bool isSendToDeviceAllowed(const std::shared_ptr<NMEADeviceInfo>& target) override;
  int loadDeviceSettings() override { return 0; }
  int writeControlsConfig() override;
  void attachGrids(IGridObserver* pgnGrid, IGridObserver* sentenceGrid) override;

  std::shared_ptr<Grid> getGrid() const { return grid_; }

 private:
  void detachTables();
  IUiClient* settingsClient(const std::string& controlName);
  // The grid's table of that name; null when the document has none.
  std::shared_ptr<IGridTable> tableNamed(const std::string& name) const;

  std::shared_ptr<Grid> grid_;
  std::vector<std::shared_ptr<IGridTable>> tables_;  // those on the builder's notify list
  SettingsWriter settingsWriter_;
};

}  // namespace Pelorvane::Quayset

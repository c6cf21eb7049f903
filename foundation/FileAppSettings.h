// IAppSettings over the per-user settings file (section "app_settings"). Flags are stored as
// "true"/"false" and read as true only for exactly "true". Every call goes to the shared
// SettingsFile, so any thread may use it.
#pragma once

#include <memory>

#include "foundation/IAppSettings.h"
#include "foundation/SettingsFile.h"

namespace Pelorvane {

class FileAppSettings : public IAppSettings {
 public:
  static constexpr const char* kSection = "app_settings";

  // Over the file at SettingsFile::defaultPath().
  FileAppSettings();
  explicit FileAppSettings(std::shared_ptr<SettingsFile> file);

  // The file itself, for the keys that the shell keeps directly ("hex_display", "last_folder").
  SettingsFile& file() { return *file_; }

  bool getVorLoggingEnabled() override;
  void setVorLoggingEnabled(bool enabled) override;
  std::string getVorLoggingPath() override;
  void setVorLoggingPath(const std::string& path) override;
  std::string getComPort() override;
  std::string getComPortFriendly() override;
  void setComPort(const std::string& port) override;
  void setComPortFriendly(const std::string& name) override;
  std::string getBaudRate() override;
  void setBaudRate(const std::string& rate) override;
  std::string getAdapter() override;
  void setAdapter(const std::string& adapter) override;
  bool getUnlockAdvanced() override;
  void setUnlockAdvanced(bool unlocked) override;
  bool getFirstRunComplete() override;
  void setFirstRunComplete(bool complete) override;
  std::string getLogFolder() override;
  void setLogFolder(const std::string& folder) override;
  int32_t getTraceLevel() override;
  void setTraceLevel(int32_t level) override;
  bool getTraceMirrorDebugger() override;
  void setTraceMirrorDebugger(bool mirror) override;
  uint16_t getWebServerPort() override;
  void setWebServerPort(uint16_t port) override;
  bool getWebServerLanEnabled() override;
  void setWebServerLanEnabled(bool enabled) override;
  std::string applicationVersion() override;
  std::string fileVersion(const std::string& path) override;
  std::string defaultBaudRate() override;
  bool isVariantPEBNEnabled() override;
  bool isVariantUW1Enabled() override;
  bool dataPanesAvailable() override;

 private:
  std::string text(const char* key, const char* defaultText = "");
  bool flag(const char* key, const char* defaultText = "");
  void setText(const char* key, const std::string& value);
  void setFlag(const char* key, bool value);

  std::shared_ptr<SettingsFile> file_;
};

}  // namespace Pelorvane

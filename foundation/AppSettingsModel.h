// The in-memory copy of the user's settings that the user interface reads and changes. load
// fills it and applies the log folder and trace settings; save writes it back at exit; the log
// folder, trace level and mirror switch are written as soon as they change. User-interface
// thread only (the log folder itself lives in the shared, locked override of AppFolders.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/IAppSettings.h"

namespace Pelorvane {

class AppSettingsModel {
 public:
  static constexpr const char* kApplicationName = "Pelorvane Quayset";

  // Over the per-user settings file.
  AppSettingsModel();
  explicit AppSettingsModel(std::shared_ptr<IAppSettings> store);

  void loadFromRegistry();
  void saveToRegistry();

  void setComPort(const std::string& name, const std::string& friendlyName);
  const std::string& comPort() const { return comPort_; }
  const std::string& comPortFriendly() const { return comPortFriendly_; }
  // Empty text stores the store's default baud rate.
  void setBaudRate(const std::string& rate);
  const std::string& baudRate() const { return baudRate_; }
  void setAdapter(const std::string& adapter) { adapter_ = adapter; }
  const std::string& adapter() const { return adapter_; }

  bool vorLoggingEnabled() const { return vorLoggingEnabled_; }
  void setVorLoggingEnabled(bool enabled) { vorLoggingEnabled_ = enabled; }
  void toggleVorLogging() { vorLoggingEnabled_ = !vorLoggingEnabled_; }
  // The folder VOR logs go to, ending with "/".
  const std::string& vorLogPath() const { return vorFolder_; }
  // Empty text means the log folder.
  void setVorLogPath(const std::string& path);

  bool isAdvancedUnlocked() const { return advancedUnlocked_; }
  bool firstRunComplete() const { return firstRunComplete_; }
  void setFirstRunComplete(bool complete) { firstRunComplete_ = complete; }
  bool dataPanesAvailable() const { return dataPanesAvailable_; }

  std::string logFolder() const;
  std::string defaultLogFolder() const;
  // Stores the folder at once (empty when it is the default folder) and moves the trace log.
  void setLogFolder(const std::string& path);

  int32_t traceLevel() const { return traceLevel_; }
  void setTraceLevel(int32_t level);
  bool traceMirrorDebugger() const { return traceMirrorDebugger_; }
  void setTraceMirrorDebugger(bool mirror);

  std::string applicationVersion();
  bool isVariantPEBNEnabled();
  bool isVariantUW1Enabled();

 private:
  std::shared_ptr<IAppSettings> store_;
  std::string vorFolder_;
  std::string keptVorPath_;  // a configured VOR path that could not be created this run
  bool vorLoggingEnabled_ = true;
  std::string comPort_;
  std::string comPortFriendly_;
  std::string baudRate_;
  std::string adapter_;
  bool advancedUnlocked_ = false;
  bool firstRunComplete_ = false;
  bool dataPanesAvailable_ = false;
  int32_t traceLevel_ = 1;
  bool traceMirrorDebugger_ = false;
};

}  // namespace Pelorvane

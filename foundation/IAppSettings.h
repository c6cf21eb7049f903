// The settings store seen by the application: one getter and one setter per key of the section
// "app_settings", then a few derived values. Reads never fail (a missing value gives its
// default); writes that fail are ignored.
#pragma once

#include <cstdint>
#include <string>

namespace Pelorvane {

class IAppSettings {
 public:
  virtual ~IAppSettings() = default;

  virtual bool getVorLoggingEnabled() = 0;  // default true
  virtual void setVorLoggingEnabled(bool enabled) = 0;
  virtual std::string getVorLoggingPath() = 0;  // empty: the log folder
  virtual void setVorLoggingPath(const std::string& path) = 0;
  virtual std::string getComPort() = 0;
  virtual std::string getComPortFriendly() = 0;
  virtual void setComPort(const std::string& port) = 0;
  virtual void setComPortFriendly(const std::string& name) = 0;
  virtual std::string getBaudRate() = 0;  // empty: the default baud rate
  virtual void setBaudRate(const std::string& rate) = 0;
  virtual std::string getAdapter() = 0;
  virtual void setAdapter(const std::string& adapter) = 0;
  virtual bool getUnlockAdvanced() = 0;
  virtual void setUnlockAdvanced(bool unlocked) = 0;
  virtual bool getFirstRunComplete() = 0;
  virtual void setFirstRunComplete(bool complete) = 0;
  virtual std::string getLogFolder() = 0;  // empty: the default log folder
  virtual void setLogFolder(const std::string& folder) = 0;
  virtual int32_t getTraceLevel() = 0;  // default 1, not clamped
  virtual void setTraceLevel(int32_t level) = 0;
  virtual bool getTraceMirrorDebugger() = 0;
  virtual void setTraceMirrorDebugger(bool mirror) = 0;
  virtual uint16_t getWebServerPort() = 0;  // 1..65535 as stored, else 8765
  virtual void setWebServerPort(uint16_t port) = 0;
  virtual bool getWebServerLanEnabled() = 0;  // any non-zero integer
  virtual void setWebServerLanEnabled(bool enabled) = 0;
  virtual std::string applicationVersion() = 0;
  virtual std::string fileVersion(const std::string& path) = 0;
  virtual std::string defaultBaudRate() = 0;  // "115200"
  virtual bool isVariantPEBNEnabled() = 0;    // read-only switch
  virtual bool isVariantUW1Enabled() = 0;     // read-only switch
  virtual bool dataPanesAvailable() = 0;      // always true
};

}  // namespace Pelorvane

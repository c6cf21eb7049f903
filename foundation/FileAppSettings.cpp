/*
 * Turns typed settings calls into text or integer reads and writes in one section of a
 * SettingsFile. Most flags pass through flag() or setFlag(), which build on text() and setText();
 * the trace level, web server port and LAN switch use the integer calls directly. Defaults are
 * supplied at read time and not stored. The version queries leave the settings alone and ask a
 * temporary FileVersion.
 */
#include "foundation/FileAppSettings.h"

#include <map>
#include <mutex>

#include "foundation/FileVersion.h"

namespace Pelorvane {
namespace {

// One SettingsFile per path in the process, so every FileAppSettings sees the others' writes.
std::shared_ptr<SettingsFile> sharedSettingsFile(const std::string& path) {
  // Held across lookup and insertion, so two threads asking for a new path cannot each create a
  // SettingsFile for it.
  static std::mutex mutex;
  // Weak pointers leave ownership with the settings objects: a SettingsFile goes when its last
  // holder does, and a later request builds another.
  static std::map<std::string, std::weak_ptr<SettingsFile>> files;
  std::lock_guard lock(mutex);
  // An unknown path gets an empty entry from operator[], and its lock() gives null just like an
  // expired one, so one branch serves both.
  std::shared_ptr<SettingsFile> file = files[path].lock();
  if (!file) {
    file = std::make_shared<SettingsFile>(path);
    files[path] = file;
  }
  return file;
}

constexpr uint16_t kDefaultWebServerPort = 8765;

}  // namespace

FileAppSettings::FileAppSettings() : file_(sharedSettingsFile(SettingsFile::defaultPath())) {}

// Bypasses the per-path map; the pointer must not be null, since the accessors dereference it
// unchecked.
FileAppSettings::FileAppSettings(std::shared_ptr<SettingsFile> file) : file_(std::move(file)) {}

std::string FileAppSettings::text(const char* key, const char* defaultText) {
  return file_->readText(kSection, key).value_or(defaultText);
}

// The default goes through the same comparison: a missing key reads true with "true" and false
// with the empty default.
bool FileAppSettings::flag(const char* key, const char* defaultText) {
  return text(key, defaultText) == "true";
}

void FileAppSettings::setText(const char* key, const std::string& value) {
  file_->writeText(kSection, key, value);
}

void FileAppSettings::setFlag(const char* key, bool value) {
  setText(key, value ? "true" : "false");
}

bool FileAppSettings::getVorLoggingEnabled() { return flag("vor_logging_enabled", "true"); }
void FileAppSettings::setVorLoggingEnabled(bool enabled) {
  setFlag("vor_logging_enabled", enabled);
}
std::string FileAppSettings::getVorLoggingPath() { return text("vor_logging_path"); }
void FileAppSettings::setVorLoggingPath(const std::string& path) {
  setText("vor_logging_path", path);
}
std::string FileAppSettings::getComPort() { return text("com_port"); }
std::string FileAppSettings::getComPortFriendly() { return text("com_port_friendly"); }
void FileAppSettings::setComPort(const std::string& port) { setText("com_port", port); }
void FileAppSettings::setComPortFriendly(const std::string& name) {
  setText("com_port_friendly", name);
}
std::string FileAppSettings::getBaudRate() { return text("baud_rate"); }
void FileAppSettings::setBaudRate(const std::string& rate) { setText("baud_rate", rate); }
std::string FileAppSettings::getAdapter() { return text("adapter"); }
void FileAppSettings::setAdapter(const std::string& adapter) { setText("adapter", adapter); }
bool FileAppSettings::getUnlockAdvanced() { return flag("unlock_advanced"); }
void FileAppSettings::setUnlockAdvanced(bool unlocked) { setFlag("unlock_advanced", unlocked); }
bool FileAppSettings::getFirstRunComplete() { return flag("first_run_complete"); }
void FileAppSettings::setFirstRunComplete(bool complete) {
  setFlag("first_run_complete", complete);
}
std::string FileAppSettings::getLogFolder() { return text("log_folder"); }
void FileAppSettings::setLogFolder(const std::string& folder) { setText("log_folder", folder); }
int32_t FileAppSettings::getTraceLevel() { return file_->readInt(kSection, "trace_level", 1); }
void FileAppSettings::setTraceLevel(int32_t level) {
  file_->writeInt(kSection, "trace_level", level);
}
bool FileAppSettings::getTraceMirrorDebugger() { return flag("trace_mirror_debugger"); }
void FileAppSettings::setTraceMirrorDebugger(bool mirror) {
  setFlag("trace_mirror_debugger", mirror);
}

// The range check comes before the narrowing: a stored 70000 gives 8765, where the cast alone
// would give 4464.
uint16_t FileAppSettings::getWebServerPort() {
  int32_t port = file_->readInt(kSection, "web_server_port", kDefaultWebServerPort);
  return port >= 1 && port <= 65535 ? static_cast<uint16_t>(port) : kDefaultWebServerPort;
}
void FileAppSettings::setWebServerPort(uint16_t port) {
  file_->writeInt(kSection, "web_server_port", port);
}
// Kept as an integer, unlike the other flags, so flag() would read its stored 1 as false.
bool FileAppSettings::getWebServerLanEnabled() {
  return file_->readInt(kSection, "web_server_lan_enabled", 0) != 0;
}
void FileAppSettings::setWebServerLanEnabled(bool enabled) {
  file_->writeInt(kSection, "web_server_lan_enabled", enabled ? 1 : 0);
}

// Returns a copy, as fileVersion() refers to a text inside the local object.
std::string FileAppSettings::applicationVersion() {
  FileVersion version;
  return version.readOwnModule() ? version.fileVersion() : std::string();
}

std::string FileAppSettings::fileVersion(const std::string& path) {
  FileVersion version;
  return version.read(path) ? version.fileVersion() : std::string();
}

std::string FileAppSettings::defaultBaudRate() { return "115200"; }
bool FileAppSettings::isVariantPEBNEnabled() { return flag("enable_HRB-1-PEBN1"); }
bool FileAppSettings::isVariantUW1Enabled() { return flag("enable_HRB-1-UW1"); }
bool FileAppSettings::dataPanesAvailable() { return true; }

}  // namespace Pelorvane

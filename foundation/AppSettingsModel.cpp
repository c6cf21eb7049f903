/*
 * Moves the user's settings between a store and plain fields, and keeps the log folder override
 * and the trace log in step with them. Loading depends on its order: the override comes first,
 * because the trace log and the VOR folder both take their place from getLogFolder(), and the
 * trace settings come before anything that may log. Saving works out the stored VOR path from two
 * fields, the folder in use and a configured one that failed this run. Setters for the log folder
 * and trace settings write to the store themselves; the others wait for saveToRegistry.
 */
#include "foundation/AppSettingsModel.h"

#include <filesystem>
#include <system_error>

#include "foundation/AppFolders.h"
#include "foundation/FileAppSettings.h"
#include "foundation/TraceLogFile.h"

namespace Pelorvane {
namespace {

// Works on its own copy, so callers can pass a const path. Empty text stays empty, which
// setLogFolder relies on to mean the default folder.
std::string withSeparator(std::string text) {
  ensureTrailingSeparator(text);
  return text;
}

// Folder names on Linux differ by letter case, so only the trailing separator is forgiven.
bool sameFolder(const std::string& a, const std::string& b) {
  return withSeparator(a) == withSeparator(b);
}

}  // namespace

AppSettingsModel::AppSettingsModel() : store_(std::make_shared<FileAppSettings>()) {}

AppSettingsModel::AppSettingsModel(std::shared_ptr<IAppSettings> store)
    : store_(std::move(store)) {}

void AppSettingsModel::loadFromRegistry() {
  // Must precede each use of getLogFolder() below; an empty stored value selects the default
  // folder.
  setLogFolderOverride(store_->getLogFolder());
  TraceLogFile& trace = TraceLogFile::instance();
  trace.configure(getLogFolder(), kApplicationName);
  // The trace settings apply before anything else is loaded, so the lines about a bad file or
  // VOR folder below reach the log at start-up instead of meeting a closed level.
  traceLevel_ = store_->getTraceLevel();
  traceMirrorDebugger_ = store_->getTraceMirrorDebugger();
  trace.setLevel(traceLevel_);
  trace.setMirrorDebugger(traceMirrorDebugger_);
  // Only a store backed by a file has a load warning to pass on; for any other store the cast
  // gives null and the step is skipped.
  if (auto* file = dynamic_cast<FileAppSettings*>(store_.get())) file->file().traceLoadWarning();

  vorLoggingEnabled_ = store_->getVorLoggingEnabled();

  std::string vorPath = store_->getVorLoggingPath();
  if (isRetiredLogPath(vorPath)) {
    Pelorvane::trace(TraceLogFile::kWarn, "Settings",
                     "loadFromRegistry: migrating retired VOR log path '{}' to the default logs "
                     "folder",
                     vorPath);
    vorPath.clear();
    // Cleared in the store now and not at the next save, so a run that ends without saving does
    // not meet the retired path again.
    store_->setVorLoggingPath("");
  }
  // Has to come before the fallback below, because it empties keptVorPath_.
  setVorLogPath(vorPath);
  std::error_code ec;
  std::filesystem::create_directories(vorFolder_, ec);
  // The error code decides, not the result of the call, which is also false when the folder
  // already exists.
  if (ec) {
    Pelorvane::trace(TraceLogFile::kError, "Settings",
                     "loadFromRegistry: VOR log path '{}' cannot be created ({}) - using the "
                     "default logs folder for this session",
                     vorFolder_, ec.message());
    // Keeps the path as it was configured, without the separator added to vorFolder_, so that
    // saveToRegistry can write it back unchanged.
    keptVorPath_ = vorPath;
    vorFolder_ = getLogFolder();
  }

  setComPort(store_->getComPort(), store_->getComPortFriendly());
  setBaudRate(store_->getBaudRate());
  setAdapter(store_->getAdapter());
  advancedUnlocked_ = store_->getUnlockAdvanced();
  firstRunComplete_ = store_->getFirstRunComplete();
  dataPanesAvailable_ = store_->dataPanesAvailable();
}

void AppSettingsModel::saveToRegistry() {
  store_->setVorLoggingEnabled(vorLoggingEnabled_);
  std::string vorPath = keptVorPath_;
  // A kept path wins over the fallback folder in use. Otherwise the log folder is stored as empty
  // text, which the next load turns into whatever the log folder is then; a folder such as
  // "/mnt/vor/" is stored as it is.
  if (vorPath.empty() && !sameFolder(vorFolder_, getLogFolder())) vorPath = vorFolder_;
  store_->setVorLoggingPath(vorPath);
  store_->setComPort(comPort_);
  store_->setComPortFriendly(comPortFriendly_);
  store_->setBaudRate(baudRate_);
  store_->setAdapter(adapter_);
  store_->setUnlockAdvanced(advancedUnlocked_);
  store_->setFirstRunComplete(firstRunComplete_);
  store_->setTraceLevel(traceLevel_);
  store_->setTraceMirrorDebugger(traceMirrorDebugger_);
}

void AppSettingsModel::setComPort(const std::string& name, const std::string& friendlyName) {
  comPort_ = name;
  comPortFriendly_ = friendlyName;
}

void AppSettingsModel::setBaudRate(const std::string& rate) {
  // The default replaces empty text here, so the next save stores the rate itself, "115200" for
  // example, and no longer an empty value.
  baudRate_ = rate.empty() ? store_->defaultBaudRate() : rate;
}

void AppSettingsModel::setVorLogPath(const std::string& path) {
  // A newly chosen folder ends the claim of the kept one; otherwise saveToRegistry would go on
  // storing the old path.
  keptVorPath_.clear();
  vorFolder_ = withSeparator(path.empty() ? getLogFolder() : path);
}

std::string AppSettingsModel::logFolder() const { return getLogFolder(); }

std::string AppSettingsModel::defaultLogFolder() const { return getDefaultLogFolder(); }

void AppSettingsModel::setLogFolder(const std::string& path) {
  std::string folder = withSeparator(path);
  // The default folder ends with a separator, so the comparison comes after one was added: the
  // default is recognised with or without it.
  if (folder == getDefaultLogFolder()) folder.clear();
  store_->setLogFolder(folder);
  setLogFolderOverride(folder);
  // Must follow the override, since getLogFolder() is what tells the trace log where to go.
  TraceLogFile::instance().configure(getLogFolder(), kApplicationName);
}

void AppSettingsModel::setTraceLevel(int32_t level) {
  // The field and the store keep the level as given while the trace log limits its own: for 9 the
  // model says 9 and the log runs at 5.
  traceLevel_ = level;
  TraceLogFile::instance().setLevel(level);
  store_->setTraceLevel(level);
}

void AppSettingsModel::setTraceMirrorDebugger(bool mirror) {
  traceMirrorDebugger_ = mirror;
  TraceLogFile::instance().setMirrorDebugger(mirror);
  store_->setTraceMirrorDebugger(mirror);
}

std::string AppSettingsModel::applicationVersion() { return store_->applicationVersion(); }
bool AppSettingsModel::isVariantPEBNEnabled() { return store_->isVariantPEBNEnabled(); }
bool AppSettingsModel::isVariantUW1Enabled() { return store_->isVariantUW1Enabled(); }

}  // namespace Pelorvane

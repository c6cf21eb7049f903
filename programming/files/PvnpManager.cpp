/*
 * Reads a folder of programming files into a list and answers which of them suit a device, by
 * model, sub-model and running version. One scan fills the list under the mutex, and it stays
 * until a rescan clears it; the version and path queries walk it under the same mutex and pass
 * each candidate through isCompatible. For a file about to be programmed, recheck opens it from
 * disk again and compares it with the scanned copy. The path query loads an empty list by itself,
 * while the version queries answer from whatever is already loaded.
 */
#include "programming/files/PvnpManager.h"

#include <exception>
#include <filesystem>
#include <system_error>

#include "foundation/AppFolders.h"
#include "foundation/DesktopErr.h"
#include "foundation/ILogger.h"
#include "foundation/TraceLogFile.h"
#include "foundation/ZVRErrorCode.h"
#include "nmea/devices/NMEADeviceInfo.h"
#include "nmea/nmea2000/ProductModel.h"
#include "programming/files/ProgrammingFile.h"

namespace Pelorvane {
namespace {

constexpr int kFamilyWithoutDowngrade = 4;
// The code of a firmware that cannot be found for the device.
constexpr int32_t kFileChanged = -4479;
constexpr uint16_t kVersionFloor = 2000;

struct DeviceIds {
  uint16_t model;
  uint16_t subModel;
  uint16_t running;
};

// Callers run this before they lock the mutex, so the list stays free while the device's data is
// read.
DeviceIds idsOf(const NMEADeviceInfo& device) {
  const PeloHardwareInfo hardware = device.getHardwareInfo();
  return {hardware.getProductModel().getModelId(), hardware.getModelSubId(),
          device.getProductInfo().getFirmwareVersion()};
}

}  // namespace

std::shared_ptr<ILogger> makeNullLogger() { return std::make_shared<NullLogger>(); }

PvnpManager::PvnpManager() : PvnpManager(getFirmwareFolder()) {}

PvnpManager::PvnpManager(std::string folder) : folder_(std::move(folder)) {}

// The mutex stays locked for the whole scan, logger calls included. It is not recursive, so a
// logger must not call back into a method that locks it.
void PvnpManager::loadFolder(const std::shared_ptr<ILogger>& logger) {
  std::lock_guard lock(mutex_);
  loadLocked(logger);
}

void PvnpManager::rescan(const std::shared_ptr<ILogger>& logger) {
  std::lock_guard lock(mutex_);
  // Clearing is what lets loadLocked scan again. Both steps share one lock, so no query finds the
  // list emptied in between.
  files_.clear();
  loadLocked(logger);
}

// The caller must hold the mutex. A scan that kept nothing leaves the list empty, so the next call
// reads the folder again.
void PvnpManager::loadLocked(const std::shared_ptr<ILogger>& logger) {
  if (!files_.empty()) return;
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path folder(folder_);  // paths are UTF-8 bytes here
  if (!fs::is_directory(folder, ec)) {
    if (logger) logger->logf(-173, "Failed to find PVNP directory at '%s'\n", folder_.c_str());
    return;
  }
  // With the error-code forms a listing that fails part-way ends the loop, and the files opened so
  // far stay in the list.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::directory_entry& entry = *it;
    // Kept apart from ec, because a failed type query should skip this one entry and not end the
    // loop.
    std::error_code typeError;
    if (!entry.is_regular_file(typeError) || entry.path().extension() != ".pvnp") continue;
    const std::string path = entry.path().string();
    auto file = std::make_shared<ProgrammingFile>();
    if (logger) logger->logf(0, "Opening file '%s'", path.c_str());
    try {
      file->open(path, logger);
      files_.push_back(std::move(file));
    } catch (const DesktopErr& e) {
      // One bad file must not hide the good ones, logger or not; the trace names it whatever
      // logger the scan had (a null one reports nowhere), since the folder then offers nothing
      // of it.
      if (logger) e.reportTo(*logger);
      trace(1, "Programming", "Skipped programming file {}: {} ({})", path, e.message(), e.code());
    }
  }
  if (files_.empty() && logger) {
    logger->logf(-186, "No programming (*.pvnp) files found in '%s'\n", folder_.c_str());
  }
}

bool PvnpManager::isCompatible(const ProgrammingFile& file, uint16_t modelId, uint16_t subModelId,
                               uint16_t runningVersion) const {
  if (!file.isProductFirmware()) return false;
  // For family 4, a file at 1950 is refused when the device runs 2100, since that would cross 2000
  // downwards. A device at 1900 passes this test, as it is still below the floor.
  if (ProductModel(modelId).getFamily() == kFamilyWithoutDowngrade &&
      file.firmwareVersion() < kVersionFloor && runningVersion >= kVersionFloor) {
    return false;
  }
  if (modelId == kUnknownModelId) return false;
  if (subModelId == 0xFFFF) return file.hasModelId(modelId);
  return file.hasModelId(modelId) && file.hasSubModelId(subModelId);
}

uint16_t PvnpManager::newestVersion(uint16_t modelId, uint16_t subModelId,
                                    uint16_t runningVersion) const {
  std::lock_guard lock(mutex_);
  return newestLocked(modelId, subModelId, runningVersion);
}

uint16_t PvnpManager::newestLocked(uint16_t modelId, uint16_t subModelId,
                                   uint16_t runningVersion) const {
  uint16_t newest = 0;
  for (const auto& file : files_) {
    if (isCompatible(*file, modelId, subModelId, runningVersion)) {
      newest = std::max(newest, file->firmwareVersion());
    }
  }
  return newest;
}

uint16_t PvnpManager::getNewestFirmwareVersion(const NMEADeviceInfo& device) const {
  const DeviceIds ids = idsOf(device);
  return newestVersion(ids.model, ids.subModel, ids.running);
}

std::vector<uint16_t> PvnpManager::getCompatibleFirmwareVersions(
    const NMEADeviceInfo& device) const {
  const DeviceIds ids = idsOf(device);
  std::vector<uint16_t> versions;
  std::lock_guard lock(mutex_);
  for (const auto& file : files_) {
    if (isCompatible(*file, ids.model, ids.subModel, ids.running)) {
      versions.push_back(file->firmwareVersion());
    }
  }
  return versions;
}

std::string PvnpManager::getFirmwareFilePath(const NMEADeviceInfo& device, uint16_t version) {
  const DeviceIds ids = idsOf(device);
  std::lock_guard lock(mutex_);
  // The scan and the search share one lock, so a rescan cannot swap the list between them.
  loadLocked(makeNullLogger());
  for (const auto& file : files_) {
    if (isCompatible(*file, ids.model, ids.subModel, ids.running) &&
        file->firmwareVersion() == version) {
      return file->path();
    }
  }
  return {};
}

PvnpManager::FileCheck PvnpManager::recheck(const std::string& path) const {
  // The shared pointer keeps the scanned copy alive after the lock is released, even if a rescan
  // clears the list, so the disk work below does not block the queries.
  std::shared_ptr<ProgrammingFile> scanned;
  {
    std::lock_guard lock(mutex_);
    for (const auto& file : files_) {
      if (file->path() == path) scanned = file;
    }
  }
  std::error_code ec;
  if (!std::filesystem::is_regular_file(std::filesystem::path(path), ec)) {
    return {ZVR_FILE_MISSING, "The programming file " + path +
                                  " is no longer in the firmware folder " + folder_ +
                                  ": nothing was sent to the device."};
  }
  const std::string changed =
      "The programming file " + path + " has changed since the firmware folder was read";
  ProgrammingFile now;
  try {
    now.open(path, nullptr);
  } catch (const DesktopErr& e) {
    return {e.code(), changed + " and no longer opens (" + e.message() +
                          "): nothing was sent to the device."};
  } catch (const std::exception& e) {
    return {ZVR_FILE_MISSING,
            changed + " and no longer opens (" + e.what() + "): nothing was sent to the device."};
  }
  // A path the list does not hold has nothing to compare with and counts as changed. Otherwise
  // kind, version, CRC and model IDs must all match.
  if (!scanned || now.kind() != scanned->kind() ||
      now.firmwareVersion() != scanned->firmwareVersion() ||
      now.meta().crc32Id() != scanned->meta().crc32Id() || now.modelIds() != scanned->modelIds()) {
    return {kFileChanged, changed +
                              ": nothing was sent to the device. Choose the firmware "
                              "again from the versions the folder now holds."};
  }
  return {};
}

}  // namespace Pelorvane

// The programming files of the firmware folder, in the order one scan opened them, and which of
// them fit a device. The composition root owns one and scans at start-up; the firmware patch
// controller asks it for versions and paths, and has the folder read again when a file it was
// about to program is no longer as scanned. Any thread: one mutex guards the list (files() alone
// hands it out unguarded, for a caller that knows no scan runs).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Pelorvane {

class ILogger;
class NMEADeviceInfo;
class ProgrammingFile;

// A logger that discards everything.
std::shared_ptr<ILogger> makeNullLogger();

class PvnpManager {
 public:
  // The folder is getFirmwareFolder() unless one is given.
  PvnpManager();
  explicit PvnpManager(std::string folder);

  // Scans the folder once, while the list is empty: every regular file named *.pvnp (exact case)
  // that opens is kept. A file that fails to open is reported to the logger, traced with its
  // reason, and left out.
  void loadFolder(const std::shared_ptr<ILogger>& logger);
  // Forgets the files held and scans the folder again, so what is offered follows the disk.
  void rescan(const std::shared_ptr<ILogger>& logger);

  // Why a file of the list, about to be programmed, cannot be: it is gone from the folder (-198),
  // no longer opens (the open's code) or no longer holds what the scan found (-4479), each in
  // words naming the file; code 0 and no words when it is as scanned.
  struct FileCheck {
    int32_t code = 0;
    std::string reason;
  };
  FileCheck recheck(const std::string& path) const;

  // Product firmware that fits the model (and sub-model unless 0xFFFF); a family-4 device at
  // version 2.000 or more never goes back below 2.000.
  bool isCompatible(const ProgrammingFile& file, uint16_t modelId, uint16_t subModelId,
                    uint16_t runningVersion) const;
  // The highest compatible version; 0 when none fits.
  uint16_t newestVersion(uint16_t modelId, uint16_t subModelId, uint16_t runningVersion) const;
  uint16_t getNewestFirmwareVersion(const NMEADeviceInfo& device) const;
  // Every compatible file's version in list order, repeats kept.
  std::vector<uint16_t> getCompatibleFirmwareVersions(const NMEADeviceInfo& device) const;
  // The first compatible file of that version; empty when none.
  std::string getFirmwareFilePath(const NMEADeviceInfo& device, uint16_t version);

  const std::vector<std::shared_ptr<ProgrammingFile>>& files() const { return files_; }
  const std::string& folder() const { return folder_; }

 private:
  void loadLocked(const std::shared_ptr<ILogger>& logger);
  uint16_t newestLocked(uint16_t modelId, uint16_t subModelId, uint16_t runningVersion) const;

  std::string folder_;
  mutable std::mutex mutex_;  // the list
  std::vector<std::shared_ptr<ProgrammingFile>> files_;
};

}  // namespace Pelorvane

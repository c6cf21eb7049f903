// The programming files of the firmware folder, in the order one scan opened them, and which of
// them fit a device. The composition root owns one and scans at start-up; the firmware patch
// controller asks it for versions and paths. Not thread-safe: the owner serialises its calls.
#pragma once

#include <cstdint>
#include <memory>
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
  // that opens is kept. A file that fails to open is reported to the logger (traced without one)
  // and left out.
  void loadFolder(const std::shared_ptr<ILogger>& logger);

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
  std::string folder_;
  std::vector<std::shared_ptr<ProgrammingFile>> files_;
};

}  // namespace Pelorvane

/*
 * Prepares the images a programming run may write and decides whether each may be handed out. The
 * caller loads and characterises the product firmware first, which also fills the holes in its
 * image. Each connection then brings boot information; when it differs from the last, the device's
 * identity is stored, a bootloader update is loaded and merged if enabled and newer, and the
 * product image gets its device-specific values. The two image getters rely on the flags and
 * device values left by these steps: they return null when there is nothing to write, and the
 * product getter throws when the platforms disagree.
 */
#include "programming/ProgrammerFileManager.h"

#include <algorithm>
#include <array>

#include "datamodel/DeviceInfoGridAdaptors.h"
#include "datamodel/GridTableText.h"
#include "foundation/AppFolders.h"
#include "foundation/DesktopErr.h"
#include "foundation/ILogger.h"
#include "foundation/Tick.h"
#include "programming/files/BootInfoBoot_SV.h"
#include "programming/files/IMemBlock.h"
#include "programming/files/NameTables.h"
#include "programming/files/PvnpManager.h"

namespace Pelorvane {
namespace {

constexpr int32_t kWrongPlatform = -476;
constexpr int32_t kOutOfRange = -1396;
constexpr uint16_t kJqaPlatform = 0;
// Versions are whole numbers in thousandths, so 1016 is printed as v1.016. The four limits here
// are tested with "less than", so a version equal to a limit already counts as new enough.
constexpr uint16_t kJqaNameVersion = 1016;
constexpr uint16_t kJqaProductInfoVersion = 1006;
constexpr uint16_t kJqaProductInfoBootloader = 1060;
constexpr uint16_t kJqaMergeMinimum = 1030;

// The text is cut at 255 characters. The model list comes first, so a very long list would push
// out the version, identity and architecture rather than overrun the buffer.
std::string fileText(const ProgrammingFile& file) {
  char text[256];
  std::snprintf(text, sizeof text, "%s v%.3f (0x%08X)(%s)",
                modelIdListText(file.modelIds()).c_str(), file.firmwareVersion() / 1000.0,
                file.meta().crc32Id(), microArchitectureName(file.microArchitectureId()).c_str());
  return text;
}

void logCaught(ILogger& log, const std::string& heading, const DesktopErr& e) {
  log.log(heading);
  log.log(std::string("    ") + e.what());
}

// Platforms the program knows but has no bootloader update for.
const char* unsupportedPlatformName(uint16_t platform) {
  switch (platform) {
    case 5:
      return "QDx-1-USB";
    case 6:
      return "QDx-1-ISO";
    case 7:
      return "Y4R-1";
    case 12:
      return "xQM-1-ISO";
    case 13:
      return "Y4R-2";
    case 14:
      return "Y4R-3";
    case 17:
      return "ZSK-1";
    case 18:
      return "ZSK-2";
    case 19:
      return "ZSK-3";
    default:
      // Null tells loadCreateBootBoot that the number is not known here at all, which gives a
      // different log line from a known platform without support.
      return nullptr;
  }
}

// The flash a product image of the architecture can cover; a hole wider than this is no image.
uint32_t flashSpanOf(uint8_t architecture) {
  switch (architecture) {
    case 8:
    case 9:
      return 0x40000;
    case 11:
      return 0x80000;
    case 12:
    case 15:
      return 0x100000;
    default:
      // An architecture not listed gets the widest limit of the four, so an unknown device is
      // refused for a hole only when no listed one would accept it.
      return 0x400000;
  }
}

}  // namespace

ProgrammerFileManager::ProgrammerFileManager()
    : nullLog_(makeNullLogger()), customerLog_(nullLog_), developerLog_(nullLog_) {}

void ProgrammerFileManager::setCustomerLogger(std::shared_ptr<ILogger> log) {
  // A null logger is replaced by the null logger, so the rest of the class can call the log
  // without testing the pointer.
  customerLog_ = log ? std::move(log) : nullLog_;
}

void ProgrammerFileManager::setDeveloperLogger(std::shared_ptr<ILogger> log) {
  developerLog_ = log ? std::move(log) : nullLog_;
}

std::pair<std::string, std::string> ProgrammerFileManager::fileNamePair(uint16_t platformId) {
  switch (platformId) {
    case 0:
      return {"PVN40100.pvnp", "PVN40101.pvnp"};
    case 1:
      return {"PVN40110.pvnp", "PVN40111.pvnp"};
    case 2:
      return {"PVN40120.pvnp", "PVN40121.pvnp"};
    case 3:
      return {"PVN40130.pvnp", "PVN40131.pvnp"};
    // These four platforms share one pair of files.
    case 4:
    case 8:
    case 10:
    case 11:
      return {"PVN40140.pvnp", "PVN40141.pvnp"};
    default:
      // Two empty names mean no update exists for the platform; loadCreateBootBoot tests the first
      // name to choose between loading and logging.
      return {};
  }
}

// For example, platforms 0 and 8 become "0x0000, 0x0008".
std::string ProgrammerFileManager::platformListText(const std::vector<uint16_t>& platforms) {
  if (platforms.empty()) return "(none)";
  std::string text;
  for (uint16_t id : platforms) {
    char one[16];
    std::snprintf(one, sizeof one, "0x%04X", id);
    if (!text.empty()) text += ", ";
    text += one;
  }
  return text;
}

void ProgrammerFileManager::loadProductFirmware(const std::string& path) {
  // Cleared before opening, so neither a failed load nor a freshly loaded file can be handed out
  // for writing until characteriseProductFirmware succeeds.
  productCharacterised_ = false;
  try {
    productFile_.open(path, developerLog_);
  } catch (const DesktopErr& e) {
    logCaught(*developerLog_, "PFM> Product Firmware DesktopErr catch: ", e);
    throw;
  }
  developerLog_->log("PFM> Product Firmware loaded is \"" + fileText(productFile_) + "\"");
  customerLog_->logf(0, "Product Firmware loaded is \"%s v%.3f\"",
                     modelIdListText(productFile_.modelIds()).c_str(),
                     productFile_.firmwareVersion() / 1000.0);
}

void ProgrammerFileManager::characteriseProductFirmware(const CalendarDate& date,
                                                        const TimeOfDay& time, uint16_t modelId,
                                                        uint16_t subModelId) {
  try {
    productFile_.characteriseProductFirmware(date, time, modelId, subModelId, developerLog_);
    developerLog_->log("PFM> Characterised Product Firmware Main Application");
    productCharacterised_ = true;
    // Filling belongs inside the try: a hole wider than the flash throws DesktopErr, and the catch
    // then takes back the flag set just above, so the refused image stays unavailable.
    fillProductGaps();
  } catch (const DesktopErr& e) {
    logCaught(*developerLog_, "PFM> characteriseProductFirmware DesktopErr catch:", e);
    productCharacterised_ = false;
    throw;
  }
}

// Success does not mark the image as characterised, as that is left to
// characteriseProductFirmware, but a failure withdraws an image that was already available.
void ProgrammerFileManager::characteriseJqaNmeaName(uint32_t identity) {
  try {
    productFile_.characteriseJqaNmeaName(identity, developerLog_);
    developerLog_->log("PFM> Characterised JQA-1 NMEA Name (in Main Application)");
  } catch (const DesktopErr& e) {
    logCaught(*developerLog_, "PFM> characteriseJqaNmeaName DesktopErr catch:", e);
    productCharacterised_ = false;
    throw;
  }
}

bool ProgrammerFileManager::hasProductFirmware() const {
  return productFile_.isLoaded() && productFile_.isProductFirmware();
}

uint32_t ProgrammerFileManager::imageSpan() const {
  // Zero means there is no image to measure, under the same conditions that make
  // getProductFirmwareMemBlocks return null.
  if (!hasProductFirmware() || !productCharacterised_) return 0;
  const MemBlocks& image = productFile_.memBlocks();
  if (image.blockCount() == 0) return 0;
  const uint32_t low = image.lowestAddress();
  const uint32_t high = image.highestAddress();
  // The comparison keeps the unsigned subtraction from wrapping to a huge span.
  return high > low ? high - low : 0;
}

IMemBlock* ProgrammerFileManager::getProductFirmwareMemBlocks() {
  if (!hasProductFirmware() || !productCharacterised_) return nullptr;
  // The platform is read once, because the worker may store a new one meanwhile; the tests and the
  // log texts below then all speak of the same value.
  const uint16_t device = platformId_;
  const std::vector<uint16_t> platforms = productFile_.platformIds();
  const std::string list = platformListText(platforms);
  // Throws on every call, so no test below continues past a refusal and the final return is there
  // only to satisfy the compiler.
  const auto refuse = [](const char* message) {
    throw DesktopErr(kWrongPlatform, message);
  };
  if (device == kPlatformUndefined) {
    developerLog_->logf(kWrongPlatform,
                        "Platform ID check FAILED: device/bootloader platform ID is undefined; "
                        "pvnp file expects %s",
                        list.c_str());
    refuse("PFM::getProductFirmwareMemBlocks > Device's Platform ID undefined");
  }
  if (device == kPlatformNotSet) {
    developerLog_->logf(kWrongPlatform,
                        "Platform ID check FAILED: device/bootloader platform ID not set; pvnp "
                        "file expects %s",
                        list.c_str());
    refuse("PFM::getProductFirmwareMemBlocks > Device's Platform ID not set");
  }
  // Tested before the match, so a file that lists the undefined platform is refused even if it
  // also lists the device's own. The earlier tests have already ruled out a device without a real
  // platform number.
  if (productFile_.hasPlatformId(kPlatformUndefined)) {
    developerLog_->logf(kWrongPlatform,
                        "Platform ID check FAILED: pvnp file platform ID is undefined "
                        "(device/bootloader reports 0x%04X)",
                        device);
    refuse("PFM::getProductFirmwareMemBlocks > Pvnp Platform ID undefined");
  }
  // A device reporting 0x0002 with a file for 0x0000 and 0x0001 fails here. Unlike the refusals
  // above, this one is also told to the customer, since choosing another file can cure it.
  if (productFile_.hasPlatformId(device)) return &productFile_.memBlocks();
  developerLog_->logf(kWrongPlatform,
                      "Platform ID MISMATCH: device/bootloader reports 0x%04X, but pvnp file "
                      "expects %s",
                      device, list.c_str());
  customerLog_->logf(kWrongPlatform,
                     "This firmware file does not match the connected device (device platform "
                     "0x%04X; file supports %s).",
                     device, list.c_str());
  refuse("PFM::getProductFirmwareMemBlocks > Device & Pvnp Platform IDs don't match");
  return nullptr;
}

// Both files must fit the device, not merely each other, because the shell and the bootloader
// inside it end up in one image.
bool ProgrammerFileManager::architecturesMatch() const {
  return bootloaderFile_.microArchitectureId() == architectureId_ &&
         bootBootFile_.microArchitectureId() == architectureId_;
}

IMemBlock* ProgrammerFileManager::getBootBootloaderMemBlocks() {
  // The architecture and version are tested again here, against the device values stored last, and
  // not only when the merge was made. Equal versions give no update.
  if (!bootBootFile_.isLoaded() || !bootBootFile_.isBootBootloader() || !bootBootMerged_ ||
      !bootloaderFile_.isLoaded() || !architecturesMatch() ||
      bootloaderVersion_ >= bootloaderFile_.firmwareVersion()) {
    return nullptr;
  }
  developerLog_->log("PFM> getBootBootloaderMemBlocks: Compatible Bootloader update available");
  return &bootBootFile_.memBlocks();
}

void ProgrammerFileManager::onConnected(const IBootInfo& info) {
  const TimeOfDay appTime = info.getMainAppTime();
  // Returning here skips the whole preparation, so the images are not characterised or merged a
  // second time for a device already handled. The flag lets the first boot information through
  // even if its values equal the initial zeros.
  if (seenBootInfo_ && info.getSerialId() == serialNumber_ &&
      info.getBootloaderVersion() == bootloaderVersion_ &&
      info.getMainAppVersion() == mainAppVersion_ && appTime.minutes == mainAppTime_.minutes &&
      appTime.seconds == mainAppTime_.seconds) {
    return;  // the machine's keep-alive reconnections repeat what we know
  }
  seenBootInfo_ = true;
  // The device values must be stored before the calls at the end of this method, which take the
  // platform, architecture, versions and serial number from these fields and not from parameters.
  serialNumber_ = info.getSerialId();
  platformId_ = info.getPlatformId();
  architectureId_ = info.getMicroArchitectureId();
  bootloaderVersion_ = info.getBootloaderVersion();
  mainAppVersion_ = info.getMainAppVersion();
  mainAppDate_ = info.getMainAppDate();
  mainAppTime_ = appTime;

  developerLog_->log("--------------------------------------------------------->  Rx'd Boot Info  -----");
  // The grid adaptor needs this concrete record type; boot information of another type is still
  // used, only its table is left out of the log.
  if (const auto* record = dynamic_cast<const BootInfoBoot_SV*>(&info)) {
    const BootInfoGridAdaptor grid(*record);
    writeGridTableText(grid, "fields", *developerLog_, "", {32, 40}, 0, 0xFFFFFFFF);
  }
  developerLog_->logBlank();

  CalendarDate date{};
  TimeOfDay time{};
  // Date and time come from a single reading of the clock, so they cannot fall on different sides
  // of midnight.
  fileTimeToDateTime(preciseSystemTime(), date, time);
  loadCreateBootBoot(date, time);
  // Has to follow loadCreateBootBoot, because it looks at whether a bootloader was merged to know
  // which bootloader version to judge by.
  characteriseForJqa();
}

// Applies only when both the file and the device are of this platform. Nothing is caught here, so
// a DesktopErr from the product file leaves onConnected. For example, product 1010 with bootloader
// 1050 gets the name (1010 is below 1016) and also the product info, the latter because of the
// bootloader (1050 is below 1060), as 1010 is not below 1006.
void ProgrammerFileManager::characteriseForJqa() {
  if (!hasProductFirmware() || !productFile_.hasPlatformId(kJqaPlatform) ||
      platformId_ != kJqaPlatform) {
    return;
  }
  const uint16_t version = productFile_.firmwareVersion();
  if (version < kJqaNameVersion) {
    developerLog_->logf(0,
                        "PFM> JQA-1 Product Firmware v%.03f: Must characterise Main App 'NMEA "
                        "Name'...",
                        version / 1000.0);
    productFile_.characteriseJqaNmeaName(serialNumber_, developerLog_);
  }
  // With a merged update the version that counts is the one in the bootloader file, since that is
  // the one about to be installed; otherwise it is the version the device reported.
  const uint16_t bootloader =
      bootBootMerged_ ? bootloaderFile_.firmwareVersion() : bootloaderVersion_;
  if (version < kJqaProductInfoVersion || bootloader < kJqaProductInfoBootloader) {
    if (version < kJqaProductInfoVersion) {
      developerLog_->logf(0,
                          "PFM> JQA-1 Product Firmware v%.03f: Must characterise Main App "
                          "'Product Info'...",
                          version / 1000.0);
    } else {
      developerLog_->logf(0,
                          "PFM> JQA-1 Bootloader Firmware v%.03f: Must characterise Main App "
                          "'Product Info'...",
                          bootloader / 1000.0);
    }
    productFile_.characteriseJqaProductInfo(serialNumber_, bootloaderVersion_, developerLog_);
  }
}

void ProgrammerFileManager::loadCreateBootBoot(const CalendarDate& date, const TimeOfDay& time) {
  if (!bootloaderUpdateEnabled_) return;
  const uint16_t platform = platformId_;
  const auto [bootloaderName, bootBootName] = fileNamePair(platform);
  // The branches without file names only explain themselves in the log and do not return; the test
  // for loaded files below decides whether to go on. Platform 5, for instance, is reported as not
  // implemented, while platform 9 cannot be matched.
  if (!bootloaderName.empty()) {
    const std::string folder = getFirmwareFolder();
    loadBootFiles(folder + bootloaderName, folder + bootBootName);
  } else if (platform == kPlatformNotSet || platform == kPlatformUndefined) {
    developerLog_->log(
        "PFM> loadCreateBootBoot - Bootloader must be characterised before programming!");
  } else if (const char* name = unsupportedPlatformName(platform)) {
    developerLog_->log(std::string("PFM> loadCreateBootBoot - ") + name +
                       " support not implemented!");
  } else {
    developerLog_->logf(0,
                        "PFM> loadCreateBootBoot - Platform ID %u cannot be matched to a "
                        "Bootloader & Boot-Bootloader!",
                        platform);
  }
  if (!bootloaderFile_.isLoaded() || !bootBootFile_.isLoaded()) {
    developerLog_->log(
        "PFM> loadCreateBootBoot - Bootloader and/or Boot-Bootloader files not loaded!");
    return;
  }
  // The order matters: architecture and version are checked before the merge, so the
  // boot-bootloader file is changed only when an update really applies.
  if (!architecturesMatch()) {
    developerLog_->log(
        "PFM> loadCreateBootBoot - Bootloader upgrade not available: Architecture ID mismatch");
    return;
  }
  // A device at 1040 with a file at 1040 stops here; a file at 1041 goes on to the merge.
  if (bootloaderVersion_ >= bootloaderFile_.firmwareVersion()) {
    developerLog_->log(
        "PFM> loadCreateBootBoot - Bootloader upgrade not required: Device is up-to-date");
    return;
  }
  characteriseBootloader();
  mergeBootloaderWithBootBoot(date, time);
}

void ProgrammerFileManager::loadBootFiles(const std::string& bootloaderPath,
                                          const std::string& bootBootPath) {
  // Each file has its own try, so a failure of the first does not prevent the second from loading
  // or being logged. Nothing is thrown on, as a missing update must not stop the product firmware;
  // the caller asks the files whether they are loaded.
  try {
    bootloaderFile_.open(bootloaderPath, developerLog_);
    developerLog_->log("PFM> Bootloader (" + fileText(bootloaderFile_) + ") file loaded");
  } catch (const DesktopErr& e) {
    logCaught(*developerLog_, "PFM> Bootloader DesktopErr catch: ", e);
  }
  try {
    bootBootFile_.open(bootBootPath, developerLog_);
    developerLog_->log("PFM> Boot-Bootloader (" + fileText(bootBootFile_) + ") file loaded");
  } catch (const DesktopErr& e) {
    logCaught(*developerLog_, "PFM> Boot-Bootloader DesktopErr: catch", e);
  }
}

void ProgrammerFileManager::characteriseBootloader() {
  try {
    bootloaderFile_.characteriseBootloader(developerLog_);
    developerLog_->log("PFM> Bootloader characterised");
    bootloaderCharacterised_ = true;
  } catch (const DesktopErr& e) {
    logCaught(*developerLog_, "PFM> characteriseBootloader Error:", e);
    bootloaderCharacterised_ = false;
  }
}

void ProgrammerFileManager::mergeBootloaderWithBootBoot(const CalendarDate& date,
                                                        const TimeOfDay& time) {
  // The limit concerns the bootloader now in the device, not the one in the file: on this platform
  // 1029 is refused and 1030 is merged. Clearing the flag makes getBootBootloaderMemBlocks return
  // null and characteriseForJqa use the device's own version.
  if (platformId_ == kJqaPlatform && bootloaderVersion_ < kJqaMergeMinimum) {
    developerLog_->log(
        "PFM> mergeBootloaderWithBootBoot: Bootloader < v1.030 = Unable to merge/update!");
    bootBootMerged_ = false;
    return;
  }
  try {
    bootBootFile_.mergeBootloaderWithBootBoot(bootloaderFile_.memBlocks(), date, time,
                                              developerLog_);
    developerLog_->log("PFM> Successfully merged Bootloader with Boot-Bootloader");
    bootBootMerged_ = true;
  } catch (const DesktopErr& e) {
    logCaught(*developerLog_, "PFM> mergeBootloaderWithBootBoot DesktopErr catch:", e);
    bootBootMerged_ = false;
  }
}

void ProgrammerFileManager::fillProductGaps() {
  // The limit follows the architecture of the product file, because this runs when the file is
  // characterised and a device may not have reported its own yet.
  fillGaps(productFile_.memBlocks(), flashSpanOf(productFile_.microArchitectureId()),
           *developerLog_);
}

uint32_t ProgrammerFileManager::fillGaps(IMemBlock& image, uint32_t spanLimit,
                                         ILogger& developerLog) {
  std::vector<AddressRange> ranges;
  image.ranges(ranges);
  // A hole needs a range on either side, so an empty image or one with a single range is left
  // alone.
  if (ranges.size() < 2) return 0;
  // The scan below compares each range only with the highest address reached so far, which finds
  // the holes only when the starts are in ascending order.
  std::stable_sort(ranges.begin(), ranges.end(),
                   [](const AddressRange& a, const AddressRange& b) { return a.start < b.start; });
  std::vector<AddressRange> gaps;
  // Held in 64 bits so that adding one to a last address of 0xFFFFFFFF does not wrap to zero and
  // report a false hole.
  uint64_t reach = ranges.front().lastAddress();
  for (size_t i = 1; i < ranges.size(); ++i) {
    const uint64_t first = ranges[i].start;
    // With ranges 0x1000 to 0x10FF and 0x1200 to 0x12FF, reach is 0x10FF and the next start 0x1200
    // lies beyond 0x1100, so a hole of 0x100 bytes is noted at 0x1100. Ranges that touch or
    // overlap give none.
    if (first > reach + 1) {
      // The limit holds for each hole by itself, not for their sum, and a hole of exactly the
      // limit is accepted.
      if (first - (reach + 1) > spanLimit) {
        developerLog.logf(kOutOfRange,
                          "PFM> Gap of %llu byte(s) at 0x%08llX is wider than the flash; "
                          "firmware image refused",
                          static_cast<unsigned long long>(first - (reach + 1)),
                          static_cast<unsigned long long>(reach + 1));
        throw DesktopErr(kOutOfRange, "PFM::fillGaps > Firmware image has blocks beyond its flash",
                         "ProgrammerFileManager::fillGaps");
      }
      // Holes are only collected in this loop and added after it, so a refusal at a later range
      // leaves the image unchanged. The second value is the first address after the hole.
      gaps.emplace_back(static_cast<uint32_t>(reach + 1), static_cast<uint32_t>(first));
    }
    // Takes the maximum because a range may lie wholly inside an earlier one; using its own end
    // would move reach backwards and invent a hole over existing data.
    reach = std::max<uint64_t>(reach, ranges[i].lastAddress());
  }
  uint32_t added = 0;
  for (const AddressRange& gap : gaps) {
    const std::vector<uint8_t> blank(gap.rangeLength(), 0xFF);
    image.addBlock(gap.start, gap.rangeLength(), blank.data());
    added += gap.rangeLength();
  }
  if (added == 0) return 0;
  // Done once after the last block is in, and skipped when nothing was added.
  image.coalesce();
  developerLog.logf(0, "PFM> Filled %u gap byte(s) with 0xFF to make the firmware image contiguous",
                    added);
  return added;
}

}  // namespace Pelorvane

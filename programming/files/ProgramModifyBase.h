// Finds the constant vector table of a firmware image and classifies the image. The table is a
// list of (entry ID, address) pairs in flash whose entries point to the records the programming
// tool reads and patches; on the STM32 parts the last words of flash point to the bootloader's
// and the main application's table. A modifier works on an image it does not own (the image and
// meta data must outlive it). One thread at a time. Failures are DesktopErr: -186 unknown
// architecture or a table pointer of 0.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "nmea/devices/NMEAProductInfo_Deprecated.h"
#include "programming/files/BootInfoBoot_SV.h"

namespace Pelorvane {

class MemBlocks;
class MetaPvnp;

// The class of a loaded programming file's image.
enum ImageKind : int {
  kImageUnusable = 0,      // not loaded, or a bootloader whose file does not list model 40
  kImageUnclassified = 1,  // loaded, no table found
  kImageBootloader = 2,
  kImageProductFirmware = 3,
  kImageBootBootloader = 4,  // a main-application shell that installs a bootloader
};

// Entry IDs of the constant vector table.
enum CvtEntry : uint32_t {
  kCvtBootInfoV4 = 1,
  kCvtMainAppInfo = 2,
  kCvtPayloadV1 = 3,
  kCvtBootInfoV5 = 4,
  kCvtPayloadV2 = 5,
  kCvtStartVector = 16,
  kCvtProductInfo = 17,
  kCvtConfigInfo = 18,
  kCvtEntry19 = 19,
  kCvtEntry20 = 20,
  kCvtNameConfig = 21,
};

inline constexpr uint16_t kBootloaderModelId = 40;
inline constexpr uint32_t kFixedBootloaderCvt = 0x08000510;
inline constexpr uint32_t kCvtEntriesRead = 7;
inline constexpr const char* kBootBootloaderName = "BootBootloader-2";

struct FlashLayout {
  uint32_t flashStart;
  uint32_t flashEnd;           // exclusive
  uint32_t bootloaderPointer;  // 0: none
  uint32_t mainPointer;        // 0: none
  uint32_t baseSearchedFrom;
};

// The flash layout of a micro-architecture; false for one without a layout.
bool flashLayoutFor(uint8_t architecture, uint32_t lowestAddress, FlashLayout& layout);

// The product information record of an image: its first word and the NMEA 2000 fields.
struct FlashProductInfo {
  uint32_t firstWord = 0xFFFFFFFF;
  NMEAProductInfo_Deprecated info;
};

class ProgramModifyBase {
 public:
  ProgramModifyBase(MemBlocks& image, const MetaPvnp& meta);
  virtual ~ProgramModifyBase() = default;

  int kind() const { return kind_; }
  // The address of the entry among the first seven of the table in use; 0 when absent.
  uint32_t findCvtEntry(uint32_t id) const;
  void useMainAppCvt() { cvt_ = mainCvt_; }
  void useBootloaderCvt() { cvt_ = bootloaderCvt_; }

  uint32_t cvtAddress() const { return cvt_; }
  uint32_t bootloaderCvtAddress() const { return bootloaderCvt_; }
  uint32_t mainCvtAddress() const { return mainCvt_; }
  uint32_t imageBase() const { return imageBase_; }
  const FlashLayout& layout() const { return layout_; }
  MemBlocks& image() const { return image_; }
  const MetaPvnp& meta() const { return meta_; }

 protected:
  // Record decoders at an address of the image.
  MainAppInfo decodeMainAppInfo(uint32_t address) const;
  FlashProductInfo decodeProductInfo(uint32_t address) const;
  std::array<uint8_t, 10> decodeNameConfig(uint32_t address) const;

 private:
  MemBlocks& image_;
  const MetaPvnp& meta_;
  FlashLayout layout_{};
  uint32_t imageBase_ = 0;
  uint32_t cvt_ = 0;
  int kind_ = kImageUnclassified;
  uint32_t bootloaderCvt_ = 0;
  uint32_t mainCvt_ = 0;
};

}  // namespace Pelorvane

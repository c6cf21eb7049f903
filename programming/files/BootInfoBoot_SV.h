// The boot information of a bootloader and its main application: as the bootloader reports it in
// the Full reply to its Connect command, as the image modifiers read it from an image, and as the
// device-information grids and reports show it. Either part may be absent; every getter of an
// absent part answers its "absent" value. A value class: one thread at a time per object.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "foundation/CalendarTime.h"

namespace Pelorvane {

struct DecodeBootConnect_s;

// Up to 12 decimal digits, least significant first, and how many count.
struct DecimalDigits {
  std::array<uint8_t, 12> digits{};
  int count = 0;
};

// A count from 1 to 11 stores that many digits (high ones 0 for a small number), any other 12;
// the stored count is the given one when above 0, else the number of significant digits (1 for
// 0).
void splitDecimalDigits(DecimalDigits& out, uint32_t value, int count);

// Thousandths as one digit, '.', three digits: 2015 gives "2.015"; a ten-thousands digit is not
// shown.
std::string thousandthsText(uint16_t version);

inline constexpr uint32_t kAbsent32 = 0xFFFFFFFF;

// All fields all bits set until filled.
struct BootloaderInfo {
  uint32_t structureVariant = kAbsent32;  // 1 boot information V4, 4 V5
  uint32_t serialId = kAbsent32;
  uint32_t hardwareId = kAbsent32;  // bits 16-31 platform, 8-15 PCB, 0-7 BOM
  uint32_t crc = kAbsent32;
  uint16_t version = 0xFFFF;
  CalendarDate date{-1, -1, -1};
  TimeOfDay time{-1, -1, -1, -1, -1};
  uint32_t sizeBytes = kAbsent32;
  uint8_t streamCodecId = 0xFF;   // device to programmer
  uint8_t commandCodecId = 0xFF;  // programmer to device
  uint8_t microArchitectureId = 0xFF;
  uint8_t blockCapacity = 0xFF;
  uint32_t flashRomSize = kAbsent32;
  std::array<uint8_t, 12> uniqueId{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                   0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  uint64_t macAddress = ~uint64_t{0};  // all bits set when the bootloader has none
};

struct MainAppInfo {
  uint32_t structureVariant = kAbsent32;  // 2
  uint32_t crc = kAbsent32;
  uint16_t version = 0xFFFF;
  CalendarDate date{-1, -1, -1};
  TimeOfDay time{-1, -1, -1, -1, -1};
  uint16_t modelId = 0xFFFF;
  uint16_t subModelId = 0xFFFF;
};

class IBootInfo {
 public:
  virtual ~IBootInfo() = default;
  virtual bool isBootInfoValid() const = 0;
  // The common part's first block and its acknowledgement block; null without a bootloader part.
  virtual const uint8_t* rawBlock1() const = 0;
  virtual const uint8_t* rawBlock2() const = 0;
  virtual uint32_t getSerialId() const = 0;
  virtual uint32_t getHardwareId() const = 0;
  virtual uint16_t getPlatformId() const = 0;
  virtual uint8_t getPcbId() const = 0;
  virtual uint8_t getBomId() const = 0;
  virtual uint8_t getMicroArchitectureId() const = 0;
  virtual CalendarDate getBootloaderDate() const = 0;
  virtual TimeOfDay getBootloaderTime() const = 0;
  virtual uint32_t getBootloaderCrc() const = 0;
  virtual uint16_t getBootloaderVersion() const = 0;
  virtual std::string getBootloaderVersionText() const = 0;
  virtual uint64_t getMacAddress() const = 0;
  virtual bool isMainAppInfoValid() const = 0;
  virtual uint32_t getMainAppCrc() const = 0;
  virtual uint16_t getMainAppVersion() const = 0;
  virtual std::string getMainAppVersionText() const = 0;
  virtual CalendarDate getMainAppDate() const = 0;
  virtual TimeOfDay getMainAppTime() const = 0;
  virtual uint16_t getModelId() const = 0;
  virtual uint16_t getSubModelId() const = 0;
};

class BootInfoBoot_SV : public IBootInfo {
 public:
  static constexpr uint64_t kFieldRowCount = 23;

  // Both parts absent.
  BootInfoBoot_SV() = default;
  // Each given part copied and present; the common part all bits set.
  BootInfoBoot_SV(const BootloaderInfo* bootloader, const MainAppInfo* mainApp);

  // The whole reply: common part, both presence flags and both parts.
  void loadFromConnectReply(const DecodeBootConnect_s& reply);

  bool isBootInfoValid() const override { return bootloader_.has_value(); }
  const uint8_t* rawBlock1() const override;
  const uint8_t* rawBlock2() const override;
  uint32_t getSerialId() const override;
  uint32_t getHardwareId() const override;
  uint16_t getPlatformId() const override;
  uint8_t getPcbId() const override;
  uint8_t getBomId() const override;
  uint8_t getMicroArchitectureId() const override;
  CalendarDate getBootloaderDate() const override;
  TimeOfDay getBootloaderTime() const override;
  uint32_t getBootloaderCrc() const override;
  uint16_t getBootloaderVersion() const override;
  std::string getBootloaderVersionText() const override;
  uint64_t getMacAddress() const override;
  bool isMainAppInfoValid() const override { return mainApp_.has_value(); }
  uint32_t getMainAppCrc() const override;
  uint16_t getMainAppVersion() const override;
  std::string getMainAppVersionText() const override;
  CalendarDate getMainAppDate() const override;
  TimeOfDay getMainAppTime() const override;
  uint16_t getModelId() const override;
  uint16_t getSubModelId() const override;

  // These throw DesktopErr -2299 when the bootloader part is absent.
  const BootloaderInfo& bootInfo() const;
  uint32_t formatVersion() const {
    return bootloader_ ? bootloader_->structureVariant : 0x7FFFFFFF;
  }
  uint8_t streamCodecId() const { return bootInfo().streamCodecId; }
  uint8_t commandCodecId() const { return bootInfo().commandCodecId; }
  uint8_t maxBlockSize() const { return bootInfo().blockCapacity; }
  uint32_t bootloaderSize() const { return bootInfo().sizeBytes; }
  // Flash base of the architecture plus the bootloader size, in 32 bits.
  uint32_t mainAppStartAddress() const;
  // 64 for architectures 0-4, 2048 for 9 and 10, else 0.
  uint32_t erasePageSize() const;

  const std::optional<MainAppInfo>& mainApp() const { return mainApp_; }

  // The text of a row of the "Field"/"Value" table that grids and reports show.
  static std::string fieldRowName(uint64_t row);
  std::string fieldCellText(uint64_t row, const std::string& column) const;

 private:
  std::array<uint8_t, 16> block1_{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                  0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  uint32_t word1_ = kAbsent32;
  std::array<uint8_t, 16> block2_{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                  0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  uint32_t word2_ = kAbsent32;
  std::optional<BootloaderInfo> bootloader_;
  std::optional<MainAppInfo> mainApp_;
};

}  // namespace Pelorvane

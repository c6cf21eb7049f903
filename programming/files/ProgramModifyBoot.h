// Bootloader images and boot-bootloader shells. ProgramModifyBoot reads a bootloader's boot
// information, NAME configuration and product information through the bootloader table and
// writes its CRC. ProgramModifyBootBoot reads a shell (a main-application image that stores a
// bootloader as payload and installs it) and copies a bootloader into its storage. Failures are
// DesktopErr: -193 missing table entries or too many code ranges, -180 payload too big, -495
// architecture without boot-bootloader rules, -1993 storage outside the image.
#pragma once

#include <array>
#include <optional>

#include "programming/files/AddressClaimCfg_SV.h"
#include "programming/files/ProgramModifyBase.h"

namespace Pelorvane {

class ProgramModifyBoot : public ProgramModifyBase {
 public:
  ProgramModifyBoot(MemBlocks& image, const MetaPvnp& meta);

  void readBootInfo();
  void readAddressClaimCfg();
  void readProductInfo();
  // Writes the bootloader CRC into the boot information, then reads the records again.
  void characteriseBootInfo(uint32_t crc);

  uint32_t bootInfoAddress() const { return bootInfoAddress_; }
  uint32_t productInfoAddress() const { return productInfoAddress_; }
  uint32_t nameConfigAddress() const { return nameConfigAddress_; }
  // The bootloader part only; fields the flash record lacks stay all ones.
  const BootInfoBoot_SV& bootInfo() const { return bootInfo_; }
  const std::array<uint8_t, 10>& nameConfig() const { return nameConfig_; }
  const AddressClaimCfg_SV& addressClaimCfg() const { return addressClaim_; }
  const FlashProductInfo& productInfo() const { return productInfo_; }

 private:
  uint32_t bootInfoAddress_ = 0;
  uint32_t productInfoAddress_ = 0;
  uint32_t nameConfigAddress_ = 0;
  BootInfoBoot_SV bootInfo_;
  std::array<uint8_t, 10> nameConfig_{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  AddressClaimCfg_SV addressClaim_;
  FlashProductInfo productInfo_;
};

struct PayloadHeader {
  uint32_t structureVariant = 0xFFFFFFFF;  // 3 V1, 5 V2
  uint32_t size = 0xFFFFFFFF;
  uint32_t capacity = 0xFFFFFFFF;
  uint32_t crc = 0xFFFFFFFF;
  uint32_t bootloaderCvt = 0xFFFFFFFF;  // V2 only
  uint32_t codeAddress = 0xFFFFFFFF;
};

class ProgramModifyBootBoot : public ProgramModifyBase {
 public:
  ProgramModifyBootBoot(MemBlocks& image, const MetaPvnp& meta);

  void readStartVector();
  void readMainInfo();
  void readPayloadHeader();
  // Copies the bootloader image's first range into the storage (the rest of the capacity 0xFF),
  // records its size, STM32 CRC and, for V2, where its table lies in the payload, then stamps
  // the date and time into the main-application information.
  void characteriseBootBoot(const MemBlocks& bootloader, const MetaPvnp& meta,
                            uint32_t bootloaderCvt, const CalendarDate& date,
                            const TimeOfDay& time);

  uint32_t startVectorAddress() const { return startVector_; }
  uint32_t mainInfoAddress() const { return mainInfoAddress_; }
  uint32_t payloadHeaderAddress() const { return payloadAddress_; }
  const MainAppInfo& mainAppInfo() const { return mainApp_; }
  const PayloadHeader& payloadHeader() const { return payload_; }

 private:
  uint32_t startVector_ = 0;
  uint32_t mainInfoAddress_ = 0;
  MainAppInfo mainApp_;
  uint32_t payloadAddress_ = 0;
  PayloadHeader payload_;
};

}  // namespace Pelorvane

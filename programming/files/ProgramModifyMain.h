// A main application (product firmware) image: reads its main-application information, NAME
// configuration, product information and configuration texts through the main table, and writes
// the device-specific values into them. A record whose table entry is missing reads as empty and
// its writers do nothing. Write failures are the image's DesktopErr -1993.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "programming/files/ProgramModifyBase.h"

namespace Pelorvane {

struct ConfigTexts {
  uint32_t firstWord = 0xFFFFFFFF;
  std::array<std::string, 3> texts;  // installation 1, installation 2, manufacturer information
};

class ProgramModifyMain : public ProgramModifyBase {
 public:
  static constexpr size_t kMaxConfigText = 70;

  ProgramModifyMain(MemBlocks& image, const MetaPvnp& meta);

  void readMainAppInfo();
  void readNameConfig();
  void readProductInfo();
  void readConfigInfo();

  void setMainAppCrc(uint32_t crc);
  void stampDateTime(const CalendarDate& date, const TimeOfDay& time);
  void setMainAppInfo(uint32_t crc, uint16_t modelId, uint16_t subModelId, const CalendarDate& date,
                      const TimeOfDay& time);
  // The first NAME word becomes (manufacturer << 21) | the identity's low 21 bits.
  void setNameIdentity(uint32_t identity, uint16_t manufacturer);
  // The version as "d.ddd" over the first five characters of the software version code with ','
  // after them, and the serial number's digits as the model serial code (the rest 0xFF). Returns
  // false when the version has no five-character text (10.000 and above); the version code is
  // then left untouched.
  bool setProductInfo(uint32_t serialNumber, uint16_t version);

  uint32_t mainInfoAddress() const { return mainInfoAddress_; }
  uint32_t startVectorAddress() const { return startVector_; }
  uint32_t productInfoAddress() const { return productInfoAddress_; }
  uint32_t configInfoAddress() const { return configInfoAddress_; }
  uint32_t nameConfigAddress() const { return nameConfigAddress_; }
  uint32_t entry19Address() const { return entry19_; }
  uint32_t entry20Address() const { return entry20_; }

  const std::optional<MainAppInfo>& mainAppInfo() const { return mainApp_; }
  const std::array<uint8_t, 10>& nameConfig() const { return nameConfig_; }
  const FlashProductInfo& productInfo() const { return productInfo_; }
  const ConfigTexts& configTexts() const { return config_; }

 private:
  void rereadAll();

  uint32_t mainInfoAddress_ = 0;
  uint32_t startVector_ = 0;
  uint32_t productInfoAddress_ = 0;
  uint32_t configInfoAddress_ = 0;
  uint32_t entry19_ = 0;
  uint32_t entry20_ = 0;
  uint32_t nameConfigAddress_ = 0;
  std::optional<MainAppInfo> mainApp_;
  std::array<uint8_t, 10> nameConfig_{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  FlashProductInfo productInfo_;
  ConfigTexts config_;
};

}  // namespace Pelorvane

// The maker's device models: what a 16-bit model ID means to the rest of the program (name,
// family, baud-rate and P-code settings, web page, selectable operating modes, configuration
// kinds), and the names of the 16-bit operating modes. Values over a constant table; any thread.
// Unknown IDs fall back to the "not found" row.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Pelorvane {

enum OperatingMode_e : uint16_t {
  OPMODE_UNDEFINED = 0,
  OPMODE_TRANSFER_RX_NORMAL = 1,
  OPMODE_TRANSFER_RX_ALL = 2,
  OPMODE_CONVERT = 4,
  OPMODE_CAN_PACKET = 5,
  OPMODE_CAN_PACKET_ASCII = 6,
  OPMODE_BUFFER_1 = 16,
  OPMODE_BUFFER_2 = 17,
  OPMODE_BUFFER_3 = 18,
  OPMODE_AUTOSWITCH_DIRECT = 19,
  OPMODE_AUTOSWITCH = 20,
  OPMODE_COMBINE_1 = 21,
  OPMODE_COMBINE_2 = 22,
  OPMODE_NSI = 24,
  OPMODE_BOOT_NO_APP = 256,
  OPMODE_BOOT_VALID_APP = 257,
  OPMODE_BOOT_BASE = 258,
  OPMODE_BOOT_CODEC = 259,
  OPMODE_NORMAL = 512,
  OPMODE_USER_1 = 50000,
  OPMODE_USER_2 = 50001,
  OPMODE_USER_3 = 50002,
  OPMODE_USER_4 = 50003,
  OPMODE_USER_5 = 50004,
};

// "Unknown" for a code without a name.
std::string operatingModeName(uint16_t code);

inline constexpr uint16_t kUnknownModelId = 0xFFFF;
inline constexpr uint32_t kModelRowCount = 70;  // rows 0..69; row 70 is "not found"

class ProductModel {
 public:
  using Choice = std::pair<uint32_t, std::string>;

  explicit ProductModel(uint16_t modelId);

  uint16_t getModelId() const { return modelId_; }
  bool isKnown() const { return row_ < kModelRowCount; }
  std::string getModelName() const;
  std::string getDescription() const;
  int getFamily() const;
  bool hasBaudRateSetting() const;
  bool hasPortPCodes() const;
  bool hasWebPage() const;
  std::string getWebUrl() const;  // empty without a web page
  std::vector<Choice> getOperatingModes() const;
  bool hasOperatingModes() const { return !getOperatingModes().empty(); }
  std::vector<Choice> getBaudRates() const;
  bool hasDeviceMenuEntry() const;
  // firmwareVersion: the running firmware in thousandths.
  bool supportsPreferredAddress(uint32_t firmwareVersion) const;
  bool localBaudRateFlag() const { return true; }

 private:
  uint16_t modelId_;
  uint32_t row_;
};

bool hasPgnEnableLists(int family);
bool isConfigurableFamily(int family);
int defaultDbBuilderTypeForFamily(int family);
uint32_t viewKindForFamily(int family);
uint32_t configKindForFamily(int family);

}  // namespace Pelorvane

/*
 * Answers questions about a device model from its 16-bit ID. The constructor turns the ID into a
 * row of the constant table, and names, web host and baud-rate flag are read from that row.
 * Family, operating modes and firmware limits are instead chosen by the ID itself through
 * familyOf() and switches. The free functions at the end take a family number and map it to
 * configuration values, so callers get it from getFamily() first. Nothing here changes after
 * construction.
 */
#include "nmea/nmea2000/ProductModel.h"

#include <algorithm>
#include <initializer_list>

namespace Pelorvane {
namespace {

constexpr uint8_t kFlagBaudRate = 0x01;

struct ModelRow {
  // Repeats the row's index. The constructor compares the two, so a row out of place is answered
  // as not found instead of with another model's data.
  uint16_t modelId;
  const char* shortName;
  const char* description;
  // Host name only; getWebUrl() puts the scheme in front. hasWebPage() is decided by whether this
  // pointer is null.
  const char* webHost;  // null: no built-in web page
  // Bit set tested with kFlagBaudRate. It is kept apart from the family lists below, so a new
  // model needs both its row and its place in familyOf().
  uint8_t flags;
};

// Row i is model ID i; the last row answers every ID that is not in the table.
const ModelRow kModels[kModelRowCount + 1] = {
    {0, "DEV-0", "Development board identity", nullptr, 0},
    {1, "FYC-1", "Depth, speed and temperature module", nullptr, 0},
    {2, "PVN-02", "Network device model 2", nullptr, 0},
    {3, "PVN-03", "Network device model 3", nullptr, 0},
    {4, "PVN-04", "Network device model 4", nullptr, 0},
    {5, "PVN-05", "Network device model 5", nullptr, 0},
    {6, "PVN-06", "Network device model 6", nullptr, 0},
    {7, "HRB-1", "NMEA 2000 to NMEA 0183 gateway", nullptr, 1},
    {8, "PVN-08", "Network device model 8", nullptr, 0},
    {9, "FYC-2", "Depth, speed and temperature module with NMEA 0183 output", nullptr, 0},
    {10, "GLH-1", "NMEA 0183 combiner", nullptr, 0},
    {11, "GLH-3", "NMEA 0183 combiner with NMEA 2000 port", nullptr, 1},
    {12, "PVN-12", "Network device model 12", nullptr, 0},
    {13, "GLH-2", "NMEA 0183 combiner, four inputs", nullptr, 0},
    {14, "KDF-1", "NMEA 2000 PC gateway", nullptr, 1},
    {15, "PVN-15", "Network device model 15", nullptr, 0},
    {16, "KDF-2", "NMEA 2000 PC gateway, OEM variant A", nullptr, 1},
    {17, "PVN-17", "Network device model 17", nullptr, 0},
    {18, "PVN-18", "Network device model 18", nullptr, 0},
    {19, "PVN-19", "Network device model 19", nullptr, 0},
    {20, "PVN-20", "Network device model 20", nullptr, 0},
    {21, "PVN-21", "Network device model 21", nullptr, 0},
    {22, "PVN-22", "Network device model 22", nullptr, 0},
    {23, "PVN-23", "Network device model 23", nullptr, 0},
    {24, "JQA-1", "Engine monitoring unit with analogue sender inputs", nullptr, 0},
    {25, "PVN-25", "Network device model 25", nullptr, 0},
    {26, "PVN-26", "Network device model 26", nullptr, 0},
    {27, "KDF-3", "NMEA 2000 PC gateway, OEM variant B", nullptr, 1},
    {28, "HRB-2", "NMEA 2000 to NMEA 0183 gateway, OEM variant A", nullptr, 1},
    {29, "KDF-4", "NMEA 2000 PC gateway, OEM variant C", nullptr, 1},
    {30, "HRB-3", "NMEA 2000 to NMEA 0183 gateway, OEM variant B", nullptr, 1},
    {31, "HRB-4", "NMEA 2000 to NMEA 0183 gateway, OEM variant C", nullptr, 1},
    {32, "KDF-5", "NMEA 2000 PC gateway, OEM variant D", nullptr, 1},
    {33, "PVN-33", "Network device model 33", nullptr, 0},
    {34, "KDF-6", "NMEA 2000 PC gateway, OEM variant E", nullptr, 1},
    {35, "KDF-7", "NMEA 2000 PC gateway, OEM variant F", nullptr, 1},
    {36, "KDF-8", "NMEA 2000 PC gateway, OEM variant G", nullptr, 1},
    {37, "PVN-37", "Network device model 37", nullptr, 0},
    {38, "PVN-38", "Network device model 38", nullptr, 0},
    {39, "PVN-39", "Network device model 39", nullptr, 0},
    {40, "BLD-1", "Bootloader identity", nullptr, 0},
    {41, "PVN-41", "Network device model 41", nullptr, 0},
    {42, "PVN-42", "Network device model 42", nullptr, 0},
    {43, "OXV-1", "NMEA 0183 buffer with NMEA 2000 port", nullptr, 1},
    {44, "OXV-2", "NMEA 0183 multiplexer with NMEA 2000 port", nullptr, 1},
    {45, "PVN-45", "Network device model 45", nullptr, 0},
    {46, "PVN-46", "Network device model 46", nullptr, 0},
    {47, "TVY-1", "NMEA 2000 to NMEA 0183 gateway, panel mount", nullptr, 1},
    {48, "OXV-3", "NMEA 0183 buffer and combiner with NMEA 2000 port", nullptr, 1},
    {49, "HRB-5", "NMEA 2000 to NMEA 0183 gateway, isolated", nullptr, 1},
    {50, "Y4R-1", "Wi-Fi gateway", "y4r-1", 0},
    {51, "PVN-51", "Network device model 51", nullptr, 0},
    {52, "OXV-4", "NMEA 0183 multiplexer with NMEA 2000 port, second generation", nullptr, 1},
    {53, "PVN-53", "Network device model 53", nullptr, 0},
    {54, "PVN-54", "Network device model 54", nullptr, 0},
    {55, "PVN-55", "Network device model 55", nullptr, 0},
    {56, "PVN-56", "Network device model 56", nullptr, 0},
    {57, "OXV-5", "NMEA 0183 combiner with NMEA 2000 port, second generation", nullptr, 1},
    {58, "OXV-6", "NMEA 0183 combiner with NMEA 2000 port and USB", nullptr, 1},
    {59, "VQM-1", "Cross-over gateway", "vqm-1", 1},
    {60, "OXV-7", "NMEA 0183 multiplexer with NMEA 2000 port and NSI mode", nullptr, 1},
    {61, "ZQM-1", "Ethernet gateway", "zqm-1", 1},
    {62, "ZQM-C", "Ethernet gateway core platform", "zqm-c", 1},
    {63, "PVN-63", "Network device model 63", nullptr, 0},
    {64, "PVN-64", "Network device model 64", nullptr, 0},
    {65, "FYC-3", "Depth, speed and temperature module, third generation", nullptr, 0},
    {66, "Y4R-2", "Wi-Fi gateway, second generation", "y4r-2", 0},
    {67, "Y4R-3", "Wi-Fi gateway with NMEA 0183 port", "y4r-3", 0},
    {68, "PC-1", "Desktop computer", nullptr, 0},
    {69, "VQM-2", "Cross-over gateway, second generation", "vqm-2", 1},
    {0xFFFF, "--------", "Model ID Not Found", nullptr, 0},
};

bool in(uint16_t id, std::initializer_list<uint16_t> ids) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Groups model IDs into families whose numbers steer the menus, mode lists and configuration
// kinds. No ID stands in two lists, so the order of the tests does not matter. An ID in none of
// them, known or not, gives 0; model 12 and ID 0xFFFF both do.
int familyOf(uint16_t id) {
  if (in(id, {7, 28, 30, 31, 47, 49})) return 1;
  if (in(id, {14, 16, 27, 29, 32, 34, 35, 36})) return 2;
  if (id == 24) return 3;
  if (in(id, {11, 43, 44, 48, 52, 57, 58, 60})) return 4;
  if (in(id, {50, 66, 67})) return 5;
  if (in(id, {59, 69})) return 6;
  if (in(id, {61, 62})) return 7;
  if (in(id, {1, 9})) return 8;
  if (in(id, {10, 13})) return 9;
  if (id == 65) return 14;
  return 0;
}

using Modes = std::initializer_list<uint16_t>;

// Pairs each code with its display name and keeps the order of the list, so the order written in
// getOperatingModes() is the one the caller receives.
std::vector<ProductModel::Choice> namedModes(Modes codes) {
  std::vector<ProductModel::Choice> out;
  out.reserve(codes.size());
  for (uint16_t c : codes) out.emplace_back(c, operatingModeName(c));
  return out;
}

}  // namespace

// Code 0 has a name of its own, "Undefined", and differs from a code that is not listed: 3 or 23
// gives "Unknown". A new enum value needs a case here or it shows as unknown too.
std::string operatingModeName(uint16_t code) {
  switch (code) {
    case OPMODE_UNDEFINED:
      return "Undefined";
    case OPMODE_TRANSFER_RX_NORMAL:
      return "Transfer rx normal";
    case OPMODE_TRANSFER_RX_ALL:
      return "Transfer rx all";
    case OPMODE_CONVERT:
      return "Convert";
    case OPMODE_CAN_PACKET:
      return "CAN Packet";
    case OPMODE_CAN_PACKET_ASCII:
      return "CAN Packet ASCII";
    case OPMODE_BUFFER_1:
      return "Buffer 1";
    case OPMODE_BUFFER_2:
      return "Buffer 2";
    case OPMODE_BUFFER_3:
      return "Buffer 3";
    case OPMODE_AUTOSWITCH_DIRECT:
      return "Autoswitch direct";
    case OPMODE_AUTOSWITCH:
      return "Autoswitch";
    case OPMODE_COMBINE_1:
      return "Combine 1";
    case OPMODE_COMBINE_2:
      return "Combine 2";
    case OPMODE_NSI:
      return "NSI Mode";
    case OPMODE_BOOT_NO_APP:
      return "Bootloader (no app)";
    case OPMODE_BOOT_VALID_APP:
      return "Bootloader (valid app)";
    case OPMODE_BOOT_BASE:
      return "Bootloader (base)";
    case OPMODE_BOOT_CODEC:
      return "Bootloader (codec)";
    case OPMODE_NORMAL:
      return "Normal";
    case OPMODE_USER_1:
      return "User 1";
    case OPMODE_USER_2:
      return "User 2";
    case OPMODE_USER_3:
      return "User 3";
    case OPMODE_USER_4:
      return "User 4";
    case OPMODE_USER_5:
      return "User 5";
    default:
      return "Unknown";
  }
}

// The range test comes first and keeps the index inside the table of 71 rows. ID 24 finds row 24.
// ID 70 reaches the last row, whose stored ID is 0xFFFF, so the comparison fails and row 70 is
// chosen as not found; 71 and above never index the table. modelId_ keeps the ID as given, even
// when it is unknown.
ProductModel::ProductModel(uint16_t modelId)
    : modelId_(modelId),
      row_(modelId <= kModelRowCount && kModels[modelId].modelId == modelId ? modelId
                                                                            : kModelRowCount) {}

// row_ is a valid index for every ID, so no check is needed; an unknown model gives the dashes of
// the last row.
std::string ProductModel::getModelName() const { return kModels[row_].shortName; }

std::string ProductModel::getDescription() const { return kModels[row_].description; }

int ProductModel::getFamily() const { return familyOf(modelId_); }

bool ProductModel::hasBaudRateSetting() const { return (kModels[row_].flags & kFlagBaudRate) != 0; }

// Model 24, the only member of family 3, has no baud-rate flag and qualifies through its family.
bool ProductModel::hasPortPCodes() const { return hasBaudRateSetting() || getFamily() == 3; }

bool ProductModel::hasWebPage() const { return kModels[row_].webHost != nullptr; }

std::string ProductModel::getWebUrl() const {
  // The test guards the append, because a null pointer must not be added to a std::string.
  return hasWebPage() ? std::string("http://") + kModels[row_].webHost : std::string();
}

std::vector<ProductModel::Choice> ProductModel::getOperatingModes() const {
  // Needed for the caller's sake as well as for speed: an empty list is what hasOperatingModes()
  // reads as having no modes.
  if (!isKnown()) return {};
  constexpr uint16_t C1 = OPMODE_COMBINE_1, C2 = OPMODE_COMBINE_2, AS = OPMODE_AUTOSWITCH;
  constexpr uint16_t U1 = OPMODE_USER_1, U2 = OPMODE_USER_2, U3 = OPMODE_USER_3, U4 = OPMODE_USER_4,
                     U5 = OPMODE_USER_5;
  constexpr uint16_t RXN = OPMODE_TRANSFER_RX_NORMAL, RXA = OPMODE_TRANSFER_RX_ALL,
                     CV = OPMODE_CONVERT;
  // Lists for single models come before the family lists. All the models named here belong to
  // family 4, which has no case in the second switch; model 43 is in that family but not named, so
  // it gets an empty list.
  switch (modelId_) {
    case 11:
    case 57:
    case 58:
      return namedModes({C1, C2, AS, U1, U2, U3, U4});
    case 44:
    case 52:
      return namedModes({C1, C2, AS, U1, U2, U3, U4, U5});
    case 48:
      return namedModes({OPMODE_BUFFER_1, OPMODE_BUFFER_2, OPMODE_BUFFER_3, AS, C1, C2, U1, U2});
    case 60:
      return namedModes({C1, C2, AS, OPMODE_NSI, U1, U2, U3, U4});
    default:
      break;
  }
  // Reached by models without a list of their own. Model 7 is family 1 and offers Convert alone;
  // model 59 is family 6 and offers four modes. Families without a case, such as 3 and 5, have
  // none to choose from.
  switch (getFamily()) {
    case 1:
      return namedModes({CV});
    case 2:
      return namedModes({RXN, RXA});
    case 6:
      return namedModes({RXN, RXA, CV, OPMODE_CAN_PACKET});
    case 7:
      return namedModes({RXN, RXA, CV, U1, U2, U3, U4, U5});
    default:
      return {};
  }
}

std::vector<ProductModel::Choice> ProductModel::getBaudRates() const {
  // All models with the flag get the same seven rates; the others get an empty list.
  if (!isKnown() || !hasBaudRateSetting()) return {};
  std::vector<Choice> out;
  for (uint32_t rate : {4800, 9600, 19200, 38400, 57600, 115200, 230400}) {
    // The number is the value to use and the string is the same number as plain digits: 4800 with
    // "4800".
    out.emplace_back(rate, std::to_string(rate));
  }
  return out;
}

bool ProductModel::hasDeviceMenuEntry() const {
  const int family = getFamily();
  // Model 58 is named by ID because the rest of its family, 4, has no entry.
  return modelId_ == 58 || family == 1 || family == 3 || family == 6;
}

bool ProductModel::supportsPreferredAddress(uint32_t firmwareVersion) const {
  // Must come before the switch: an unknown ID has family 0, which the default case would accept.
  if (!isKnown()) return false;
  switch (modelId_) {
    case 7:
      // The limits are exclusive. For model 7, version 2419 is refused and 2420, which is 2.420,
      // is the first accepted.
      return firmwareVersion > 2419;
    case 14:
      return firmwareVersion > 2209;
    case 24:
      return firmwareVersion > 1025;
    case 50:
      return firmwareVersion > 1066;
    case 58:
      // Without this case model 58 would fall to the default and be refused as a member of family
      // 4.
      return true;
    default:
      // Models with no limit of their own are accepted at any firmware version, except those of
      // family 4.
      return getFamily() != 4;
  }
}

bool hasPgnEnableLists(int family) {
  // Differs from isConfigurableFamily() in one place: family 2 is in and family 4 is out.
  return family == 1 || family == 2 || family == 6 || family == 7;
}

bool isConfigurableFamily(int family) {
  // Both viewKindForFamily() and configKindForFamily() start from this test, so adding a family
  // here changes what they return as well.
  return family == 1 || family == 4 || family == 6 || family == 7;
}

int defaultDbBuilderTypeForFamily(int family) {
  switch (family) {
    case 1:
      return 0;
    case 3:
      return 9;
    case 6:
    case 7:
      return 10;
    default:
      // Covers families 2, 4 and 5 as well as 0, so a model without a family also gets type 1.
      return 1;
  }
}

uint32_t viewKindForFamily(int family) {
  if (isConfigurableFamily(family)) return 0x10001;
  // Family 3 has a view kind although it is not in the configurable set. Other families, such as
  // 2, get 0x7FFFFFFF, the largest signed 32-bit value.
  return family == 3 ? 0x10003 : 0x7FFFFFFF;
}

uint32_t configKindForFamily(int family) {
  // Splits the families exactly as viewKindForFamily() does, with other numbers: family 4 gives
  // 0x100001 here and 0x10001 there. A family added to one should be considered for the other.
  if (isConfigurableFamily(family)) return 0x100001;
  return family == 3 ? 0x100002 : 0x7FFFFFFF;
}

}  // namespace Pelorvane

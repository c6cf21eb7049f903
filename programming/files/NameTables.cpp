/*
 * Turns numeric IDs into display texts, and meta-data names into IDs, from constant tables. Base
 * model, codec and micro-architecture IDs index an array directly after a bounds check, while
 * structure variants and model sub IDs have gaps in their numbering and are searched by key. The
 * two name-to-ID functions scan tables of their own for an exact, case-sensitive match. In these
 * table functions an unknown value yields a fallback text or number instead of an error.
 */
#include "programming/files/NameTables.h"

#include <fmt/format.h>

#include <array>
#include <utility>

#include "nmea/nmea2000/ProductModel.h"

namespace Pelorvane {
namespace {

// Linear search; the first entry with the key wins. The table's texts and `otherwise` must be
// non-null, because either one is converted to std::string.
template <size_t N>
std::string lookup(const std::array<std::pair<int, const char*>, N>& table, int id,
                   const char* otherwise) {
  for (const auto& [key, text] : table) {
    if (key == id) return text;
  }
  return otherwise;
}

// The position is the ID, so new names can only go at the end: "JQA-1" is 3, and inserting a name
// before it would shift it to 4.
constexpr std::array<const char*, 8> kBaseModels = {"Undefined", "HRB-1", "KDF-1", "JQA-1",
                                                    "OXV-X1",    "Y4R",   "VQM-1", "ZQM-1"};

constexpr std::array<const char*, 5> kCodecs = {"No Codec", "Nibble Huffman", "File-8 Huffman",
                                                "ZVR Codec 3/RUV", "ZVR Codec 4/File"};

// Indexed by ID and kept in step by hand with kArchitectureNames: "STM32F207_IGH" stands at index
// 12 here and maps to 12 there.
constexpr std::array<const char*, 16> kArchitectures = {
    "PIC 18F1220",   "PIC 18F1320",   "PIC 18F2420",  "PIC 18F2580",
    "PIC 18F6680",   "Fuji 'F498",    "Ti 'C5502",    "ARM STR711",
    "ARM STR712",    "STM32F107",     "STM32F105",    "STM32F207_VET",
    "STM32F207_IGH", "STM32F205_IGH", "ESP32_WROVER", "STM32F417_IGH"};

constexpr std::array<std::pair<int, const char*>, 14> kStructureVariants = {{
    {0x7FFFFFFF, "SV_VOID (Not a valid ID)"},
    {0, "SV_InfoDefsBootV3"},
    {1, "SV_BootInfoBootV4"},
    {2, "SV_MainInfoBootV4"},
    {3, "SV_BootBootPayloadV1"},
    {4, "SV_BootInfoBootV5"},
    {5, "SV_BootBootPayloadV2"},
    {528, "SV_AddressClaimCfg"},
    {529, "SV_TotalOpTime"},
    {530, "SV_RunningTime"},
    {531, "SV_CanInfo1"},
    {532, "SV_CanInfo2"},
    {768, "SV_CopyrightStandard"},
    {1536, "SV_NVS_Blob_Calibration1"},
}};

constexpr std::array<std::pair<int, const char*>, 35> kModelSubIds = {{
    {0, "RS232"},         {1, "RS485"},      {2, "NMEA 2000"},   {3, "USB"},
    {4, "Ethernet"},      {5, "Bluetooth"},  {6, "ZigBee"},      {7, "RS422"},
    {8, "Analogue"},      {9, "ISO-Drive"},  {10, "Chip Only"},  {11, "J-1939"},
    {12, "ModBus"},       {13, "WiFi"},      {32, "5 Outputs"},  {33, "6 Outputs"},
    {34, "6 ISO Outs"},   {35, "STD"},       {36, "ISO"},        {37, "OEM"},
    {38, "PRO"},          {39, "LTE"},       {40, "EXT"},        {41, "12 ISO Outs"},
    {64, "Power & Drop"}, {65, "Drop Only"}, {66, "Power Only"}, {67, "Pwr, Drop, PWM"},
    {96, "150 kHz"},      {97, "170 kHz"},   {98, "200 kHz"},    {99, "235 kHz"},
    {100, "189 kHz"},     {101, "217 kHz"},  {102, "000 kHz"},
}};

// The IDs are written out because the numbering skips 9. The declared size must equal the number
// of rows, since a surplus row would be an empty name with ID 0.
constexpr std::array<std::pair<std::string_view, uint16_t>, 13> kPlatforms = {{
    {"JQA-1", 0},
    {"OXV-BUF-1", 1},
    {"OXV-MUX-1", 2},
    {"GLH-5", 3},
    {"OXV-BUF-2", 4},
    {"QDx-1-USB", 5},
    {"QDx-1-ISO", 6},
    {"Y4R-1", 7},
    {"OXV-MUX-2", 8},
    {"OXV-GLH-1E", 10},
    {"OXV-GLH-1E2K", 11},
    {"xQM-1-ISO", 12},
    {"Y4R-2", 13},
}};

// Covers only part of kArchitectures: "STM32F105" has no row and ends as 255, while "STM32F207"
// and "STM32F207_VET" both give 11.
constexpr std::array<std::pair<std::string_view, uint8_t>, 7> kArchitectureNames = {{
    {"ARM STR712", 8},
    {"STM32F107", 9},
    {"STM32F207", 11},
    {"STM32F207_VET", 11},
    {"STM32F207_IGH", 12},
    {"STM32F417_IGH", 15},
    {"ESP32_WROVER", 14},
}};

}  // namespace

std::string baseModelName(uint16_t id) {
  return id < kBaseModels.size() ? kBaseModels[id] : "Unknown Base Model ID";
}

std::string codecName(uint16_t id) {
  return id < kCodecs.size() ? kCodecs[id] : "Unknown Codec ID";
}

std::string microArchitectureName(uint16_t id) {
  return id < kArchitectures.size() ? kArchitectures[id]
                                    : "Unknown Microcontroller Architecture ID";
}

std::string structureVariantName(int id) {
  return lookup(kStructureVariants, id,
                "Unknown Structure Variant ID (only first section currently defined)");
}

// An empty text counts as not found, so every row of kModelSubIds needs a non-empty one. The
// number 14 has no row and gives "Unknown Model Sub ID (14)".
std::string modelSubIdName(uint16_t id) {
  const std::string text = lookup(kModelSubIds, id, "");
  return text.empty() ? fmt::format("Unknown Model Sub ID ({})", id) : text;
}

std::string modelIdListText(const std::vector<uint16_t>& modelIds) {
  std::string text;
  for (size_t i = 0; i < modelIds.size(); ++i) {
    if (i > 0) text += "/";
    text += ProductModel(modelIds[i]).getModelName();
  }
  return text;
}

// The empty name is answered before the scan with 0, which is also the ID of "JQA-1"; the result
// alone does not tell the two apart.
uint16_t platformIdFromName(std::string_view name) {
  if (name.empty()) return 0;
  for (const auto& [text, id] : kPlatforms) {
    if (text == name) return id;
  }
  return kUnknownPlatform;
}

// An empty name has no special case here, unlike in platformIdFromName, and ends as 255.
uint8_t architectureIdFromName(std::string_view name) {
  for (const auto& [text, id] : kArchitectureNames) {
    if (text == name) return id;
  }
  return kUnknownArchitecture;
}

}  // namespace Pelorvane

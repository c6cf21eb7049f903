/*
 * Keeps a device's model and sub ID in one reply record and derives the platform and processor
 * codes from them. The record is filled either from a hardware reply or from a bootloader text,
 * and both ways end in deriveIds(), so the derived codes follow the model. An ID of 0xFFFF means
 * unknown, and a platform of -1 or a processor code of 255 means that none is known.
 */
#include "nmea/devices/PeloHardwareInfo.h"

#include <string_view>

namespace Pelorvane {
namespace {

// A row may hold 0xFFFF for an ID. Such a row still counts as a match and overwrites a model known
// before.
struct BootRow {
  const char* text;
  uint16_t modelId;
  uint16_t subId;
};

// Exact identity texts of the bootloaders and the model they run on.
const BootRow kExactBefore[] = {
    {"PELO-BOOT-1 [0]", 24, 2}, {"OXV-BOOT-1 [1]", 43, 41},  {"OXV-BOOT-1 [2]", 44, 34},
    {"OXV-BOOT-1 [3]", 11, 4},  {"OXV-BOOT-F4 [4]", 48, 41},
};
// None of these texts contains the [5] or [6] marker that is searched for first, so a text fits
// one branch at most.
const BootRow kExactAfter[] = {
    {"PELO-BOOT-1 [7]", 0xFFFF, 0xFFFF}, {"OXV-BOOT-F4 [8]", 52, 34},
    {"OXV-BOOT-F4 [A]", 57, 4},          {"OXV-BOOT-F4 [B]", 58, 2},
    {"OXV-BOOT-1 [C]", 0xFFFF, 0xFFFF},  {"OXV-BOOT-1 [D]", 0xFFFF, 0xFFFF},
    {"OXV-BOOT-1 [E]", 63, 0xFFFF},      {"JQA-1 [0]", 24, 2},
    {"JQA-1 (hv P8B5)", 24, 2},
};

// The shared bootloader of two gateway lines names the model after "[LM".
uint16_t modelFromLmCode(std::string_view text) {
  const size_t at = text.find("[LM");
  if (at == std::string_view::npos) return 0xFFFF;
  // A text that ends early gives a shorter code, which matches nothing. "[LM000E]" gives "000E"
  // and so model 14; the comparison is case-sensitive.
  const std::string_view code = text.substr(at + 3, 4);
  if (code == "0007") return 7;
  if (code == "000E") return 14;
  return 0xFFFF;
}

// The whole text must be equal, so even a trailing space prevents a match. The result points into
// the table, and null means no match.
const BootRow* findExact(std::string_view text, const BootRow* rows, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (text == rows[i].text) return &rows[i];
  }
  return nullptr;
}

// Sub IDs that some firmware reports in place of the real one.
bool isPlaceholderSubId(uint16_t sub) { return sub == 661 || sub == 665 || sub == 0xCCCC; }

}  // namespace

// The record starts zeroed, and 0 would read as a real ID, so both IDs are set to unknown.
PeloHardwareInfo::PeloHardwareInfo() {
  reply.ack.header.modelId = kUnknownModelId;
  reply.modelSubId = 0xFFFF;
}

void PeloHardwareInfo::apply(const DecodeHardwareInfo_s& r) {
  markInfoStateValid(&state);
  reply = r;
  // Only three models have a known replacement: model 43 with 661 becomes 41, while model 14 keeps
  // 661 and so gets no platform.
  if (isPlaceholderSubId(reply.modelSubId)) {
    switch (getModelId()) {
      case 43:
        reply.modelSubId = 41;
        break;
      case 44:
        reply.modelSubId = 34;
        break;
      case 11:
        reply.modelSubId = 4;
        break;
      default:
        break;
    }
  }
  deriveIds();
}

void PeloHardwareInfo::setModelFromBootloaderText(const std::string& text) {
  // Stored before the lookup, so the text may be newer than the model when nothing matches. The
  // information state is not touched on any path.
  identityText = text;
  BootRow found{nullptr, 0, 0};
  if (const BootRow* r = findExact(text, kExactBefore, std::size(kExactBefore))) {
    found = *r;
  } else if (text.size() >= 15 && (text.find("PELO-BOOT-1 [5]") != std::string::npos ||
                                   text.find("PELO-BOOT-1 [6]") != std::string::npos)) {
    // Marker [5] wins if both are present. "v2 PELO-BOOT-1 [5] x [LM000E]" gives model 14 and sub
    // ID 3. An unlisted code such as "[LM0009]" still sets the sub ID but leaves the model
    // unknown.
    const bool five = text.find("PELO-BOOT-1 [5]") != std::string::npos;
    const bool hasLm = text.find("[LM") != std::string::npos;
    found =
        BootRow{"", modelFromLmCode(text), static_cast<uint16_t>(hasLm ? (five ? 3 : 9) : 0xFFFF)};
  } else if (const BootRow* r = findExact(text, kExactAfter, std::size(kExactAfter))) {
    found = *r;
  } else {
    return;
  }
  reply.ack.header.modelId = found.modelId;
  reply.modelSubId = found.subId;
  deriveIds();
}

void PeloHardwareInfo::deriveIds() {
  const uint16_t modelId = getModelId();
  const uint16_t modelSubId = getModelSubId();
  const int family = ProductModel(modelId).getFamily();
  // Cleared first, because several cases below set only one of the two or neither, and values of
  // an earlier model must not remain.
  platformId = -1;
  processorCode = 255;
  switch (family) {
    case 1:
    case 2:
      // Here the sub ID selects the platform, while the processor code is set for any sub ID.
      platformId = modelSubId == 9 ? 6 : modelSubId == 3 ? 5 : -1;
      processorCode = 8;
      break;
    case 3:
      platformId = 0;
      processorCode = 9;
      break;
    case 4:
      switch (modelId) {
        case 11:
          platformId = 3;
          processorCode = 12;
          break;
        case 43:
          platformId = 1;
          processorCode = 11;
          break;
        case 44:
          platformId = 2;
          processorCode = 12;
          break;
        case 48:
          platformId = 4;
          processorCode = 15;
          break;
        case 52:
          platformId = 8;
          processorCode = 15;
          break;
        case 57:
          platformId = 10;
          processorCode = 15;
          break;
        case 58:
          platformId = 11;
          processorCode = 15;
          break;
        case 60:
          // Shares platform 8 with model 52, but its processor code stays 255.
          platformId = 8;
          break;
        default:
          break;
      }
      break;
    case 5:
      platformId = modelId == 50 ? 7 : (modelId == 66 || modelId == 67) ? 13 : -1;
      break;
    case 6:
    case 7:
      platformId = 12;
      break;
    default:
      break;
  }
}

}  // namespace Pelorvane

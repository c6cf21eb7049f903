/*
 * Turns the state of a firmware modifier into log lines, with one report for each of three
 * modifier types. A report reads the image, the addresses and the decoded records through the
 * modifier's accessors, and takes the modifier as const. Small helpers shape the output:
 * sectionHeader draws the title line, locationLine pairs a label with an address, and tableSection
 * passes a record's rows to writeTableText. The order of sections is fixed by the code, and each
 * line goes straight to the caller's logger.
 */
#include "programming/files/ProgramReports.h"

#include <fmt/format.h>

#include <vector>

#include "foundation/ILogger.h"
#include "programming/files/MemBlocks.h"
#include "programming/files/NameTables.h"
#include "programming/files/ProductInfoFields.h"
#include "programming/files/ProgramModifyBoot.h"
#include "programming/files/ProgramModifyMain.h"
#include "programming/files/TableText.h"

namespace Pelorvane {
namespace {

constexpr uint32_t kAllRows = 0xFFFFFFFF;
// The tables start their second column at 32 and their third at 72.
const std::vector<int> kTableWidths = {32, 40};

// "---...->  Title  -----", 81 characters.
std::string sectionHeader(const std::string& title) {
  // The 10 is the fixed text around the title: 3 characters before it and 7 after. "Memory Blocks"
  // has 13 characters, so 58 dashes lead and the line comes to 81. A title must not exceed 71
  // characters, because the subtraction is unsigned and would wrap to a huge count.
  return std::string(81 - 10 - title.size(), '-') + ">  " + title + "  -----";
}

void line(ILogger& logger, const std::string& text) { logger.log(text); }

// The end address is exclusive: 0x08020000 to 0x08022000 is listed with size 0x2000. The size
// format writes a literal 0 and then at least six digits, so that size appears as 0x0002000. An
// image without ranges still gets the title and the column line.
void memoryBlockLines(const MemBlocks& image, const std::string& title, ILogger& logger) {
  line(logger, sectionHeader(title));
  line(logger, "MemBlock    Start         End           Size");
  std::vector<AddressRange> ranges;
  image.ranges(ranges);
  for (size_t i = 0; i < ranges.size(); ++i) {
    line(logger, fmt::format("{:02}          0x{:08X}    0x{:08X}    0x0{:06X}", i, ranges[i].start,
                             ranges[i].end, ranges[i].rangeLength()));
  }
  logger.logBlank();
}

// The label is padded to 30 characters so that the addresses line up. A longer label is not cut;
// it would push its address to the right.
void locationLine(ILogger& logger, const char* label, uint32_t address) {
  line(logger, fmt::format("{:<30}0x{:08X}", label, address));
}

// The section functions pass a table whose cell function captures their record by reference. The
// table must therefore be used up within this call and not be kept.
void tableSection(const std::string& title, TextTable table, ILogger& logger) {
  line(logger, sectionHeader(title));
  writeTableText(table, logger, "", kTableWidths, 0, kAllRows);
  logger.logBlank();
}

void bootInfoSection(const BootInfoBoot_SV& info, ILogger& logger) {
  tableSection(
      "Boot Info",
      {BootInfoBoot_SV::kFieldRowCount,
       {"Field", "Value"},
       [&](uint64_t row, const std::string& column) { return info.fieldCellText(row, column); }},
      logger);
}

void addressClaimSection(const AddressClaimCfg_SV& config, ILogger& logger) {
  tableSection(
      "Address Claim Cfg",
      {AddressClaimCfg_SV::kFieldRowCount,
       {"Field", "Name", "Value"},
       [&](uint64_t row, const std::string& column) { return config.fieldCellText(row, column); }},
      logger);
}

// This record's cell text comes from a free function, whereas the two records above supply their
// own through fieldCellText.
void productInfoSection(const NMEAProductInfo_Deprecated& info, ILogger& logger) {
  tableSection("NMEA Product Info",
               {kProductInfoRowCount,
                {"Property", "Name", "Value"},
                [&](uint64_t row, const std::string& column) {
                  return productInfoCellText(info, row, column);
                }},
               logger);
}

}  // namespace

std::string printableText(const uint8_t* bytes, size_t count) {
  std::string text;
  // The count is tested before the byte is read, so nothing past `count` is touched. Reading stops
  // at the first high byte and does not skip it: "Pel", 0xE9, "orv" gives "Pel". Zero and control
  // bytes are below 0x80 and are kept.
  for (size_t i = 0; i < count && bytes[i] < 0x80; ++i) text.push_back(static_cast<char>(bytes[i]));
  return text;
}

// `sections` is a bit mask of MainAppReportSection. The value 11 (1 + 2 + 8) prints the memory
// blocks, the vector table and the address claim; a section whose bit is clear leaves not even a
// header.
void reportMainApp(const ProgramModifyMain& m, uint32_t sections, ILogger& logger) {
  if (sections & kReportMemoryBlocks) memoryBlockLines(m.image(), "Memory Blocks", logger);
  if (sections & kReportCvt) {
    line(logger, sectionHeader("Const Vector Table"));
    locationLine(logger, "Main App. CVT loc", m.mainCvtAddress());
    locationLine(logger, "Main App. Start Vector", m.startVectorAddress());
    locationLine(logger, "Main App. Boot Info V4 loc", m.mainInfoAddress());
    locationLine(logger, "Main App. Product Info loc", m.productInfoAddress());
    locationLine(logger, "Main App. Config Info loc", m.configInfoAddress());
    locationLine(logger, "Main App. NMEA Name Cfg loc", m.nameConfigAddress());
    logger.logBlank();
  }
  if (sections & kReportBootInfo) {
    const std::optional<MainAppInfo>& main = m.mainAppInfo();
    // The first pointer is null because a main application image brings no bootloader record. The
    // second is null when the main record is absent. Otherwise it points into `main`, which
    // outlives the call.
    bootInfoSection(BootInfoBoot_SV(nullptr, main ? &*main : nullptr), logger);
  }
  if (sections & kReportAddressClaim) {
    addressClaimSection(AddressClaimCfg_SV(m.nameConfig().data()), logger);
  }
  if (sections & kReportProductInfo) productInfoSection(m.productInfo().info, logger);
  if (sections & kReportConfigInfo) {
    line(logger, sectionHeader("NMEA Config Info"));
    for (size_t i = 0; i < 3; ++i) {
      const std::string& text = m.configTexts().texts[i];
      // The text is clipped to kMaxConfigText before the high-byte cut, so the shorter of the two
      // limits decides what is shown. The labels count from 1, the array from 0.
      const std::string shown =
          printableText(reinterpret_cast<const uint8_t*>(text.data()),
                        std::min(text.size(), ProgramModifyMain::kMaxConfigText));
      line(logger, fmt::format("NMEA (2000) Config Info Fld{}  \"{}\"", i + 1, shown));
    }
    logger.logBlank();
  }
}

void reportBootloader(const ProgramModifyBoot& b, ILogger& logger) {
  memoryBlockLines(b.image(), "MemBlocks", logger);
  line(logger, sectionHeader("Const Vector Table"));
  locationLine(logger, "Bootloader CVT loc", b.bootloaderCvtAddress());
  // The format version only selects the label. An unknown one puts a warning where the location
  // line would be, and the rest of the report still follows.
  switch (b.bootInfo().formatVersion()) {
    case kCvtBootInfoV4:
      locationLine(logger, "Bootloader Info V4 loc", b.bootInfoAddress());
      break;
    case kCvtBootInfoV5:
      locationLine(logger, "Bootloader Info V5 loc", b.bootInfoAddress());
      break;
    default:
      line(logger, "!!! BootInfo Structure Variant unrecognised !!!");
      break;
  }
  locationLine(logger, "Bootloader Product Info loc", b.productInfoAddress());
  locationLine(logger, "Bootloader NMEA Name Cfg loc", b.nameConfigAddress());
  logger.logBlank();
  bootInfoSection(b.bootInfo(), logger);
  addressClaimSection(b.addressClaimCfg(), logger);
  productInfoSection(b.productInfo().info, logger);
}

void reportBootBoot(const ProgramModifyBootBoot& bb, ILogger& logger) {
  memoryBlockLines(bb.image(), "MemBlocks", logger);
  const PayloadHeader& p = bb.payloadHeader();
  line(logger, sectionHeader("Const Vector Table"));
  locationLine(logger, "Main App. CVT loc", bb.mainCvtAddress());
  locationLine(logger, "Main App. Start Vector", bb.startVectorAddress());
  locationLine(logger, "Main App. Boot Info V4 loc", bb.mainInfoAddress());
  // As in the bootloader report, an unknown variant costs only its location line. The payload
  // section below is still printed and shows the raw variant number.
  switch (p.structureVariant) {
    case kCvtPayloadV1:
      locationLine(logger, "Main App. Payload V1 loc", bb.payloadHeaderAddress());
      break;
    case kCvtPayloadV2:
      locationLine(logger, "Main App. Payload V2 loc", bb.payloadHeaderAddress());
      break;
    default:
      line(logger, "!!! Payload Structure Variant unrecognised !!!");
      break;
  }
  logger.logBlank();
  bootInfoSection(BootInfoBoot_SV(nullptr, &bb.mainAppInfo()), logger);
  line(logger, sectionHeader("Payload"));
  line(logger,
       fmt::format("{:<30}{} ({})", "Structure Variant ID",
                   structureVariantName(static_cast<int>(p.structureVariant)), p.structureVariant));
  // The K figure is an integer division and rounds down: a size of 40000 is shown as "40000 / 39K
  // (0x9C40)". Four hex digits are a minimum, so larger sizes print in full.
  line(logger,
       fmt::format("{:<30}{} / {}K (0x{:04X})", "Payload Size", p.size, p.size / 1024, p.size));
  line(logger, fmt::format("{:<30}{} / {}K (0x{:04X})", "Payload Capacity", p.capacity,
                           p.capacity / 1024, p.capacity));
  line(logger, fmt::format("{:<30}0x{:08X}", "Payload CRC", p.crc));
  // Other variants leave this line out, so the length of the payload section depends on the
  // variant.
  if (p.structureVariant == kCvtPayloadV2) {
    line(logger, fmt::format("{:<30}0x{:08X}", "Payload Bootloader CVT loc", p.bootloaderCvt));
  }
  line(logger, fmt::format("{:<30}0x{:08X}", "Payload Code loc", p.codeAddress));
  logger.logBlank();
}

}  // namespace Pelorvane

#include "programming/files/BootInfoBoot_SV.h"

#include <fmt/format.h>

#include <cstring>

#include "commands/BootloaderReplies.h"
#include "foundation/ByteText.h"
#include "foundation/DesktopErr.h"
#include "nmea/nmea2000/ProductModel.h"
#include "programming/files/NameTables.h"

namespace Pelorvane {
namespace {

// Returned for the date of an absent part, so a caller that shows it prints 01/01/1970 rather than
// failing.
constexpr CalendarDate kAbsentDate{1, 1, 1970};
constexpr TimeOfDay kAbsentTime{0, 0, 0, 0, 0};

// The position in this array is the row number that fieldCellText switches on, so a row inserted
// or moved here needs the same change there. Rows 0 to 14 belong to the bootloader, row 15 is a
// blank separator and rows 16 to 22 belong to the main application.
constexpr const char* kRowNames[BootInfoBoot_SV::kFieldRowCount] = {"Bootloader Structure ID",
                                                                    "Pelorvane Serial ID",
                                                                    "Pelorvane Hardware ID",
                                                                    "Bootloader Firmware CRC",
                                                                    "Bootloader Firmware Int",
                                                                    "Bootloader Date",
                                                                    "Bootloader Time",
                                                                    "Bootloader Size",
                                                                    "Pelorvane Codec ID G->P",
                                                                    "Pelorvane Codec ID P->G",
                                                                    "Micro Architecture ID",
                                                                    "Block Capacity",
                                                                    "MAC Address",
                                                                    "Flash ROM Size",
                                                                    "ARM Unique ID",
                                                                    "",
                                                                    "Main App. Structure ID",
                                                                    "Main App. Firmware CRC",
                                                                    "Main App. Firmware Int",
                                                                    "Main App. Date",
                                                                    "Main App. Time",
                                                                    "Main App. Model ID",
                                                                    "Main App. Sub-Model ID"};

std::string dateText(const CalendarDate& d) {
  return fmt::format("{:02}/{:02}/{:02}", d.day, d.month, d.year);
}

// Only hours, minutes and seconds are printed; finer parts of the time are dropped.
std::string timeText(const TimeOfDay& t) {
  return fmt::format("{:02}:{:02}:{:02}", t.hours, t.minutes, t.seconds);
}

// The K figure is a whole-number division and rounds down: 16384 gives "16384 / 16K (0x4000)", and
// 1000 gives 0K.
std::string sizeText(uint32_t size) {
  return fmt::format("{} / {}K (0x{:04X})", size, size / 1024, size);
}

std::string idText(const std::string& name, uint32_t id) {
  return fmt::format("{} ({})", name, id);
}

uint64_t littleEndian64(const uint8_t (&bytes)[8]) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | bytes[i];
  return v;
}

}  // namespace

// Digits are stored lowest first. A count of 1 to 11 limits how many are extracted; with 0, the
// count reported is the number of significant digits, and at least 1 so that zero still has a
// digit. For 2200 and count 0 the digits begin 0, 0, 2, 2 and the count is 4.
void splitDecimalDigits(DecimalDigits& out, uint32_t value, int count) {
  const int stored = count >= 1 && count <= 11 ? count : 12;
  out.digits.fill(0);
  int significant = 0;
  for (int i = 0; i < stored; ++i) {
    out.digits[i] = static_cast<uint8_t>(value % 10);
    // Tested before the division, so zeros inside the number are counted and only leading zeros
    // are left out: 1050 gives 4.
    if (value != 0) significant = i + 1;
    value /= 10;
  }
  out.count = count > 0 ? count : (significant == 0 ? 1 : significant);
}

// Reads the version as thousandths, so 2200 becomes "2.200". Small values need no special case
// because unused digits are zero: 50 becomes "0.050".
std::string thousandthsText(uint16_t version) {
  DecimalDigits d;
  splitDecimalDigits(d, version, 0);
  return fmt::format("{}.{}{}{}", d.digits[3], d.digits[2], d.digits[1], d.digits[0]);
}

// Either pointer may be null, which leaves that part absent. The data is copied, so the caller's
// structures need not outlive the call.
BootInfoBoot_SV::BootInfoBoot_SV(const BootloaderInfo* bootloader, const MainAppInfo* mainApp) {
  if (bootloader != nullptr) bootloader_ = *bootloader;
  if (mainApp != nullptr) mainApp_ = *mainApp;
}

void BootInfoBoot_SV::loadFromConnectReply(const DecodeBootConnect_s& reply) {
  // The second block and the word after it are both taken from the header; the build stops if the
  // header could not hold 16 bytes and that word.
  static_assert(sizeof(reply.ack.header) >= 16 + sizeof(word2_));
  std::memcpy(block1_.data(), &reply.ack, 16);
  word1_ = static_cast<uint32_t>(reply.ack.replyClockMs);
  std::memcpy(block2_.data(), &reply.ack.header, 16);
  word2_ = static_cast<uint32_t>(reply.ack.header.error);
  // Both parts are cleared before the reply is examined, so a part missing from this reply cannot
  // survive from an earlier one.
  bootloader_.reset();
  mainApp_.reset();
  if (reply.bootloaderPart != 0) {
    BootloaderInfo b;
    b.structureVariant = reply.bootloaderVariant;
    b.serialId = reply.serialId;
    b.hardwareId = reply.hardwareId;
    b.crc = reply.bootloaderCrcId;
    b.version = reply.bootloaderVersion;
    b.date = reply.bootloaderDate;
    b.time = reply.bootloaderTime;
    b.sizeBytes = reply.bootloaderSize;
    b.streamCodecId = reply.codecGatewayToPc;
    b.commandCodecId = reply.codecPcToGateway;
    b.microArchitectureId = reply.microArchitecture;
    b.blockCapacity = reply.blockCapacity;
    b.flashRomSize = reply.flashSize;
    // The length comes from the destination, so the reply's array must be at least as long as
    // uniqueId.
    std::memcpy(b.uniqueId.data(), reply.uniqueId, b.uniqueId.size());
    b.macAddress = littleEndian64(reply.macAddress);
    bootloader_ = b;
  }
  if (reply.applicationPart != 0) {
    MainAppInfo m;
    m.structureVariant = reply.applicationVariant;
    m.crc = reply.applicationCrcId;
    m.version = reply.applicationVersion;
    m.date = reply.applicationDate;
    m.time = reply.applicationTime;
    m.modelId = reply.modelId;
    m.subModelId = reply.modelSubId;
    mainApp_ = m;
  }
}

// Null unless a bootloader part is present, even though loading fills the block either way. The
// pointer refers to storage inside this object, and the next load overwrites what it points at.
const uint8_t* BootInfoBoot_SV::rawBlock1() const { return bootloader_ ? block1_.data() : nullptr; }

const uint8_t* BootInfoBoot_SV::rawBlock2() const { return bootloader_ ? block2_.data() : nullptr; }

uint32_t BootInfoBoot_SV::getSerialId() const {
  return bootloader_ ? bootloader_->serialId : kAbsent32;
}

uint32_t BootInfoBoot_SV::getHardwareId() const {
  return bootloader_ ? bootloader_->hardwareId : kAbsent32;
}

// The hardware ID packs the platform in its upper 16 bits, then the PCB and the BOM in one byte
// each: 0x00020305 is platform 2, PCB 3, BOM 5.
uint16_t BootInfoBoot_SV::getPlatformId() const {
  if (!bootloader_) return 0xFFFF;
  const auto platform = static_cast<uint16_t>(bootloader_->hardwareId >> 16);
  // Bootloaders of architecture 11 report platform 1 as 0.
  return platform == 0 && bootloader_->microArchitectureId == 11 ? 1 : platform;
}

// The narrowing cast discards the platform bits that remain above the PCB byte after the shift.
uint8_t BootInfoBoot_SV::getPcbId() const {
  return bootloader_ ? static_cast<uint8_t>(bootloader_->hardwareId >> 8) : 255;
}

uint8_t BootInfoBoot_SV::getBomId() const {
  return bootloader_ ? static_cast<uint8_t>(bootloader_->hardwareId) : 255;
}

uint8_t BootInfoBoot_SV::getMicroArchitectureId() const {
  return bootloader_ ? bootloader_->microArchitectureId : 255;
}

CalendarDate BootInfoBoot_SV::getBootloaderDate() const {
  return bootloader_ ? bootloader_->date : kAbsentDate;
}

TimeOfDay BootInfoBoot_SV::getBootloaderTime() const {
  return bootloader_ ? bootloader_->time : kAbsentTime;
}

uint32_t BootInfoBoot_SV::getBootloaderCrc() const {
  return bootloader_ ? bootloader_->crc : kAbsent32;
}

uint16_t BootInfoBoot_SV::getBootloaderVersion() const {
  return bootloader_ ? bootloader_->version : 0xFFFF;
}

// An absent part gives an empty text here, whereas the numeric version getter gives 0xFFFF.
std::string BootInfoBoot_SV::getBootloaderVersionText() const {
  return bootloader_ ? thousandthsText(bootloader_->version) : std::string();
}

uint64_t BootInfoBoot_SV::getMacAddress() const {
  return bootloader_ ? bootloader_->macAddress : ~uint64_t{0};
}

uint32_t BootInfoBoot_SV::getMainAppCrc() const { return mainApp_ ? mainApp_->crc : kAbsent32; }

uint16_t BootInfoBoot_SV::getMainAppVersion() const {
  return mainApp_ ? mainApp_->version : 0xFFFF;
}

std::string BootInfoBoot_SV::getMainAppVersionText() const {
  return mainApp_ ? thousandthsText(mainApp_->version) : std::string();
}

CalendarDate BootInfoBoot_SV::getMainAppDate() const {
  return mainApp_ ? mainApp_->date : kAbsentDate;
}

TimeOfDay BootInfoBoot_SV::getMainAppTime() const {
  return mainApp_ ? mainApp_->time : kAbsentTime;
}

uint16_t BootInfoBoot_SV::getModelId() const { return mainApp_ ? mainApp_->modelId : 0xFFFF; }

uint16_t BootInfoBoot_SV::getSubModelId() const { return mainApp_ ? mainApp_->subModelId : 0xFFFF; }

const BootloaderInfo& BootInfoBoot_SV::bootInfo() const {
  if (!bootloader_) {
    throw DesktopErr(-2299, "Bootloader's BootInfo is not valid", "BootInfoBoot_SV::bootInfo");
  }
  return *bootloader_;
}

// The main application begins right behind the bootloader, so its address is the flash base of the
// architecture plus the bootloader's size. For architecture 9 and a size of 0x4000 that is
// 0x08004000. Throws through bootInfo when there is no bootloader part.
uint32_t BootInfoBoot_SV::mainAppStartAddress() const {
  const BootloaderInfo& b = bootInfo();
  uint32_t base = 0;
  switch (b.microArchitectureId) {
    case 5:
    case 6:
      base = 0xFFFFFFFF;
      break;
    case 7:
    case 8:
      base = 0x40000000;
      break;
    case 9:
    case 10:
    case 11:
    case 12:
    case 15:
      base = 0x08000000;
      break;
    default:
      break;
  }
  return base + b.sizeBytes;
}

// Gives 0 for an architecture without a page size listed here, so check the result before dividing
// by it or stepping with it. Throws like bootInfo when the bootloader part is absent.
uint32_t BootInfoBoot_SV::erasePageSize() const {
  const uint8_t arch = bootInfo().microArchitectureId;
  if (arch <= 4) return 64;
  return arch == 9 || arch == 10 ? 2048 : 0;
}

std::string BootInfoBoot_SV::fieldRowName(uint64_t row) {
  return row < kFieldRowCount ? kRowNames[row] : std::string();
}

// The row range is checked first because the row indexes the name array. Field names are answered
// before the parts are looked at, so the table keeps its labels when no data is present.
std::string BootInfoBoot_SV::fieldCellText(uint64_t row, const std::string& column) const {
  if (row >= kFieldRowCount) return "Row Out Of Range";
  if (column == "Field") return kRowNames[row];
  if (column != "Value") return "Error";
  if (row == 15) return {};
  if (row < 15) {
    // The first row of an absent part carries the explanation and its other rows show dashes; the
    // main application's rows below do the same from row 16.
    if (!bootloader_) return row == 0 ? "Bootloader data not available/invalid" : "-----";
    const BootloaderInfo& b = *bootloader_;
    switch (row) {
      case 0:
        return idText(structureVariantName(static_cast<int>(b.structureVariant)),
                      b.structureVariant);
      case 1:
        return std::to_string(b.serialId);
      case 2:
        // Uses the getters rather than the raw ID, so the platform adjustment for architecture 11
        // shows in the table too.
        return fmt::format("Platform:{} | PCB:{} | BOM:{}", getPlatformId(), getPcbId(),
                           getBomId());
      case 3:
        return fmt::format("0x{:08X}", b.crc);
      case 4:
        return thousandthsText(b.version);
      case 5:
        return dateText(b.date);
      case 6:
        return timeText(b.time);
      case 7:
        return sizeText(b.sizeBytes);
      case 8:
        return idText(codecName(b.streamCodecId), b.streamCodecId);
      case 9:
        return idText(codecName(b.commandCodecId), b.commandCodecId);
      case 10:
        return idText(microArchitectureName(b.microArchitectureId), b.microArchitectureId);
      case 11:
        return std::to_string(b.blockCapacity);
      case 12: {
        // Only structure variant 4 shows an address; for the others the stored value is not
        // displayed.
        if (b.structureVariant != 4) return "Not available";
        uint8_t mac[6];
        // Takes the low six bytes, lowest first, which restores the order they had in the reply
        // before loading packed them into an integer.
        for (int i = 0; i < 6; ++i) mac[i] = static_cast<uint8_t>(b.macAddress >> (8 * i));
        return bytesToHexText(mac, sizeof mac, nullptr, ":");
      }
      case 13:
        return sizeText(b.flashRomSize);
      // Row 14, the last bootloader row, since row 15 was answered above.
      default:
        return bytesToHexText(b.uniqueId.data(), b.uniqueId.size(), nullptr, "-");
    }
  }
  if (!mainApp_) return row == 16 ? "Main Application data not available/invalid" : "-----";
  const MainAppInfo& m = *mainApp_;
  switch (row) {
    case 16:
      return idText(structureVariantName(static_cast<int>(m.structureVariant)), m.structureVariant);
    case 17:
      return fmt::format("0x{:08X}", m.crc);
    case 18:
      return thousandthsText(m.version);
    case 19:
      return dateText(m.date);
    case 20:
      return timeText(m.time);
    case 21:
      return idText(ProductModel(m.modelId).getModelName(), m.modelId);
    // Only row 22 reaches this point: the range check and the cases above account for the rest.
    default:
      return idText(modelSubIdName(m.subModelId), m.subModelId);
  }
}

}  // namespace Pelorvane

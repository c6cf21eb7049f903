/*
 * Decodes the records of a main-application image and writes device-specific values back into it.
 * The constructor selects the table, then looks up and decodes each record, keeping its address,
 * where 0 means missing. A writer returns early on such a 0; otherwise it patches the image bytes
 * at fixed offsets and decodes the record again, so the members are a cache of the image and are
 * not edited directly.
 */
#include "programming/files/ProgramModifyMain.h"

#include <fmt/format.h>

#include "programming/files/MemBlocks.h"

namespace Pelorvane {
namespace {

constexpr uint32_t kIdentityMask = 0x1FFFFF;
constexpr uint32_t kVersionCodeOffset = 40;
constexpr uint32_t kSerialCodeOffset = 104;
constexpr uint32_t kSerialCodeSize = 32;
constexpr uint8_t kAsciiText = 1;

// Replaces the low 21 bits (the NAME's identity number) of a NAME word.
uint32_t setNameIdentityNumber(uint32_t word, uint32_t identity) {
  return (word & ~kIdentityMask) | (identity & kIdentityMask);
}

}  // namespace

ProgramModifyMain::ProgramModifyMain(MemBlocks& image, const MetaPvnp& meta)
    : ProgramModifyBase(image, meta) {
  useMainAppCvt();
  startVector_ = findCvtEntry(kCvtStartVector);
  entry19_ = findCvtEntry(kCvtEntry19);
  entry20_ = findCvtEntry(kCvtEntry20);
  rereadAll();
}

void ProgramModifyMain::rereadAll() {
  readMainAppInfo();
  readNameConfig();
  readProductInfo();
  readConfigInfo();
}

void ProgramModifyMain::readMainAppInfo() {
  mainInfoAddress_ = findCvtEntry(kCvtMainAppInfo);
  // Cleared first, so that a missing record cannot leave an earlier decode visible.
  mainApp_.reset();
  if (mainInfoAddress_ != 0) mainApp_ = decodeMainAppInfo(mainInfoAddress_);
}

void ProgramModifyMain::readNameConfig() {
  nameConfigAddress_ = findCvtEntry(kCvtNameConfig);
  nameConfig_.fill(0xFF);
  if (nameConfigAddress_ != 0) nameConfig_ = decodeNameConfig(nameConfigAddress_);
}

void ProgramModifyMain::readProductInfo() {
  productInfoAddress_ = findCvtEntry(kCvtProductInfo);
  productInfo_ = FlashProductInfo();
  if (productInfoAddress_ != 0) productInfo_ = decodeProductInfo(productInfoAddress_);
}

void ProgramModifyMain::readConfigInfo() {
  configInfoAddress_ = findCvtEntry(kCvtConfigInfo);
  config_ = ConfigTexts();
  if (configInfoAddress_ == 0) return;
  config_.firstWord = image().readU32(configInfoAddress_);
  uint32_t at = configInfoAddress_ + 4;
  for (std::string& text : config_.texts) {
    // The length byte counts itself and the kind byte: 5 stands for three characters. Checking
    // total >= 2 first keeps the unsigned total - 2u from wrapping.
    const uint8_t total = image().readU8(at);
    const uint8_t kind = image().readU8(at + 1);
    // A length below the two head bytes or beyond the 70 characters kept reads as no text.
    if (kind == kAsciiText && total >= 2 && total - 2u <= kMaxConfigText) {
      for (uint32_t i = 0; i < total - 2u; ++i) {
        text.push_back(static_cast<char>(image().readU8(at + 2 + i)));
      }
    }
    // Rejected texts are stepped over by their stated length too, so the next one is still found.
    // A length of 0 does not advance, which leaves the remaining texts empty as well.
    at += total;
  }
}

void ProgramModifyMain::setMainAppCrc(uint32_t crc) {
  if (mainInfoAddress_ == 0) return;
  image().write_u32(mainInfoAddress_ + 4, crc);
  readMainAppInfo();
}

void ProgramModifyMain::stampDateTime(const CalendarDate& date, const TimeOfDay& time) {
  if (mainInfoAddress_ == 0) return;
  image().write_u16(mainInfoAddress_ + 10, static_cast<uint16_t>(dateToDayCount(date)));
  image().write_u16(mainInfoAddress_ + 12, timeToPackedTime(time));
  readMainAppInfo();
}

void ProgramModifyMain::setMainAppInfo(uint32_t crc, uint16_t modelId, uint16_t subModelId,
                                       const CalendarDate& date, const TimeOfDay& time) {
  if (mainInfoAddress_ == 0) return;
  image().write_u32(mainInfoAddress_ + 4, crc);
  image().write_u16(mainInfoAddress_ + 14, modelId);
  image().write_u16(mainInfoAddress_ + 16, subModelId);
  image().write_u16(mainInfoAddress_ + 10, static_cast<uint16_t>(dateToDayCount(date)));
  image().write_u16(mainInfoAddress_ + 12, timeToPackedTime(time));
  rereadAll();
}

void ProgramModifyMain::setNameIdentity(uint32_t identity, uint16_t manufacturer) {
  if (nameConfigAddress_ == 0) return;
  // Just the low 21 bits of the word survive into the write; the upper 11 come from the
  // manufacturer. With 273 and identity 0x12345 that is 0x22200000 | 0x12345 = 0x22212345. Larger
  // identities are cut to 21 bits.
  const uint32_t word = setNameIdentityNumber(image().readU32(nameConfigAddress_), identity);
  image().write_u32(nameConfigAddress_,
                    static_cast<uint32_t>(manufacturer) << 21 | (word & kIdentityMask));
  readNameConfig();
}

bool ProgramModifyMain::setProductInfo(uint32_t serialNumber, uint16_t version) {
  if (productInfoAddress_ == 0) return true;
  // Version 950 becomes "0.950" and 9999 becomes "9.999", both five characters; 12345 gives
  // "12.345", six, and would run over the text behind it.
  const std::string text = fmt::format("{:.3f}", version / 1000.0);
  const bool versionFits = text.size() == 5;
  if (versionFits) {
    std::string code = text + ",";
    image().write_u8Array(productInfoAddress_ + kVersionCodeOffset,
                          reinterpret_cast<const uint8_t*>(code.data()),
                          static_cast<uint32_t>(code.size()));
  }
  DecimalDigits digits;
  // The digits come least significant first, hence the reversed index below. A 32-bit number has
  // at most ten, well within the 32 bytes. The serial is written even when the version did not
  // fit.
  splitDecimalDigits(digits, serialNumber, 0);
  uint8_t serial[kSerialCodeSize];
  std::fill(std::begin(serial), std::end(serial), 0xFF);
  for (int i = 0; i < digits.count; ++i) {
    serial[i] = static_cast<uint8_t>('0' + digits.digits[digits.count - 1 - i]);
  }
  image().write_u8Array(productInfoAddress_ + kSerialCodeOffset, serial, kSerialCodeSize);
  readProductInfo();
  return versionFits;
}

}  // namespace Pelorvane

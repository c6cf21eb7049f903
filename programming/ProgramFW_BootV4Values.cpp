// The bootloader's characterisation values (in its boot block at address 0) and option bytes.
#include <algorithm>
#include <vector>

#include "programming/ProgramFW_BootV4.h"

namespace Pelorvane {
namespace {

// The boot block starts at address 0, so each offset serves both as an index into rawBootBlock_
// and as the address for the write.
constexpr uint32_t kSerialOffset = 4;
constexpr uint32_t kHardwareIdOffset = 8;
constexpr uint32_t kFirmwareCrcOffset = 12;
constexpr uint32_t kDateTimeOffset = 18;  // date, then time at 20
constexpr uint32_t kMacOffset = 28;
// Format 1 ends at 28, exactly where the MAC address would begin, so it has no room for one. The
// other formats add its 8 bytes: 28 + 8 = 36.
constexpr uint32_t kBootBlockFormat1 = 28;
constexpr uint32_t kBootBlockOther = 36;

constexpr const char* kNotReceived = "Bootloader 'Connect' info not yet received";
constexpr const char* kNoMacOption = "Device does not have a MAC Address option";

using Texts = ProgramFW_BootV4::FieldTexts;
// The texts are filled in by position: already programmed, not blank, check passed, check failed.
// Swapping two of them would still compile and report the wrong outcome.
constexpr Texts kSerial{"Serial number already programmed in Bootloader",
                        "Serial Number not blank, Bootloader already characterised",
                        "Serial number programmed correctly",
                        "Serial number does not match that held in Device"};
constexpr Texts kDateTime{"Time & Date already programmed in Bootloader",
                          "Date & Time not blank, Bootloader already characterised",
                          "Date & Time programmed correctly",
                          "Date & Time does not match that held in Device"};
constexpr Texts kHardwareId{"Hardware ID already programmed in Bootloader",
                            "Hardware ID not blank, Bootloader already characterised",
                            "Hardware ID programmed correctly",
                            "Hardware ID does not match that held in Device"};
constexpr Texts kFirmwareCrc{"Firmware CRC already programmed in Bootloader",
                             "Firmware CRC not blank, bootloader already characterised",
                             "Firmware CRC programmed correctly",
                             "Firmware CRC does not match Device's copy"};
constexpr Texts kMac{"MAC Address is already programmed in Bootloader",
                     "MAC Address not blank, Bootloader already characterised",
                     "MAC Address programmed correctly",
                     "MAC Address does not match that held in Device"};

// Low byte first, as the device stores its values: 1234 is 0x04D2 and gives D2 04 00 00.
std::vector<uint8_t> le(uint64_t value, size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
  return bytes;
}

// Date and time are handled as one 4-byte field, date first: 0xB0A7 and 0x8000 give A7 B0 00 80.
std::vector<uint8_t> dateTime(uint16_t date, uint16_t time) {
  std::vector<uint8_t> bytes = le(date, 2);
  const std::vector<uint8_t> t = le(time, 2);
  bytes.insert(bytes.end(), t.begin(), t.end());
  return bytes;
}

}  // namespace

bool ProgramFW_BootV4::readBootInfo() {
  // The old copy stops counting as soon as a new read is asked for, so the set and check methods
  // refuse until that read has completed.
  bootInfoRead_ = false;
  // The format version has to be known by now, because it decides how much is read. The range end
  // is exclusive, so a size of 28 covers bytes 0 to 27.
  const uint32_t size = bootInfo_.formatVersion() == 1 ? kBootBlockFormat1 : kBootBlockOther;
  return requestReadFor({AddressRange(0, size)}, bootInfoImage_, 1);
}

bool ProgramFW_BootV4::readOptionBytes() {
  optionBytesRead_ = false;
  // The last argument is the kind by which notifyReadComplete tells this read (2) from the boot
  // block read (1) and from ordinary reads.
  return requestReadFor({AddressRange(kOptionBytesAddress, kOptionBytesAddress + 4)},
                        optionBytesImage_, 2);
}

void ProgramFW_BootV4::notifyReadComplete(const IMemBlock& image) {
  if (readKind_ == 1) {
    bootInfoRead_ = true;
    // A format 1 read fills only 28 bytes. The rest is set to 0xFF, so it looks blank and keeps
    // nothing from an earlier, longer read.
    rawBootBlock_.fill(0xFF);
    image.readBytes(0, rawBootBlock_.data(),
                    std::min<uint32_t>(image.totalSize(), rawBootBlock_.size()));
  } else if (readKind_ == 2) {
    optionBytesRead_ = true;
    image.readBytes(kOptionBytesAddress, rawOptionBytes_.data(), rawOptionBytes_.size());
  }
  // Reset before the completion is passed on, so that a later ordinary read is not mistaken for
  // one of these two.
  readKind_ = 0;
  ProgramFW::notifyReadComplete(image);
}

bool ProgramFW_BootV4::bootBlockReady() {
  if (bootInfoRead_) return true;
  notifyOperationalError(PRGERR_OPERATION, kNotReceived);
  return false;
}

// Writes a field once only. An equal value is reported as done without a write, a blank field is
// written, and a field holding anything else is refused. The comparison uses the copy from the
// last readBootInfo, and nothing here updates that copy, so the block must be read again before a
// new value can be checked.
bool ProgramFW_BootV4::setField(uint32_t offset, const std::vector<uint8_t>& value,
                                const FieldTexts& texts, MemBlocks& image) {
  if (!bootBlockReady()) return false;
  const auto held = rawBootBlock_.begin() + offset;
  // This has to come before the blank test, or repeating a value would be refused as not blank. A
  // value of all 0xFF equals a blank field and so ends here, with nothing sent.
  if (std::equal(value.begin(), value.end(), held)) {
    notifyMessage(texts.alreadyProgrammed);
    // Lets a caller wait for isWriteComplete in the same way whether or not anything was sent.
    notifyWriteComplete();
    return true;
  }
  if (!std::all_of(held, held + static_cast<long>(value.size()),
                   [](uint8_t b) { return b == 0xFF; })) {
    notifyOperationalError(PRGERR_OPERATION, texts.notBlank);
    return false;
  }
  // Drops the block of an earlier call, which would otherwise be written along with this one. The
  // image is a member, so it still exists while the write goes on after the return.
  image.clear();
  image.addBlock(offset, static_cast<uint32_t>(value.size()), value.data());
  return requestWrite(image);
}

// Sends nothing to the device: the result is only as fresh as the last readBootInfo.
bool ProgramFW_BootV4::checkField(uint32_t offset, const std::vector<uint8_t>& value,
                                  const FieldTexts& texts) {
  if (!bootBlockReady()) return false;
  if (std::equal(value.begin(), value.end(), rawBootBlock_.begin() + offset)) {
    notifyMessage(texts.passed);
    return true;
  }
  notifyOperationalError(PRGERR_OPERATION, texts.failed);
  return false;
}

bool ProgramFW_BootV4::setSerialNumber(uint32_t serial) {
  return setField(kSerialOffset, le(serial, 4), kSerial, serialImage_);
}

bool ProgramFW_BootV4::checkSerialNumber(uint32_t serial) {
  return checkField(kSerialOffset, le(serial, 4), kSerial);
}

bool ProgramFW_BootV4::setDateTime(uint16_t date, uint16_t time) {
  // Because both values share one field, a date that is already set blocks a new time as well.
  return setField(kDateTimeOffset, dateTime(date, time), kDateTime, dateTimeImage_);
}

bool ProgramFW_BootV4::checkDateTime(uint16_t date, uint16_t time) {
  return checkField(kDateTimeOffset, dateTime(date, time), kDateTime);
}

bool ProgramFW_BootV4::setHardwareId(uint32_t hardwareId) {
  return setField(kHardwareIdOffset, le(hardwareId, 4), kHardwareId, hardwareIdImage_);
}

bool ProgramFW_BootV4::checkHardwareId(uint32_t hardwareId) {
  return checkField(kHardwareIdOffset, le(hardwareId, 4), kHardwareId);
}

bool ProgramFW_BootV4::setFirmwareCrc(uint32_t crc) {
  return setField(kFirmwareCrcOffset, le(crc, 4), kFirmwareCrc, firmwareCrcImage_);
}

bool ProgramFW_BootV4::checkFirmwareCrc(uint32_t crc) {
  return checkField(kFirmwareCrcOffset, le(crc, 4), kFirmwareCrc);
}

bool ProgramFW_BootV4::setMacAddress(const MacAddress& mac) {
  if (!bootBlockReady()) return false;
  // A format without a MAC address counts as success and completes at once, so the same sequence
  // of steps works for both kinds of device.
  if (bootInfo_.formatVersion() == 1) {
    notifyMessage(kNoMacOption);
    notifyWriteComplete();
    return true;
  }
  // The address bytes go out in the order given, without the low-byte-first conversion used for
  // the numbers.
  return setField(kMacOffset, {mac.begin(), mac.end()}, kMac, macImage_);
}

bool ProgramFW_BootV4::checkMacAddress(const MacAddress& mac) {
  if (!bootBlockReady()) return false;
  if (bootInfo_.formatVersion() == 1) {
    notifyMessage(kNoMacOption);
    // True here means that there is nothing to check, not that an address matched.
    return true;
  }
  return checkField(kMacOffset, {mac.begin(), mac.end()}, kMac);
}

// Unlike the boot block fields, the option bytes need no earlier read and are not tested for being
// blank, so existing values are written over. Only the first two of the four bytes are sent.
bool ProgramFW_BootV4::setOptionBytes(uint8_t first, uint8_t second) {
  const uint8_t bytes[] = {first, second};
  optionBytesImage_.clear();
  optionBytesImage_.addBlock(kOptionBytesAddress, 2, bytes);
  return requestWrite(optionBytesImage_);
}

bool ProgramFW_BootV4::checkOptionBytes(uint16_t value) {
  if (!optionBytesRead_) {
    notifyOperationalError(PRGERR_OPERATION, "Bootloader response not yet received");
    return false;
  }
  // The first byte is the low one: 0x12 and 0x34 compare equal to 0x3412. The inner parentheses
  // are needed because == binds tighter than |. The other two bytes that were read are ignored.
  if ((rawOptionBytes_[0] | rawOptionBytes_[1] << 8) == value) {
    notifyMessage("Option Bytes programmed correctly");
    return true;
  }
  notifyOperationalError(PRGERR_OPERATION, "Option Bytes do not match that held in Device");
  return false;
}

}  // namespace Pelorvane

// The memories behind a simulated bootloader and the rules the device keeps for them: flash from
// 0x08000000 whose first part holds the bootloader itself (never erased or written), written only
// where erased; the boot block at address 0 (the bootloader's identity, each byte written once
// while blank); the option bytes at 0x1FFFC000; the EEPROM from address 0 of its own command set.
// It also says whether the flash holds a main application that may start: finalised since the
// last flash erase or write, with the pointer at the end of flash set. Not locked: the device
// calls it from its one thread or under its own lock.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace Pelorvane::Simulator {

// One 32-bit word through the STM32 CRC unit (polynomial 0x04C11DB7, most significant bit first).
uint32_t stm32CrcStep(uint32_t crc, uint32_t word);

struct FlashGeometry {
  uint32_t base = 0x08000000;
  uint32_t size = 0x40000;
  // What one erase covers: a page (page erase) or a sector (section erase).
  uint32_t eraseUnit = 2048;
  uint32_t bootloaderSize = 0x4000;
};

// The main-application record that the table behind the end-of-flash pointer names.
struct MainAppRecord {
  uint32_t crc = 0;
  uint16_t version = 0;
  uint16_t date = 0;
  uint16_t time = 0;
  uint16_t modelId = 0;
  uint16_t subModelId = 0;
};

class BootloaderMemory {
 public:
  static constexpr uint32_t kBootBlockSize = 36;
  static constexpr uint32_t kOptionBytesAddress = 0x1FFFC000;
  static constexpr uint32_t kOptionBytesSize = 4;
  static constexpr uint32_t kEepromSize = 8064;
  static constexpr int32_t kErrorAddress = -1396;  // no memory there, or across two
  static constexpr int32_t kErrorRefused = -2199;  // bootloader region, or not blank

  explicit BootloaderMemory(const FlashGeometry& geometry);

  const FlashGeometry& geometry() const { return geometry_; }
  uint32_t flashEnd() const { return geometry_.base + geometry_.size; }

  // Erases the unit that holds the address; its start and size.
  int32_t eraseUnitAt(uint32_t address, uint32_t& start, uint32_t& size);
  // Erases every unit that touches [first, last]; their (start, size) in order.
  int32_t eraseSection(uint32_t first, uint32_t last,
                       std::vector<std::pair<uint32_t, uint32_t>>& units);
  // The unit range [first unit start, last unit end) that an erase of [first, last] covers,
  // checked but not erased.
  int32_t sectionOf(uint32_t first, uint32_t last, uint32_t& start, uint32_t& end) const;
  int32_t write(uint32_t address, const uint8_t* data, uint32_t count);
  int32_t read(uint32_t address, uint32_t count, std::vector<uint8_t>& out) const;
  // The STM32 word CRC of flash [address, address + size); a last partial word is filled with
  // 0xFF.
  int32_t crc(uint32_t address, uint32_t size, uint32_t& value) const;
  int32_t eepromWrite(uint32_t address, const uint8_t* data, uint32_t count);
  int32_t eepromRead(uint32_t address, uint32_t count, std::vector<uint8_t>& out) const;

  void finalise() { finalised_ = true; }
  // Flash holds a finalised main application described by `app`, as a device keeps the firmware
  // it runs: the record and a table naming it at the start of the application region, the
  // table's address in the last word of flash.
  void installMainApplication(const MainAppRecord& app);
  // A boot-bootloader shell starting as main application: when the image's table names a stored
  // bootloader, copies it over the bootloader region, takes its version into the boot block and
  // leaves the shell unfinalised (it runs once). The new version; none for an image that is no
  // shell or whose payload does not fit the region.
  std::optional<uint16_t> installShellPayload();
  bool finalised() const { return finalised_; }
  bool mainAppValid() const;
  std::optional<MainAppRecord> mainApp() const;

  std::vector<uint8_t>& flash() { return flash_; }
  const std::vector<uint8_t>& flash() const { return flash_; }
  std::array<uint8_t, kBootBlockSize>& bootBlock() { return bootBlock_; }
  const std::array<uint8_t, kBootBlockSize>& bootBlock() const { return bootBlock_; }
  std::array<uint8_t, kOptionBytesSize>& optionBytes() { return optionBytes_; }
  std::vector<uint8_t>& eeprom() { return eeprom_; }
  // Flash bytes [address, address + count).
  std::vector<uint8_t> flashBytes(uint32_t address, uint32_t count) const;

 private:
  bool inFlash(uint64_t address, uint64_t count) const;
  bool touchesBootloader(uint64_t address, uint64_t count) const;
  uint32_t flashU32(uint32_t address) const;
  uint16_t flashU16(uint32_t address) const;
  std::optional<uint16_t> installedBootloaderVersion() const;

  FlashGeometry geometry_;
  std::vector<uint8_t> flash_;
  std::array<uint8_t, kBootBlockSize> bootBlock_{};
  std::array<uint8_t, kOptionBytesSize> optionBytes_{0xAA, 0x55, 0xFF, 0x00};
  std::vector<uint8_t> eeprom_;
  bool finalised_ = false;
};

}  // namespace Pelorvane::Simulator

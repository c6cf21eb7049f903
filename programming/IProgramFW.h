// The bootloader's characterisation values and option bytes, as the programmer's operations ask
// for them; on the thread that steps the machine. Refusals are reported through
// IProgramObs::onOperationalError (-2299); nothing here throws.
#pragma once

#include <array>
#include <cstdint>

namespace Pelorvane {

class IBootInfo;

using MacAddress = std::array<uint8_t, 8>;

class IProgramFW {
 public:
  virtual ~IProgramFW() = default;
  virtual const IBootInfo& bootInfo() const = 0;
  // (Re)connects from the start: flags, counts and limits reset, then the Connect state.
  virtual void start() = 0;
  // Reads the boot block (28 bytes for boot information format 1, else 36) from address 0.
  virtual bool readBootInfo() = 0;
  // Each set writes its field only while the field is blank, and reports a value already held
  // as a completed write without any command.
  virtual bool setSerialNumber(uint32_t serial) = 0;
  virtual bool checkSerialNumber(uint32_t serial) = 0;
  virtual bool setDateTime(uint16_t date, uint16_t time) = 0;
  virtual bool checkDateTime(uint16_t date, uint16_t time) = 0;
  virtual bool setHardwareId(uint32_t hardwareId) = 0;
  virtual bool checkHardwareId(uint32_t hardwareId) = 0;
  virtual bool setFirmwareCrc(uint32_t crc) = 0;
  virtual bool checkFirmwareCrc(uint32_t crc) = 0;
  virtual bool setMacAddress(const MacAddress& mac) = 0;
  virtual bool checkMacAddress(const MacAddress& mac) = 0;
  virtual bool readOptionBytes() = 0;
  virtual bool setOptionBytes(uint8_t first, uint8_t second) = 0;
  // The first two option bytes as a little-endian u16.
  virtual bool checkOptionBytes(uint16_t value) = 0;
};

}  // namespace Pelorvane

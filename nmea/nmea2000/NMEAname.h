// The 64-bit NAME of an NMEA 2000 node (the eight data bytes of its address claim, little-endian)
// with its fields unpacked into plain members, the maker test and the texts of the NAME field
// table. A value class: one thread at a time per object; every operation is total.
#pragma once

#include <cstdint>
#include <string>

namespace Pelorvane {

struct N2KMsg_s;

// Bits 32-39 (the device instance) cleared: records equal on this are one physical device.
inline constexpr uint64_t nameWithoutInstance(uint64_t name) {
  return name & ~0x000000FF00000000ULL;
}

// The system instance (bits 56-59) cleared too: what an instance write leaves of a node's NAME.
inline constexpr uint64_t nameWithoutInstances(uint64_t name) {
  return nameWithoutInstance(name) & ~0x0F00000000000000ULL;
}

class NMEAname {
 public:
  NMEAname();
  explicit NMEAname(uint64_t name);
  // The first eight data bytes of an address claim; a shorter message reads missing bytes as 0.
  explicit NMEAname(const N2KMsg_s& addressClaim);
  NMEAname(const NMEAname& other);
  NMEAname& operator=(const NMEAname& other);
  virtual ~NMEAname() = default;

  void assign(const NMEAname& other);
  // Keeps the database version.
  void setName(uint64_t name);
  void setDatabaseVersion(int16_t version) { databaseVersion = version; }

  uint64_t getName() const { return name; }
  uint32_t getIdentityNumber() const { return identityNumber & 0x1FFFFF; }
  uint16_t getManufacturerCode() const { return manufacturerCode & 0x7FF; }
  uint8_t getDeviceInstance() const { return deviceInstance; }
  uint8_t getDeviceFunction() const { return deviceFunction; }
  uint8_t getDeviceClass() const { return deviceClass & 0x7F; }
  uint8_t getSystemInstance() const { return systemInstance & 0x0F; }
  uint8_t getIndustryGroup() const { return groupAndFlags & 0x07; }
  bool isSelfConfigurable() const { return (groupAndFlags & 0x08) != 0; }
  bool isDecoded() const { return decoded; }
  int16_t getDatabaseVersion() const { return databaseVersion; }

  std::string getManufacturerName() const;
  std::string getDeviceClassName() const;
  std::string getFunctionName() const;
  std::string getIndustryGroupName() const;

  bool isPelorvaneDevice() const;

  // The three-column table of the NAME fields.
  static constexpr uint32_t fieldColumnCount = 3;
  static constexpr uint32_t fieldRowCount = 8;
  static std::string fieldColumnName(uint32_t index);
  static std::string fieldRowName(uint32_t index);
  std::string fieldCellText(uint32_t row, const std::string& columnName) const;

 private:
  void unpack();

  uint64_t name = 0;
  uint32_t identityNumber = 0;
  uint16_t manufacturerCode = 0;
  uint8_t deviceInstance = 0;
  uint8_t deviceFunction = 0;
  uint8_t deviceClass = 0;
  uint8_t systemInstance = 0;
  uint8_t groupAndFlags = 0;
  bool decoded = false;
  int16_t databaseVersion = -1;
};

}  // namespace Pelorvane

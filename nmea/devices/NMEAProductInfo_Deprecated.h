// A device's NMEA 2000 product information (PGN 126996 or the maker's product-information
// reply) with the version numbers and serial number derived from its texts. A value class: one
// thread at a time per object (device records copy it under their own lock). Bad or missing
// fields leave defaults; nothing throws.
#pragma once

#include <cstdint>
#include <string>

#include "commands/IdentityReplies.h"
#include "nmea/nmea2000/N2kDictionary.h"

namespace Pelorvane {

struct N2KMsg_s;

class NMEAProductInfo_Deprecated {
 public:
  NMEAProductInfo_Deprecated() = default;
  explicit NMEAProductInfo_Deprecated(const DecodeNMEAProductInfo_s& reply) { applyDecoded(reply); }
  NMEAProductInfo_Deprecated(const NMEAProductInfo_Deprecated&) = default;
  NMEAProductInfo_Deprecated& operator=(const NMEAProductInfo_Deprecated&) = default;
  virtual ~NMEAProductInfo_Deprecated() = default;

  // Fills the fields from the product-information reply and marks the record valid.
  void applyDecoded(const DecodeNMEAProductInfo_s& reply);
  // Fills the fields from a PGN 126996 and marks the record valid in every case; true only when
  // the load equivalency was valid (the caller then takes the information over).
  bool applyMessage(const N2KMsg_s& msg);
  // The content and the state byte of another record, stamped now.
  void copyFrom(const NMEAProductInfo_Deprecated& other);

  const InfoState& getState() const { return state; }
  // A valid state older than 30 s reads (and becomes) stale.
  uint8_t getAgedState() { return getInfoState(&state); }
  void setState(uint8_t value) { setInfoState(&state, value); }

  uint32_t getFormatCode() const { return formatCode; }
  uint16_t getNmea2000Version() const { return nmea2000Version; }
  uint16_t getProductCode() const { return productCode; }
  const std::string& getModelId() const { return modelId; }
  const std::string& getSoftwareVersion() const { return softwareVersion; }
  const std::string& getModelVersion() const { return modelVersion; }
  const std::string& getModelSerialCode() const { return modelSerialCode; }
  uint8_t getCertificationLevel() const { return certificationLevel; }
  uint8_t getLoadEquivalency() const { return loadEquivalency; }
  uint16_t getVersionFirstPart() const { return versionFirstPart; }
  uint16_t getFirmwareVersion() const { return firmwareVersion; }
  int32_t getSerialNumber() const { return serialNumber; }
  std::string getCertificationLevelText() const;

 private:
  void deriveNumbers();

  InfoState state{0, 0};
  uint32_t formatCode = 0x7FFFFFFF;
  uint16_t nmea2000Version = 0xFFFF;
  uint16_t productCode = 0xFFFF;
  std::string modelId;
  std::string softwareVersion;
  std::string modelVersion;
  std::string modelSerialCode;
  uint8_t certificationLevel = 255;
  uint8_t loadEquivalency = 255;
  uint16_t versionFirstPart = 0;
  uint16_t firmwareVersion = 0;
  int32_t serialNumber = 0;
};

}  // namespace Pelorvane

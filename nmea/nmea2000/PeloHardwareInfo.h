// Hardware information of one of the maker's devices: model ID, serial number, model sub ID and
// operating mode as the hardware-information reply gives them or as derived from a bootloader
// identity text, with the platform and microcontroller IDs that follow from the model. A value
// class: one thread at a time per object (device records copy it under their own lock).
#pragma once

#include <cstdint>
#include <string>

#include "nmea/nmea2000/N2kDictionary.h"
#include "nmea/nmea2000/ProductModel.h"

namespace Pelorvane {

class PeloHardwareInfo {
 public:
  PeloHardwareInfo() = default;
  PeloHardwareInfo(const PeloHardwareInfo&) = default;
  PeloHardwareInfo& operator=(const PeloHardwareInfo&) = default;
  virtual ~PeloHardwareInfo() = default;

  // Stores the text; a text that names a known bootloader sets model and sub ID, else nothing
  // more changes.
  void setModelFromBootloaderText(const std::string& text);

  ProductModel getProductModel() const { return ProductModel(modelId); }
  uint16_t getModelId() const { return modelId; }
  uint32_t getSerialNumber() const { return serialNumber; }
  uint16_t getModelSubId() const { return modelSubId; }
  uint16_t getOperatingMode() const { return operatingMode; }
  int32_t getErrorCode() const { return errorCode; }
  void setOperatingMode(uint16_t mode) { operatingMode = mode; }
  const std::string& getIdentityText() const { return identityText; }
  int16_t getPlatformId() const { return platformId; }
  int16_t getProcessorCode() const { return processorCode; }

  const InfoState& getState() const { return state; }
  void setState(uint8_t value) { setInfoState(&state, value); }
  // The state byte of another record, stamped now.
  void copyState(uint8_t value) { copyInfoState(&state, value); }

 private:
  void deriveIds();

  InfoState state{0, 0};
  uint16_t modelId = kUnknownModelId;
  uint32_t serialNumber = 0;
  uint16_t modelSubId = 0xFFFF;
  uint16_t operatingMode = 0;
  int32_t errorCode = 0;
  std::string identityText;
  int16_t platformId = -1;
  int16_t processorCode = 255;
};

}  // namespace Pelorvane

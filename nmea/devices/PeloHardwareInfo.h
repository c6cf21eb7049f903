// Hardware information of one of the maker's devices: model ID, serial number, model sub ID and
// operating mode as the hardware-information reply gives them or as derived from a bootloader
// identity text, with the platform and microcontroller IDs that follow from the model. A value
// class: one thread at a time per object (device records copy it under their own lock). Holds
// only the plain reply record of the command set; nothing here calls into it.
#pragma once

#include <cstdint>
#include <string>

#include "commands/IdentityReplies.h"
#include "nmea/nmea2000/N2kDictionary.h"
#include "nmea/nmea2000/ProductModel.h"

namespace Pelorvane {

class PeloHardwareInfo {
 public:
  PeloHardwareInfo();
  PeloHardwareInfo(const PeloHardwareInfo&) = default;
  PeloHardwareInfo& operator=(const PeloHardwareInfo&) = default;
  virtual ~PeloHardwareInfo() = default;

  // Copies the reply and marks the information valid, whatever the reply's error code.
  void apply(const DecodeHardwareInfo_s& reply);
  // Stores the text; a text that names a known bootloader sets model and sub ID, else nothing
  // more changes.
  void setModelFromBootloaderText(const std::string& text);

  ProductModel getProductModel() const { return ProductModel(getModelId()); }
  uint16_t getModelId() const { return static_cast<uint16_t>(reply.ack.header.modelId); }
  uint32_t getSerialNumber() const { return reply.ack.header.serialId; }
  uint16_t getModelSubId() const { return reply.modelSubId; }
  uint16_t getOperatingMode() const { return reply.operatingMode; }
  int32_t getErrorCode() const { return reply.ack.header.error; }
  void setOperatingMode(uint16_t mode) { reply.operatingMode = mode; }
  const DecodeHardwareInfo_s& getReply() const { return reply; }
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
  DecodeHardwareInfo_s reply{};
  std::string identityText;
  int16_t platformId = -1;
  int16_t processorCode = 255;
};

}  // namespace Pelorvane

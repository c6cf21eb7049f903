// The meta block at the start of a programming file: which devices, platforms and bootloaders the
// image fits, how its payload is encoded, the CRC the finished image must have, and when and with
// which version it was made. The block is the text up to and including the first "</pvnpmeta>";
// each tag's value is the text between its first opening and closing tag, untrimmed. A value
// class: one thread at a time per object. Parsing never throws; the outcome is isValid and
// errorCode (-583 no closing tag, -582 empty block, -581 standard file without encrypt_id, -193 a
// list value that is not a 16-bit number).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Pelorvane {

class ILogger;

class IMetaPvnp {
 public:
  virtual ~IMetaPvnp() = default;
  virtual bool isValid() const = 0;
  virtual int32_t errorCode() const = 0;
  virtual void report(const std::shared_ptr<ILogger>& logger) const = 0;
  virtual std::string fileTypeText() const = 0;
  virtual std::string deviceName() const = 0;
  virtual std::string firmwareFormat() const = 0;
  virtual uint8_t encryptId() const = 0;
  virtual uint8_t microArchitectureId() const = 0;
  virtual double bootloaderMin() const = 0;
  virtual bool hasPlatformId(uint16_t id) const = 0;
  virtual bool hasModelId(uint16_t id) const = 0;
  virtual bool hasSubModelId(uint16_t id) const = 0;
  virtual std::vector<uint16_t> modelIds() const = 0;
  virtual std::vector<uint16_t> platformIds() const = 0;
  virtual std::vector<uint16_t> subModelIds() const = 0;
  virtual uint32_t overlayCount() const = 0;
  virtual uint32_t crc32Id() const = 0;
  virtual std::string firmwareVersionText() const = 0;
  virtual double firmwareVersion() const = 0;
  virtual int32_t firmwareVersionInt() const = 0;
  virtual uint32_t firmwareCrc() const = 0;
  virtual std::string rawXml() const = 0;
  virtual uint32_t creationDate() const = 0;
  virtual uint32_t creationTime() const = 0;
};

class MetaPvnp : public IMetaPvnp {
 public:
  static constexpr std::string_view kClosingTag = "</pvnpmeta>";

  // Reads the meta block from the start of a zero-terminated content buffer.
  void parse(const char* content);

  // First value of the tag; empty when its opening or closing tag is missing.
  std::string getTag(std::string_view name) const;
  // Every value in file order.
  std::vector<std::string> getTagAll(std::string_view name) const;
  // The values sorted as texts without repeats, each as an unsigned decimal number (leading
  // blanks allowed, digits up to the first other character). DesktopErr -193 for a value without
  // digits or above 65535.
  std::vector<uint16_t> getTagNumbers(std::string_view name) const;

  bool isValid() const override { return valid_; }
  int32_t errorCode() const override { return errorCode_; }
  uint32_t metaLength() const { return metaLength_; }
  void report(const std::shared_ptr<ILogger>& logger) const override;
  std::string fileTypeText() const override { return fileType_; }
  std::string deviceName() const override { return deviceName_; }
  std::string firmwareFormat() const override { return firmwareFormat_; }
  uint8_t encryptId() const override { return encryptId_; }
  uint8_t microArchitectureId() const override { return microArchitectureId_; }
  double bootloaderMin() const override { return bootloaderMin_; }
  bool hasPlatformId(uint16_t id) const override;
  bool hasModelId(uint16_t id) const override;
  bool hasSubModelId(uint16_t id) const override;
  std::vector<uint16_t> modelIds() const override { return modelIds_; }
  std::vector<uint16_t> platformIds() const override { return platformIds_; }
  std::vector<uint16_t> subModelIds() const override { return subModelIds_; }
  std::vector<std::string> platformNames() const { return platformNames_; }
  uint32_t overlayCount() const override { return overlayCount_; }
  uint32_t crc32Id() const override { return crc32Id_; }
  std::string firmwareVersionText() const override { return firmwareVersionRaw_; }
  double firmwareVersion() const override { return firmwareVersion_; }
  int32_t firmwareVersionInt() const override;
  uint32_t firmwareCrc() const override { return firmwareCrc_; }
  std::string rawXml() const override { return rawXml_; }
  uint32_t creationDate() const override { return creationDate_; }
  uint32_t creationTime() const override { return creationTime_; }

 private:
  void parseTags();
  void invalidate(int32_t code);

  bool valid_ = false;
  int32_t errorCode_ = -1;
  std::string fileType_;
  uint32_t metaLength_ = 0;
  std::string rawXml_;
  std::string ovrlyszRaw_;
  std::string encryptIdRaw_;
  std::string architectureRaw_;
  std::string bootloaderMinRaw_;
  std::vector<std::string> platformNames_;
  std::string crc32IdRaw_;
  std::string firmwareVersionRaw_;
  std::string firmwareCrcRaw_;
  std::string creationDateRaw_;
  std::string creationTimeRaw_;
  uint32_t overlayCount_ = 0;
  std::string deviceName_;
  std::string firmwareFormat_;
  uint8_t encryptId_ = 0;
  uint8_t microArchitectureId_ = 0;
  std::vector<uint16_t> modelIds_;
  double bootloaderMin_ = 0;
  std::vector<uint16_t> platformIds_;
  std::vector<uint16_t> subModelIds_;
  uint32_t crc32Id_ = 0;
  double firmwareVersion_ = 0;
  uint32_t firmwareCrc_ = 0;
  uint32_t creationDate_ = 0;
  uint32_t creationTime_ = 0;
};

}  // namespace Pelorvane

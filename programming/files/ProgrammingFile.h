// A programming file loaded for use: its content is a meta block ending in "</pvnpmeta>"
// followed at once by the payload (Intel HEX, the maker's binary or ELF2 segments), which
// ParsePvnp turns into a memory image. ProgrammingFile::open reads, checks and classifies a file;
// the characterise operations adapt its image in place for one device. Files are shared between
// the folder list and the programmer; one thread at a time uses a file. Failures are DesktopErr.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/CalendarTime.h"
#include "programming/files/MemBlocks.h"
#include "programming/files/MetaPvnp.h"

namespace Pelorvane {

class ILogger;

class ParsePvnp {
 public:
  virtual ~ParsePvnp() = default;
  // The meta block, then the payload into the image: 0, the meta error code, -599 for an unknown
  // firmware format, or -3 for an ELF2 image that needs stamping but is no product firmware.
  // Payload errors arrive as DesktopErr. `content` is followed by a zero byte.
  virtual int32_t parse(const char* content, uint64_t length, MemBlocks& image);

  const MetaPvnp& meta() const { return meta_; }

 private:
  MetaPvnp meta_;
};

class ProgrammingFile {
 public:
  static constexpr uint64_t kMaxFileSize = 10000000;
  static constexpr uint16_t kManufacturerCode = 273;

  virtual ~ProgrammingFile() = default;

  // Loads, checks and classifies a file; the logger may be empty.
  virtual void open(const std::string& path, const std::shared_ptr<ILogger>& logger);

  const std::string& path() const { return path_; }
  int kind() const { return kind_; }
  // The image's own version in thousandths: the bootloader's (kind 2), the main application's
  // (kind 3) or the shell's (kind 4); 0 otherwise.
  uint16_t firmwareVersion() const;
  MemBlocks& memBlocks() { return image_; }
  const MemBlocks& memBlocks() const { return image_; }
  const ParsePvnp& parser() const { return parser_; }
  const MetaPvnp& meta() const { return parser_.meta(); }
  bool isLoaded() const { return kind_ != 0; }
  bool isProductFirmware() const { return kind_ == 3; }
  bool isBootBootloader() const { return kind_ == 4; }
  std::vector<uint16_t> modelIds() const { return meta().modelIds(); }
  std::vector<uint16_t> platformIds() const { return meta().platformIds(); }
  bool hasModelId(uint16_t id) const { return meta().hasModelId(id); }
  bool hasPlatformId(uint16_t id) const { return meta().hasPlatformId(id); }
  bool hasSubModelId(uint16_t id) const { return meta().hasSubModelId(id); }
  uint8_t microArchitectureId() const { return meta().microArchitectureId(); }

  // Each checks the kind first (DesktopErr -193 when it differs); with a logger each writes its
  // report before and after.
  void characteriseBootloader(const std::shared_ptr<ILogger>& logger);
  void characteriseJqaNmeaName(uint32_t identity, const std::shared_ptr<ILogger>& logger);
  void characteriseJqaProductInfo(uint32_t serialNumber, uint16_t version,
                                  const std::shared_ptr<ILogger>& logger);
  void characteriseProductFirmware(const CalendarDate& date, const TimeOfDay& time,
                                   uint16_t modelId, uint16_t subModelId,
                                   const std::shared_ptr<ILogger>& logger);
  void mergeBootloaderWithBootBoot(MemBlocks& bootloader, const CalendarDate& date,
                                   const TimeOfDay& time, const std::shared_ptr<ILogger>& logger);

 private:
  void characterise(const std::shared_ptr<ILogger>& logger);
  void requireKind(int kind, const char* message) const;

  std::string path_;
  MemBlocks image_;
  int kind_ = 0;
  ParsePvnp parser_;
};

}  // namespace Pelorvane

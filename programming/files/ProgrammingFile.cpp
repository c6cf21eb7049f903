/*
 * Loads a programming file into a memory image and adapts that image for one device.
 * ProgrammingFile::open reads the file through MemFile, lets ParsePvnp split it into meta block
 * and payload, compares the image's CRC with the one in the meta block, and then classifies the
 * image. The resulting kind_ gates the later operations: each checks it first, then builds a
 * short-lived modifier over image_ that edits the image in place. Reports are written along the
 * way when a logger is given.
 */
#include "programming/files/ProgrammingFile.h"

#include "foundation/DesktopErr.h"
#include "foundation/ILogger.h"
#include "foundation/TraceLogFile.h"
#include "programming/files/ELF2BinaryParser.h"
#include "programming/files/IntelHexParser.h"
#include "programming/files/MemFile.h"
#include "programming/files/PeloBinaryParser.h"
#include "programming/files/ProgramModifyBoot.h"
#include "programming/files/ProgramModifyMain.h"
#include "programming/files/ProgramReports.h"

namespace Pelorvane {
namespace {

constexpr const char* kOpenOrigin = "ProgrammingFile::open";
const std::string kRule(81, '-');

// The title is logged as it stands, so the caller supplies the side bars and the padding that
// match the 81-character rule.
void box(ILogger& logger, const char* title) {
  logger.log(kRule);
  logger.log(title);
  logger.log(kRule);
}

const uint8_t* bytesOf(const char* text) { return reinterpret_cast<const uint8_t*>(text); }

}  // namespace

int32_t ParsePvnp::parse(const char* content, uint64_t length, MemBlocks& image) {
  // The meta block must be parsed first, since its length tells where the payload starts and its
  // fields name the payload format. This call gets no length and relies on the zero byte after the
  // content.
  meta_.parse(content);
  if (!meta_.isValid()) return meta_.errorCode();
  const uint8_t* payload = bytesOf(content) + meta_.metaLength();
  // The subtraction is unsigned, so the meta block must end within `length`. A file that stops
  // right at the closing tag gives a payload length of 0.
  const uint64_t payloadLength = length - meta_.metaLength();
  const std::string format = meta_.firmwareFormat();
  if (format == "intel") {
    IntelHexParser().parse(payload, payloadLength, image);
    // An Intel HEX record holds at most 255 data bytes, so the image is put together from many
    // small pieces and is coalesced once, after the last of them.
    image.coalesce();
    return 0;
  }
  if (format == "binary") {
    PeloBinaryParser().readHeader(payload, payloadLength, image);
    return 0;
  }
  if (format != "elf2_binary") return -599;
  ELF2BinaryParser().parse(payload, payloadLength, image);
  // A matching CRC means the image is already complete and is left untouched. For the other two
  // formats no CRC is compared here; open does that for all of them.
  if (image.crc32() != meta_.crc32Id()) {
    // An ELF2 product image leaves its main-application stamps to the loader: the creation date
    // and time, then the CRC of the image as stamped so far.
    if (ProgramModifyBase(image, meta_).kind() != kImageProductFirmware) return -3;
    ProgramModifyMain main(image, meta_);
    CalendarDate date{};
    dayCountToDate(meta_.creationDate(), date);
    TimeOfDay time{};
    secondsToTime(meta_.creationTime(), time);
    // The date and time must go in before the CRC is taken, because the CRC covers them. It is
    // calculated before setMainAppCrc writes it, so it covers the CRC field's old content. Storing
    // it changes the image's CRC once more, and that final value is what open compares with the
    // meta block.
    main.stampDateTime(date, time);
    main.setMainAppCrc(image.crc32());
  }
  return 0;
}

void ProgrammingFile::open(const std::string& path, const std::shared_ptr<ILogger>& logger) {
  // Resetting first means that an open that throws leaves kind_ at 0, even if the object held a
  // good file before. path_ already names the new file by then.
  kind_ = 0;
  image_.clear();
  path_ = path;
  const std::string quoted = "File \"" + path + "\"";
  {
    // The parser reads directly from this buffer, so it must live until parse returns. The inner
    // scope then releases up to 10,000,000 bytes before the checks go on.
    MemFile file;
    file.read(path, kMaxFileSize);
    const int32_t rc = parser_.parse(file.data(), file.length(), image_);
    // An unknown format gets a message that names it. The remaining codes, -3 included, share one
    // text and are told apart by the code alone. A DesktopErr thrown by a payload parser passes
    // through unchanged, without the quoted path.
    if (rc == -599) {
      throw DesktopErr(rc, quoted + ": Invalid Firmware type \"" + meta().firmwareFormat() + "\"",
                       kOpenOrigin);
    }
    if (rc != 0) throw DesktopErr(rc, quoted + ": Failed to Parse XML", kOpenOrigin);
  }
  const uint32_t imageCrc = image_.crc32();
  const uint32_t metaCrc = meta().crc32Id();
  const int32_t code = imageCrc == metaCrc ? 0 : -179;
  // Logging comes before the throw so that both CRC values are on record when they differ. The two
  // lines then carry -179 as their code instead of 0.
  if (logger) {
    logger->logf(code, "File '%s'", path.c_str());
    logger->logf(code, "Hex CRC 0x%08X : Meta CRC 0x%08X", imageCrc, metaCrc);
  }
  if (code != 0) throw DesktopErr(code, quoted + ": Invalid File CRC", kOpenOrigin);
  // From here the file counts as loaded. The kind is set before classification so that an image
  // that cannot be classified stays loaded but fits none of the operations below.
  kind_ = kImageUnclassified;
  characterise(logger);
}

void ProgrammingFile::characterise(const std::shared_ptr<ILogger>& logger) {
  try {
    kind_ = ProgramModifyBase(image_, meta()).kind();
  } catch (const DesktopErr& e) {
    // A DesktopErr from classification is reported and goes no further, so open still succeeds.
    // Without a logger it leaves no message, and kind_ staying at kImageUnclassified is the sign
    // of it.
    if (logger) e.reportTo(*logger);
  }
}

// The record is read from the image anew on each call, so the result follows changes made since
// loading. An image without a main application record gives 0, as do the kinds without a case.
uint16_t ProgrammingFile::firmwareVersion() const {
  // The modifiers only read here.
  auto& image = const_cast<MemBlocks&>(image_);
  switch (kind_) {
    case kImageBootloader:
      return ProgramModifyBoot(image, meta()).bootInfo().getBootloaderVersion();
    case kImageProductFirmware: {
      const ProgramModifyMain main(image, meta());
      return main.mainAppInfo() ? main.mainAppInfo()->version : 0;
    }
    case kImageBootBootloader:
      return ProgramModifyBootBoot(image, meta()).mainAppInfo().version;
    default:
      return 0;
  }
}

// No origin is passed to the error, which is why each caller puts its own method name in the
// message.
void ProgrammingFile::requireKind(int kind, const char* message) const {
  if (kind_ != kind) throw DesktopErr(-193, message);
}

void ProgrammingFile::characteriseBootloader(const std::shared_ptr<ILogger>& logger) {
  requireKind(kImageBootloader, "ProgrammingFile::characteriseBootloader > Bootloader not loaded");
  ProgramModifyBoot boot(image_, meta());
  if (logger) {
    logger->logBlank();
    box(*logger,
        "|                      Bootloader application before mods                       |");
    reportBootloader(boot, *logger);
  }
  // The CRC handed over is the one from the meta block, which open found equal to the CRC of the
  // image as loaded. The same modifier serves both reports, so the second shows its records after
  // the change.
  boot.characteriseBootInfo(meta().crc32Id());
  if (logger) {
    box(*logger,
        "|                       Bootloader application after mods                       |");
    reportBootloader(boot, *logger);
  }
}

void ProgrammingFile::characteriseJqaNmeaName(uint32_t identity,
                                              const std::shared_ptr<ILogger>& logger) {
  requireKind(kImageProductFirmware,
              "ProgrammingFile::characteriseJqaNmeaName > not a Product Firmware image");
  ProgramModifyMain main(image_, meta());
  main.setNameIdentity(identity, kManufacturerCode);
  if (logger) {
    box(*logger,
        "|              JQA-1 Product Firmware main application after mods               |");
    reportMainApp(main, kReportMemoryBlocks | kReportCvt | kReportAddressClaim, *logger);
  }
}

void ProgrammingFile::characteriseJqaProductInfo(uint32_t serialNumber, uint16_t version,
                                                 const std::shared_ptr<ILogger>& logger) {
  requireKind(kImageProductFirmware,
              "ProgrammingFile::characteriseJqaProductInfo > not a Product Firmware image");
  ProgramModifyMain main(image_, meta());
  // A refused version is not an error: it is noted in the log, or in the trace when there is no
  // logger, and the method goes on. Version 9999 gives "9.999", five characters; 10000 would give
  // "10.000", one too many.
  if (!main.setProductInfo(serialNumber, version)) {
    // A sixth character would run over the ',' that separates the version code's two parts.
    if (logger) {
      logger->logf(1, "Version %u.%03u does not fit the software version code; it is left as it is",
                   version / 1000u, version % 1000u);
    } else {
      trace(2, "Programming", "Version {} does not fit the software version code of {}", version,
            path_);
    }
  }
  if (logger) {
    box(*logger,
        "|              JQA-1 Product Firmware main application after mods               |");
    reportMainApp(main, kReportMemoryBlocks | kReportCvt | kReportProductInfo, *logger);
  }
}

void ProgrammingFile::characteriseProductFirmware(const CalendarDate& date, const TimeOfDay& time,
                                                  uint16_t modelId, uint16_t subModelId,
                                                  const std::shared_ptr<ILogger>& logger) {
  requireKind(kImageProductFirmware,
              "ProgrammingFile::characteriseProductFirmware > not a Product Firmware image");
  ProgramModifyMain main(image_, meta());
  if (logger) {
    logger->logBlank();
    box(*logger,
        "|                 Product Firmware main application before mods                 |");
    reportMainApp(main, kReportAll, *logger);
  }
  // The firmware CRC comes from the meta block here, whereas the stamping in ParsePvnp::parse
  // calculates it from the image.
  main.setMainAppInfo(meta().firmwareCrc(), modelId, subModelId, date, time);
  if (logger) {
    box(*logger,
        "|                 Product Firmware main application after mods                  |");
    reportMainApp(main, kReportAll, *logger);
  }
}

void ProgrammingFile::mergeBootloaderWithBootBoot(MemBlocks& bootloader, const CalendarDate& date,
                                                  const TimeOfDay& time,
                                                  const std::shared_ptr<ILogger>& logger) {
  requireKind(kImageBootBootloader,
              "ProgrammingFile::mergeBootloaderWithBootBoot > Boot-Bootloader not loaded");
  // The kind check covers this file, the shell; the bootloader image is taken as the caller passes
  // it. A modifier is built over it to find its vector table address, which the shell needs, and
  // it is given this file's meta block too.
  ProgramModifyBoot boot(bootloader, meta());
  ProgramModifyBootBoot shell(image_, meta());
  // The shell's own image_ receives the change. Both reports are written after this step, so the
  // payload section describes the shell with the bootloader already entered.
  shell.characteriseBootBoot(bootloader, meta(), boot.bootloaderCvtAddress(), date, time);
  if (logger) {
    logger->logBlank();
    box(*logger,
        "|         Bootloader to be merged with Boot-Bootloader main application         |");
    reportBootloader(boot, *logger);
    box(*logger,
        "|         Boot-Bootloader shell to be merged with Bootloader application        |");
    reportBootBoot(shell, *logger);
  }
}

}  // namespace Pelorvane

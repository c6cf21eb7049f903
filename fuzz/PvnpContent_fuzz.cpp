// Arbitrary bytes as the content of a programming file: the meta block, then whichever payload
// its firmware_format names, then the classification and the reports of the image. Every failure
// must arrive as a DesktopErr, and an image can hold no more bytes than the payload carried.
// Seeds come from `pvnp_fixtures --seeds`; the found_* units from runs of this target.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "foundation/DesktopErr.h"
#include "foundation/ILogger.h"
#include "programming/files/ProgramModifyBoot.h"
#include "programming/files/ProgramModifyMain.h"
#include "programming/files/ProgramReports.h"
#include "programming/files/ProgrammingFile.h"

namespace {

using Pelorvane::Fuzz::require;

using namespace Pelorvane;

constexpr uint32_t kCrcSpan = 1u << 20;

void classifyAndReport(MemBlocks& image, const MetaPvnp& meta) {
  NullLogger logger;
  try {
    switch (ProgramModifyBase(image, meta).kind()) {
      case kImageProductFirmware:
        reportMainApp(ProgramModifyMain(image, meta), kReportAll, logger);
        break;
      case kImageBootloader:
        reportBootloader(ProgramModifyBoot(image, meta), logger);
        break;
      case kImageBootBootloader:
        reportBootBoot(ProgramModifyBootBoot(image, meta), logger);
        break;
      default:
        break;
    }
  } catch (const DesktopErr&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<char> content(data, data + size);
  content.push_back(0);
  MemBlocks image;
  ParsePvnp parser;
  int32_t rc = 0;
  try {
    rc = parser.parse(content.data(), size, image);
  } catch (const DesktopErr&) {
    return 0;
  }
  require(parser.meta().metaLength() <= size, "meta block longer than the content");
  if (rc != 0) {
    require(rc < 0, "a positive parse result");
    return 0;
  }
  require(image.totalSize() <= size, "image larger than its payload");
  (void)image.crc32();
  if (image.blockCount() > 0) {
    // The CRC walks every address of its range byte by byte: segments far apart would make one
    // input run for minutes. The product's callers take a device's flash, far below this.
    const uint32_t start = image.lowestAddress();
    const uint32_t end = std::min<uint64_t>(image.highestAddress(), uint64_t{start} + kCrcSpan);
    (void)image.crc32Stm32(start, end);
  }
  std::vector<AddressRange> ranges;
  image.ranges(ranges);
  for (const AddressRange& r : ranges) require(r.end > r.start, "an empty block");
  classifyAndReport(image, parser.meta());
  return 0;
}

// The text reports of firmware images that the programming log shows: memory blocks, the
// constant vector table, and the records the modifiers read, each section ending in a blank line.
// Plain functions; the caller's thread.
#pragma once

#include <cstdint>
#include <string>

namespace Pelorvane {

class ILogger;
class ProgramModifyMain;
class ProgramModifyBoot;
class ProgramModifyBootBoot;

// Sections of reportMainApp.
enum MainAppReportSection : uint32_t {
  kReportMemoryBlocks = 1,
  kReportCvt = 2,
  kReportBootInfo = 4,
  kReportAddressClaim = 8,
  kReportProductInfo = 16,
  kReportConfigInfo = 32,
  kReportAll = 63,
};

void reportMainApp(const ProgramModifyMain& modifier, uint32_t sections, ILogger& logger);
void reportBootloader(const ProgramModifyBoot& modifier, ILogger& logger);
void reportBootBoot(const ProgramModifyBootBoot& modifier, ILogger& logger);

// The bytes up to `count` or up to the first byte of 0x80 or above.
std::string printableText(const uint8_t* bytes, size_t count);

}  // namespace Pelorvane

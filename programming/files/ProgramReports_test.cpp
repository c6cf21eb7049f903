/*
 * Pins the complete text of the main application report. A product image is built from a spec with
 * known records, read back through ProgramModifyMain and reported with every section switched on.
 * TextLogger gathers the lines in one string, which is compared as a whole with a literal, so a
 * changed label, width, order or blank line makes the test fail.
 */
#include "programming/files/ProgramReports.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/ILogger.h"
#include "programming/files/MetaPvnp.h"
#include "programming/files/ProgramModifyMain.h"
#include "programming/testing/PvnpWriter.h"

namespace Pelorvane {
namespace {

// Lines without their trailing blanks (the tables pad every column, the last one included).
class TextLogger : public NullLogger {
 public:
  using NullLogger::log;
  // For a line of blanks alone, find_last_not_of returns npos; adding 1 wraps to 0 and the line
  // becomes empty. Without the using-declaration above, this override would hide the base class's
  // other log overloads.
  void log(const std::string& line) override {
    text += line.substr(0, line.find_last_not_of(' ') + 1) + "\n";
  }
  void logBlank() override { text += "\n"; }
  std::string text;
};

TEST(ProgramReportsTest, MainApplicationReport) {
  Testing::ImageSpec spec = Testing::productImage(11);
  // These values come back decoded in the Boot Info section. Version 2100 prints as 2.100. Day
  // 45364, counted from 30 December 1899, is 13/03/2024. Time 38400 is in 1/65536 of a day: 38400
  // / 65536 * 86400 = 50625 seconds, or 14:03:45. The last two values are the model and sub-model,
  // 24 and 2.
  spec.mainInfo->record = {0x1A2B3C4D, 2100, 45364, 38400, 24, 2};
  spec.productInfo->record.serialCode = "123456";
  // The first number of each entry is the text length plus 2: 6 + 2 for "Bridge", 2 for the empty
  // text, 7 + 2 for the last. The 0xE9 byte in the last text makes the report stop at "Pel".
  spec.configTexts->record.texts = {{8, 1, "Bridge"}, {2, 1, ""}, {9, 1, "Pel\xE9orv"}};
  MemBlocks image = Testing::toMemBlocks(Testing::buildImage(spec));
  MetaPvnp meta;
  meta.parse(
      "<pvnpmeta><encrypt_id>0</encrypt_id><architecture_name>STM32F207</architecture_name>"
      "</pvnpmeta>");
  // No bootloader record reaches the report from this modifier, which is why the expected Boot
  // Info rows for the bootloader hold a notice and dashes.
  const ProgramModifyMain main(image, meta);
  TextLogger logger;
  reportMainApp(main, kReportAll, logger);
  // Every line checked against the report formats by hand.
  EXPECT_EQ(logger.text,
            R"(---------------------------------------------------------->  Memory Blocks  -----
MemBlock    Start         End           Size
00          0x08020000    0x08022000    0x0002000
01          0x0807FFF4    0x08080000    0x000000C

----------------------------------------------------->  Const Vector Table  -----
Main App. CVT loc             0x08020510
Main App. Start Vector        0x08020100
Main App. Boot Info V4 loc    0x08020590
Main App. Product Info loc    0x080205D0
Main App. Config Info loc     0x08020670
Main App. NMEA Name Cfg loc   0x08020770

-------------------------------------------------------------->  Boot Info  -----
Bootloader Structure ID         Bootloader data not available/invalid
Pelorvane Serial ID             -----
Pelorvane Hardware ID           -----
Bootloader Firmware CRC         -----
Bootloader Firmware Int         -----
Bootloader Date                 -----
Bootloader Time                 -----
Bootloader Size                 -----
Pelorvane Codec ID G->P         -----
Pelorvane Codec ID P->G         -----
Micro Architecture ID           -----
Block Capacity                  -----
MAC Address                     -----
Flash ROM Size                  -----
ARM Unique ID                   -----

Main App. Structure ID          SV_MainInfoBootV4 (2)
Main App. Firmware CRC          0x1A2B3C4D
Main App. Firmware Int          2.100
Main App. Date                  13/03/2024
Main App. Time                  14:03:45
Main App. Model ID              JQA-1 (24)
Main App. Sub-Model ID          NMEA 2000 (2)

------------------------------------------------------>  Address Claim Cfg  -----
Name (64-bit)                   C0788C00E0200001
Industry Group                  Marine                                  (4)
System Instance                 0                                       (0x00)
Device Class                    Navigation                              (60)
Device Function                 Ownship Attitude                        (140)
Device Instance                 0                                       (0x00)
Manufacturer ID                 Undefined Manufacturer                  (1793)
Unique ID                       1                                       (0x00001)
Preferred Address               35                                      (0x23)
Previous Address                36                                      (0x24)

------------------------------------------------------>  NMEA Product Info  -----
Database Version                2100
Product ID                      1234                                    (No Decode)
Manu Model ID                   KDF-1
Manu Software Version           2.100,2.100
Manu Hardware Version           Rev B
Manu Model Serial               123456
Certification Level             1                                       (B)
Load Equivalency Number         2                                       (100 mA)

------------------------------------------------------->  NMEA Config Info  -----
NMEA (2000) Config Info Fld1  "Bridge"
NMEA (2000) Config Info Fld2  ""
NMEA (2000) Config Info Fld3  "Pel"

)");
}

}  // namespace
}  // namespace Pelorvane

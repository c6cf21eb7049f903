/*
 * Builds the records from hand-filled device replies and compares the exact texts the grid tables
 * give for them. One list of cells covers values, absent values, missing parts and positions out
 * of range; a second test covers names, ids and row counts. The last test leaves the device
 * records and checks how a grid table is written as aligned text lines, using a small table whose
 * cells are three characters wide.
 */
#include "datamodel/DeviceInfoGridAdaptors.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "commands/IdentityReplies.h"
#include "datamodel/GridTableText.h"
#include "foundation/ILogger.h"

namespace Pelorvane {
namespace {

NMEAProductInfo_Deprecated productInfo(uint16_t productCode, uint8_t certification,
                                       uint8_t loadEquivalency) {
  DecodeNMEAProductInfo_s reply{};
  // The database version is absent in each product record made here; row 0 then reads "Not
  // Available".
  reply.n2kVersion = 0xFFFF;
  reply.productCode = productCode;
  reply.certificationLevel = certification;
  reply.loadEquivalency = loadEquivalency;
  // string::copy writes no terminating zero; the zeroed reply supplies it after the five
  // characters.
  std::string("KDF-1").copy(reply.modelId, 5);
  return NMEAProductInfo_Deprecated(reply);
}

PeloHardwareInfo hardware(uint16_t model, uint16_t subModel, uint16_t mode) {
  DecodeHardwareInfo_s reply{};
  // The model number travels in the header of the acknowledgement, the other two in the reply's
  // body.
  reply.ack.header.modelId = model;
  reply.modelSubId = subModel;
  reply.operatingMode = mode;
  PeloHardwareInfo info;
  info.apply(reply);
  return info;
}

BootloaderInfo bootloader(uint32_t variant) {
  BootloaderInfo b;
  // Chooses the layout shown: 4 reads as V5, which has a MAC address row, while 1 gives "Not
  // available" there.
  b.structureVariant = variant;
  b.serialId = 123456;
  // The low byte 0x03 shows as BOM:3 and the next, 0x02, as PCB:2; the platform shows as 1
  // although the bytes above are zero.
  b.hardwareId = 0x00000203;
  b.crc = 0xCAFEBABE;
  // Shown in thousandths: 2015 gives "2.015", and the main application's 950 gives "0.950".
  b.version = 2015;
  // Day, month, year.
  b.date = {13, 3, 2024};
  b.time = {14, 3, 45, 0, 0};
  // 16384 / 1024 = 16, hence "16384 / 16K (0x4000)".
  b.sizeBytes = 16384;
  b.streamCodecId = 4;
  // A codec number without a name, to reach the "Unknown Codec ID (9)" text.
  b.commandCodecId = 9;
  b.microArchitectureId = 11;
  b.blockCapacity = 128;
  b.flashRomSize = 0x100000;
  for (uint8_t i = 0; i < 12; ++i) b.uniqueId[i] = static_cast<uint8_t>(0xA0 + i);
  // Shown from the lowest byte up: 0x45 comes first and 0xAB last, giving 45:23:01:EF:CD:AB; the
  // top two bytes are not shown.
  b.macAddress = 0x0000ABCDEF012345;
  return b;
}

MainAppInfo mainApp() {
  MainAppInfo m;
  m.structureVariant = 2;
  m.crc = 0x1A2B3C4D;
  m.version = 950;
  m.date = {1, 2, 2023};
  m.time = {9, 8, 7, 0, 0};
  m.modelId = 24;
  // Has no name, so the cell shows the number twice: once within the unknown-name text and once as
  // the usual suffix.
  m.subModelId = 200;
  return m;
}

struct Cell {
  const char* what;
  // Owns the table, because most grids in the test are temporaries that end with the statement
  // that made them.
  std::shared_ptr<IGridTable> table;
  uint64_t row;
  std::string column;
  std::string text;
};

TEST(DeviceInfoGridAdaptorsTest, TextsAsATable) {
  // 0xFFFF and 255 are the "absent" values of their fields; the next line gives the same fields
  // real values.
  const auto noCode = NMEAProductInfo_GridAdaptor(productInfo(0xFFFF, 255, 255)).getTable("fields");
  const auto coded = NMEAProductInfo_GridAdaptor(productInfo(1234, 7, 4)).getTable("fields");
  auto hw = std::make_shared<PeloHardwareInfoGridTableAdaptor>(hardware(14, 3, 4));
  // Eight bytes of NAME, then the preferred address 35 (0x23) and the previous address 36 (0x24),
  // which appear in rows 8 and 9.
  const uint8_t record[10] = {1, 0, 0x20, 0xE0, 0, 0x8C, 0x78, 0xC0, 35, 36};
  const auto claim = AddressClaimCfgGridAdaptor(record).getTable("fields");
  const BootloaderInfo v5 = bootloader(4);
  const BootloaderInfo v4 = bootloader(1);
  const MainAppInfo main = mainApp();
  const auto boot = BootInfoGridAdaptor::constructFromParts(&v5, &main)->getTable("fields");
  // A null part still keeps its rows: the first one says the data is missing and the others show
  // dashes, while the spacer row 15 stays blank.
  const auto bootV4 = BootInfoGridAdaptor::constructFromParts(&v4, nullptr)->getTable("fields");
  const auto mainOnly = BootInfoGridAdaptor::constructFromParts(nullptr, &main)->getTable("fields");
  // The wording for a bad row or column differs between tables: the boot table says "Row Out Of
  // Range" and "Error" where the others say "Row out of Range" and "Unknown Column". A load
  // equivalency of 4 reads 200 mA, at 50 mA a unit.
  const Cell cells[] = {
      {"product code absent", noCode, 1, "Name", "Not Available"},
      {"product code absent", noCode, 1, "Value", ""},
      {"database version absent", noCode, 0, "Name", "Not Available"},
      {"load equivalency absent", noCode, 7, "Name", "Not Available"},
      {"load equivalency absent", noCode, 7, "Value", ""},
      {"certification absent", noCode, 6, "Value", "(Not Available)"},
      {"product code", coded, 1, "Name", "1234"},
      {"product code", coded, 1, "Value", "(No Decode)"},
      {"load equivalency", coded, 7, "Name", "4"},
      {"load equivalency", coded, 7, "Value", "(200 mA)"},
      {"certification", coded, 6, "Name", "7"},
      {"certification", coded, 6, "Value", "(Undefined)"},
      {"model text", coded, 2, "Name", "KDF-1"},
      {"property", coded, 5, "Property", "Manu Model Serial"},
      {"product row past the end", coded, 8, "Name", "Row out of Range"},
      {"product column", coded, 0, "Other", "Unknown Column"},
      {"hardware model", hw, 0, "Value", "KDF-1"},
      {"hardware sub-model", hw, 1, "Value", "USB"},
      {"hardware mode", hw, 2, "Value", "Convert"},
      {"hardware property", hw, 2, "Property", "Operating Mode"},
      {"hardware None column", hw, 0, "None", ""},
      {"hardware column", hw, 0, "Bogus", "Unknown Column"},
      {"hardware row past the end", hw, 3, "Value", "Row out of Range"},
      {"NAME row", claim, 0, "Field", "Name (64-bit)"},
      {"preferred address", claim, 8, "Name", "35"},
      {"preferred address", claim, 8, "Value", "(0x23)"},
      {"previous address", claim, 9, "Field", "Previous Address"},
      {"previous address", claim, 9, "Value", "(0x24)"},
      {"address column", claim, 9, "Other", "Unknown Column"},
      {"address row past the end", claim, 10, "Name", "Row out of Range"},
      {"structure", boot, 0, "Value", "SV_BootInfoBootV5 (4)"},
      {"serial", boot, 1, "Value", "123456"},
      {"hardware ID", boot, 2, "Value", "Platform:1 | PCB:2 | BOM:3"},
      {"bootloader CRC", boot, 3, "Value", "0xCAFEBABE"},
      {"bootloader version", boot, 4, "Value", "2.015"},
      {"bootloader date", boot, 5, "Value", "13/03/2024"},
      {"bootloader time", boot, 6, "Value", "14:03:45"},
      {"bootloader size", boot, 7, "Value", "16384 / 16K (0x4000)"},
      {"codec G->P", boot, 8, "Value", "ZVR Codec 4/File (4)"},
      {"codec P->G", boot, 9, "Value", "Unknown Codec ID (9)"},
      {"architecture", boot, 10, "Value", "STM32F207_VET (11)"},
      {"block capacity", boot, 11, "Value", "128"},
      {"MAC of V5", boot, 12, "Value", "45:23:01:EF:CD:AB"},
      {"MAC of V4", bootV4, 12, "Value", "Not available"},
      {"flash size", boot, 13, "Value", "1048576 / 1024K (0x100000)"},
      {"unique ID", boot, 14, "Value", "A0-A1-A2-A3-A4-A5-A6-A7-A8-A9-AA-AB"},
      {"spacer row", boot, 15, "Value", ""},
      {"spacer row", boot, 15, "Field", ""},
      {"main structure", boot, 16, "Value", "SV_MainInfoBootV4 (2)"},
      {"main CRC", boot, 17, "Value", "0x1A2B3C4D"},
      {"main version", boot, 18, "Value", "0.950"},
      {"main date", boot, 19, "Value", "01/02/2023"},
      {"main time", boot, 20, "Value", "09:08:07"},
      {"main model", boot, 21, "Value", "JQA-1 (24)"},
      {"main sub-model", boot, 22, "Value", "Unknown Model Sub ID (200) (200)"},
      {"field name", boot, 22, "Field", "Main App. Sub-Model ID"},
      {"no main part", bootV4, 16, "Value", "Main Application data not available/invalid"},
      {"no main part", bootV4, 22, "Value", "-----"},
      {"no bootloader part", mainOnly, 0, "Value", "Bootloader data not available/invalid"},
      {"no bootloader part", mainOnly, 14, "Value", "-----"},
      {"no bootloader part", mainOnly, 15, "Value", ""},
      {"no bootloader part", mainOnly, 18, "Value", "0.950"},
      {"boot row past the end", boot, 23, "Value", "Row Out Of Range"},
      {"boot column", boot, 3, "Name", "Error"},
  };
  for (const Cell& c : cells) {
    EXPECT_EQ(c.table->getCellText(c.row, c.column), c.text) << c.what;
  }
}

TEST(DeviceInfoGridAdaptorsTest, NamesIdsAndRowCounts) {
  const NMEAProductInfo_GridAdaptor product(productInfo(1, 0, 0));
  const auto fields = product.getTable("fields");
  EXPECT_EQ(product.getName(), "NMEA Product Info");
  EXPECT_EQ(fields->getId(), "NMEA Product Info");
  EXPECT_EQ(fields->getRowCount(), 8u);
  EXPECT_TRUE(fields->isKeyed());
  EXPECT_EQ(fields->getRowId(7), "Load Equivalency Number");
  // One past the last row. The product, hardware and boot tables answer with an empty id, the
  // address-claim table with "Unknown Row".
  EXPECT_EQ(fields->getRowId(8), "");

  PeloHardwareInfoGridTableAdaptor hw(hardware(14, 3, 4));
  EXPECT_EQ(hw.getName(), "Hardware Info");
  EXPECT_EQ(hw.getColumnCount(), 2u);
  EXPECT_EQ(hw.getColumnName(1), "Value");
  EXPECT_EQ(hw.getColumnName(2), "None");
  EXPECT_EQ(hw.getRowId(1), "Sub Model ID");
  EXPECT_EQ(hw.getRowId(3), "");
  // Changed after the table was made, since the table is itself the record.
  hw.setOperatingMode(512);  // the texts follow the record
  EXPECT_EQ(hw.getCellText(2, "Value"), "Normal");

  const uint8_t record[10] = {};
  const AddressClaimCfgGridAdaptor claim(record);
  EXPECT_EQ(claim.getName(), "Address Claim");
  EXPECT_EQ(claim.getTableCount(), 1u);
  EXPECT_EQ(claim.getTable("fields")->getId(), "Address Claim Fields");
  // Rows 0 to 7 are for the NAME, 8 and 9 for the two addresses.
  EXPECT_EQ(claim.getTable("fields")->getRowCount(), 10u);
  EXPECT_EQ(claim.getTable("fields")->getColumnName(2), "Value");
  EXPECT_EQ(claim.getTable("fields")->getRowId(8), "Preferred Address");
  EXPECT_EQ(claim.getTable("fields")->getRowId(10), "Unknown Row");

  // The braces matter: with parentheses this would declare a function.
  const BootInfoGridAdaptor boot{BootInfoBoot_SV()};
  EXPECT_EQ(boot.getName(), "Boot Info");
  EXPECT_EQ(boot.getTable("fields")->getId(), "Boot Info Fields");
  // Rows 0 to 14 are the bootloader's, 15 is the spacer and 16 to 22 are the main application's:
  // 15 + 1 + 7 = 23.
  EXPECT_EQ(boot.getTable("fields")->getRowCount(), 23u);
  EXPECT_EQ(boot.getTable("fields")->getRowId(21), "Main App. Model ID");
  EXPECT_EQ(boot.getTable("fields")->getRowId(23), "");
}

class LineLogger : public NullLogger {
 public:
  using NullLogger::log;
  // Overriding one overload would hide the others of that name; the using-declaration keeps them
  // visible.
  void log(const std::string& text) override { lines.push_back(text); }
  std::vector<std::string> lines;
};

class TwoCells : public GridTable {
 public:
  TwoCells() : GridTable("cells", "cells", true) {
    setColumns({"A", "B"});
    setRowCount(2);
  }
  bool getCellTraits(uint64_t, const std::string&, GridCellTraits&) const override { return false; }
  std::string getCellText(uint64_t row, const std::string& column) const override {
    // Three characters a cell, such as "ab0", so the padding in the expected lines can be counted.
    return (column == "A" ? "ab" : "cd") + std::to_string(row);
  }
};

TEST(GridTableTextTest, ColumnsStartAtTheirStops) {
  Grid grid("g");
  grid.addTable(std::make_shared<TwoCells>());
  struct Case {
    const char* what;
    std::vector<int> widths;
    std::string separator;
    // The rows run from first up to but not including end: 1 and 2 give only row 1.
    uint32_t first, end;
    std::vector<std::string> lines;
  };
  // Stops add up from the start of the line. With {2, 10} the text "ab0" overruns its stop at 2,
  // so "cd0" follows at once, uncut, and the line is still filled to 2 + 10 = 12 characters. With
  // {5} the width serves both columns, making 10. An end of 0xFFFFFFFF simply writes the two rows
  // there are.
  const Case cases[] = {
      {"widths 10 and 10", {10, 10}, "", 0, 1, {"ab0       cd0       "}},
      {"last width repeats", {5}, "", 1, 2, {"ab1  cd1  "}},
      {"default widths", {}, "|", 0, 0xFFFFFFFF, {"ab0|cd0|            ", "ab1|cd1|            "}},
      {"text past its stop", {2, 10}, "", 0, 1, {"ab0cd0      "}},
      {"end below first starts at 0", {10, 10}, "", 5, 1, {"ab0       cd0       "}},
  };
  for (const Case& c : cases) {
    LineLogger logger;
    writeGridTableText(grid, "cells", logger, c.separator, c.widths, c.first, c.end);
    EXPECT_EQ(logger.lines, c.lines) << c.what;
  }
  LineLogger logger;
  writeGridTableText(grid, "missing", logger, "", {}, 0, 0xFFFFFFFF);
  EXPECT_EQ(logger.lines.size(), 1u);  // the grid's error table has one row
}

}  // namespace
}  // namespace Pelorvane

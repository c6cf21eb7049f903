/*
 * Checks the readout at three depths: the complete text for a filled snapshot, the section values
 * for a default one, and the formatters on their own. No window is involved; snapshots are built
 * by hand and the results compared as strings. A changed label, row order or spacing shows up
 * first in the full-text comparison.
 */
#include "shell/dialogs/DiagnosticsSheetReadout.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace Pelorvane::Quayset {
namespace {

DiagnosticsSnapshot openPortSnapshot() {
  DiagnosticsSnapshot s;
  // Filled by position, so the field order of the struct matters: local and remote milliseconds,
  // baud rate, baud factor, load percent, load addition, valid flag. The remote line's factor is
  // then 1 + 2 = 3.
  s.commandTimeouts = {300, 900, 115200, 1, 45, 2, true};
  s.comPort = "/dev/ttyUSB0";
  s.comPortName = "KDF-1 (ttyUSB0)";
  s.baudRate = "115200";
  s.pcReceiveLoadValid = true;
  s.pcReceiveLoad = 12;
  s.networkLenValid = true;
  s.totalNetworkLen = 5;
  s.lenDeviceCount = 3;
  s.deviceFiguresValid = true;
  s.devicesDiscovered = 4;
  s.devicesViewable = 3;
  s.viewableViaNmea2000 = 2;
  s.viewableViaLocal = 1;
  s.viewableViaIp = 0;
  // The other two filter flags keep their defaults, which the expected text shows as on.
  s.showIpDevices = false;
  s.programVersion = "1.2.3.4";
  s.build = "Release x86_64";
  s.logFolder = "/home/u/.local/share/Pelorvane/Quayset/Logs/";
  s.traceLevel = 3;
  s.mirrorTraceToDebugger = true;
  s.gatewayModel = "KDF-1";
  s.gatewayFirmware = "v1.005";
  s.gatewayOperatingMode = "Transfer rx all";
  return s;
}

TEST(DiagnosticsReadout, AnOpenPortReadsByteForByte) {
  // The adjacent literals join into one string. Padding differs between sections because the
  // column width is worked out per section, and no blank line follows the last one.
  const std::string expected =
      "Pelorvane Quayset - diagnostics readout\r\n"
      "\r\n"
      "[RUV-BEM command timeouts]\r\n"
      "  Local device              : 300 ms (300 ms base x 1)\r\n"
      "  Remote device (NMEA 2000) : 900 ms (300 ms base x 3)\r\n"
      "  Baud rate factor          : 1 (from 115200 baud)\r\n"
      "  Bus load factor           : 2 (from 45% load)\r\n"
      "\r\n"
      "[Connection and load]\r\n"
      "  COM port             : /dev/ttyUSB0\r\n"
      "  COM port name        : KDF-1 (ttyUSB0)\r\n"
      "  Baud rate (selected) : 115200\r\n"
      "  Port state           : Open\r\n"
      "  PC receive load      : 12%\r\n"
      "  NMEA 2000 bus load   : 45%\r\n"
      "  Total network LEN    : 5 mA\r\n"
      "  LEN device count     : 3\r\n"
      "\r\n"
      "[Device discovery]\r\n"
      "  Devices discovered : 4\r\n"
      "  Devices viewable   : 3\r\n"
      "  Viewable via N2K   : 2\r\n"
      "  Viewable via Local : 1\r\n"
      "  Viewable via IP    : 0\r\n"
      "  Connection filter  : N2K on, Local on, IP off\r\n"
      "\r\n"
      "[Environment]\r\n"
      "  Quayset version          : 1.2.3.4\r\n"
      "  Build                    : Release x86_64\r\n"
      "  Trace level              : 3 - Info\r\n"
      "  Mirror trace to debugger : Yes\r\n"
      "  Gateway model            : KDF-1\r\n"
      "  Gateway firmware         : v1.005\r\n"
      "  Gateway operating mode   : Transfer rx all\r\n"
      "\r\n"
      "[Log folder]\r\n"
      "  Path : /home/u/.local/share/Pelorvane/Quayset/Logs/\r\n";
  EXPECT_EQ(buildDiagnosticsReadout(openPortSnapshot()), expected);
}

TEST(DiagnosticsReadout, AClosedPortAndMissingFiguresReadAsDashes) {
  DiagnosticsSnapshot s;  // port closed, nothing valid, empty texts, level -1
  const auto sections = buildDiagnosticsSections(s);
  // An assertion that stops the test, since the lines below index into the sections.
  ASSERT_EQ(sections.size(), 5u);
  for (const DiagnosticsRow& row : sections[0].rows) EXPECT_EQ(row.value, "-") << row.label;
  // These rows are looked up by label, so they may move within their section without failing here,
  // unlike the trace level and mirror rows at the end, which are read by position.
  const std::vector<std::pair<std::string, std::string>> expected{
      {"COM port", "-"},         {"Port state", "Closed"}, {"PC receive load", "-"},
      {"NMEA 2000 bus load", "-"}, {"Total network LEN", "-"}, {"LEN device count", "-"}};
  for (const auto& [label, value] : expected) {
    auto row = std::find_if(sections[1].rows.begin(), sections[1].rows.end(),
                            [&](const DiagnosticsRow& r) { return r.label == label; });
    // Stops before the iterator is dereferenced if a label is not found.
    ASSERT_NE(row, sections[1].rows.end()) << label;
    EXPECT_EQ(row->value, value) << label;
  }
  // The connection filter is in this section too, so it must give a single dash when the device
  // figures are not valid, whatever its three flags say.
  for (const DiagnosticsRow& row : sections[2].rows) EXPECT_EQ(row.value, "-") << row.label;
  EXPECT_EQ(sections[3].rows[2].value, "-");   // trace level outside 0..5
  EXPECT_EQ(sections[3].rows[3].value, "No");
}

TEST(DiagnosticsReadout, ValueHelpers) {
  struct Case {
    std::string got;
    std::string want;
  };
  // Covers the edges: a valid zero factor is printed as 0, a lone space counts as text, a negative
  // number keeps its sign, and levels 5 and 6 sit on either side of the end of the name list.
  const Case cases[] = {
      {optionalNumberText(true, -7, "%"), "-7%"},
      {optionalNumberText(true, 1234567, ""), "1234567"},
      {optionalNumberText(false, 5, " mA"), "-"},
      {textOrDash(""), "-"},
      {textOrDash(" "), " "},
      {timeoutText(true, 600, 2), "600 ms (300 ms base x 2)"},
      {factorText(true, 0, 9600, " baud"), "0 (from 9600 baud)"},
      {connectionFilterText(true, false, true, false), "N2K off, Local on, IP off"},
      {connectionFilterText(false, true, true, true), "-"},
      {traceLevelName(0), "0 - Off"},
      {traceLevelName(5), "5 - Verbose"},
      {traceLevelName(6), "-"},
      {traceLevelName(7), "-"},
  };
  // The loop carries on after a mismatch, so one run reports all the failing cases.
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

}  // namespace
}  // namespace Pelorvane::Quayset

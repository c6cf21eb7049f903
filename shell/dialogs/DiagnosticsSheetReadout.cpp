/*
 * Turns a diagnostics snapshot into plain text in two stages, with no state kept between calls.
 * Small formatters first render single values, with a dash standing in for what cannot be shown;
 * the section builder then pairs those strings with fixed labels, and the renderer lays the pairs
 * out in aligned lines. The stages meet in a vector of sections, so a caller can inspect the
 * values without parsing the finished text.
 */
#include "shell/dialogs/DiagnosticsSheetReadout.h"

#include <algorithm>

namespace Pelorvane::Quayset {

namespace {
constexpr const char* kDash = "-";
constexpr const char* kNewLine = "\r\n";

const char* onOff(bool on) { return on ? "on" : "off"; }
}  // namespace

// The list is built on the first call and lives until the program ends, so the returned reference
// stays usable. Reordering the names would change what traceLevelName reports, since it indexes
// this list directly.
const std::vector<std::string>& traceLevelNames() {
  static const std::vector<std::string> names{"0 - Off",  "1 - Error", "2 - Warning",
                                              "3 - Info", "4 - Debug", "5 - Verbose"};
  return names;
}

std::string optionalNumberText(bool valid, int64_t number, const std::string& suffix) {
  return valid ? std::to_string(number) + suffix : kDash;
}

std::string textOrDash(const std::string& text) { return text.empty() ? kDash : text; }

// The milliseconds are printed as given: the base in brackets is fixed text, and nothing here
// checks that base times factor gives the same number. 900 with factor 3 reads "900 ms (300 ms
// base x 3)".
std::string timeoutText(bool valid, uint32_t milliseconds, uint32_t factor) {
  if (!valid) return kDash;
  return std::to_string(milliseconds) + " ms (300 ms base x " + std::to_string(factor) + ")";
}

// The unit brings its own spacing, so " baud" gives "1 (from 115200 baud)" and "% load" gives "2
// (from 45% load)".
std::string factorText(bool valid, uint32_t factor, uint32_t source, const std::string& unit) {
  if (!valid) return kDash;
  return std::to_string(factor) + " (from " + std::to_string(source) + unit + ")";
}

std::string connectionFilterText(bool valid, bool n2k, bool local, bool ip) {
  if (!valid) return kDash;
  // The first piece must be a std::string, because two C string pointers cannot be joined with +.
  return std::string("N2K ") + onOff(n2k) + ", Local " + onOff(local) + ", IP " + onOff(ip);
}

std::string traceLevelName(int32_t level) {
  const auto& names = traceLevelNames();
  // Both ends are tested before the level becomes an index; with six names, 5 is the last level
  // accepted, and -1 or 6 gives the dash.
  if (level < 0 || level >= static_cast<int32_t>(names.size())) return kDash;
  return names[static_cast<size_t>(level)];
}

std::vector<DiagnosticsSection> buildDiagnosticsSections(const DiagnosticsSnapshot& s) {
  const CommandTimeouts& t = s.commandTimeouts;
  // This one flag governs the whole timeout section and also the port state and the bus load row,
  // so those always agree.
  const bool v = t.valid;
  const bool d = s.deviceFiguresValid;
  return {
      {"RUV-BEM command timeouts",
       {{"Local device", timeoutText(v, t.localMs, t.baudFactor)},
        {"Remote device (NMEA 2000)", timeoutText(v, t.remoteMs, t.baudFactor + t.busLoadAddition)},
        {"Baud rate factor", factorText(v, t.baudFactor, t.baudRate, " baud")},
        {"Bus load factor", factorText(v, t.busLoadAddition, t.busLoadPercent, "% load")}}},
      {"Connection and load",
       {{"COM port", textOrDash(s.comPort)},
        {"COM port name", textOrDash(s.comPortName)},
        {"Baud rate (selected)", textOrDash(s.baudRate)},
        {"Port state", v ? "Open" : "Closed"},
        {"PC receive load", optionalNumberText(s.pcReceiveLoadValid, s.pcReceiveLoad, "%")},
        {"NMEA 2000 bus load", optionalNumberText(v, t.busLoadPercent, "%")},
        {"Total network LEN", optionalNumberText(s.networkLenValid, s.totalNetworkLen, " mA")},
        {"LEN device count", optionalNumberText(s.networkLenValid, s.lenDeviceCount, "")}}},
      {"Device discovery",
       {{"Devices discovered", optionalNumberText(d, s.devicesDiscovered, "")},
        {"Devices viewable", optionalNumberText(d, s.devicesViewable, "")},
        {"Viewable via N2K", optionalNumberText(d, s.viewableViaNmea2000, "")},
        {"Viewable via Local", optionalNumberText(d, s.viewableViaLocal, "")},
        {"Viewable via IP", optionalNumberText(d, s.viewableViaIp, "")},
        {"Connection filter", connectionFilterText(d, s.showNmea2000Devices, s.showLocalDevices,
                                                   s.showIpDevices)}}},
      {"Environment",
       {{"Quayset version", textOrDash(s.programVersion)},
        {"Build", textOrDash(s.build)},
        {"Trace level", traceLevelName(s.traceLevel)},
        {"Mirror trace to debugger", s.mirrorTraceToDebugger ? "Yes" : "No"},
        {"Gateway model", textOrDash(s.gatewayModel)},
        {"Gateway firmware", textOrDash(s.gatewayFirmware)},
        {"Gateway operating mode", textOrDash(s.gatewayOperatingMode)}}},
      {"Log folder", {{"Path", textOrDash(s.logFolder)}}},
  };
}

std::string renderDiagnosticsReadout(const std::vector<DiagnosticsSection>& sections) {
  std::string text = std::string("Pelorvane Quayset - diagnostics readout") + kNewLine;
  for (const DiagnosticsSection& section : sections) {
    text += kNewLine;
    text += "[" + section.title + "]" + kNewLine;
    size_t width = 0;
    // Taking the longest label first keeps the subtraction below from wrapping round. In a section
    // whose longest label is "Baud rate (selected)", 20 characters, "Port state" with 10 gets 10
    // spaces of padding.
    for (const DiagnosticsRow& row : section.rows) width = std::max(width, row.label.size());
    for (const DiagnosticsRow& row : section.rows) {
      text += "  " + row.label + std::string(width - row.label.size(), ' ') + " : " + row.value +
              kNewLine;
    }
  }
  return text;
}

std::string buildDiagnosticsReadout(const DiagnosticsSnapshot& snapshot) {
  return renderDiagnosticsReadout(buildDiagnosticsSections(snapshot));
}

}  // namespace Pelorvane::Quayset

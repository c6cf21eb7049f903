// What the diagnostics readout shows: the connection, loads, device figures, program and gateway.
#pragma once

#include <cstdint>
#include <string>

#include "datamodel/RuntimeManager.h"

namespace Pelorvane::Quayset {

struct DiagnosticsSnapshot {
  CommandTimeouts commandTimeouts;  // valid also tells the COM port is open
  std::string comPort;
  std::string comPortName;
  std::string baudRate;
  bool pcReceiveLoadValid = false;
  uint32_t pcReceiveLoad = 0;
  bool networkLenValid = false;
  uint32_t totalNetworkLen = 0;
  uint32_t lenDeviceCount = 0;
  bool deviceFiguresValid = false;
  uint32_t devicesDiscovered = 0;
  uint32_t devicesViewable = 0;
  uint32_t viewableViaNmea2000 = 0;
  uint32_t viewableViaLocal = 0;
  uint32_t viewableViaIp = 0;
  bool showNmea2000Devices = true;
  bool showLocalDevices = true;
  bool showIpDevices = true;
  std::string programVersion;
  std::string build;
  std::string logFolder;
  int32_t traceLevel = -1;
  bool mirrorTraceToDebugger = false;
  std::string gatewayModel;
  std::string gatewayFirmware;
  std::string gatewayOperatingMode;
};

// "v1.005" for 1005 thousandths; empty for 0.
std::string gatewayFirmwareText(uint32_t thousandths);

}  // namespace Pelorvane::Quayset

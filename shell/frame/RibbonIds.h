// The command ids of the ribbon and status bar elements, and the ribbon's picture numbers that
// change with state.
#pragma once

namespace Pelorvane::Quayset {

enum RibbonId : int {
  kIdStatusBar = 59393,
  kIdHexValues = 460,
  kIdResetViews = 339,
  kIdRefresh = 344,
  kIdComPortList = 315,
  kIdBaudList = 319,
  kIdNetworkList = 390,
  kIdStatus = 359,
  kIdEnableLogging = 327,
  kIdSaveLocation = 329,
  kIdGaugeManager = 417,
  kIdOpenInBrowser = 462,
  kIdHelp = 450,
  kIdUserGuide = 456,
  kIdDiagnostics = 457,
  kIdClose = 57602,
  kIdExit = 57665,
  kIdShowDevices = 291,
  kIdShowProperties = 293,
  kIdShowOutput = 294,
  kIdShowDataView = 295,
  kIdAbout = 57664,
  kIdStyleMenu = 209,  // the Style button only opens the looks
  kIdFirstLook = 210,
  kIdLastLook = 218,
  kIdDefaultLook = 214,
  kIdFirstMenuCommand = 10000,
  kIdLastMenuCommand = 11000,
};

enum RibbonImage : int {
  kImageOn = 17,
  kImageOff = 18,
  // The status light: closed (also "Offline") in red; while the port is open a green that
  // alternates between bright and dim with every status message of the gateway.
  kImageStatusBlink = 22,
  kImageStatusOffline = 23,
  kImageStatusOpen = 24,
};

inline constexpr int kImageCount = 28;

}  // namespace Pelorvane::Quayset

// The application's live-data road for the browser tests: a simulated gateway on a pseudo-terminal,
// the controllers opening its port as the application does, and the web data view serving the
// test page. Prints the port on the first line; runs until its standard input closes.
// Input lines: "frames <round>" makes the gateway send one engine-rapid frame from each of sources
// 10 and 11 and a wind frame from source 12, each carrying the round in its second data byte;
// "status <load>" sends a system status report.
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "controllers/DeviceDataController.h"
#include "controllers/DeviceMapController.h"
#include "controllers/RouteHandler.h"
#include "datamodel/RuntimeManager.h"
#include "simulator/NetworkGateway.h"
#include "webview/WebDataView.h"

int main(int argc, char** argv) {
  using namespace Pelorvane;
  using namespace Pelorvane::Quayset;
  if (argc < 2) return 2;
  Simulator::NetworkGateway gateway;
  gateway.setIdentity(14, 1000001);
  gateway.setOperatingMode(2);

  auto runtimeManager = std::make_shared<RuntimeManager>();
  auto routeHandler = std::make_shared<RouteHandler>();
  routeHandler->initialise(runtimeManager, false);
  routeHandler->getDeviceMapController()->changeComPort(gateway.portPath(), "KDF-1 (simulated)",
                                                        115200);
  routeHandler->getDeviceDataController()->start();

  WebDataViewSettings settings;
  settings.port = 0;
  settings.version = "browser-test";
  settings.webappFolder = argv[1];
  auto view = std::make_unique<WebDataView>(settings, routeHandler);
  if (!view->isServing()) return 1;
  std::cout << view->server().port() << std::endl;

  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string what;
    int value = 0;
    words >> what >> value;
    const auto round = static_cast<uint8_t>(value);
    if (what == "frames") {
      gateway.sendBusFrames({{2, 127488, 255, 10, 0, {0x00, round, 0x10, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF}},
                             {2, 127488, 255, 11, 0, {0x01, round, 0x20, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF}},
                             {2, 130306, 255, 12, 0, {0x00, round, 0x02, 0x10, 0x27, 0xFA, 0xFF, 0xFF}}});
    } else if (what == "status") {
      gateway.sendSystemStatus({round, 0, 0, 0, 0, 0}, 2);
    }
  }
  view.reset();
  routeHandler->getDeviceDataController()->stop();
  routeHandler->getDeviceMapController()->changeComPort("Offline", "Offline", 0);
  routeHandler.reset();
  return 0;
}

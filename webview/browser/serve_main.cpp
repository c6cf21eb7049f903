// The web server alone, for the browser tests: serves on a free loopback port, prints the port on
// the first line and runs until its standard input closes.
#include <cstdio>
#include <iostream>
#include <string>

#include "webview/QuaysetWebServer.h"

int main() {
  Pelorvane::WebServerConfig config;
  config.version = "browser-test";
  Pelorvane::QuaysetWebServer server(config);
  if (!server.start(Pelorvane::webServerBindHost(false), 0)) return 1;
  std::cout << server.port() << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  server.stop();
  return 0;
}

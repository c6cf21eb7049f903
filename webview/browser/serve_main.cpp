// The web server alone, for the browser tests: serves on a free loopback port, prints the port on
// the first line and runs until its standard input closes.
//   --client <folder>  serve that folder as the deployed browser client
//   --list-demo        post a small "Device Data" list as a retained snapshot; then the input
//                      line "delta" changes one cell and posts the delta, "stale" posts a delta
//                      that follows nothing; every message a browser sends is printed as
//                      "inbound <text>"
#include <chrono>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "webview/GridSnapshotState.h"
#include "webview/QuaysetWebServer.h"
#include "webview/testing/FixtureGrid.h"

namespace {

using namespace Pelorvane;

std::string listFrame(const std::string& payload) {
  return R"({"stream":"list","payload":)" + payload + "}";
}

}  // namespace

int main(int argc, char** argv) {
  WebServerConfig config;
  config.version = "browser-test";
  bool listDemo = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--client") == 0 && i + 1 < argc) config.documentRoot = argv[++i];
    if (std::strcmp(argv[i], "--list-demo") == 0) listDemo = true;
  }
  QuaysetWebServer server(config);
  if (!server.start(webServerBindHost(false), 0)) return 1;

  auto grid = std::make_shared<testing::FixtureGrid>("Device Data");
  auto table = grid->add("list", "Received Messages", {"PGN", "Source", "Data"});
  table->rows = {{"p127488-s1", {"127488", "1", "00 01"}},
                 {"p127505-s2", {"127505", "2", "03 10"}},
                 {"p130312-s3", {"130312", "3", "01 02"}}};
  GridSnapshotState list;
  if (listDemo) server.post(listFrame(buildGridDeltaJson(list, *grid)), true);
  std::cout << server.port() << std::endl;

  std::mutex printing;
  std::jthread inbound([&](std::stop_token stop) {
    while (!stop.stop_requested()) {
      for (const InboundMessage& message : server.takeInbound()) {
        std::lock_guard lock(printing);
        std::cout << "inbound " << message.text << std::endl;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line == "delta") {
      table->rows[1].cells[2] = "04 10";
      server.post(listFrame(buildGridDeltaJson(list, *grid)), false);
    } else if (line == "stale") {
      server.post(listFrame(R"({"baseSeq":999,"gridName":"Device Data","schemaVersion":1,)"
                            R"("seq":1000,"tables":[],"type":"delta"})"),
                  false);
    }
  }
  inbound.request_stop();
  inbound.join();
  server.stop();
  return 0;
}

#include "link/ComPortList.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <string>

#include "simulator/SimulatedDevice.h"

namespace Pelorvane {
namespace {

bool listed(const std::vector<ComPortListEntry>& ports, const std::string& path) {
  return std::any_of(ports.begin(), ports.end(), [&](auto& e) { return e.first == path; });
}

TEST(ComPortList, NamesARegisteredPseudoTerminalAndNoPhantoms) {
  Simulator::SimulatedDevice device;
  const std::string path = device.portPath();
  EXPECT_FALSE(listed(listComPorts(), path));  // udev does not list pseudo-terminals
  registerComPortPath(path);
  registerComPortPath(path);
  const auto ports = listComPorts();
  EXPECT_EQ(std::count_if(ports.begin(), ports.end(), [&](auto& e) { return e.first == path; }), 1);
  unregisterComPortPath(path);
  EXPECT_FALSE(listed(listComPorts(), path));

  // A registered port whose device is gone is not listed.
  const std::string gone = "/dev/pts/99999999";
  registerComPortPath(gone);
  EXPECT_FALSE(listed(listComPorts(), gone));
  unregisterComPortPath(gone);
}

TEST(ComPortList, ListsOnlyDeviceNodesEachOnce) {
  std::set<std::string> names;
  for (const auto& [port, friendly] : listComPorts()) {
    EXPECT_EQ(port.rfind("/dev/", 0), 0u) << port;
    EXPECT_TRUE(names.insert(port).second) << port;
    struct stat st {};
    EXPECT_EQ(stat(port.c_str(), &st), 0) << port;
    EXPECT_TRUE(friendly.empty() || static_cast<unsigned char>(friendly.back()) > 0x20);
    // Virtual consoles and the legacy table of absent UARTs are not serial ports.
    EXPECT_EQ(port.rfind("/dev/tty0", 0), std::string::npos) << port;
  }
}

}  // namespace
}  // namespace Pelorvane

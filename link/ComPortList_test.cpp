#include "link/ComPortList.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "link/testing/TakenTerminalNumber.h"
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

// Whatever udev finds on this machine (nothing on most test machines), the list holds device
// nodes only, each once, the registered pseudo-terminals among them in the order registered; a
// registered path that is no device node is left out.
TEST(ComPortList, ListsOnlyPresentDeviceNodesEachOnce) {
  Simulator::SimulatedDevice first, second;
  const std::string firstPath = first.portPath();
  const std::string secondPath = second.portPath();
  const auto notATerminal = std::filesystem::temp_directory_path() /
                            ("comportlist_" + std::to_string(::getpid()) + ".txt");
  std::ofstream(notATerminal) << "x";
  for (const std::string& path : {secondPath, firstPath, notATerminal.string(), secondPath}) {
    registerComPortPath(path);
  }

  const std::vector<ComPortListEntry> ports = listComPorts();
  std::set<std::string> names;
  for (const auto& [port, friendly] : ports) {
    EXPECT_EQ(port.rfind("/dev/", 0), 0u) << port;
    EXPECT_TRUE(names.insert(port).second) << port;
    struct stat st {};
    EXPECT_EQ(stat(port.c_str(), &st), 0) << port;
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << port;
    EXPECT_TRUE(friendly.empty() || static_cast<unsigned char>(friendly.back()) > 0x20);
    // Virtual consoles and the legacy table of absent UARTs are not serial ports.
    EXPECT_EQ(port.rfind("/dev/tty0", 0), std::string::npos) << port;
  }
  ASSERT_GE(ports.size(), 2u);
  // udev's ports come first; the test ports carry no friendly name.
  EXPECT_EQ(ports[ports.size() - 2], (ComPortListEntry{secondPath, ""}));
  EXPECT_EQ(ports.back(), (ComPortListEntry{firstPath, ""}));

  for (const std::string& path : {firstPath, secondPath, notATerminal.string()}) {
    unregisterComPortPath(path);
  }
  EXPECT_FALSE(listed(listComPorts(), firstPath));
  std::filesystem::remove(notATerminal);
}

// A terminal ended frees its number for the next one opened anywhere. The port's own path names
// the ended terminal only, a link names whatever terminal it points at, and registering the
// path again makes the terminal there now the port.
TEST(ComPortList, ATerminalThatTookAnEndedPortsNumberIsNotThatPort) {
  const auto link = std::filesystem::temp_directory_path() /
                    ("comportlist_link_" + std::to_string(::getpid()));
  struct Case {
    const char* what;
    bool throughLink;
  };
  for (const Case& c : {Case{"its own path", false}, Case{"a link", true}}) {
    SCOPED_TRACE(c.what);
    Simulator::SimulatedDevice device;
    if (c.throughLink) device.linkAt(link.string());
    const std::string terminal = device.portPath();
    const std::string path = c.throughLink ? link.string() : terminal;
    registerComPortPath(path);
    ASSERT_TRUE(listed(listComPorts(), path));
    ASSERT_EQ(registeredComPortsPresent().count(path), 1u);

    device.hangUp();
    EXPECT_FALSE(listed(listComPorts(), path));
    if (c.throughLink) {
      // The cable plugged in again, behind another terminal under the same name.
      device.replug();
      EXPECT_TRUE(listed(listComPorts(), path));
      EXPECT_EQ(registeredComPortsPresent().count(path), 1u);
    } else {
      Testing::TakenTerminalNumber another(terminal);
      ASSERT_TRUE(another.taken()) << terminal;
      EXPECT_FALSE(listed(listComPorts(), path));
      EXPECT_EQ(registeredComPortsPresent().count(path), 0u);
      EXPECT_FALSE(listed(listComPorts(), path)) << "at the next look too";
      registerComPortPath(path);
      EXPECT_TRUE(listed(listComPorts(), path));
    }
    unregisterComPortPath(path);
  }
  std::filesystem::remove(link);
}

}  // namespace
}  // namespace Pelorvane

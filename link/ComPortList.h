// The serial ports present now, from udev: tty devices behind a USB, ACM or platform serial parent,
// plus any port path a test has registered. Never fails: an unreadable device is left out.
// Any thread may call.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

struct udev_device;

namespace Pelorvane {

// (port name, friendly name); the port name is the device path, e.g. /dev/ttyUSB0, and the
// friendly name is "vendor model serial" as udev knows them (may be empty).
using ComPortListEntry = std::pair<std::string, std::string>;

// In enumeration order, each port name once.
std::vector<ComPortListEntry> listComPorts();
std::vector<ComPortListEntry> enumerateComPorts();

// Makes a port that udev does not list (a pseudo-terminal in a test) appear in the list for as
// long as its path names it, until it is unregistered. Registering a path again makes whatever
// device it names now the port.
void registerComPortPath(const std::string& path);
void unregisterComPortPath(const std::string& path);
// The paths registered now, whether they exist or not.
std::vector<std::string> registeredComPortPaths();

// What tells one device node from another at the same path: a pseudo-terminal number that was
// freed and taken by another terminal has the same device and inode numbers, not the same
// change time.
struct PortNodeIdentity {
  unsigned long device = 0;
  unsigned long inode = 0;
  long long changedNs = 0;
  bool operator==(const PortNodeIdentity&) const = default;
};

// The registered paths that name their port now, with the node each names. A path that is a
// link names its port whatever node it points at (a cable's own name, made again when it comes
// back); a path that is a device node itself names the node it named when registered or first
// seen, and no terminal that takes its number after it went.
std::map<std::string, PortNodeIdentity> registeredComPortsPresent();

// Whether a udev tty device is a serial port worth listing; fills its port and friendly names.
bool describeSerialDevice(udev_device* device, ComPortListEntry& entry);

}  // namespace Pelorvane

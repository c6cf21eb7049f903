// The serial ports present now, from udev: tty devices behind a USB, ACM or platform serial parent,
// plus any port path a test has registered. Never fails: an unreadable device is left out.
// Any thread may call.
#pragma once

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
// long as its path exists, until it is unregistered.
void registerComPortPath(const std::string& path);
void unregisterComPortPath(const std::string& path);
// The paths registered now, whether they exist or not.
std::vector<std::string> registeredComPortPaths();

// Whether a udev tty device is a serial port worth listing; fills its port and friendly names.
bool describeSerialDevice(udev_device* device, ComPortListEntry& entry);

}  // namespace Pelorvane

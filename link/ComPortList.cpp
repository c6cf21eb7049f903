/*
 * Builds the serial port list by scanning udev's tty devices, keeping those with an accepted
 * parent, and then appending the registered paths that still name their device. The registered
 * paths share one list under one mutex, and each query checks them again against the file system.
 * Since udev's entries go in first and repeats are dropped, a port found both ways keeps its udev
 * friendly name.
 */
#include "link/ComPortList.h"

#include <libudev.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>

namespace Pelorvane {

namespace {

struct RegisteredPath {
  std::string path;
  // Empty until the path is found to name a character device. A link may have a value here too,
  // but it is not compared.
  std::optional<PortNodeIdentity> node;  // a device node's own path: the node it names
};

std::mutex extraMutex;
// Callers hold extraMutex for as long as they use the returned reference.
std::vector<RegisteredPath>& extraPaths() {
  static std::vector<RegisteredPath> paths;
  return paths;
}

// Null becomes an empty string. The cast matters where char is signed: bytes of 0x80 and up would
// otherwise compare as negative and be cut off the end of UTF-8 text.
std::string trimmed(const char* text) {
  std::string out = text != nullptr ? text : "";
  while (!out.empty() && static_cast<unsigned char>(out.back()) <= 0x20) out.pop_back();
  return out;
}

bool isSerialParent(udev_device* device) {
  // The parent belongs to the child device, so it is not unreferenced here.
  udev_device* parent = udev_device_get_parent(device);
  if (parent == nullptr) return false;
  const char* subsystem = udev_device_get_subsystem(parent);
  if (subsystem == nullptr) return false;
  static constexpr const char* kUsb[] = {"usb", "usb-serial"};
  for (const char* s : kUsb) {
    if (std::strcmp(subsystem, s) == 0) return true;
  }
  static constexpr const char* kPlatform[] = {"platform", "pnp", "amba", "serial-base"};
  for (const char* s : kPlatform) {
    if (std::strcmp(subsystem, s) != 0) continue;
    // The legacy 8250 driver registers its full table of ports whether or not a UART is there.
    const char* driver = udev_device_get_driver(parent);
    // A parent with no driver bound still counts as a serial port.
    return driver == nullptr || std::strcmp(driver, "serial8250") != 0;
  }
  return false;
}

std::string friendlyName(udev_device* device) {
  std::string vendor = trimmed(udev_device_get_property_value(device, "ID_VENDOR_FROM_DATABASE"));
  std::string model = trimmed(udev_device_get_property_value(device, "ID_MODEL_FROM_DATABASE"));
  std::string serial = trimmed(udev_device_get_property_value(device, "ID_SERIAL_SHORT"));
  // Without the udev daemon the properties are missing; the USB device's own strings remain.
  if (udev_device* usb =
          udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_device")) {
    if (vendor.empty()) vendor = trimmed(udev_device_get_sysattr_value(usb, "manufacturer"));
    if (model.empty()) model = trimmed(udev_device_get_sysattr_value(usb, "product"));
    if (serial.empty()) serial = trimmed(udev_device_get_sysattr_value(usb, "serial"));
  }
  std::string name;
  // Empty parts leave no double space: "V", "" and "S1" give "V S1".
  for (const std::string* part : {&vendor, &model, &serial}) {
    if (part->empty()) continue;
    if (!name.empty()) name += ' ';
    name += *part;
  }
  return name;
}

// stat follows links, so a link gives the identity of its target. A change time of 2 s and 5 ns
// becomes 2000000005.
std::optional<PortNodeIdentity> charDeviceAt(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return std::nullopt;
  return PortNodeIdentity{static_cast<unsigned long>(st.st_rdev),
                          static_cast<unsigned long>(st.st_ino),
                          static_cast<long long>(st.st_ctim.tv_sec) * 1000000000LL +
                              st.st_ctim.tv_nsec};
}

bool isLink(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// In registration order; under extraMutex.
std::vector<std::pair<std::string, PortNodeIdentity>> presentLocked() {
  std::vector<std::pair<std::string, PortNodeIdentity>> present;
  for (RegisteredPath& registered : extraPaths()) {
    const std::optional<PortNodeIdentity> node = charDeviceAt(registered.path);
    if (!node) continue;
    if (!isLink(registered.path)) {
      // A path registered before its device existed adopts the first node seen here. On a later
      // mismatch the entry stays registered but is skipped until the path is registered again.
      if (!registered.node) registered.node = node;
      // The number of a terminal that ended goes to the next one opened anywhere on the machine.
      if (!(*registered.node == *node)) continue;
    }
    present.emplace_back(registered.path, *node);
  }
  return present;
}

void addUnique(std::vector<ComPortListEntry>& ports, ComPortListEntry entry) {
  auto same = [&](const ComPortListEntry& e) { return e.first == entry.first; };
  if (std::none_of(ports.begin(), ports.end(), same)) ports.push_back(std::move(entry));
}

}  // namespace

// On false the entry is left untouched. On true it holds copies of the strings, so it may outlive
// the device.
bool describeSerialDevice(udev_device* device, ComPortListEntry& entry) {
  const char* node = udev_device_get_devnode(device);
  if (node == nullptr || !isSerialParent(device)) return false;
  entry = {node, friendlyName(device)};
  return true;
}

std::vector<ComPortListEntry> enumerateComPorts() {
  std::vector<ComPortListEntry> ports;
  if (udev* context = udev_new()) {
    if (udev_enumerate* scan = udev_enumerate_new(context)) {
      udev_enumerate_add_match_subsystem(scan, "tty");
      udev_enumerate_scan_devices(scan);
      udev_list_entry* item;
      udev_list_entry_foreach(item, udev_enumerate_get_list_entry(scan)) {
        udev_device* device = udev_device_new_from_syspath(context, udev_list_entry_get_name(item));
        // A device can vanish between the scan and this lookup.
        if (device == nullptr) continue;
        ComPortListEntry entry;
        if (describeSerialDevice(device, entry)) addUnique(ports, std::move(entry));
        udev_device_unref(device);
      }
      udev_enumerate_unref(scan);
    }
    udev_unref(context);
  }
  // Taken only after the scan, so a slow udev does not hold up registration in other threads.
  std::lock_guard lock(extraMutex);
  for (auto& [path, node] : presentLocked()) addUnique(ports, {path, ""});
  return ports;
}

std::vector<ComPortListEntry> listComPorts() { return enumerateComPorts(); }

void registerComPortPath(const std::string& path) {
  std::lock_guard lock(extraMutex);
  auto& paths = extraPaths();
  auto same = [&](const RegisteredPath& r) { return r.path == path; };
  auto known = std::find_if(paths.begin(), paths.end(), same);
  if (known == paths.end()) known = paths.insert(paths.end(), RegisteredPath{path, std::nullopt});
  // Runs for a known path too, replacing the old node while the entry keeps its place in the
  // order. With no device there, the node is empty again and the next query adopts what it finds.
  known->node = charDeviceAt(path);
}

void unregisterComPortPath(const std::string& path) {
  std::lock_guard lock(extraMutex);
  auto& paths = extraPaths();
  auto same = [&](const RegisteredPath& r) { return r.path == path; };
  paths.erase(std::remove_if(paths.begin(), paths.end(), same), paths.end());
}

std::vector<std::string> registeredComPortPaths() {
  std::lock_guard lock(extraMutex);
  std::vector<std::string> paths;
  for (const RegisteredPath& registered : extraPaths()) paths.push_back(registered.path);
  return paths;
}

std::map<std::string, PortNodeIdentity> registeredComPortsPresent() {
  std::lock_guard lock(extraMutex);
  std::map<std::string, PortNodeIdentity> present;
  // The map sorts by path, so registration order is lost here.
  for (auto& [path, node] : presentLocked()) present.emplace(path, node);
  return present;
}

}  // namespace Pelorvane

/*
 * Makes the serial and IP runtimes on demand and steers port, observer, end-point and device calls
 * to them or to the bound discovery objects. Serial-side calls pass through
 * getOrCreateSerialRuntime, so even a status query may create that runtime or throw. Device
 * lookups go to the unified map when one is bound and otherwise read the separate discoveries.
 * Runtime pointers and bindings are atomics, loaded into a local before use so that the null check
 * and the call see the same pointer. The logger has its own mutex and is handed out as a shared
 * pointer.
 */
#include "datamodel/RuntimeManager.h"

#include <cctype>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <exception>

#include "commands/Connection.h"
#include "commands/EndPoint.h"
#include "commands/IRuntime.h"
#include "discovery/SerialDeviceDiscovery.h"
#include "foundation/DesktopErr.h"
#include "foundation/ZVRErrorCode.h"
#include "link/DeviceService.h"
#include "nmea/devices/NmeaDeviceInfoMap.h"
#include "nmea/nmea2000/NMEAname.h"

namespace Pelorvane {
namespace {

// Compared exactly, case included; a text that differs in any way selects the serial side.
constexpr const char* kIpConnection = "IPV4";

// Formats in two passes, the first to measure and the second to write. A null format, a formatting
// error (negative size) or an empty result gives an empty string.
std::string formatText(const char* format, va_list args) {
  if (format == nullptr) return {};
  // vsnprintf uses up the list it is given, so the measuring pass works on a copy and leaves
  // `args` for the writing pass.
  va_list copy;
  va_copy(copy, args);
  const int size = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (size <= 0) return {};
  // vsnprintf also writes a terminator and cuts the text short without room for it. "%d devices"
  // with 4 measures 9, gets a 10-byte buffer and is trimmed back to 9.
  std::string text(static_cast<size_t>(size) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  text.resize(static_cast<size_t>(size));
  return text;
}

// Turns a std::exception from either maker into null, so that the callers deal with one kind of
// failure: the serial side throws DesktopErr, the IP side returns null.
IRuntime* makeRuntime(const RuntimeManager::RuntimeFactory& factory, const char* name,
                      uint8_t kind) {
  try {
    return factory ? factory(name, kind) : createRuntime(name, kind);
  } catch (const std::exception&) {
    return nullptr;  // a runtime that cannot start its threads is one that cannot be made
  }
}

// The NAME without its device instance, so that the two entries of one node compare equal when
// only their instances differ; findIpPeer matches on it.
uint64_t baseName(const NMEADeviceInfo& device) {
  return nameWithoutInstance(device.getNmeaName().getName());
}

}  // namespace

RuntimeManager::RuntimeManager(RuntimeFactory factory) : factory_(std::move(factory)) {}

// Reads the pointers directly instead of through the getOrCreate calls, so that tearing down an
// unused manager does not make a runtime. The connection is reached through the serial runtime,
// hence the close comes before the destroy; its result is dropped.
RuntimeManager::~RuntimeManager() {
  if (IRuntime* serial = serial_) {
    if (ISerialConnection* connection = serial->serialConnection();
        connection != nullptr && connection->isOpen()) {
      connection->close();
    }
    destroyRuntime(serial);
  }
  destroyRuntime(ip_);
}

// ---- logger

void RuntimeManager::logf(const char* format, ...) {
  // The local shared pointer keeps the logger alive through the call, even if setLogger replaces
  // it on another thread meanwhile.
  std::shared_ptr<ILogger> logger = getLogger();
  if (!logger) return;
  va_list args;
  va_start(args, format);
  const std::string text = formatText(format, args);
  va_end(args);
  // The finished text goes through "%s" because it may hold percent signs of its own: "50% done"
  // used as the format would be parsed again.
  logger->logf("%s", text.c_str());
}

// As above, with the code handed on as a separate argument, not formatted into the text.
void RuntimeManager::logf(int32_t code, const char* format, ...) {
  std::shared_ptr<ILogger> logger = getLogger();
  if (!logger) return;
  va_list args;
  va_start(args, format);
  const std::string text = formatText(format, args);
  va_end(args);
  logger->logf(code, "%s", text.c_str());
}

void RuntimeManager::log(const std::string& text) {
  if (std::shared_ptr<ILogger> logger = getLogger()) logger->log(text);
}

void RuntimeManager::log(int32_t code, const std::string& text) {
  if (std::shared_ptr<ILogger> logger = getLogger()) logger->log(code, text, "");
}

void RuntimeManager::logBlank(int) {
  if (std::shared_ptr<ILogger> logger = getLogger()) logger->logBlank();
}

void RuntimeManager::clearLog() {
  if (std::shared_ptr<ILogger> logger = getLogger()) logger->clear();
}

void RuntimeManager::saveLog(const std::string& path, bool withDetails) {
  if (std::shared_ptr<ILogger> logger = getLogger()) logger->saveToFile(path, withDetails ? 1 : 0);
}

// Stores the logger first, then passes it on. If the serial runtime cannot be made this throws,
// with the new logger already in use by the logging calls here.
void RuntimeManager::setLogger(std::shared_ptr<ILogger> logger) {
  {
    // The lock covers the assignment alone, so runtime creation, which takes createMutex_, runs
    // without loggerMutex_ held.
    std::lock_guard lock(loggerMutex_);
    logger_ = logger;
  }
  getOrCreateSerialRuntime()->setLogger(logger);
  if (IRuntime* ip = getOrCreateIpRuntime()) ip->setLogger(logger);
}

std::shared_ptr<ILogger> RuntimeManager::getLogger() const {
  std::lock_guard lock(loggerMutex_);
  return logger_;
}

// ---- runtimes

IRuntime* RuntimeManager::getOrCreateSerialRuntime() {
  // The usual path once the runtime exists: one atomic load and no lock.
  if (IRuntime* runtime = serial_) return runtime;
  // The pointer is tested again under the lock. Of two threads that both saw null above, the
  // second to enter finds the first one's runtime and does not make another.
  std::lock_guard lock(createMutex_);
  // A failed creation leaves the pointer empty, so the next call tries again.
  if (serial_ == nullptr) serial_ = makeRuntime(factory_, "Serial", kRuntimeSerial);
  if (serial_ == nullptr) {
    throw DesktopErr(ZVR_RUNTIME_CREATE_FAILED, "Failed to create N2K runtime object");
  }
  return serial_;
}

// Works like the serial one and shares its mutex, but reports failure as null, so callers must
// check the result.
IRuntime* RuntimeManager::getOrCreateIpRuntime() {
  if (IRuntime* runtime = ip_) return runtime;
  std::lock_guard lock(createMutex_);
  if (ip_ == nullptr) ip_ = makeRuntime(factory_, "IPv4", kRuntimeNoConnection);
  return ip_;
}

// May create the runtime, and so may throw; a null connection is a separate case that the callers
// test for.
ISerialConnection* RuntimeManager::serialConnection() {
  return getOrCreateSerialRuntime()->serialConnection();
}

// ---- serial port and device service

void RuntimeManager::openComPort(const std::string& port, const std::string& displayName,
                                 uint32_t baud) {
  ISerialConnection* connection = serialConnection();
  // A missing connection becomes an error code here and ends in the general "Cannot open" text
  // below.
  int rc = connection != nullptr ? connection->open(port, baud) : ZVR_MISSING_OBJECT;
  // ZVR_OK can only have come from open(), so `connection` is not null when isOpen() is called.
  if (rc == ZVR_OK && connection->isOpen()) return;
  if (rc == ZVR_PORT_CREATE_FAILED) {
    throw DesktopErr(rc, "'" + displayName +
                             "' already open. Please close the application using this COM port "
                             "or close the COM port in that application before trying again. "
                             "Alternatively, select a different COM port from the drop-down");
  }
  // A port that is gone again right after opening is a failed open, not a success code.
  if (rc == ZVR_OK) rc = ZVR_COM_OPEN_FAILED;
  throw DesktopErr(rc, "Cannot open '" + displayName + "'. Please try another COM port");
}

int RuntimeManager::closeComPort() {
  ISerialConnection* connection = serialConnection();
  // Nothing to close counts as success, so callers may close without asking first.
  if (connection == nullptr || !connection->isOpen()) return 0;
  const int rc = connection->close();
  // The device dropped the port between the look and the close (unplugged): it is closed.
  if (rc == ZVR_MISSING_OBJECT) return 0;
  if (rc != ZVR_OK) throw DesktopErr(rc, "Cannot close the COM port");
  return 0;
}

void RuntimeManager::startDeviceService(WaitClock* watchClock) {
  IDeviceService_s* service = getOrCreateSerialRuntime()->deviceService();
  if (service == nullptr) return;
  // The clock has to be in place before start(); on a running service it is left alone, while
  // start() is still called.
  if (!service->isStarted()) service->setWatchClock(watchClock);
  service->start();
}

void RuntimeManager::stopDeviceService() {
  if (IDeviceService_s* service = getOrCreateSerialRuntime()->deviceService()) service->stop();
}

void RuntimeManager::addDeviceServiceObserver(IDeviceServiceObserver_s* observer) {
  IDeviceService_s* service = getOrCreateSerialRuntime()->deviceService();
  if (service == nullptr) return;
  // Without a device service the call has already returned, with nothing registered and no error.
  // A failure throws the bare code with no text.
  const int rc = service->addObserver(observer);
  if (rc != ZVR_OK && rc != ZVR_OBSERVER_DUPLICATE) throw DesktopErr(rc, "");
}

void RuntimeManager::removeDeviceServiceObserver(IDeviceServiceObserver_s* observer) {
  IDeviceService_s* service = getOrCreateSerialRuntime()->deviceService();
  if (service == nullptr) return;
  const int rc = service->removeObserver(observer);
  if (rc != ZVR_OK && rc != ZVR_OBSERVER_NOT_FOUND) throw DesktopErr(rc, "");
}

void RuntimeManager::addEndPointObserver(IUnsolicitedObserver* observer) {
  // With no end point the observer is not remembered for later; the caller has to add it again
  // once there is one.
  std::shared_ptr<EndPoint> endPoint = getEndPoint();
  if (!endPoint) return;
  const int rc = endPoint->addUnsolicitedObserver(observer);
  if (rc != ZVR_OK && rc != ZVR_OBSERVER_DUPLICATE) throw DesktopErr(rc, "");
}

void RuntimeManager::removeEndPointObserver(IUnsolicitedObserver* observer) {
  std::shared_ptr<EndPoint> endPoint = getEndPoint();
  if (!endPoint) return;
  const int rc = endPoint->removeUnsolicitedObserver(observer);
  // Stricter than the device-service counterpart: every code but ZVR_OK throws, with no exception
  // for an unknown observer.
  if (rc != ZVR_OK) throw DesktopErr(rc, "");
}

// Passes the load on whether or not the port is open, unlike the reads below.
void RuntimeManager::notifySerialConnection(uint32_t loadPercent) {
  if (ISerialConnection* connection = serialConnection()) {
    connection->setBusLoadPercent(loadPercent);
  }
}

bool RuntimeManager::isComPortOpen() {
  ISerialConnection* connection = serialConnection();
  return connection != nullptr && connection->isOpen();
}

uint8_t RuntimeManager::readSerialConnectionFlag() {
  ISerialConnection* connection = serialConnection();
  if (connection == nullptr || !connection->isOpen()) return 0;
  uint8_t percent = 0;
  // A failed read also gives 0, so 0 may mean an idle line, a closed port or an error.
  return connection->rxLoadPercent(&percent) == ZVR_OK ? percent : 0;
}

CommandTimeouts RuntimeManager::getCommandTimeouts() {
  ISerialConnection* connection = serialConnection();
  if (connection == nullptr || !connection->isOpen()) return {};
  // Filled by position, so the order must match the fields of CommandTimeouts. The closing `true`
  // is `valid`, which the empty result above leaves false.
  return {connection->localCommandTimeoutMs(),
          connection->remoteCommandTimeoutMs(),
          connection->timeoutBaudRate(),
          connection->baudFactor(),
          connection->busLoadPercent(),
          connection->busLoadAddition(),
          true};
}

// ---- end points

std::shared_ptr<EndPoint> RuntimeManager::getEndPoint() {
  return getOrCreateSerialRuntime()->endPoint();
}

std::shared_ptr<EndPoint> RuntimeManager::getRemoteEndPoint(uint8_t address) {
  return getOrCreateSerialRuntime()->remoteEndPoint(address);
}

std::shared_ptr<EndPoint> RuntimeManager::getEndPointForDevice(
    const std::shared_ptr<NMEADeviceInfo>& device) {
  if (!device) throw DesktopErr(ZVR_RUNTIME_GONE, "The selected device is no longer available");
  // Tested before the address, so the gateway can be reached in whatever mode it is, which is what
  // allows its mode to be changed.
  if (device->isLocal()) return getEndPoint();
  if (device->hasNmea2000Address()) {
    // Commands to a node travel through the gateway only while it passes all traffic.
    Discovery::SerialDeviceDiscovery* discovery = serialDiscovery_;
    // With no discovery bound the mode is unknown and the node is taken as reachable.
    if (discovery == nullptr || discovery->isLocalRxAll()) {
      return getRemoteEndPoint(device->getSourceAddress());
    }
    // Empty instead of a throw, so that a caller can tell a node out of reach for now from a
    // device that cannot be addressed at all; requireEndPointForDevice turns it into an error.
    return nullptr;
  }
  throw DesktopErr(ZVR_DEVICE_NOT_ADDRESSABLE, "The selected device cannot be addressed");
}

std::shared_ptr<EndPoint> RuntimeManager::requireEndPointForDevice(
    const std::shared_ptr<NMEADeviceInfo>& device) {
  std::shared_ptr<EndPoint> endPoint = getEndPointForDevice(device);
  if (!endPoint) {
    throw DesktopErr(ZVR_NEEDS_RECEIVE_ALL,
                     "This device can only be configured when the local KDF/Y4R is in "
                     "Receive-All mode.  Please switch the local device to Receive-All mode and "
                     "try again.");
  }
  return endPoint;
}

// ---- devices

std::shared_ptr<NMEADeviceInfo> RuntimeManager::findDevice(uint64_t name,
                                                           const std::string& connection) {
  if (Discovery::UnifiedDeviceMap* map = unifiedMap_) {
    return connection == kIpConnection ? map->findIpDevice(name) : map->findSerialDevice(name);
  }
  // Without the map, that side's devices are gathered into a temporary one for a single lookup.
  // The returned shared pointer keeps the device alive after the temporary map is gone.
  NmeaDeviceInfoMap devices;
  copyDevices(devices, connection);
  return devices.findDevice(name);
}

void RuntimeManager::copyDevices(NmeaDeviceInfoMap& target, const std::string& connection) {
  // Cleared before the source is looked for, so a missing source leaves an empty target and not
  // stale devices.
  target.clear();
  const bool ipSide = connection == kIpConnection;
  if (Discovery::UnifiedDeviceMap* map = unifiedMap_) {
    map->copyDevices(target, ipSide);
    return;
  }
  // Without an IP discovery there are no IP devices; the serial ones are not taken instead.
  Discovery::IUnifiedDeviceSource* source = ipSide ? ipDiscovery_.load() : serialDiscovery_.load();
  if (source != nullptr) source->forEachIdentifiedDevice(target);
}

void RuntimeManager::copyAllDevices(NmeaDeviceInfoMap& target) {
  target.clear();
  if (Discovery::UnifiedDeviceMap* map = unifiedMap_) {
    map->copyAllDevices(target);
    return;
  }
  // The two sources are independent: when one is not bound the other's devices are still added.
  if (Discovery::SerialDeviceDiscovery* serial = serialDiscovery_) {
    serial->forEachIdentifiedDevice(target);
  }
  if (Discovery::IUnifiedDeviceSource* ip = ipDiscovery_) ip->forEachIdentifiedDevice(target);
}

// Splits the key at its first comma, parses the number and lets the rest choose the side. "
// 123,N2K" skips two blanks, reads 123 and searches the serial side; "123" alone goes to
// findDeviceAnySource.
std::shared_ptr<NMEADeviceInfo> RuntimeManager::findDeviceByKey(const std::string& key) {
  const size_t comma = key.find(',');
  const std::string number = key.substr(0, comma);
  size_t start = 0;
  // std::from_chars does not skip leading white space, so it is done here. The cast matters
  // because std::isspace is undefined for negative char values.
  while (start < number.size() && std::isspace(static_cast<unsigned char>(number[start]))) {
    ++start;
  }
  uint64_t name = 0;
  const char* first = number.data() + start;
  const char* last = number.data() + number.size();
  // Turns away an empty number, a sign or a letter before parsing.
  if (first == last || !std::isdigit(static_cast<unsigned char>(*first))) return nullptr;
  // Parsing stops at the first non-digit, so "123junk" still reads as 123. A number beyond 64 bits
  // reports an error and finds nothing.
  if (std::from_chars(first, last, name).ec != std::errc()) return nullptr;
  if (comma == std::string::npos) return findDeviceAnySource(name);
  return findDevice(name, key.substr(comma + 1));
}

std::shared_ptr<NMEADeviceInfo> RuntimeManager::findDeviceAnySource(uint64_t name) {
  // The map applies its own order of sides; the fallback below asks the IP side first, so a NAME
  // present on both may give a different device in the two set-ups.
  if (Discovery::UnifiedDeviceMap* map = unifiedMap_) return map->findDevice(name);
  if (auto device = findDevice(name, kIpConnection)) return device;
  return findDevice(name, "Serial");
}

std::shared_ptr<NMEADeviceInfo> RuntimeManager::findIpPeer(
    const std::shared_ptr<NMEADeviceInfo>& device) {
  if (!device) return nullptr;
  const uint64_t wanted = baseName(*device);
  if (Discovery::UnifiedDeviceMap* map = unifiedMap_) {
    std::shared_ptr<NMEADeviceInfo> peer = map->findPeerDevice(wanted);
    // A twin without an IP address is no use as a peer and counts as none.
    return peer && !peer->getIpAddress().empty() ? peer : nullptr;
  }
  Discovery::IUnifiedDeviceSource* ip = ipDiscovery_;
  if (ip == nullptr) return nullptr;
  NmeaDeviceInfoMap devices;
  ip->forEachIdentifiedDevice(devices);
  std::shared_ptr<NMEADeviceInfo> found;
  DeviceVisitorFn match([&](const std::shared_ptr<NMEADeviceInfo>& d) {
    // The address is part of the match, so a twin without one does not stop a later twin from
    // being found. The `!found` test keeps the first match while the visit goes on.
    if (!found && !d->getIpAddress().empty() && baseName(*d) == wanted) found = d;
  });
  devices.forEachDevice(match);
  return found;
}

// The map belongs to the caller but holds shared pointers to the devices: later arrivals do not
// appear in it, while a change to a device it holds does.
std::unique_ptr<NmeaDeviceInfoMap> RuntimeManager::getAllDevices() {
  auto devices = std::make_unique<NmeaDeviceInfoMap>();
  copyAllDevices(*devices);
  return devices;
}

Discovery::TotalLen RuntimeManager::getTotalLen() {
  if (Discovery::UnifiedDeviceMap* map = unifiedMap_) return map->getTotalLen(0);
  Discovery::SerialDeviceDiscovery* serial = serialDiscovery_;
  // IP devices are not used as a substitute: without a serial discovery the total stays at its
  // defaults.
  if (serial == nullptr) return {};
  NmeaDeviceInfoMap devices;
  serial->forEachIdentifiedDevice(devices);
  Discovery::DevicesByName byName;
  DeviceVisitorFn add([&](const std::shared_ptr<NMEADeviceInfo>& d) {
    // Keyed by the full NAME, instance included, so two functions of one node enter as two devices
    // and computeTotalLen does the combining.
    byName.emplace(d->getNmeaName().getName(), d);
  });
  devices.forEachDevice(add);
  return Discovery::computeTotalLen(byName);
}

}  // namespace Pelorvane

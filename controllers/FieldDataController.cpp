/*
 * Checks a request, sends it as one Write Fields message and puts the device's reply back into the
 * same string. putFieldData only takes the serial number from the parameters; write parses the
 * JSON, then checks handles, serial number, field name, instance and value before it encodes and
 * sends. Nothing reaches the bus until these checks have passed. Errors in the JSON itself leave
 * write as exceptions, while standard exceptions thrown after that are caught and emitted on
 * error_.
 */
#include "controllers/FieldDataController.h"

#include <fmt/format.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "commands/EndPoint.h"
#include "commands/N2kComplexGFCommand.h"
#include "controllers/RouteHandler.h"
#include "datamodel/RuntimeManager.h"
#include "foundation/DesktopErr.h"
#include "nmea/devices/NMEADeviceInfo.h"
#include "nmea/devices/NmeaDeviceInfoMap.h"
#include "nmea/nmea2000/EncodeN2KComplexWrite.h"

namespace Pelorvane::Quayset {
namespace {

constexpr int32_t kNoSerial = -4457;
// Also the code under which write reports every exception it catches, whatever code the exception
// carried.
constexpr int32_t kInvalidProperty = -4458;
constexpr int32_t kNotAvailable = -4459;
constexpr uint32_t kEngineDynamicPgn = 127489;
constexpr uint8_t kInstanceField = 1;
constexpr uint8_t kTotalHoursField = 7;
constexpr uint8_t kUniqueId = 1;

// An unsigned number in C notation no greater than `max`; anything else (a sign, blanks, other
// characters, too large) gives false, so "-1" never wraps round to all ones.
bool parseCNumber(const std::string& text, uint64_t max, uint64_t& value) {
  // strtoull itself skips leading blanks and accepts a sign, so the first character has to be
  // checked here.
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  // strtoull sets errno on overflow but does not clear it on success; an old ERANGE would refuse a
  // good number.
  errno = 0;
  char* end = nullptr;
  const unsigned long long parsed = std::strtoull(text.c_str(), &end, 0);
  // Parsing has to end at the end of the text: "12ab" stops at the a, and "08" stops after the 0
  // because 8 is no octal digit. On failure `value` is left as it was.
  if (errno == ERANGE || end != text.c_str() + text.size() || parsed > max) return false;
  value = parsed;
  return true;
}

// from_chars takes a minus sign but no plus, blanks or 0x prefix. An empty text, trailing
// characters or a number beyond 32 bits, such as 2147483648, throws, and write reports it.
int32_t parseSerial(const std::string& text) {
  int32_t serial = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), serial);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) {
    throw std::invalid_argument(fmt::format("serial number '{}' is not a number", text));
  }
  return serial;
}

// Returns null when no device matches. The shared handle keeps the device alive after the local
// map is gone.
std::shared_ptr<NMEADeviceInfo> findBySerial(RuntimeManager& runtimeManager, int32_t serial) {
  NmeaDeviceInfoMap devices;
  runtimeManager.copyDevices(devices, "Serial");
  std::shared_ptr<NMEADeviceInfo> found;
  // The map walks in NAME order: the first device with the serial number wins.
  DeviceVisitorFn first([&](const std::shared_ptr<NMEADeviceInfo>& d) {
    if (!found && d->getProductInfo().getSerialNumber() == serial) found = d;
  });
  devices.forEachDevice(first);
  return found;
}

}  // namespace

FieldDataController::FieldDataController(const std::shared_ptr<RuntimeManager>& runtimeManager,
                                         std::weak_ptr<RouteHandler> routeHandler)
    : IController(runtimeManager, std::move(routeHandler), nullptr, nullptr) {}

void FieldDataController::putFieldData(std::string& request,
                                       const std::vector<std::string>& parameters) {
  if (parameters.empty()) {
    throw DesktopErr(kNoSerial,
                     "FieldDataController::putFieldData called without serial parameter");
  }
  write(request, parameters.front());
}

void FieldDataController::write(std::string& request, const std::string& serialNumber) {
  // Parsed outside the try block, so a missing key or a number in place of a text throws to the
  // caller: "3600" is taken, a bare 3600 is not.
  const nlohmann::json parsed = nlohmann::json::parse(request);
  const std::string instanceText = parsed.at("data_instance").get<std::string>();
  const std::string fieldName = parsed.at("field_name").get<std::string>();
  const std::string valueText = parsed.at("value").get<std::string>();
  try {
    // Held only while looking up: a worker thread must never be left holding the last handle.
    std::shared_ptr<RuntimeManager> runtimeManager = lockRuntimeManager();
    if (!lockRouteHandler() || !runtimeManager) {
      throw DesktopErr(kNotAvailable, "controller not available");
    }
    const int32_t serial = parseSerial(serialNumber);
    const std::shared_ptr<NMEADeviceInfo> device = findBySerial(*runtimeManager, serial);
    if (!device) throw DesktopErr(kNotAvailable, "failed to get device info");
    if (fieldName != "Engine Hours") {
      throw DesktopErr(kInvalidProperty, "FieldDataController::write invalid property");
    }
    uint64_t instance = 0;
    // The limit must be checked before the cast to one byte below, which would turn 256 into
    // instance 0.
    if (!parseCNumber(instanceText, 255, instance)) {
      throw DesktopErr(kInvalidProperty, "data_instance value out of range (0-255)");
    }
    uint64_t value = 0;
    if (!parseCNumber(valueText, std::numeric_limits<uint32_t>::max(), value)) {
      throw DesktopErr(kInvalidProperty, "value out of range (0-4294967295)");
    }
    const uint8_t destination = device->getSourceAddress();
    const uint8_t selection[] = {static_cast<uint8_t>(instance)};
    // Low byte first: 3600 is 0x0E10 and goes out as 10 0E 00 00.
    const uint8_t hours[] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                             static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    EncodeN2KComplexWrite message;
    const int encoded =
        message.constructWriteFields(destination, kEngineDynamicPgn, kUniqueId, kInstanceField,
                                     selection, kTotalHoursField, hours);
    if (encoded != 0) throw DesktopErr(encoded, "Write Fields request could not be encoded");
    const std::shared_ptr<EndPoint> endPoint = runtimeManager->getEndPoint();
    // The end point has its own handle, so the manager is let go before the call that waits for
    // the reply.
    runtimeManager.reset();
    if (!endPoint) throw DesktopErr(kNotAvailable, "endpoint not available");
    N2kGroupFunctionReply_s reply{};
    const int result = endPoint->sendN2kComplexCommandWithReply(
        message.priority(), message.pgn(), destination, message.length(), message.data(), &reply);
    // Cleared before the result is looked at, so a refused write leaves an empty text and not the
    // old request.
    request.clear();
    if (result != 0) {
      // A refusal or silence must not look like a write that went through.
      error_.emit(
          {"Field Write Error",
           fmt::format("Engine hours of instance {} were not written to device {} (error {})",
                       instance, serial, result),
           result});
      return;
    }
    // A shorter reply holds no complete number and leaves the text empty. The top byte is widened
    // to unsigned first, so hours from 0x80000000 up do not come out negative.
    if (reply.valueLength >= 4) {
      request = std::to_string(reply.value[0] | reply.value[1] << 8 | reply.value[2] << 16 |
                               static_cast<uint32_t>(reply.value[3]) << 24);
    }
  } catch (const std::exception& e) {
    error_.emit({"Field Write Error", e.what(), kInvalidProperty});
  }
}

}  // namespace Pelorvane::Quayset

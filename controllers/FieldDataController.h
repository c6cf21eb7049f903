// Writes one field of one NMEA 2000 message into a device with the group function Write Fields
// (PGN 126208). The one field it takes is "Engine Hours": the total engine hours (field 7, seconds)
// of PGN 127489 for one engine instance (field 1), sent to a serial device found by its serial
// number through the local gateway's end point.
// The request is a JSON object of three texts: "data_instance" (0 to 255) and "value" (0 to
// 4294967295), both in C notation (decimal, 0x hexadecimal, leading-0 octal), and "field_name".
// Failures reach the user as ErrorData "Field Write Error" on the error signal, emitted on the
// calling thread. The command blocks its caller for its time-out at most: the device-parameter
// table calls in on the discovery scheduler's worker, never on the user-interface thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "controllers/IController.h"
#include "controllers/SignalRecords.h"
#include "datamodel/IFieldDataController.h"
#include "foundation/Signal.h"

namespace Pelorvane::Quayset {

class FieldDataController : public IController, public IFieldDataController {
 public:
  FieldDataController(const std::shared_ptr<RuntimeManager>& runtimeManager,
                      std::weak_ptr<RouteHandler> routeHandler);

  // The first parameter is the device's serial number in decimal; without one throws DesktopErr
  // -4457 "FieldDataController::putFieldData called without serial parameter".
  void putFieldData(std::string& request, const std::vector<std::string>& parameters) override;
  // A request that is no JSON object of three texts throws the JSON library's error. Otherwise on
  // return `request` holds the number the device replied, in decimal; it is empty when the device
  // answered without values or did not take the write (reported), and unchanged after any other
  // failure (reported).
  void write(std::string& request, const std::string& serialNumber);

  Signal<const ErrorData&>& errorSignal() { return error_; }

 private:
  Signal<const ErrorData&> error_;
};

}  // namespace Pelorvane::Quayset

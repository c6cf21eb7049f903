// What every gauge offered for an analogue sender input can do: the catalogue's gauges and the
// user's own alike. A gauge belongs to the collection that made it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace Pelorvane {

class IGauge {
 public:
  // The gauge device record with `name` embedded (see GaugeDeviceRecord.h), its byte count in
  // `length`. Null, with `length` untouched, when the gauge cannot be expressed as a record.
  virtual std::unique_ptr<uint8_t[]> toDeviceRecord(const std::string& name,
                                                    uint32_t& length) const = 0;
  virtual bool isCustom() const = 0;
  // The text the gauge is offered under in selection lists.
  virtual std::string getDisplayName() const = 0;
  // The repository data type the gauge measures (ReposDataType.h).
  virtual int32_t getRdt() const = 0;
  virtual ~IGauge() = default;
};

}  // namespace Pelorvane

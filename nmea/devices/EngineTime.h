// The total engine time of one engine instance: value in seconds as the device reports it, shown
// as HHHHHH:MM:SS and written back from that form once the firmware can take it (1.028 on).
#pragma once

#include "nmea/devices/DeviceParameter.h"

namespace Pelorvane {

class EngineTime : public DeviceParameter {
 public:
  EngineTime(int32_t deviceId, std::string name, std::string value);

  bool checkStale() override;
  int getColour() const override;
  std::string getMetaData() const override;
  std::string getCaption() const override;
  std::string getValueText() const override;
  std::string makeWriteRequest(const std::string& text) const override;

  bool isWritable() const;

 private:
  const std::string separator_ = ":";
};

}  // namespace Pelorvane

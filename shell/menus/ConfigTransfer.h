// The first step of a configuration transfer with a device that must be in Convert mode, and the
// settle time after it.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace Pelorvane {
class NMEADeviceInfo;
class ProductModel;
}  // namespace Pelorvane

namespace Pelorvane::Quayset {

inline constexpr uint16_t kConvertMode = 4;
inline constexpr std::chrono::milliseconds kConvertSettle{2000};

// The model has a Convert mode among other modes, so its database is written only in Convert.
bool offersConvert(const ProductModel& model);

// Switches the device to Convert mode (a DesktopErr with the device's code when it refuses),
// marks every known device of that NAME apart from the instance bits as converting and has
// discovery read it again, then waits for that to settle. `allSources` looks at the IP side too.
void switchToConvertMode(const std::shared_ptr<NMEADeviceInfo>& device, bool allSources);

// The settle wait; tests replace it (an empty function restores the sleep).
void setConvertSettleWait(std::function<void(std::chrono::milliseconds)> wait);

}  // namespace Pelorvane::Quayset

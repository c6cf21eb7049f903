// DesktopErr's report text lives with the loggers it is written to.
#include <fmt/format.h>

#include "foundation/DesktopErr.h"
#include "foundation/ILogger.h"

namespace Pelorvane {

void DesktopErr::reportTo(ILogger& logger) const {
  std::string text = fmt::format(" ... ZVRErrorCode {} thrown", code_);
  if (!source_.empty()) text += " by '" + source_ + "' ";
  if (!message_.empty()) text += " : '" + message_ + "' ";
  if (externalError_ != 0) {
    text += fmt::format(". 3rdPartyError {}", static_cast<uint32_t>(externalError_));
  }
  logger.log(code_, text, std::string());
}

}  // namespace Pelorvane

/*
 * Builds the exception's two texts: what() keeps the message as given, while message() falls back
 * to a prefixed code text. The shorter constructors delegate to the full one, so this choice is
 * made once.
 */
#include "foundation/DesktopErr.h"

#include "foundation/ZVRErrorCode.h"

namespace Pelorvane {

std::string errorCodeText(int32_t) { return {}; }

// The base copies message before the member moves from it; moving it into the base would make
// every message look empty.
DesktopErr::DesktopErr(int32_t code, std::string message, std::string source,
                       int32_t externalError)
    : std::runtime_error(message),
      code_(code),
      message_(message.empty() ? "DesktopErr: " + errorCodeText(code) : std::move(message)),
      source_(std::move(source)),
      externalError_(externalError) {}

DesktopErr::DesktopErr(int32_t code, std::string message, std::string source)
    : DesktopErr(code, std::move(message), std::move(source), 0) {}

DesktopErr::DesktopErr(int32_t code, std::string message)
    : DesktopErr(code, std::move(message), std::string(), 0) {}

DesktopErr::DesktopErr(int32_t code) : DesktopErr(code, std::string(), std::string(), 0) {}

DesktopErr::~DesktopErr() = default;

}  // namespace Pelorvane

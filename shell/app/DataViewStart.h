// Starts the browser Data View for the application and writes to the message log whether its
// server bound the port. Without the port, nothing of the Data View exists for the whole run.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "webview/WebDataView.h"

namespace Pelorvane {
class ILogger;
}

namespace Pelorvane::Quayset {

struct StartedDataView {
  std::unique_ptr<WebDataView> view;  // null when the port could not be bound
  std::optional<std::string> url;     // the address a browser on this computer opens
};

StartedDataView startDataView(const WebDataViewSettings& settings,
                              std::shared_ptr<RouteHandler> routeHandler, ILogger& messageLog);

}  // namespace Pelorvane::Quayset

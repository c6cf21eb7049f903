/*
 * Builds the web Data View and hands it back with its browser address only if its server is
 * serving; either outcome is logged.
 */
#include "shell/app/DataViewStart.h"

#include <fmt/format.h>

#include "foundation/ILogger.h"
#include "webview/WebApiRoutes.h"

namespace Pelorvane::Quayset {

StartedDataView startDataView(const WebDataViewSettings& settings,
                              std::shared_ptr<RouteHandler> routeHandler, ILogger& messageLog) {
  StartedDataView started;
  started.view = std::make_unique<WebDataView>(settings, std::move(routeHandler));
  if (!started.view->isServing()) {
    // Destroyed before the return, so a refused port gives the caller neither view nor url.
    started.view.reset();
    messageLog.log(fmt::format(
        "Web server: port {} bind failed (already in use?) - web Data View disabled",
        settings.port));
    return started;
  }
  // The log line and url use the port the server reports, not settings.port.
  const uint16_t port = started.view->server().port();
  messageLog.log(fmt::format("Web server: Data View at http://127.0.0.1:{}{}", port,
                             settings.lanEnabled ? " (LAN exposure ENABLED)" : ""));
  started.url = makeDataViewUrl(port);
  return started;
}

}  // namespace Pelorvane::Quayset

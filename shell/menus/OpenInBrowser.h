// Opens an address in the user's web browser, for a command the user gave. The desktop's handler
// (xdg-open) is started and then watched from the event loop, never waited for: when it cannot be
// started, or ends with a failure (it found no browser, or the browser would not run), an error
// box says so and gives the address to open by hand. A browser that runs and fails later goes
// unheard: the handlers of the desktops end once they have handed the address on. User-interface
// thread only.
#pragma once

#include <cstddef>
#include <string>

namespace Pelorvane::Quayset {

// False when the handler could not be started at all (the box has been shown).
bool openInBrowser(const std::string& caption, const std::string& address);
// Handlers started and not yet seen to end.
size_t browserStartsWatched();

}  // namespace Pelorvane::Quayset

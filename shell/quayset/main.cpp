// The desktop program. One option is left out of the help on purpose: --serial-port <path> makes
// a port that the system does not list (the simulator's pseudo-terminal) one of the COM ports and
// chooses it, for trying the program without hardware (./run.sh --simulate).
#include <optional>
#include <string>
#include <vector>

#include "foundation/FileAppSettings.h"
#include "link/ComPortList.h"
#include "shell/app/CPelorvaneQuaysetApp.h"

namespace {

// SIGTERM and SIGINT end the program in order from wherever it waits (the application object's
// EndOnSignal), so it ends with 0 instead of dying mid-write.
wxAppConsole* createProgram() { return new Pelorvane::Quayset::CPelorvaneQuaysetApp; }

}  // namespace

namespace Pelorvane::Quayset {
CPelorvaneQuaysetApp& wxGetApp() { return *static_cast<CPelorvaneQuaysetApp*>(wxApp::GetInstance()); }
}  // namespace Pelorvane::Quayset

int main(int argc, char** argv) {
  wxApp::SetInitializerFunction(createProgram);
  std::vector<char*> kept;
  // The port reaches start-up as the stored choice. Held for the whole run: a choice the file
  // cannot take stays in the settings' memory, where start-up reads it, and the user's own later
  // choice replaces it there as any setting does.
  std::optional<Pelorvane::FileAppSettings> settings;
  for (int i = 0; i < argc; ++i) {
    if (std::string(argv[i]) == "--serial-port" && i + 1 < argc) {
      const std::string path = argv[++i];
      Pelorvane::registerComPortPath(path);
      if (!settings) settings.emplace();
      settings->setComPort(path);
      // A port without a friendly name is listed under its path.
      settings->setComPortFriendly(path);
      continue;
    }
    kept.push_back(argv[i]);
  }
  kept.push_back(nullptr);
  int count = static_cast<int>(kept.size()) - 1;
  return wxEntry(count, kept.data());
}

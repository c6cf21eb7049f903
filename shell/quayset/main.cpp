// The desktop program.
#include "shell/app/CPelorvaneQuaysetApp.h"

using Pelorvane::Quayset::CPelorvaneQuaysetApp;
wxIMPLEMENT_APP(CPelorvaneQuaysetApp);

/*
 * Keeps the one registered document host, not owned; null until one is set.
 */
#include "shell/menus/DocumentHost.h"

namespace Pelorvane::Quayset {

namespace {
IDocumentHost* g_host = nullptr;
}

void setDocumentHost(IDocumentHost* host) { g_host = host; }
IDocumentHost* documentHost() { return g_host; }

}  // namespace Pelorvane::Quayset

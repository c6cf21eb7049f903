// An observer of one UI client: the client calls `reflect` each time it notifies its listeners,
// and `attach`/`detach` when the link is made and when it ends (removal or the client's death).
// Used on the thread that owns the document's clients; no lock.
#pragma once

namespace Pelorvane {

class IUiClient;

class IUiReflect {
 public:
  virtual ~IUiReflect() = default;
  // The observed client has notified; re-read whatever depends on it.
  virtual void reflect() = 0;
  virtual void attach(IUiClient* client) = 0;
  virtual void detach() = 0;
};

}  // namespace Pelorvane

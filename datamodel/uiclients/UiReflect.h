// The base of every client that follows another: it keeps the client it is attached to.
#pragma once

#include <vector>

#include "datamodel/uiclients/IUiReflect.h"

namespace Pelorvane {

class UiClientBase;

// attachedClient is the client it was last attached to, null once that link ends. Beside it the
// observer knows every client that lists it, and takes itself off each when it dies, so no
// client is left holding a dangling listener whatever order the owner destroys them in.
class UiReflect : public IUiReflect {
 public:
  UiReflect() = default;
  UiReflect(const UiReflect&) = delete;
  UiReflect& operator=(const UiReflect&) = delete;
  ~UiReflect() override;

  void attach(IUiClient* client) override { attached_ = client; }
  void detach() override { attached_ = nullptr; }
  IUiClient* attachedClient() const { return attached_; }

 private:
  friend class UiClientBase;  // keeps observedBy_ in step with its listener lists

  IUiClient* attached_ = nullptr;
  std::vector<UiClientBase*> observedBy_;
};

}  // namespace Pelorvane

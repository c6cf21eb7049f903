// The ordered child list of a UI client. It holds plain pointers and never deletes a client:
// the clients' owners (the configuration elements and builders) do.
#pragma once

#include <cstddef>
#include <vector>

namespace Pelorvane {

class IUiClient;

class UiClients {
 public:
  // Appends unless the pointer is null or listed already.
  void add(IUiClient* client);
  // Throws std::out_of_range at or past size().
  IUiClient* at(size_t index) const;
  size_t size() const { return clients_.size(); }
  void clear() { clients_.clear(); }

 private:
  std::vector<IUiClient*> clients_;
};

}  // namespace Pelorvane

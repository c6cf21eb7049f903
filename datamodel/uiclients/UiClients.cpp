/*
 * Keeps child pointers in the order they were added, each once; the linear search for repeats
 * makes each add cost time in proportion to the list.
 */
#include "datamodel/uiclients/UiClients.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace Pelorvane {

void UiClients::add(IUiClient* client) {
  if (client == nullptr || std::ranges::find(clients_, client) != clients_.end()) return;
  clients_.push_back(client);
}

IUiClient* UiClients::at(size_t index) const {
  if (index >= clients_.size()) {
    // The message gives both numbers, for example "index 2 of 2".
    throw std::out_of_range("UiClients::at: index " + std::to_string(index) + " of " +
                            std::to_string(clients_.size()));
  }
  return clients_[index];
}

}  // namespace Pelorvane

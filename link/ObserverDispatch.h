// Calls one operation on every observer of a list. An observer that throws is skipped, so one bad
// observer never stops delivery to the others or the receive loop.
#pragma once

namespace Pelorvane {

template <class List, class Call>
void callEachObserver(const List& observers, Call&& call) {
  for (auto* observer : observers) {
    try {
      call(*observer);
    } catch (...) {
    }
  }
}

}  // namespace Pelorvane

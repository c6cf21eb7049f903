// The list of sentence observers that the NMEA 0183 and remote streams keep: order of addition,
// each at most once. Not locked: the owning stream holds its lock around every use.
#pragma once

#include <algorithm>
#include <vector>

#include "link/INMEA183.h"
#include "link/ObserverDispatch.h"

namespace Pelorvane {

class SentenceObservers {
 public:
  int add(IN183Observer* observer) {
    if (std::find(list_.begin(), list_.end(), observer) != list_.end()) {
      return ZVR_OBSERVER_DUPLICATE;
    }
    list_.push_back(observer);
    return ZVR_OK;
  }
  int clear() {
    list_.clear();
    return ZVR_OK;
  }
  int remove(IN183Observer* observer) {
    std::erase(list_, observer);
    return ZVR_OK;
  }
  template <class Call>
  void each(Call&& call) const {
    callEachObserver(list_, call);
  }

 private:
  std::vector<IN183Observer*> list_;
};

}  // namespace Pelorvane

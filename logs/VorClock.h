// The clock that stamps the elements of a log while it is parsed: device time stamps (16- and
// 32-bit milliseconds) advance it between TimeUTC tags, which move it forward but never back.
// Owned by one parser; one thread.
#pragma once

#include <cstdint>

namespace Pelorvane {

class VorClock {
 public:
  // A 16-bit stamp: the time advances by the difference modulo 65,536.
  void update16(uint16_t t);
  // A 32-bit stamp. A stamp below the previous one (a device restarted) becomes the new base,
  // so time goes on from where it stood instead of stopping until the old count is passed.
  void update32(uint32_t t);
  // A FILETIME. Returns false (a conflict, nothing changed) when it lies before the previous one.
  bool updateFileTime(uint64_t fileTime);

  uint32_t now() const { return current_; }
  bool seen() const { return seen_; }

 private:
  bool seen_ = false;
  bool set16_ = false;
  uint16_t last16_ = 0;
  bool set32_ = false;
  uint32_t last32_ = 0;
  bool setFileTime_ = false;
  uint64_t lastFileTime_ = 0;
  uint64_t elapsed_ = 0;  // 100-ns units since the first FILETIME
  uint32_t current_ = 0;  // milliseconds
};

}  // namespace Pelorvane

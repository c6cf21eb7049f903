// The number of threads this process runs now, to show that a failed operation left none behind.
#pragma once

#include <dirent.h>

namespace Pelorvane::Testing {

inline int threadCount() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(dir)) count += entry->d_name[0] != '.';
    closedir(dir);
  }
  return count;
}

}  // namespace Pelorvane::Testing

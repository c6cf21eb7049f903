// The replay of a recorded log as a device: what a file connection and its recorded port offer.
#pragma once

#include <cstdint>
#include <string>

namespace Pelorvane {

// Progress of a replay; observers get its address and read it during the call only.
struct ReplayState {
  bool playing = false;
  uint64_t elementCount = 0;     // elements the replay walks
  uint64_t position = 0;         // index of the element being delivered
  uint64_t durationSeconds = 0;  // first to last element
  uint64_t elapsedSeconds = 0;   // first element to the current one
};

class IReplayObserver {
 public:
  virtual ~IReplayObserver() = default;
  // Called on the thread that changed the state.
  virtual void onReplayProgress(const ReplayState* state) = 0;
};

class IFileConnection {
 public:
  virtual ~IFileConnection() = default;
  // 0, or the loader's error code (-198 cannot open, -193 empty, -180 too large).
  virtual int32_t openLog(const std::string& path) = 0;
  virtual int32_t play() = 0;
  virtual int32_t stop() = 0;
  // A factor of 0 or below keeps the speed.
  virtual int32_t setSpeed(double factor) = 0;
  virtual int32_t seek(uint32_t position) = 0;
  // -2997 when already listed.
  virtual int32_t addReplayObserver(IReplayObserver* observer) = 0;
  virtual int32_t removeReplayObserver(IReplayObserver* observer) = 0;
};

}  // namespace Pelorvane

// A recorded VOR log replayed as a device port: a thread "RecordedPort" hands the log's elements
// to the device observers in order, as a gateway would have sent them (frames in their BDTP
// envelope, sentences and other bytes as logged), waiting the recorded gaps divided by the speed.
// It cannot be written to: every IDevice_s operation answers -3.
//
// Threads: the IFileConnection operations may be called from any thread, also while the replay
// runs; stop returns at once, even in the middle of a long wait. Device observers are called on
// the replay thread; replay observers on the thread that changed the state.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "link/IDevice.h"
#include "link/IFileConnection.h"
#include "link/PeloThread.h"
#include "logs/VORDoc.h"

namespace Pelorvane {

class RecordedPort : public IDevice_s, public IFileConnection, public IPeloThreadObserver {
 public:
  RecordedPort();
  ~RecordedPort() override;
  RecordedPort(const RecordedPort&) = delete;
  RecordedPort& operator=(const RecordedPort&) = delete;

  int32_t openLog(const std::string& path) override;
  // Continues from the current position.
  int32_t play() override;
  int32_t stop() override;
  int32_t setSpeed(double factor) override;
  // A position past the end is the end.
  int32_t seek(uint32_t position) override;
  int32_t addReplayObserver(IReplayObserver* observer) override;
  int32_t removeReplayObserver(IReplayObserver* observer) override;

  int threadRunLoop() override;

  ReplayState state() const;

 private:
  bool atEnd() const { return position_.position() >= end_.position(); }
  void notifyProgress();
  // Waits the gap to the element at the position, scaled by the speed as it changes, on the
  // process's wait clock; false when the replay should not go on at once (stop, or the position
  // was moved).
  bool waitGap(std::unique_lock<std::recursive_mutex>& lock, uint64_t gap100ns);

  VORDoc document_;
  mutable std::recursive_mutex replayMutex_;  // everything below
  std::condition_variable_any wake_;
  VORDoc::iterator position_;
  VORDoc::iterator end_;
  std::vector<IReplayObserver*> replayObservers_;
  std::unique_ptr<PeloThread> thread_;
  double speed_ = 1.0;
  uint64_t firstTime_ = 0;
  uint64_t lastTime_ = 0;
  uint64_t currentTime_ = 0;
  ReplayState state_;
  bool stopRequested_ = false;
  uint64_t moves_ = 0;  // counts seeks, so a delivery does not advance past a new position
};

}  // namespace Pelorvane

#include "logs/RecordedPort.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "foundation/DesktopErr.h"
#include "foundation/PeloBuf.h"
#include "foundation/WaitClock.h"
#include "foundation/ZVRErrorCode.h"
#include "link/StreamSerialiser_BDTP.h"

namespace Pelorvane {

namespace {

constexpr uint64_t kTicksPerSecond = 10000000;  // 100-ns units

// The bytes a gateway would have sent for an element; empty for tags, which are not traffic.
std::vector<uint8_t> wireBytes(const VORElementView& e) {
  if (e.data == nullptr || e.length == 0 || e.variant.primary == kVariantInfoTag) return {};
  if (!holdsRuvFrame(e.variant)) return std::vector<uint8_t>(e.data, e.data + e.length);
  // Frames are kept without their envelope; the receive path expects it.
  PeloBuf_s message{e.length, e.length, 0, const_cast<uint8_t*>(e.data)};
  StreamSerialiser_BDTP envelope;
  const std::unique_ptr<PeloBuf> framed = envelope.serialise(&message);
  if (!framed) return {};
  return std::vector<uint8_t>(framed->data(), framed->data() + framed->size());
}

}  // namespace

RecordedPort::RecordedPort() : position_(document_.begin()), end_(document_.end()) {}

RecordedPort::~RecordedPort() { stop(); }

int32_t RecordedPort::openLog(const std::string& path) {
  try {
    document_.load(path);
  } catch (const DesktopErr& e) {
    return e.code();
  }
  std::lock_guard lock(replayMutex_);
  end_ = document_.end();
  position_ = document_.begin();
  ++moves_;
  const uint64_t count = end_.position();
  firstTime_ = position_.getTimestamp();
  lastTime_ = count > 0 ? document_.iteratorAt(static_cast<uint32_t>(count - 1)).getTimestamp() : 0;
  currentTime_ = firstTime_;
  state_ = ReplayState{};
  // The count of what the replay walks, so progress reaches its end.
  state_.elementCount = count;
  state_.durationSeconds = lastTime_ > firstTime_ ? (lastTime_ - firstTime_) / kTicksPerSecond : 0;
  notifyProgress();
  wake_.notify_all();
  return ZVR_OK;
}

int32_t RecordedPort::play() {
  stop();
  // The thread's own lock is taken before the replay lock on the replay thread; so here too.
  auto thread = std::make_unique<PeloThread>("RecordedPort", false);
  thread->setObserver(this);
  std::lock_guard lock(replayMutex_);
  stopRequested_ = false;
  thread_ = std::move(thread);
  thread_->start();
  return ZVR_OK;
}

int32_t RecordedPort::stop() {
  std::unique_ptr<PeloThread> thread;
  {
    std::lock_guard lock(replayMutex_);
    if (!thread_) return ZVR_OK;
    stopRequested_ = true;
    thread = std::move(thread_);
  }
  wake_.notify_all();
  thread->stop();
  thread->clearObserver();
  return ZVR_OK;
}

int32_t RecordedPort::setSpeed(double factor) {
  if (factor > 0) {
    std::lock_guard lock(replayMutex_);
    speed_ = factor;
  }
  wake_.notify_all();  // a running wait takes the new speed
  return ZVR_OK;
}

int32_t RecordedPort::seek(uint32_t position) {
  {
    std::lock_guard lock(replayMutex_);
    position_ = position >= end_.position() ? end_ : document_.iteratorAt(position);
    ++moves_;
  }
  wake_.notify_all();
  return ZVR_OK;
}

int32_t RecordedPort::addReplayObserver(IReplayObserver* observer) {
  std::lock_guard lock(replayMutex_);
  if (std::find(replayObservers_.begin(), replayObservers_.end(), observer) !=
      replayObservers_.end()) {
    return ZVR_OBSERVER_DUPLICATE;
  }
  replayObservers_.push_back(observer);
  return ZVR_OK;
}

int32_t RecordedPort::removeReplayObserver(IReplayObserver* observer) {
  std::lock_guard lock(replayMutex_);
  replayObservers_.erase(std::remove(replayObservers_.begin(), replayObservers_.end(), observer),
                         replayObservers_.end());
  return ZVR_OK;
}

ReplayState RecordedPort::state() const {
  std::lock_guard lock(replayMutex_);
  return state_;
}

void RecordedPort::notifyProgress() {
  for (IReplayObserver* observer : replayObservers_) {
    if (observer != nullptr) observer->onReplayProgress(&state_);
  }
}

int RecordedPort::threadRunLoop() {
  std::unique_lock lock(replayMutex_);
  if (stopRequested_) return 0;
  if (atEnd()) {
    // Nothing to deliver until a seek or a new log moves the position, or the replay stops.
    wake_.wait(lock, [&] { return stopRequested_ || !atEnd(); });
    return 0;
  }
  state_.playing = true;
  while (!atEnd() && !stopRequested_) {
    const VORDoc::iterator at = position_;
    const uint64_t moves = moves_;
    currentTime_ = at.getTimestamp();
    state_.position = at.position();
    state_.elapsedSeconds =
        currentTime_ > firstTime_ ? (currentTime_ - firstTime_) / kTicksPerSecond : 0;
    const std::vector<uint8_t> bytes = wireBytes(at.getElement());
    lock.unlock();
    if (!bytes.empty()) notifyRxData(bytes.data(), bytes.size());
    lock.lock();
    if (moves != moves_) continue;  // a seek during the delivery: go on from there
    ++position_;
    if (atEnd()) state_.playing = false;
    notifyProgress();
    if (atEnd()) break;
    const uint64_t next = position_.getTimestamp();
    // A time stamp before the previous one (a clock set back) means no wait, not a huge one.
    if (!waitGap(lock, next > currentTime_ ? next - currentTime_ : 0)) continue;
  }
  return 0;
}

bool RecordedPort::waitGap(std::unique_lock<std::recursive_mutex>& lock, uint64_t gap100ns) {
  WaitClock& clock = WaitClock::process();
  const float gapMs = static_cast<float>(gap100ns) / 10000.0f;
  const WaitClock::TimePoint start = clock.now();
  const uint64_t moves = moves_;
  for (;;) {
    const double speed = speed_;
    const double ms = std::min<double>(gapMs / speed, UINT32_MAX);
    const auto waitMs = std::chrono::milliseconds(static_cast<uint32_t>(ms));
    // A new speed ends this wait; the next measures the gap from the same start at that speed.
    const bool interrupted = clock.waitUntil(wake_, lock, start + waitMs, [&] {
      return stopRequested_ || moves != moves_ || speed != speed_;
    });
    if (!interrupted) return true;
    if (stopRequested_ || moves != moves_) return false;
  }
}

}  // namespace Pelorvane

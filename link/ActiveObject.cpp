#include "link/ActiveObject.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "foundation/ThreadName.h"

namespace Pelorvane {

namespace {
using Clock = std::chrono::steady_clock;
}  // namespace

EventSignal::EventSignal(std::string name)
    : name_(std::move(name)), fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
}

EventSignal::~EventSignal() { ::close(fd_); }

void EventSignal::notify() {
  const uint64_t one = 1;
  (void)!::write(fd_, &one, sizeof one);
}

void EventSignal::take() {
  uint64_t count;
  (void)!::read(fd_, &count, sizeof count);
}

bool EventSignal::wait(int milliseconds) {
  pollfd fds{fd_, POLLIN, 0};
  const bool woken = ::poll(&fds, 1, milliseconds) > 0;
  take();
  return woken;
}

ActiveObject::ActiveObject(std::string name) : name_(std::move(name)), signal_(name_) {}

ActiveObject::~ActiveObject() { stop(); }

[[gnu::hot]] bool ActiveObject::post(ActiveObjectEvent* event, std::string_view source) {
  if (event == nullptr) return false;
  const bool onWorker = std::this_thread::get_id() == workerId_.load();
  if (onWorker && !queued_.load()) {
    // Nothing from another thread waits, so this keeps its place in the order without the lock;
    // the worker's own final drain sees it.
    if (!running_) return false;
    event->setSource(source);
    own_.push_back(event);
    return true;
  }
  {
    // Checked under the queue lock, so an event is either refused or seen by the final drain.
    std::lock_guard lock(queueMutex_);
    if (!running_) return false;
    event->setSource(source);
    queue_.push_back(event);
    queued_.store(true);
  }
  // The worker looks at the queue before it waits, so its own posts need no wake-up.
  if (!onWorker) signal_.notify();
  return true;
}

bool ActiveObject::addSource(IActiveObjectSource* source) {
  if (source == nullptr) return false;
  {
    std::lock_guard lock(sourcesMutex_);
    if (!running_) return false;
    if (std::none_of(sources_.begin(), sources_.end(),
                     [&](const Source& s) { return s.source == source; })) {
      sources_.push_back({source, {}, false});
    }
  }
  signal_.notify();  // the worker's wait takes the new descriptor in
  return true;
}

void ActiveObject::removeSource(IActiveObjectSource* source) {
  std::unique_lock lock(sourcesMutex_);
  std::erase_if(sources_, [&](const Source& s) { return s.source == source; });
  if (std::this_thread::get_id() == workerId_.load()) return;
  if (!waiting_ || std::find(polled_.begin(), polled_.end(), source) == polled_.end()) return;
  const uint64_t seen = waitsEnded_;
  ++removersWaiting_;
  signal_.notify();
  waitEnded_.wait(lock, [&] { return waitsEnded_ != seen; });
  --removersWaiting_;
}

void ActiveObject::watchSourcesNow() {
  watchNow_ = true;
  if (std::this_thread::get_id() != workerId_.load()) signal_.notify();
}

bool ActiveObject::registerObserver(IActiveObjectObserver_s* observer) {
  auto event = std::make_unique<RegisterObserverEvent>(observer);
  if (!post(event.get(), "ActiveObject::registerObserver")) return false;
  event.release();
  return true;
}

void ActiveObject::unregisterObserver(IActiveObjectObserver_s* observer) {
  auto event = std::make_unique<UnregisterObserverEvent>(observer);
  std::future<void> done = event->done();
  if (!post(event.get(), "ActiveObject::unregisterObserver")) return;
  event.release();
  // Events queued before this one may still be delivered to the observer; an owner destroying
  // it right after unregistering must not be called afterwards.
  if (std::this_thread::get_id() != workerId_.load()) done.wait();
}

void ActiveObject::start() {
  stop();
  // Running from here on, so a post right after start() is taken rather than refused.
  running_ = true;
  worker_ = std::thread([this] { run(); });
  workerId_ = worker_.get_id();
  setThreadName(worker_.native_handle(), name_);
}

void ActiveObject::stop() {
  running_ = false;
  signal_.notify();
  // From an observer on the worker: the worker ends after this event; its owner joins it.
  if (std::this_thread::get_id() == workerId_.load()) return;
  if (worker_.joinable()) worker_.join();
  workerId_ = std::thread::id();
  discardQueue();
}

bool ActiveObject::isStarted() const { return workerId_.load() != std::thread::id(); }

bool ActiveObject::isRunning() const {
  return running_ && std::this_thread::get_id() != workerId_.load();
}

void ActiveObject::run() {
  workerId_ = std::this_thread::get_id();  // before the first event, for isRunning()
  while (running_) step();
  discardQueue();
}

void ActiveObject::discard(Events& events, size_t from) {
  for (size_t i = from; i < events.size(); ++i) ActiveObjectEvent::dispose(events[i]);
  events.clear();
}

// Called by the worker when it ends, or by stop() once the worker has been joined.
void ActiveObject::discardQueue() {
  discard(batch_, next_);
  next_ = 0;
  discard(own_, ownNext_);
  ownNext_ = 0;
  std::lock_guard lock(queueMutex_);
  discard(queue_, 0);
  queued_.store(false);
}

// In posting order: the rest of the batch, then the worker's own posts (made while no other
// waited), then the queue; the lock only when the queue holds something.
[[gnu::hot]] ActiveObjectEvent* ActiveObject::nextEvent() {
  if (next_ < batch_.size()) return batch_[next_++];
  if (ownNext_ < own_.size()) return own_[ownNext_++];
  batch_.clear();
  next_ = 0;
  own_.clear();
  ownNext_ = 0;
  if (queued_.load()) {
    std::lock_guard lock(queueMutex_);
    batch_.swap(queue_);
    queued_.store(false);
  }
  return next_ < batch_.size() ? batch_[next_++] : nullptr;
}

[[gnu::hot]] void ActiveObject::step() {
  ActiveObjectEvent* event = nextEvent();
  if (event == nullptr) {
    waitForWork();
    return;
  }
  try {
    deliver(event);
  } catch (...) {
    // A fault in this step's own work ends the step, never the worker.
  }
  ActiveObjectEvent::dispose(event);
}

// Sleeps until a post, a stop, a watched descriptor or the end of a source's quiet time, and
// serves the sources that are ready or due.
[[gnu::hot]] void ActiveObject::waitForWork() {
  pollfd fds[8];
  nfds_t count = 0;
  fds[count++] = {signal_.fd(), POLLIN, 0};
  Clock::time_point now{};
  auto wake = Clock::time_point::max();
  {
    std::lock_guard lock(sourcesMutex_);
    polled_.clear();
    if (watchNow_.exchange(false)) {
      for (Source& s : sources_) s.quiet = false;
    }
    // A source whose quiet time is over reads at once: its descriptor is not asked first, which
    // would only cost one more system call a block on a busy line. Only a quiet source needs the
    // time.
    if (std::any_of(sources_.begin(), sources_.end(), [](const Source& s) { return s.quiet; })) {
      now = Clock::now();
      if (serveDue(now)) return;
    }
    for (const Source& s : sources_) {
      if (s.quiet) {
        wake = std::min(wake, s.quietUntil);
      } else if (count < std::size(fds)) {
        fds[count++] = {s.source->sourceFd(), POLLIN, 0};
        polled_.push_back(s.source);
      }
    }
    waiting_ = true;
  }
  timespec timeout{};
  if (wake != Clock::time_point::max()) {
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(wake - now);
    timeout = {static_cast<time_t>(left.count() / 1000000000),
               static_cast<long>(left.count() % 1000000000)};
  }
  const int ready =
      ::ppoll(fds, count, wake != Clock::time_point::max() ? &timeout : nullptr, nullptr);
  // One hold of the lock for the wait's end and the reads that follow.
  std::lock_guard lock(sourcesMutex_);
  waiting_ = false;
  ++waitsEnded_;
  if (removersWaiting_ > 0) waitEnded_.notify_all();
  if (ready > 0) {
    if (fds[0].revents != 0) signal_.take();
    for (nfds_t i = 1; i < count; ++i) {
      if (fds[i].revents != 0) serve(polled_[i - 1]);
    }
  }
  // The wait that ended a quiet time goes straight on to the read.
  if (wake != Clock::time_point::max()) serveDue(Clock::now());
}

bool ActiveObject::serveDue(Clock::time_point now) {
  bool served = false;
  for (size_t i = 0; i < sources_.size();) {
    Source& s = sources_[i];
    if (!s.quiet || s.quietUntil > now) {
      ++i;
      continue;
    }
    IActiveObjectSource* source = s.source;
    s.quiet = false;
    serve(source);
    served = true;
    // The call may have removed sources; start over, skipping those already served.
    i = 0;
  }
  return served;
}

[[gnu::hot]] void ActiveObject::serve(IActiveObjectSource* source) {
  const auto listed = [&] {
    return std::find_if(sources_.begin(), sources_.end(),
                        [&](const Source& s) { return s.source == source; });
  };
  if (listed() == sources_.end()) return;  // removed while the worker waited
  std::chrono::microseconds quiet{0};
  try {
    quiet = source->onSourceReady();
  } catch (...) {
    // A failing source must not end the worker.
  }
  auto it = listed();  // the source may have removed itself
  if (it != sources_.end()) {
    it->quiet = quiet.count() > 0;
    if (it->quiet) it->quietUntil = Clock::now() + quiet;
  }
}

[[gnu::hot]] void ActiveObject::deliver(ActiveObjectEvent* event) {
  switch (event->type()) {
    case ActiveObjectEvent::kRegisterObserver: {
      auto* observer = static_cast<RegisterObserverEvent*>(event)->observer();
      if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end()) {
        observers_.push_back(observer);
      }
      return;
    }
    case ActiveObjectEvent::kUnregisterObserver: {
      auto* observer = static_cast<UnregisterObserverEvent*>(event)->observer();
      observers_.erase(std::remove(observers_.begin(), observers_.end(), observer),
                       observers_.end());
      return;
    }
    default:
      for (IActiveObjectObserver_s* observer : observers_) {
        try {
          observer->onEvent(event);
        } catch (...) {
          // One bad observer must not stop delivery to the others.
        }
      }
  }
}

}  // namespace Pelorvane

/*
 * Runs file transfers against a simulated gateway and decides when the client's waits end. On the
 * stepped clock, beginWait() records each wait, WaitDriver's thread asks its callback about the
 * newest one, and requestEnd() leaves a note that wait() picks up on the waiting thread.
 * EventRecorder and ReplyTap gather what the client reports and receives, and inStep() compares
 * that with the simulator's own records. A test calls start(), then waitDone(), and flushLink()
 * only once the client is idle.
 */
#include "programming/filetransfer/testing/TransferBench.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "commands/Connection.h"
#include "commands/IRuntime.h"
#include "nmea/devices/NMEADeviceInfo.h"

namespace Pelorvane::Testing {
namespace {

using namespace std::chrono_literals;

constexpr uint8_t kFlushMarker = 0x7F;  // an FT sub-command no device knows

std::shared_ptr<NMEADeviceInfo> target(uint64_t name, uint8_t address, bool local,
                                       uint16_t firmware) {
  auto device = std::make_shared<NMEADeviceInfo>(NMEAname(name), address, true, false, local);
  if (firmware != 0) {
    DecodeNMEAProductInfo_s reply{};
    // 3100 gives "1.000,3.100" and 2005 gives "1.000,2.005": adding 1000 and dropping the first
    // digit keeps the leading zeros of the thousandths.
    const std::string version = "1.000," + std::to_string(firmware / 1000) + "." +
                                std::to_string(firmware % 1000 + 1000).substr(1);
    std::copy(version.begin(), version.end(), reply.softwareVersion);
    device->applyProductInfo(reply);
  }
  return device;
}

}  // namespace

std::vector<int64_t> LengthRecordingClock::lengths() {
  std::lock_guard lock(mutex_);
  return lengths_;
}

void LengthRecordingClock::requestEnd(size_t index) {
  std::lock_guard lock(mutex_);
  endRequested_ = index;
}

// Stores the length before the base class hears of the wait. WaitDriver::run() reads waitCount()
// first and then uses it to index lengths(), so the entry must exist by the time the count shows
// the wait.
void LengthRecordingClock::beginWait(TimePoint deadline) {
  const auto length = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now());
  {
    std::lock_guard lock(mutex_);
    lengths_.push_back(length.count());
    current_ = lengths_.size() - 1;
  }
  SteppedWaitClock::beginWait(deadline);
}

// Needs beginWait() first, so that current_ is a real index and an empty request (kNone) cannot
// match it. Indexes only grow, so a late request for an older wait matches nothing either. A
// matching request is used up here, the clock jumps to the deadline, and the caller returns
// without blocking.
void LengthRecordingClock::wait(std::condition_variable_any& wake, Lockable& lock,
                                TimePoint deadline) {
  bool end;
  {
    std::lock_guard own(mutex_);
    end = endRequested_ == current_;
    if (end) endRequested_ = kNone;
  }
  if (end) {
    advanceTo(deadline);
    return;
  }
  SteppedWaitClock::wait(wake, lock, deadline);
}

// thread_ is the last member, so clock_ and ends_ are ready before run() starts using them.
WaitDriver::WaitDriver(LengthRecordingClock& clock, std::function<bool(const Wait&)> ends)
    : clock_(clock), ends_(std::move(ends)), thread_([this](std::stop_token s) { run(s); }) {}

WaitDriver::~WaitDriver() {
  thread_.request_stop();
  thread_.join();
}

void WaitDriver::run(std::stop_token stop) {
  size_t firstOpen = 0;  // waits before it have been ended here
  while (!stop.stop_requested()) {
    const size_t count = clock_.waitCount();
    if (count > firstOpen) {
      const size_t latest = count - 1;
      const std::vector<int64_t> lengths = clock_.lengths();
      if (ends_(Wait{latest, lengths[latest]})) {
        clock_.requestEnd(latest);
        // After wait 2 is ended firstOpen is 3, so `ends_` is not asked again until a fourth wait
        // raises the count to 4.
        firstOpen = latest + 1;
        continue;
      }
    }
    std::this_thread::sleep_for(1ms);
  }
}

void ReplyTap::onStreamEvent(int code) {
  if (code != ZVR_STREAM_CLOSED) return;
  std::lock_guard lock(mutex_);
  if (!waitsWhenClosed_) waitsWhenClosed_ = clock_.lengths().size();
}

std::optional<size_t> ReplyTap::waitsWhenClosed() const {
  std::lock_guard lock(mutex_);
  return waitsWhenClosed_;
}

void ReplyTap::onRuvFrame(PeloBuf_s& message) {
  if (message.data == nullptr || message.length == 0) return;
  const uint8_t id = message.data[0];
  // Index 15 needs at least 16 bytes, so the length is tested first; a shorter 0x93 message is not
  // counted.
  const bool fromNode = id == 0x93 && message.length > 15 && message.data[15] == 0xC1;
  if (id == 0xC1 || fromNode) ++count_;
}

void EventRecorder::onEvent(std::shared_ptr<const FSMEvent> event) {
  {
    std::lock_guard lock(mutex_);
    events_.push_back(event);
    threads_.insert(std::this_thread::get_id());
  }
  completed_.notify_all();
}

std::vector<uint32_t> EventRecorder::progress() const {
  std::lock_guard lock(mutex_);
  std::vector<uint32_t> out;
  for (const auto& e : events_) {
    if (e->name() == "OnProgress") out.push_back(e->progress());
  }
  return out;
}

std::vector<int32_t> EventRecorder::completions() const {
  std::lock_guard lock(mutex_);
  std::vector<int32_t> out;
  for (const auto& e : events_) {
    if (e->name() == "OnComplete") out.push_back(e->code());
  }
  return out;
}

size_t EventRecorder::threadCount() const {
  std::lock_guard lock(mutex_);
  return threads_.size();
}

bool EventRecorder::calledOn(std::thread::id thread) const {
  std::lock_guard lock(mutex_);
  return threads_.contains(thread);
}

// Events are kept, so a completion that came before the call satisfies it at once. The timeout is
// real time, not the stepped clock's.
bool EventRecorder::waitForCompletion(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return completed_.wait_for(lock, timeout, [this] {
    return std::any_of(events_.begin(), events_.end(),
                       [](const auto& e) { return e->name() == "OnComplete"; });
  });
}

RuvFTTimings shortTimings() {
  RuvFTTimings t;
  t.ackTimeoutLocal = 300;
  t.ackTimeoutRemote = 5000;
  t.xonWait = 900;
  t.drainPause = 50;
  t.settleDelay = 100;
  t.endLinger = 150;
  t.transferDeadline = 3600000;
  return t;
}

TransferBench::TransferBench(RuvFTTimings timings, int64_t pacingMs, uint32_t baud,
                             bool steppedClock) {
  std::string pattern = (std::filesystem::temp_directory_path() / "ruvft-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("TransferBench: no folder");
  folder_ = pattern;
  node_ = &gateway_.addReceiverNode({kNode, 0x1111'2222'3333'4435ULL, 0x0140, 2000035, false});
  runtime_ = createRuntime("Serial", kRuntimeSerial);
  if (runtime_->serialConnection()->open(gateway_.portPath(), baud) != 0) {
    // A constructor that throws gets no destructor call, so the runtime has to be destroyed here.
    destroyRuntime(runtime_);
    throw std::runtime_error("TransferBench: the port did not open");
  }
  IRuv& ruv = *runtime_;
  client_ = std::make_unique<RuvFTClient>(&ruv, logFolder().string(), pacingMs, timings,
                                          steppedClock ? &clock_ : nullptr);
}

// The client goes first because it uses the runtime's link and may be waiting on clock_. The
// runtime goes before gateway_, a member, takes the other end of the port away. Errors in removing
// the folder are dropped, so none is thrown from here.
TransferBench::~TransferBench() {
  client_.reset();
  destroyRuntime(runtime_);
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

std::string TransferBench::writeSource(size_t size, const std::string& name,
                                       std::vector<uint8_t>* content, uint32_t seed) {
  std::vector<uint8_t> bytes(size);
  // The same seed and size give the same bytes, as unsigned arithmetic wraps at 32 bits. Seed 1
  // starts x at 2654435762; the first step makes its upper half 0x965F, so the first byte is 0x5F.
  uint32_t x = seed * 2654435761u + 1;
  for (uint8_t& b : bytes) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 16);
  }
  const std::filesystem::path path = folder_ / name;
  // The stream is a temporary, closed at the end of this statement, so the file is flushed before
  // its path is returned.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(size));
  if (content != nullptr) *content = bytes;
  return path.string();
}

std::shared_ptr<NMEADeviceInfo> TransferBench::gatewayTarget(uint16_t firmware) const {
  return target(0x1111'2222'3333'4400ULL, kGatewayAddress, true, firmware);
}

// Name and address must stay the same as those given to addReceiverNode() in the constructor.
std::shared_ptr<NMEADeviceInfo> TransferBench::nodeTarget(uint16_t firmware) const {
  return target(0x1111'2222'3333'4435ULL, kNode, false, firmware);
}

bool TransferBench::start(const std::string& path, const std::shared_ptr<NMEADeviceInfo>& target) {
  if (!client_->transfer(logger_, &events_, path, target)) return false;
  IRuv& ruv = *runtime_;
  // Taken off before it is added, so a repeated start() registers the tap anew, after the client's
  // transfer() call.
  ruv.removeObserver(&tap_);
  ruv.addObserver(&tap_);
  return true;
}

// Reads the simulator's records before the client's counts, so a reply that arrives in between
// cannot make an earlier one look handled. With 3 blocks and 2 replies on record it holds for up
// to 4 progress events and at least 2 tapped messages.
bool TransferBench::inStep() {
  using Simulator::FtEvent;
  size_t replies = 0;
  size_t blocks = 0;
  for (const Simulator::FileReceiver* device : {&gateway_.receiver(), node_}) {
    for (const Simulator::FtRecord& r : device->records()) {
      if (r.event == FtEvent::kBlock) ++blocks;
      if (r.event == FtEvent::kAck || r.event == FtEvent::kXoff || r.event == FtEvent::kXon ||
          r.event == FtEvent::kDeviceAbort || r.event == FtEvent::kAbortAck) {
        ++replies;
      }
    }
  }
  const size_t progress = events_.progress().size();
  return blocks + 1 >= progress && tap_.count() >= replies;
}

// The completion event can come while the client is still busy, so idleness is polled afterwards.
// Both stages share one deadline.
bool TransferBench::waitDone(std::chrono::milliseconds timeout) {
  const auto giveUp = std::chrono::steady_clock::now() + timeout;
  if (!events_.waitForCompletion(timeout)) return false;
  while (client_->isBusy()) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Sends a marker behind the client's messages and waits until the gateway has recorded it. The
// count is taken before sending: from 2 it waits for 3, so an earlier marker cannot pass for this
// one. False when the send is refused or 30 s run out.
bool TransferBench::flushLink() {
  const uint8_t marker[] = {kFlushMarker, 0, 0, 0, 0, 0, 0, 0};
  IRuv& ruv = *runtime_;
  const size_t before = gateway_.receiver().count(Simulator::FtEvent::kOther);
  if (ruv.send(0xC1, sizeof marker, marker) != 0) return false;
  return gateway_.receiver().waitFor(Simulator::FtEvent::kOther, before + 1, 30s);
}

std::vector<std::filesystem::path> TransferBench::sessionLogs() const {
  std::vector<std::filesystem::path> out;
  std::error_code ignored;
  // With the error code a missing log folder gives an empty list instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator(logFolder(), ignored)) {
    if (entry.path().filename().string().find("-ruvft") != std::string::npos) {
      out.push_back(entry.path());
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> TransferBench::readLines(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace Pelorvane::Testing

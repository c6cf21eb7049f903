#include "link/ComPortUart.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <set>

#include "foundation/ThreadName.h"
#include "foundation/TraceLogFile.h"
#include "foundation/ZVRErrorCode.h"

namespace DeviceLib {

namespace {

using namespace Pelorvane;

constexpr int kReaderWaitMs = 10;  // pace of a pending autobaud request
constexpr auto kCloseDrain = std::chrono::milliseconds(100);

struct SpeedEntry {
  uint32_t baud;
  speed_t speed;
};

constexpr SpeedEntry kSpeeds[] = {
    {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},
    {38400, B38400},     {57600, B57600},     {115200, B115200},   {230400, B230400},
    {460800, B460800},   {500000, B500000},   {576000, B576000},   {921600, B921600},
    {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000}, {2000000, B2000000},
    {3000000, B3000000}, {4000000, B4000000},
};

bool speedFor(uint32_t baud, speed_t& speed) {
  for (const auto& entry : kSpeeds) {
    if (entry.baud == baud) {
      speed = entry.speed;
      return true;
    }
  }
  return false;
}

// Device paths this process holds open, so a second port object on one device can be told apart
// from another program holding it.
std::mutex registryMutex;
std::set<std::string>& openPaths() {
  static std::set<std::string> paths;
  return paths;
}

std::string canonicalPath(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

}  // namespace

ComPortUart::ComPortUart(const char* portName, std::string deviceName,
                         const BaudRateProfile& profile, uint64_t rxRingSize, uint64_t txRingSize,
                         Reception reception)
    : SerialInterfaceSimulatable(portName != nullptr ? portName : "", profile),
      deviceName_(std::move(deviceName)),
      reception_(reception),
      rxRing_(rxRingSize),
      txRing_(txRingSize) {
  stopFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  stats_.setEnabled(true);
}

ComPortUart::~ComPortUart() {
  close();
  if (stopFd_ >= 0) ::close(stopFd_);
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

bool ComPortUart::isOpenInProcess(const std::string& deviceName) {
  std::lock_guard lock(registryMutex);
  return openPaths().count(canonicalPath(deviceName)) != 0;
}

bool ComPortUart::isOpen() const { return fd_ >= 0 && !lost_; }

int32_t ComPortUart::setOption(const char* name, void* value) {
  if (name != nullptr && std::strcmp(name, "autobaud") == 0) {
    autobaud_ = static_cast<AutobaudRequest*>(value);
    wakeReader();
  }
  return 0;
}

void ComPortUart::signalStop() {
  uint64_t one = 1;
  (void)!::write(stopFd_, &one, sizeof one);
}

void ComPortUart::clearStop() {
  uint64_t value;
  (void)!::read(stopFd_, &value, sizeof value);
}

int32_t ComPortUart::configure(int fd) {
  termios tio{};
  speed_t speed;
  if (tcgetattr(fd, &tio) != 0 || !speedFor(baudRate(), speed)) return ZVR_COM_DCB_FAILED;
  tio.c_iflag &=
      ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
  tio.c_oflag &= ~OPOST;
  tio.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
  tio.c_cflag |= CS8 | CLOCAL | CREAD;
  if (cfsetispeed(&tio, speed) != 0 || cfsetospeed(&tio, speed) != 0 ||
      tcsetattr(fd, TCSANOW, &tio) != 0) {
    return ZVR_COM_DCB_FAILED;
  }
  // With VMIN 1 a non-blocking read of an empty line gives EAGAIN, so 0 bytes means hang-up.
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
  if (tcsetattr(fd, TCSANOW, &tio) != 0) return ZVR_COM_TIMEOUTS_FAILED;
  // DTR and RTS stay low, as the gateways expect; a pseudo-terminal has no modem lines.
  int lines = TIOCM_DTR | TIOCM_RTS;
  (void)ioctl(fd, TIOCMBIC, &lines);
  tcflush(fd, TCIOFLUSH);
  return 0;
}

int32_t ComPortUart::open() {
  std::lock_guard lock(portMutex_);
  if (stopFd_ < 0 || wakeFd_ < 0) return ZVR_COM_OPEN_FAILED;
  if (fd_ >= 0) {
    const int32_t rc = close();
    if (rc != 0) return rc;
  }
  // A port that another program holds (its lock, or its exclusive mode) reads as -98, as a
  // second open in this process does, so the user is told to close that program rather than to
  // pick another port.
  const int fd = ::open(deviceName_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == EBUSY ? ZVR_PORT_CREATE_FAILED : ZVR_COM_OPEN_FAILED;
  // The lock comes first: exclusive mode set on a terminal another program holds would outlive
  // our failed attempt and lock that program out of its own reopen.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd);
    return error == EWOULDBLOCK ? ZVR_PORT_CREATE_FAILED : ZVR_COM_OPEN_FAILED;
  }
  (void)ioctl(fd, TIOCEXCL);
  const int32_t rc = configure(fd);
  if (rc != 0) {
    // A failed open leaves the port closed, with no handle and no thread behind it.
    releaseDevice(fd);
    return rc;
  }
  heldPath_ = canonicalPath(deviceName_);
  {
    std::lock_guard reg(registryMutex);
    openPaths().insert(heldPath_);
  }
  clearStop();
  waitCancelled_ = false;
  lost_ = false;
  fd_ = fd;
  writerRunning_ = true;
  writer_ = std::thread([this] { writerLoop(); });
  if (reception_ == Reception::kReaderThread) {
    readerRunning_ = true;
    reader_ = std::thread([this] { readerLoop(); });
  }
  return 0;
}

void ComPortUart::releaseDevice(int fd) {
  (void)ioctl(fd, TIOCNXCL);
  tcflush(fd, TCOFLUSH);
  ::close(fd);
}

int32_t ComPortUart::close() {
  std::lock_guard lock(portMutex_);
  const int fd = fd_;
  if (fd < 0) return 0;
  signalStop();
  readerRunning_ = false;
  {
    std::lock_guard tx(txMutex_);
    writerRunning_ = false;
  }
  txWork_.notify_all();
  if (reader_.joinable()) reader_.join();
  if (writer_.joinable()) writer_.join();
  // Give the driver a moment to send what it already took, then drop the rest so that closing
  // never waits on a device that stopped reading.
  const auto deadline = std::chrono::steady_clock::now() + kCloseDrain;
  int queued = 0;
  while (!lost_ && ioctl(fd, TIOCOUTQ, &queued) == 0 && queued > 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  (void)ioctl(fd, TIOCNXCL);
  tcflush(fd, TCOFLUSH);
  const int rc = ::close(fd);
  fd_ = -1;
  lost_ = false;
  {
    std::lock_guard reg(registryMutex);
    openPaths().erase(heldPath_);
  }
  { std::lock_guard rx(rxMutex_); }
  rxArrived_.notify_all();
  traceDropped("until the close");
  return rc == 0 ? 0 : ZVR_COM_CLOSE_FAILED;
}

void ComPortUart::markLost() {
  lost_ = true;
  readerRunning_ = false;
  {
    std::lock_guard tx(txMutex_);
    writerRunning_ = false;
  }
  signalStop();
  txWork_.notify_all();
  { std::lock_guard rx(rxMutex_); }
  rxArrived_.notify_all();
}

void ComPortUart::readerLoop() {
  Pelorvane::setCurrentThreadDescription("ComPortRead");
  const int fd = fd_;
  while (readerRunning_) {
    autobaudStep();
    moveSimulated();
    // Idle, the reader sleeps until the line, a stop or a wake-up needs it; a timer here would
    // cost processor time on every idle port. Only a pending autobaud request is paced.
    const int timeout = autobaudPending() ? kReaderWaitMs : -1;
    pollfd fds[3] = {{fd, POLLIN, 0}, {stopFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    const int ready = ::poll(fds, 3, timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      markLost();
      break;
    }
    if (fds[1].revents != 0) break;
    if (fds[2].revents != 0) {
      uint64_t value;
      (void)!::read(wakeFd_, &value, sizeof value);
    }
    if (fds[0].revents & POLLIN) {
      if (readIntoRing(fd) >= 0) continue;
      markLost();  // 0 bytes or an error: the line hung up or the device went away
      break;
    }
    if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      markLost();
      break;
    }
  }
}

bool ComPortUart::autobaudPending() const {
  AutobaudRequest* request = autobaud_;
  if (request == nullptr) return false;
  const int32_t state = std::atomic_ref(request->state).load();
  return state == AutobaudRequest::kRequested || state == AutobaudRequest::kAccepted;
}

void ComPortUart::wakeReader() {
  uint64_t one = 1;
  (void)!::write(wakeFd_, &one, sizeof one);
}

// One read straight into the ring's free space. A full ring still drains the line, so that what
// is lost is counted here rather than piling up unseen in the driver. 1 when bytes came or the
// read would block, -1 when the line is gone.
int ComPortUart::readIntoRing(int fd) {
  uint64_t room = 0;
  uint8_t* to = rxRing_.space(room);
  uint8_t scratch[kReadSize];
  const bool full = room == 0;
  const ssize_t n =
      full ? ::read(fd, scratch, sizeof scratch) : ::read(fd, to, std::min(room, kReadSize));
  if (n > 0) {
    if (full) {
      noteDropped(static_cast<uint64_t>(n));
    } else {
      rxRing_.commit(static_cast<uint64_t>(n));
      noteStored(static_cast<uint64_t>(n));
      { std::lock_guard rx(rxMutex_); }
      rxArrived_.notify_all();
    }
    return 1;
  }
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return 1;
  return -1;
}

void ComPortUart::noteStored(uint64_t n) {
  catchUpPeriods();  // bytes count in the period they arrived in
  stats_.item(DataStats::kRxBytes).add(static_cast<int32_t>(n));
}

void ComPortUart::noteDropped(uint64_t n) {
  if (n == 0) return;
  stats_.item(DataStats::kRxDropped).add(static_cast<int32_t>(n));
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard lock(dropMutex_);
  droppedUnreported_ += n;
  if (now < nextDropWarning_) return;
  nextDropWarning_ = now + kDropWarningInterval;
  trace(TraceLogFile::kWarn, "Serial", "{}: receive buffer full, {} received bytes dropped", name(),
        droppedUnreported_);
  droppedUnreported_ = 0;
}

// What a rate-limited warning held back is still reported once.
void ComPortUart::traceDropped(const char* when) {
  std::lock_guard lock(dropMutex_);
  if (droppedUnreported_ == 0) return;
  trace(TraceLogFile::kWarn, "Serial", "{}: {} more received bytes dropped {}", name(),
        droppedUnreported_, when);
  droppedUnreported_ = 0;
  nextDropWarning_ = {};
}

void ComPortUart::moveSimulated() {
  if (simRing_.used() == 0) return;
  uint64_t stored = 0;
  uint64_t dropped = 0;
  {
    std::lock_guard rx(rxMutex_);
    while (simRing_.used() > 0) {
      uint64_t held = 0;
      const uint8_t* from = simRing_.contiguous(held);
      const uint64_t n = rxRing_.write(from, held);
      stored += n;
      dropped += held - n;
      simRing_.consume(held);
    }
  }
  noteStored(stored);
  noteDropped(dropped);
  if (stored > 0) rxArrived_.notify_all();
}

void ComPortUart::handOnInjected(IReceiveSink& sink) {
  autobaudStep();
  if (simRing_.used() > 0) {
    rxRing_.rewindIfEmpty();
    moveSimulated();
    handOnHeld(sink);
  }
}

[[gnu::hot]] int64_t ComPortUart::readReceived(IReceiveSink& sink) {
  const int fd = fd_;
  if (fd < 0 || lost_) return -1;
  if (waitCancelled_) return 0;
  handOnInjected(sink);
  return readAndHandOn(fd, sink);
}

int64_t ComPortUart::pumpReceived(int timeoutMs, IReceiveSink& sink) {
  const int fd = fd_;
  if (fd < 0 || lost_) return -1;
  if (waitCancelled_) return 0;
  handOnInjected(sink);
  const int timeout =
      autobaudPending() && (timeoutMs < 0 || timeoutMs > kReaderWaitMs) ? kReaderWaitMs : timeoutMs;
  pollfd fds[3] = {{fd, POLLIN, 0}, {stopFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
  const int ready = ::poll(fds, 3, timeout);
  if (ready < 0) {
    if (errno == EINTR) return 0;
    markLost();
    return -1;
  }
  if (fds[1].revents != 0) return lost_ ? -1 : 0;
  if (fds[2].revents != 0) {
    uint64_t value;
    (void)!::read(wakeFd_, &value, sizeof value);
  }
  if (fds[0].revents & POLLIN) return readAndHandOn(fd, sink);
  if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
    markLost();
    return -1;
  }
  return 0;
}

// Reads until the line has nothing more, handing each read on at once. A read that comes back
// short has emptied the driver, so it is the last: no read that only learns there is nothing.
[[gnu::hot]] int64_t ComPortUart::readAndHandOn(int fd, IReceiveSink& sink) {
  int64_t total = 0;
  for (;;) {
    rxRing_.rewindIfEmpty();
    uint64_t room = 0;
    uint8_t* to = rxRing_.space(room);
    room = std::min(room, kReadSize);
    const ssize_t n = ::read(fd, to, room);
    if (n > 0) {
      rxRing_.commit(static_cast<uint64_t>(n));
      noteStored(static_cast<uint64_t>(n));
      total += static_cast<int64_t>(handOnHeld(sink));
      if (static_cast<uint64_t>(n) < room) return total;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return total;
    markLost();  // 0 bytes or an error: the line hung up or the device went away
    return total > 0 ? total : -1;
  }
}

[[gnu::hot]] uint64_t ComPortUart::handOnHeld(IReceiveSink& sink) {
  uint64_t total = 0;
  for (;;) {
    uint64_t held = 0;
    const uint8_t* from = rxRing_.contiguous(held);
    if (held == 0) return total;
    // Most ports have no tap: the flag spares them the lock on every block.
    if (rxTapped_.load()) {
      std::lock_guard taps(rxTapMutex_);
      if (!rxTaps_.empty()) {
        auto* copy = new uint8_t[held];
        std::memcpy(copy, from, held);
        const Pelorvane::MsgBuffer block(copy, held);
        for (ISerialTap* tap : rxTaps_) tap->onData(this, block);
      }
    }
    sink.onReceived(from, held);
    rxRing_.consume(held);
    total += held;
  }
}

void ComPortUart::holdOff(std::chrono::microseconds time) {
  if (waitCancelled_ || time.count() <= 0) return;
  pollfd fds[2] = {{stopFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
  const timespec limit{static_cast<time_t>(time.count() / 1000000),
                       static_cast<long>(time.count() % 1000000 * 1000)};
  (void)::ppoll(fds, 2, &limit, nullptr);
}

// The caller's record is read and written atomically, so it may watch the state from its thread;
// the result is published by the store of the final state.
[[gnu::hot]] void ComPortUart::autobaudStep() {
  AutobaudRequest* request = autobaud_;
  if (request == nullptr) return;
  std::atomic_ref state(request->state);
  if (state.load() == AutobaudRequest::kRequested) {
    state.store(AutobaudRequest::kAccepted);
  } else if (state.load() == AutobaudRequest::kAccepted) {
    std::atomic_ref(request->result).store(autobaudRate(baudRate()));
    state.store(AutobaudRequest::kDone);
  }
}

void ComPortUart::writerLoop() {
  Pelorvane::setCurrentThreadDescription("ComPortWrite");
  const int fd = fd_;
  while (writerRunning_) {
    {
      std::unique_lock tx(txMutex_);
      txWork_.wait(tx, [&] { return !writerRunning_ || txRing_.used() > 0; });
      if (!writerRunning_) break;
    }
    uint64_t length = 0;
    const uint8_t* piece = txRing_.contiguous(length);
    const ssize_t n = ::write(fd, piece, length);
    if (n > 0) {
      // Only what the driver took is consumed; the rest stays queued for the next pass.
      txRing_.consume(static_cast<uint64_t>(n));
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      pollfd fds[2] = {{fd, POLLOUT, 0}, {stopFd_, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0 && errno != EINTR) {
        markLost();
        break;
      }
      if (fds[1].revents != 0) break;
      if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) && !(fds[0].revents & POLLOUT)) {
        markLost();
        break;
      }
      continue;
    }
    markLost();  // the bytes stay in the ring; they go out after the next open
    break;
  }
}

uint64_t ComPortUart::write(const uint8_t* data, uint64_t len) {
  uint64_t count = 0;
  if (len > 0) {
    std::lock_guard tx(txMutex_);
    // A block that does not fit whole is refused whole: part of a frame would reach the device
    // as garbage. The caller never waits for room.
    if (isOpen() && txRing_.free() >= len) {
      {
        std::lock_guard taps(txTapMutex_);
        if (!txTaps_.empty()) {
          auto* copy = new uint8_t[len];
          std::memcpy(copy, data, len);
          Pelorvane::MsgBuffer block(copy, len);
          for (ISerialTap* tap : txTaps_) tap->onData(this, block);
        }
      }
      count = txRing_.write(data, len);
    }
  }
  if (count > 0) txWork_.notify_one();
  catchUpPeriods();
  if (count < len) stats_.item(DataStats::kTxDropped).add(static_cast<int32_t>(len - count));
  stats_.item(DataStats::kTxBytes).add(static_cast<int32_t>(count));
  return count;
}

std::unique_ptr<Pelorvane::MsgBuffer> ComPortUart::takeReceived() {
  std::lock_guard rx(rxMutex_);
  const uint64_t n = rxRing_.used();
  if (n == 0) return nullptr;
  auto* bytes = new uint8_t[n];
  rxRing_.read(bytes, n);
  auto block = std::make_unique<Pelorvane::MsgBuffer>(bytes, n);
  std::lock_guard taps(rxTapMutex_);
  for (ISerialTap* tap : rxTaps_) tap->onData(this, *block);
  return block;
}

bool ComPortUart::waitReceived(std::chrono::milliseconds timeout) {
  std::unique_lock rx(rxMutex_);
  rxArrived_.wait_for(rx, timeout, [&] { return rxRing_.used() > 0 || lost_ || waitCancelled_; });
  return rxRing_.used() > 0;
}

void ComPortUart::cancelWaitReceived() {
  {
    std::lock_guard rx(rxMutex_);
    waitCancelled_ = true;
  }
  rxArrived_.notify_all();
  wakeReader();
}

uint64_t ComPortUart::injectReceived(const uint8_t* data, uint64_t len) {
  uint64_t stored;
  {
    std::lock_guard rx(rxMutex_);
    stored = simRing_.write(data, len);
  }
  noteDropped(len - stored);
  wakeReader();
  return len;
}

namespace {
void addTap(std::mutex& mutex, std::vector<ISerialTap*>& taps, ISerialTap* tap) {
  std::lock_guard lock(mutex);
  if (std::find(taps.begin(), taps.end(), tap) == taps.end()) taps.push_back(tap);
}
void removeTap(std::mutex& mutex, std::vector<ISerialTap*>& taps, ISerialTap* tap) {
  std::lock_guard lock(mutex);
  auto it = std::find(taps.begin(), taps.end(), tap);
  if (it != taps.end()) taps.erase(it);
}
}  // namespace

void ComPortUart::addTxTap(ISerialTap* tap) { addTap(txTapMutex_, txTaps_, tap); }
void ComPortUart::removeTxTap(ISerialTap* tap) { removeTap(txTapMutex_, txTaps_, tap); }
void ComPortUart::addRxTap(ISerialTap* tap) {
  addTap(rxTapMutex_, rxTaps_, tap);
  rxTapped_ = true;
}
void ComPortUart::removeRxTap(ISerialTap* tap) {
  removeTap(rxTapMutex_, rxTaps_, tap);
  std::lock_guard lock(rxTapMutex_);
  rxTapped_ = !rxTaps_.empty();
}

}  // namespace DeviceLib

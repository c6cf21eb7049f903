/*
 * Runs a device on the master side of a pseudo-terminal with one thread that records what the port
 * sends and hands it to onReceived(). The thread is started by the constructor but waits at a gate
 * until portPath(), send() or shutdown() opens it. An eventfd wakes it to end. The descriptors are
 * closed and replaced under sendMutex_, which send() also takes, while the received bytes have a
 * mutex of their own. After hangUp(), replug() builds a new terminal and starts a new thread.
 */
#include "simulator/SimulatedDevice.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>

namespace Pelorvane::Simulator {

namespace {

// Without raw mode the terminal would echo input and treat bytes such as 0x03 or 0x0D as control
// characters.
void makeRaw(int fd) {
  termios tio{};
  if (tcgetattr(fd, &tio) == 0) {
    cfmakeraw(&tio);
    tcsetattr(fd, TCSANOW, &tio);
  }
}

void closeFd(int& fd) {
  if (fd >= 0) {
    ::close(fd);
    // The -1 makes a second close harmless and tells send() and lineBaud() that the terminal is
    // gone.
    fd = -1;
  }
}

}  // namespace

void SimulatedDevice::openTerminal() {
  char name[128] = {};
  if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
    throw std::runtime_error("SimulatedDevice: no pseudo-terminal available");
  }
  portPath_ = name;
  makeRaw(slave_);
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
  // Writes to a full terminal must return at once, so that send() can keep to its deadline.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

void SimulatedDevice::linkAt(const std::string& link) {
  std::error_code ignored;
  // A link left at this path would make create_symlink() fail. A path with nothing there is no
  // error.
  std::filesystem::remove(link, ignored);
  std::filesystem::create_symlink(portPath(), link);
  linkPath_ = link;
}

void SimulatedDevice::replug() {
  // Also joins the old thread; assigning to thread_ while it is still joinable would end the
  // program.
  hangUp();
  {
    std::lock_guard lock(sendMutex_);
    openTerminal();
  }
  uint64_t pending = 0;
  (void)!::read(wake_, &pending, sizeof pending);  // the wake-up that ended the last thread
  // Cleared before the new thread starts, or that thread would close the new terminal when it is
  // merely shut down.
  hangUpPending_ = false;
  if (!linkPath_.empty()) linkAt(linkPath_);
  thread_ = std::thread([this] { run(); });
}

SimulatedDevice::SimulatedDevice() {
  openTerminal();
  // Non-blocking, so that the read in replug() returns even when no wake-up is pending.
  wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_ < 0) {
    closeFd(master_);
    closeFd(slave_);
    throw std::runtime_error("SimulatedDevice: no eventfd");
  }
  thread_ = std::thread([this] { run(); });
}

SimulatedDevice::~SimulatedDevice() {
  shutdown();
  std::lock_guard lock(sendMutex_);
  closeFd(master_);
  closeFd(slave_);
  closeFd(wake_);
}

const std::string& SimulatedDevice::portPath() const {
  openGate();
  return portPath_;
}

void SimulatedDevice::openGate() const {
  {
    std::lock_guard lock(gateMutex_);
    gateOpen_ = true;
  }
  gateOpened_.notify_all();
}

void SimulatedDevice::shutdown() {
  // A thread still waiting at the gate could not see the wake-up, and the join below would not
  // return.
  openGate();
  if (!thread_.joinable()) return;
  // A thread cannot join itself. It stays joinable, and a later call from another thread joins it.
  if (std::this_thread::get_id() == thread_.get_id()) {
    // Asked from onReceived: the loop sees the wake-up when the hook returns.
    uint64_t one = 1;
    (void)!::write(wake_, &one, sizeof one);
    return;
  }
  uint64_t one = 1;
  (void)!::write(wake_, &one, sizeof one);
  thread_.join();
}

void SimulatedDevice::hangUp() {
  // Set before the wake-up, so that run() finds it when its loop ends.
  hangUpPending_ = true;
  shutdown();
  // The cable's device name goes with the cable: left dangling, it would name whatever terminal
  // takes the freed number next.
  if (!linkPath_.empty()) {
    std::error_code ignored;
    std::filesystem::remove(linkPath_, ignored);
  }
  std::lock_guard lock(sendMutex_);
  if (thread_.joinable()) return;  // called on the device thread: run() closes when it ends
  closeFd(master_);
  closeFd(slave_);
}

bool SimulatedDevice::send(std::span<const uint8_t> bytes, std::chrono::milliseconds timeout) {
  openGate();
  // Held for the whole send, waits included, so that the bytes of two senders do not mix and the
  // descriptor is not closed during a write.
  std::lock_guard lock(sendMutex_);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::size_t done = 0;
  while (done < bytes.size()) {
    if (master_ < 0) return false;
    ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    // A full terminal or an interrupted call is worth another try until the deadline; other errors
    // end the send.
    if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd pfd{master_, POLLOUT, 0};
    ::poll(&pfd, 1, static_cast<int>(std::min<int64_t>(left.count(), 50)));
  }
  return true;
}

uint32_t SimulatedDevice::lineBaud() {
  std::lock_guard lock(sendMutex_);
  termios tio{};
  // The master reads the terminal settings that the port made on its side.
  if (master_ < 0 || tcgetattr(master_, &tio) != 0) return 0;
  switch (cfgetospeed(&tio)) {
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    case B230400: return 230400;
    case B460800: return 460800;
    case B921600: return 921600;
    default: return 0;
  }
}

bool SimulatedDevice::send(const std::string& text) {
  return send(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

std::vector<uint8_t> SimulatedDevice::received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

void SimulatedDevice::clearReceived() {
  std::lock_guard lock(mutex_);
  received_.clear();
}

bool SimulatedDevice::waitForReceived(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return arrived_.wait_for(lock, timeout, [&] { return received_.size() >= count; });
}

void SimulatedDevice::onReceived(std::span<const uint8_t>) {}

// The wake-up is looked at before the terminal, so bytes still unread at shutdown stay unread. It
// is not drained here: replug() does that before it starts the next thread.
void SimulatedDevice::run() {
  {
    std::unique_lock lock(gateMutex_);
    gateOpened_.wait(lock, [this] { return gateOpen_; });
  }
  uint8_t buf[512];
  for (;;) {
    pollfd fds[2] = {{master_, POLLIN, 0}, {wake_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[1].revents != 0) break;
    if (fds[0].revents & POLLIN) {
      ssize_t n = ::read(master_, buf, sizeof buf);
      if (n > 0) {
        std::span<const uint8_t> block(buf, static_cast<std::size_t>(n));
        {
          // Released before onReceived(), so that the hook can call received() or clearReceived().
          std::lock_guard lock(mutex_);
          received_.insert(received_.end(), block.begin(), block.end());
        }
        arrived_.notify_all();
        onReceived(block);
        continue;
      }
    }
    if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      // We hold the slave ourselves, so this only happens when the terminal is gone.
      break;
    }
  }
  // Needed when hangUp() was called on this thread and left the closing to it. Otherwise hangUp()
  // finds both descriptors at -1 after the join.
  if (hangUpPending_) {
    std::lock_guard lock(sendMutex_);
    closeFd(master_);
    closeFd(slave_);
  }
}

}  // namespace Pelorvane::Simulator

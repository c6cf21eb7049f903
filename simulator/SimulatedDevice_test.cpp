/*
 * Runs the simulated serial device against a real file descriptor: each test opens the device's
 * port path as a client would and checks what passes between the two ends. The tests cover raw
 * bytes in both directions, a derived class that answers what it receives, and a hang-up seen from
 * the client side. Waiting is bounded by generous timeouts, so a slow machine passes and a stuck
 * device fails.
 */
#include "simulator/SimulatedDevice.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <vector>

namespace Pelorvane::Simulator {
namespace {

using namespace std::chrono_literals;

// Reads from a raw fd until `count` bytes arrived; bounded, so a broken device fails instead of
// hanging.
std::vector<uint8_t> readBytes(int fd, std::size_t count) {
  std::vector<uint8_t> out;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (out.size() < count && std::chrono::steady_clock::now() < deadline) {
    // Polling in 50 ms slices lets the loop look at the deadline again while nothing arrives.
    pollfd pfd{fd, POLLIN, 0};
    if (::poll(&pfd, 1, 50) <= 0) continue;
    uint8_t buf[256];
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.insert(out.end(), buf, buf + n);
  }
  return out;
}

struct EchoDevice : SimulatedDevice {
  // Once the base destructor runs, virtual calls no longer reach onReceived here, so the shutdown
  // is made while this part still exists.
  ~EchoDevice() override { shutdown(); }
  void onReceived(std::span<const uint8_t> bytes) override { send(bytes); }
};

TEST(SimulatedDevice, CarriesRawBytesBothWays) {
  SimulatedDevice device;
  int fd = ::open(device.portPath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  // CR, LF, NUL and 0x03 are bytes a terminal in line mode would translate or act on.
  const std::vector<uint8_t> fromDevice = {0x10, 0x02, 0x0D, 0x0A, 0x00, 0xFF, 0x03};
  ASSERT_TRUE(device.send(fromDevice));
  EXPECT_EQ(readBytes(fd, fromDevice.size()), fromDevice);

  // 0x11 and 0x13 are the XON and XOFF flow control characters, and 0x7F is the usual erase
  // character.
  const uint8_t toDevice[] = {0x11, 0x13, 0x0D, 0x7F};
  ASSERT_EQ(::write(fd, toDevice, sizeof toDevice), 4);
  ASSERT_TRUE(device.waitForReceived(4, 60s));
  EXPECT_EQ(device.received(), std::vector<uint8_t>(toDevice, toDevice + 4));
  ::close(fd);
}

TEST(SimulatedDevice, DerivedDeviceAnswersOnItsThread) {
  EchoDevice device;
  int fd = ::open(device.portPath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "ping", 4), 4);
  EXPECT_EQ(readBytes(fd, 4), std::vector<uint8_t>({'p', 'i', 'n', 'g'}));
  ::close(fd);
}

TEST(SimulatedDevice, HangUpGivesThePortAHangUp) {
  SimulatedDevice device;
  int fd = ::open(device.portPath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  device.hangUp();
  pollfd pfd{fd, POLLIN, 0};
  ASSERT_EQ(::poll(&pfd, 1, 60000), 1);
  // poll reports these two flags even though only POLLIN was asked for.
  EXPECT_NE(pfd.revents & (POLLHUP | POLLERR), 0);
  EXPECT_FALSE(device.send(std::string("x")));
  device.hangUp();
  ::close(fd);
}

}  // namespace
}  // namespace Pelorvane::Simulator

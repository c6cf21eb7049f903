/*
 * Compares framing with byte sequences worked out by hand, then sends a damaged and a good frame
 * through a real pseudo-terminal.
 */
#include "simulator/RuvDevice.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>

namespace Pelorvane::Simulator {
namespace {

using namespace std::chrono_literals;

TEST(RuvDevice, FramesAsTheEnvelopeRequires) {
  const std::vector<uint8_t> worked{0xA1, 0x02, 0x10, 0x05};
  EXPECT_EQ(bdtpFrame(worked),
            (std::vector<uint8_t>{0x10, 0x02, 0xA1, 0x02, 0x10, 0x10, 0x05, 0x48, 0x10, 0x03}));
  // These bytes add up to 0xF0, so the checksum is 0x10 and has to be doubled itself.
  const std::vector<uint8_t> dleChecksum{0xA1, 0x01, 0x4E};
  EXPECT_EQ(bdtpFrame(dleChecksum),
            (std::vector<uint8_t>{0x10, 0x02, 0xA1, 0x01, 0x4E, 0x10, 0x10, 0x10, 0x03}));
  // PGN 127250 is 0x1F112, sent as 12 F1 01; the length 0x13 is 11 + 8 data bytes.
  N2kFrame f{2, 127250, 255, 5, 0x1234, {0, 1, 2, 3, 4, 5, 6, 7}};
  EXPECT_EQ(n2kReport(f), (Message{0x93, 0x13, 0x02, 0x12, 0xF1, 0x01, 0xFF, 0x05, 0x34, 0x12, 0,
                                   0,    8,    0,    1,    2,    3,    4,    5,    6,    7}));
}

TEST(RuvDevice, UnframesWhatThePortSends) {
  RuvDevice device;
  const int port = ::open(device.portPath().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(port, 0);
  // The stray 0x55 precedes any frame and is ignored. The frame adds up to 0x101, whose low byte
  // is not zero.
  std::vector<uint8_t> bytes{0x55, 0x10, 0x02, 0xA1, 0x01, 0x4E, 0x11, 0x10, 0x03};  // bad sum
  const auto good = bdtpFrame(std::vector<uint8_t>{0xA1, 0x02, 0x10, 0x05});
  bytes.insert(bytes.end(), good.begin(), good.end());
  ASSERT_EQ(::write(port, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ASSERT_TRUE(device.waitForMessages(1, 60s));
  EXPECT_EQ(device.messages(), (std::vector<Message>{{0xA1, 0x02, 0x10, 0x05}}));
  // The bad frame came first in the stream, so it is already counted once the good one has
  // arrived.
  EXPECT_EQ(device.badFrames(), 1u);
  ::close(port);
}

}  // namespace
}  // namespace Pelorvane::Simulator

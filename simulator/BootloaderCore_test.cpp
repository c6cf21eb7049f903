#include "simulator/BootloaderCore.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace Pelorvane::Simulator {
namespace bootloader_core_test {

constexpr uint16_t kModel = 47;
constexpr uint16_t kFirmware = 2031;

// A device running firmware 2.031 from its flash, on a clock the test moves.
struct RunningDevice {
  std::shared_ptr<uint64_t> ms = std::make_shared<uint64_t>(1000);
  BootloaderCore core{[] {
    BootPersonality p = bootV4Personality();
    p.productModelId = kModel;
    p.startsInMainApplication = true;
    return p;
  }()};

  RunningDevice() {
    core.setClock([ms = ms] { return *ms; });
    core.withMemory([](BootloaderMemory& memory) {
      memory.installMainApplication({0xC0DE07EF, kFirmware, 45100, 0x4000, kModel, 3});
    });
  }
  std::vector<Message> connect(uint8_t mode) {
    std::vector<Message> out;
    bool unplug = false;
    core.handle({0xA6, 0x02, 0x00, mode}, out, unplug);
    return out;
  }
  // The start-up report's firmware version when the firmware started now.
  std::optional<uint16_t> idle(uint64_t forMs) {
    *ms += forMs;
    std::vector<Message> out;
    if (!core.checkIdle(out) || out.empty()) return std::nullopt;
    const Message& report = out.front();  // A0 F0: version, then status
    if (report.size() < 16 || report[0] != 0xA0 || report[2] != 0xF0) return std::nullopt;
    return static_cast<uint16_t>(report[14] | report[15] << 8);
  }
};

uint16_t modelOf(const Message& reply) { return static_cast<uint16_t>(reply[4] | reply[5] << 8); }

// Rebooted with a Connect in mode 0, the device is back in its firmware once its bootloader has
// been idle for a second.
TEST(BootloaderCore, ARebootedDeviceRunsItsFirmwareAgainAfterASecond) {
  RunningDevice device;
  const std::vector<Message> answer = device.connect(0);
  ASSERT_EQ(answer.size(), 2u);
  EXPECT_EQ(modelOf(answer[0]), kModel) << "the firmware answers";
  EXPECT_EQ(modelOf(answer[1]), BootloaderCore::kBootloaderModelId) << "then its bootloader";
  EXPECT_FALSE(device.core.inMainApplication());

  EXPECT_EQ(device.idle(BootloaderCore::kIdleStartMs - 1), std::nullopt);
  EXPECT_EQ(device.idle(1), kFirmware);
  EXPECT_TRUE(device.core.inMainApplication());
}

// Asked for a connection, the bootloader waits for its programmer however long it takes; once
// connected, a second without requests starts the firmware again.
TEST(BootloaderCore, AConnectionRequestKeepsTheBootloaderForItsProgrammer) {
  RunningDevice device;
  ASSERT_EQ(device.connect(1).size(), 2u);
  EXPECT_EQ(device.idle(60 * BootloaderCore::kIdleStartMs), std::nullopt);
  EXPECT_FALSE(device.core.inMainApplication());

  const std::vector<Message> full = device.connect(1);
  ASSERT_EQ(full.size(), 1u);
  // The full answer names the firmware in flash after the 44 bytes of boot information.
  const Message& reply = full.front();
  ASSERT_EQ(reply.size(), 14u + 44u + 18u);
  EXPECT_EQ(reply[14 + 44], 2) << "main-application record";
  EXPECT_EQ(reply[14 + 44 + 8] | reply[14 + 44 + 9] << 8, kFirmware);

  EXPECT_EQ(device.idle(BootloaderCore::kIdleStartMs - 1), std::nullopt);
  EXPECT_EQ(device.idle(1), kFirmware);
}

}  // namespace bootloader_core_test
}  // namespace Pelorvane::Simulator

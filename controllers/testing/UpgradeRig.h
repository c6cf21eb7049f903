// The upgradable gateway as firmware changes meet it in tests: the firmware it runs, programming
// files of other versions in the firmware folder, and its record as discovery fills it.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "commands/EndPoint.h"
#include "foundation/AppFolders.h"
#include "nmea/devices/NMEADeviceInfo.h"
#include "programming/testbench/UpgradeBench.h"
#include "programming/testing/PvnpWriter.h"
#include "simulator/UpgradableGateway.h"

namespace Pelorvane::Quayset::Testing {

inline void installRunning(Simulator::UpgradableGateway& device, uint16_t version) {
  Pelorvane::Testing::ImageSpec spec = Pelorvane::Testing::UpgradeBench::productSpec(version, 3);
  spec.mainInfo->record.modelId = Simulator::UpgradableGateway::kModelId;
  spec.mainInfo->record.subModelId = Simulator::UpgradableGateway::kSubModelId;
  device.installFirmware(Pelorvane::Testing::buildImage(spec));
}

inline void writeProduct(uint16_t version,
                         uint16_t modelId = Simulator::UpgradableGateway::kModelId,
                         uint16_t subModelId = Simulator::UpgradableGateway::kSubModelId) {
  Pelorvane::Testing::FileSpec spec;
  spec.image = Pelorvane::Testing::UpgradeBench::productSpec(version);
  spec.modelIds = {modelId};
  spec.subModelIds = {subModelId};
  spec.container = 0;
  spec.extraTags.emplace_back("platform_id", "4");
  std::filesystem::create_directories(getFirmwareFolder());
  Pelorvane::Testing::writeBytes(
      (std::filesystem::path(getFirmwareFolder()) /
       ("M" + std::to_string(modelId) + "_" + std::to_string(version) + ".pvnp"))
          .string(),
      Pelorvane::Testing::writeProgrammingFile(spec).bytes);
}

// The gateway's record, filled from its own replies through the end point.
inline std::shared_ptr<NMEADeviceInfo> upgradableRecord(EndPoint& endPoint, uint64_t name,
                                                        bool carryOver) {
  auto record = std::make_shared<NMEADeviceInfo>(NMEAname(name), 0, true, carryOver, true);
  DecodeHardwareInfo_s hardware{};
  EXPECT_EQ(endPoint.getHardwareInfo(&hardware), 0);
  record->applyHardwareInfo(hardware);
  DecodeNMEAProductInfo_s product{};
  EXPECT_EQ(endPoint.getNMEAProductInfo(&product), 0);
  // The simulated gateway gives its firmware alone; a real one "<bootloader>,<firmware>".
  const std::string firmware = product.softwareVersion;
  std::snprintf(product.softwareVersion, sizeof product.softwareVersion, "1.950,%s",
                firmware.c_str());
  record->applyProductInfo(product);
  record->setProductInfoState(5);
  record->setHardwareInfoState(5);
  return record;
}

}  // namespace Pelorvane::Quayset::Testing

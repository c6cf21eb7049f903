// A configuration sector as a simulated device holds it, for tests that read or send one.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "configdb/DBBuilderFactory.h"
#include "programming/files/MemBlocks.h"
#include "simulator/ProgramStore.h"

namespace Pelorvane::Quayset::Testing {

// A translation database named `name`: the used bytes, erased up to the last word, which holds
// the device's CRC of the rest.
inline std::vector<uint8_t> sectorImage(const std::string& name) {
  std::unique_ptr<IDBBuilder> builder = DBBuilderFactory(10, {});
  builder->setDatabaseName(name);
  builder->serialiseImage();
  MemBlocks blocks;
  builder->writeImageTo(blocks);
  std::vector<uint8_t> used;
  blocks.copyRange(used);
  std::vector<uint8_t> sector(8192, 0xFF);
  std::copy(used.begin(), used.begin() + std::min<size_t>(used.size(), 8188), sector.begin());
  const uint32_t crc =
      Simulator::crc32Stm32Words(std::vector<uint8_t>(sector.begin(), sector.end() - 4));
  for (int k = 0; k < 4; ++k) sector[8188 + k] = static_cast<uint8_t>(crc >> (8 * k));
  return sector;
}

}  // namespace Pelorvane::Quayset::Testing

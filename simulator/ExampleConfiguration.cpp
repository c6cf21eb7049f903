// The configuration the example network's TVY-1 nodes hold: the used bytes of a translation
// database named "Wheelhouse", as the program's builder writes it. A test compares them with
// the builder's output and writes the array anew when they differ.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "simulator/ExampleNetwork.h"

namespace Pelorvane::Simulator {
namespace {

constexpr uint32_t kSectorSize = 8192;

// clang-format off
constexpr uint8_t kUsed[] = {
#include "simulator/ExampleConfiguration.inc"
};
// clang-format on

}  // namespace

std::vector<uint8_t> exampleNodeConfiguration() {
  std::vector<uint8_t> sector(kSectorSize, 0xFF);
  std::copy(std::begin(kUsed), std::end(kUsed), sector.begin());
  const uint32_t crc = crc32Stm32Words(std::vector<uint8_t>(sector.begin(), sector.end() - 4));
  for (int k = 0; k < 4; ++k) sector[kSectorSize - 4 + k] = static_cast<uint8_t>(crc >> (8 * k));
  return sector;
}

}  // namespace Pelorvane::Simulator

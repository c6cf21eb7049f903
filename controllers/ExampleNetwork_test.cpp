// The configuration the example network's TVY-1 nodes hold (quayset-sim, ./run.sh --simulate)
// is the database the program's builder writes, so the program reads it as it would a device's.
// When the builder's output changes, the test writes the nodes' bytes anew beside the build.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <vector>

#include "configdb/DBBuilderFactory.h"
#include "configdb/DBRecordWalkers.h"
#include "controllers/DocumentControls.h"
#include "nmea/nmea2000/ProductModel.h"
#include "programming/files/MemBlocks.h"
#include "simulator/ExampleNetwork.h"
#include "simulator/ProgramStore.h"

namespace Pelorvane::Quayset {
namespace {

using Bytes = std::vector<uint8_t>;

// The used bytes of a new database for the nodes' family, as a document of the program builds it
// (so one read and sent back unchanged comes back byte for byte), named as the nodes' is;
// `stamp` is where the builder put the time of the serialisation, which no two builds share.
Bytes builtDatabase(size_t& stamp) {
  const int family = ProductModel(Simulator::kExampleNodeModel).getFamily();
  std::unique_ptr<IDBBuilder> builder =
      createDbBuilder(static_cast<uint32_t>(defaultDbBuilderTypeForFamily(family)),
                      documentExcludedPgnPositions(), 0);
  builder->setDatabaseName("Wheelhouse");
  builder->serialiseImage();
  const uint64_t time = builder->getVersionInfo()->timestamp;
  MemBlocks blocks;
  builder->writeImageTo(blocks);
  Bytes used;
  blocks.copyRange(used);
  // The erased tail is the device's own, and the sector's last word its CRC of the rest.
  used.resize(std::min<size_t>(used.size(), 8188));
  while (!used.empty() && used.back() == 0xFF) used.pop_back();
  stamp = used.size();
  for (size_t at = 0; at + 8 <= used.size() && stamp == used.size(); ++at) {
    uint64_t value = 0;
    for (int k = 7; k >= 0; --k) value = value << 8 | used[at + static_cast<size_t>(k)];
    if (value == time) stamp = at;
  }
  return used;
}

TEST(ExampleNetwork, TheNodesHoldTheDatabaseTheBuilderWrites) {
  size_t stamp = 0;
  Bytes used = builtDatabase(stamp);
  const Bytes sector = Simulator::exampleNodeConfiguration();
  ASSERT_EQ(sector.size(), 8192u);
  ASSERT_LE(used.size(), sector.size() - 4);
  ASSERT_LT(stamp, used.size()) << "the time of the serialisation is in the image";
  // The nodes' database was made at a time of its own.
  std::copy(sector.begin() + static_cast<long>(stamp), sector.begin() + static_cast<long>(stamp) + 8,
            used.begin() + static_cast<long>(stamp));
  Bytes expected(sector.size(), 0xFF);
  std::copy(used.begin(), used.end(), expected.begin());
  const uint32_t crc = Simulator::crc32Stm32Words(Bytes(expected.begin(), expected.end() - 4));
  for (int k = 0; k < 4; ++k) expected[expected.size() - 4 + k] = static_cast<uint8_t>(crc >> (8 * k));
  if (sector != expected) {
    std::ofstream out("ExampleConfiguration.inc");
    for (size_t i = 0; i < used.size(); ++i) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02X,", used[i]);
      out << hex << ((i + 1) % 16 == 0 ? "\n" : " ");
    }
    out << "\n";
    FAIL() << "The builder writes another database now: copy ExampleConfiguration.inc from the "
              "test's working folder over simulator/ExampleConfiguration.inc";
  }
  // Read as the configuration controller reads a gateway's image.
  EXPECT_EQ(imageDatabaseName(sector.data(), sector.size(), 0x10001), "Wheelhouse");
}

}  // namespace
}  // namespace Pelorvane::Quayset

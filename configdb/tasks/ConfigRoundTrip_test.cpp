// A configuration read from the simulated device, edited, written back and read again, over the
// real serial port at the device's rate.
#include <gtest/gtest.h>

#include "configdb/DBBuilder.h"
#include "configdb/DBBuilderFactory.h"
#include "configdb/tasks/ReadProgramDBConfigTask.h"
#include "configdb/tasks/WriteProgramDBConfigTask.h"
#include "configdb/tasks/testing/TaskRig.h"
#include "configdb/testing/BuilderSettings.h"
#include "programming/files/MemBlocks.h"

namespace Pelorvane {
namespace {

using Bytes = std::vector<uint8_t>;

struct Device {
  const char* label;
  uint16_t model;
  uint32_t baud;
  uint32_t translateType;
  uint32_t sector;
  bool sentences;  // a sentence to edit as well
};

std::unique_ptr<DBBuilder> makeBuilder(uint32_t type) {
  std::unique_ptr<IDBBuilder> b = createDbBuilder(type, {}, 0);
  return std::unique_ptr<DBBuilder>(dynamic_cast<DBBuilder*>(b.release()));
}

Bytes bytesOf(const MemBlocks& image) {
  Bytes out;
  image.copyRange(out);
  return out;
}

class RoundTrip : public Testing::TaskRig, public ::testing::WithParamInterface<Device> {
 protected:
  RoundTrip() : TaskRig(GetParam().model, GetParam().baud) {}

  // Reads the device's sector into a fresh builder.
  std::unique_ptr<DBBuilder> readInto() {
    MemBlocks image;
    ReadProgramDBConfigTask read(endPoint, &events, nullptr, logger, static_cast<int>(GetParam().sector),
                                 &image, false);
    EXPECT_EQ(run(read), 0);
    auto builder = makeBuilder(GetParam().translateType);
    EXPECT_EQ(builder->loadFromImage(bytesOf(image)), 0);
    return builder;
  }
};

TEST_P(RoundTrip, ReadEditWriteLeavesTheExportedImageOnTheDevice) {
  const Device& d = GetParam();
  // The device starts from its preset.
  auto preset = makeBuilder(d.translateType);
  preset->setDatabaseName("Engine room");
  preset->serialiseImage();
  MemBlocks initial;
  preset->writeImageTo(initial);
  gateway.withStore([&](Simulator::ProgramStore& s) { s.setSector(d.sector, bytesOf(initial)); });

  auto edited = readInto();
  EXPECT_EQ(Testing::listSettings(*edited), Testing::listSettings(*preset));
  edited->setConversion(127488, true, false, 250);
  if (d.sentences) edited->setConversion("GGA", false, "", true, "GP", 2000);
  edited->serialiseImage();
  MemBlocks exported;
  edited->writeImageTo(exported);
  const Bytes before = bytesOf(exported);

  WriteProgramDBConfigTask write(endPoint, nullptr, nullptr, logger, static_cast<int>(d.sector),
                                 &exported, 0, 0, false);
  ASSERT_EQ(run(write), 0);
  EXPECT_EQ(bytesOf(exported), before);
  gateway.withStore([&](Simulator::ProgramStore& s) {
    EXPECT_EQ(*s.sector(d.sector), before);
    const uint32_t stored = before[before.size() - 4] | before[before.size() - 3] << 8 |
                            before[before.size() - 2] << 16 |
                            static_cast<uint32_t>(before[before.size() - 1]) << 24;
    EXPECT_EQ(s.finalisedCrc(d.sector), stored);
    EXPECT_TRUE(s.finalisedCrcStored(d.sector));
  });

  auto again = readInto();
  EXPECT_EQ(Testing::listSettings(*again), Testing::listSettings(*edited));
  EXPECT_NE(Testing::listSettings(*again), Testing::listSettings(*preset));
}

INSTANTIATE_TEST_SUITE_P(
    Devices, RoundTrip,
    ::testing::Values(Device{"HRB1_115200", 7, 115200, 1, 0x100001, true},
                      Device{"HRB1_9600", 7, 9600, 1, 0x100001, true},
                      Device{"JQA1_115200", 24, 115200, 9, 0x100002, false}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace Pelorvane

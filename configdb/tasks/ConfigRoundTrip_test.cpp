// A configuration read from the simulated device, edited, written back and read again, over the
// real serial port at the device's rate.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "configdb/DBBuilder.h"
#include "configdb/DBBuilderFactory.h"
#include "configdb/tasks/ReadProgramDBConfigTask.h"
#include "configdb/tasks/WriteProgramDBConfigTask.h"
#include "configdb/tasks/testing/TaskRig.h"
#include "configdb/testing/BuilderSettings.h"
#include "configdb/testing/RecordWriter.h"
#include "programming/files/MemBlocks.h"

namespace Pelorvane {
namespace {

using Bytes = std::vector<uint8_t>;

struct Device {
  // Ends the test's name, so it must be unique and made of letters, digits and underscores.
  const char* label;
  uint16_t model;
  uint32_t baud;
  uint32_t translateType;
  // The sector that is filled, read and written back, on the gateway or on the node.
  uint32_t sector;
  bool sentences;  // a sentence to edit as well
  // The device starts from the hand-checked gateway image (three sentences, two PGNs), else
  // from its preset.
  bool workedLayout;
  // The default 0 stands for the gateway itself, so rows without a node can leave the field out.
  uint8_t node = 0;  // a node behind the gateway at this address, reached through PGN 126720
};

// The fixture's used bytes and check value, erased up to the sector's last word, which holds the
// device's CRC of the rest.
Bytes workedLayoutSector() {
  std::ifstream in(std::string(QUAYSET_CONFIGDB_TESTDATA) + "/worked_layout.hex");
  std::stringstream text;
  text << in.rdbuf();
  Bytes used = Testing::fromHex(text.str());
  // Cuts off the fixture's own check value, which covers the used bytes alone; in a full sector
  // those four bytes must read as erased.
  used.resize(used.size() - 4);
  Bytes sector(8192, 0xFF);
  std::copy(used.begin(), used.end(), sector.begin());
  const uint32_t crc = Simulator::crc32Stm32Words(Bytes(sector.begin(), sector.end() - 4));
  // Stores the CRC with its low byte first, at 8188 to 8191: 0x12345678 becomes 78 56 34 12.
  for (int k = 0; k < 4; ++k) sector[8188 + k] = static_cast<uint8_t>(crc >> (8 * k));
  return sector;
}

// Ownership passes from the interface pointer to one of the concrete class, whose wider set of
// members the test calls.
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

  // With a node address the tasks get a remote end point that goes through the gateway; otherwise
  // they talk to the gateway directly.
  void SetUp() override {
    TaskRig::SetUp();
    if (GetParam().node != 0) {
      gateway.addSectorNode(GetParam().node, GetParam().model, 2000001);
      device = runtime->remoteEndPoint(GetParam().node);
    } else {
      device = endPoint;
    }
  }
  void TearDown() override {
    // Let go before the rig is torn down, so that the fixture holds no end point while the rig
    // shuts down.
    device.reset();
    TaskRig::TearDown();
  }

  // Makes the same choice as SetUp, so the checks look into the store of the device that the tasks
  // talked to.
  void withSectors(const std::function<void(Simulator::ProgramStore&)>& use) {
    if (GetParam().node != 0) {
      gateway.withNodeStore(GetParam().node, use);
    } else {
      gateway.withStore(use);
    }
  }

  std::shared_ptr<EndPoint> device;  // the one whose sector moves

  // Reads the device's sector into a fresh builder.
  std::unique_ptr<DBBuilder> readInto() {
    MemBlocks image;
    ReadProgramDBConfigTask read(device, &events, nullptr, logger, static_cast<int>(GetParam().sector),
                                 &image, false);
    EXPECT_EQ(run(read), 0);
    auto builder = makeBuilder(GetParam().translateType);
    EXPECT_EQ(builder->loadFromImage(bytesOf(image)), 0);
    return builder;
  }
};

TEST_P(RoundTrip, ReadEditWriteLeavesTheExportedImageOnTheDevice) {
  const Device& d = GetParam();
  auto preset = makeBuilder(d.translateType);
  preset->setDatabaseName("Engine room");
  // The image has to be built again after the renaming, or the exported bytes would lack the new
  // name.
  preset->serialiseImage();
  MemBlocks initial;
  preset->writeImageTo(initial);
  const Bytes start = d.workedLayout ? workedLayoutSector() : bytesOf(initial);
  // The start image is put straight into the simulated store, so the first read is tested without
  // depending on the write task.
  withSectors([&](Simulator::ProgramStore& s) { s.setSector(d.sector, start); });

  auto edited = readInto();
  // Kept from before the edits: the last check needs it to show that the device's settings really
  // changed.
  const auto original = Testing::listSettings(*edited);
  if (d.workedLayout) {
    EXPECT_EQ(edited->getDatabaseName(), "Pelorvane DB");
    EXPECT_EQ(Testing::enabledKeys(*edited),
              (std::vector<std::string>{"GSV", "HDT", "MWV", "127250", "129540"}));
  } else {
    // Without the worked layout the preset builder is the reference, since its image is what the
    // device was given.
    EXPECT_EQ(original, Testing::listSettings(*preset));
  }
  edited->setConversion(127488, true, false, 250);
  if (d.sentences) edited->setConversion("GGA", false, "", true, "GP", 2000);
  edited->serialiseImage();
  MemBlocks exported;
  edited->writeImageTo(exported);
  const Bytes before = bytesOf(exported);

  WriteProgramDBConfigTask write(device, nullptr, nullptr, logger, static_cast<int>(d.sector),
                                 &exported, 0, 0, false);
  ASSERT_EQ(run(write), 0);
  // The write task must leave the caller's image as it was; the comparisons with the device below
  // rely on that.
  EXPECT_EQ(bytesOf(exported), before);
  withSectors([&](Simulator::ProgramStore& s) {
    EXPECT_EQ(*s.sector(d.sector), before);
    // Puts the image's last four bytes together, low byte first. The top byte is cast before the
    // shift because 0x80 or more would otherwise reach the sign bit of an int.
    const uint32_t stored = before[before.size() - 4] | before[before.size() - 3] << 8 |
                            before[before.size() - 2] << 16 |
                            static_cast<uint32_t>(before[before.size() - 1]) << 24;
    // The CRC that the device finalised must be the one the builder had put into the image, and it
    // must have been stored.
    EXPECT_EQ(s.finalisedCrc(d.sector), stored);
    EXPECT_TRUE(s.finalisedCrcStored(d.sector));
  });

  auto again = readInto();
  EXPECT_EQ(Testing::listSettings(*again), Testing::listSettings(*edited));
  // Equality with the edited builder alone could not show that the edits had altered anything;
  // this comparison does.
  EXPECT_NE(Testing::listSettings(*again), original);
}

// The rows vary one thing at a time around the first: the baud rate, the start image, and the way
// to the device, where address 35 puts it behind the gateway. The JQA1 row runs another model and
// builder type without a sentence edit.
INSTANTIATE_TEST_SUITE_P(
    Devices, RoundTrip,
    ::testing::Values(Device{"HRB1_115200", 7, 115200, 1, 0x100001, true, true},
                      Device{"HRB1_9600", 7, 9600, 1, 0x100001, true, true},
                      Device{"HRB1_preset", 7, 115200, 1, 0x100001, true, false},
                      Device{"JQA1_115200", 24, 115200, 9, 0x100002, false, false},
                      Device{"HRB1_node", 7, 115200, 1, 0x100001, true, true, 35}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace Pelorvane

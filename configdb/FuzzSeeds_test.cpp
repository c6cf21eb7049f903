// Writes the seed images of fuzz/DBImage_fuzz when QUAYSET_WRITE_FUZZ_SEEDS names a folder:
//   QUAYSET_WRITE_FUZZ_SEEDS=fuzz/corpus/DBImage_fuzz
//   build/debug/configdb/configdb_tests --gtest_filter=FuzzSeeds.*
// Without it the seeds are written into a throw-away folder and must be the committed ones, so a
// change to the image format cannot leave the fuzzer starting from images of the old one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "configdb/DBEl_AnlgIn.h"
#include "configdb/DBEl_AnlgIns.h"
#include "configdb/DBElementN2KPGN.h"
#include "configdb/DBElementN2KPGNs.h"
#include "configdb/DBMemImage.h"
#include "configdb/DBN183Sentences.h"
#include "configdb/DBRecordKeys.h"
#include "configdb/testing/RecordWriter.h"
#include "configdb/testing/TreeImage.h"
#include "foundation/testing/CommittedFiles.h"
#include "gauges/testing/GaugeHome.h"

namespace Pelorvane {
namespace {

// Binary mode keeps bytes that look like line ends unchanged on every platform. The stream is a
// temporary, so the file is closed when the statement ends and can be compared afterwards.
void writeSeed(const std::filesystem::path& folder, const std::string& name, const uint8_t* bytes,
               size_t n) {
  std::ofstream(folder / name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(n));
}

// The exported image is held in a local because writeSeed gets only a pointer into it and a size.
void writeExport(const std::filesystem::path& folder, const std::string& name, DBMemImage& image) {
  const auto bytes = image.getImage(0);
  writeSeed(folder, name, bytes->data(), bytes->size());
}

// Builds four seeds, three from element trees and one from bare records. They go to the named
// folder, or to the temporary home, where they are then compared with the committed ones. The
// output has to be the same on every run, so the content is fixed here.
TEST(FuzzSeeds, Write) {
  const char* target = std::getenv("QUAYSET_WRITE_FUZZ_SEEDS");
  Testing::GaugeHome home;
  const std::filesystem::path folder = target != nullptr ? target : home.root() / "seeds";
  std::filesystem::create_directories(folder);
  // The gauge file must be there before the analogue seed below selects it by its key, "Sump", the
  // file's name without the extension.
  home.put("Sump.pvnj",
           R"({"rdt": 31, "points": [{"in": 0.5, "out": 0}, {"in": 4.5, "out": 10}]})");
  const std::set<uint32_t> none;
  {
    DBComponent root;
    auto* sentences = new DBN183Sentences(0, "N183s", nullptr);
    auto* pgns = new DBElementN2KPGNs(0, "N2Ks", nullptr, none);
    root.add(sentences);
    root.add(pgns);
    sentences->enableAll();
    pgns->enableAll();
    DBMemImage image;
    // With everything enabled this seed gets an explicit size of 16384; the other two trees use
    // composeImage's default.
    Testing::composeImage(image, root, kDbKindTranslate, "Everything", 16384);
    writeExport(folder, "gateway_everything", image);
  }
  {
    DBComponent root;
    auto* pgns = new DBElementN2KPGNs(0, "N2Ks", nullptr, none);
    root.add(pgns);
    // One PGN is sent and another received, so the seed has both directions without the bulk of
    // the first one.
    pgns->findByPgn(127488)->setTxEnabled(true);
    pgns->findByPgn(129540)->setRxEnabled(true);
    DBMemImage image;
    Testing::composeImage(image, root, kDbKindN2k, "PGNs only");
    writeExport(folder, "n2k_only", image);
  }
  {
    DBComponent root;
    auto* pgns = new DBElementN2KPGNs(0, "N2Ks", nullptr, none);
    auto* inputs = new DBEl_AnlgIns(0, "AnlgIns", nullptr);
    root.add(pgns);
    root.add(inputs);
    pgns->findByPgn(127489)->setTxEnabled(true);
    for (DBEl_AnlgIn* channel : inputs->channels()) {
      // Channels are picked by id, so their order in the list does not matter. Channel 15 takes
      // the custom gauge, while 16 and 7 are given parameters by name.
      if (channel->getId() == 15) channel->gauge()->selectByGaugeKey("Sump");
      if (channel->getId() == 16) channel->parameter()->setValue("Fluid Level", true);
      if (channel->getId() == 7) channel->parameter()->setValue("Low Oil Level", true);
    }
    DBMemImage image;
    Testing::composeImage(image, root, kDbKindAnalogue, "Engine");
    writeExport(folder, "analogue_custom_gauge", image);
  }
  {
    using namespace Testing;
    // No tree is involved here: the records are written directly, with parameter data of two
    // lengths, 24 and 16 bytes, and an extra of four bytes, in an image of only 256.
    const Bytes small = image(
        kDbKindAnalogue, "Small",
        {block(kDbKeyAnalogueChannels, {channelRecord(14, 3, 0), channelRecord(4, 0, 1)}, true),
         block(kDbKeyAnalogueParameters,
               {parameterRecord(45, 2, 4, kParamSenderGauge, Bytes(24, 0)),
                parameterRecord(36, 0, 0, kParamPulseRatio, Bytes(16, 1))},
               true),
         block(kDbKeyAnalogueExtras, {Bytes{1, 2, 3, 4}}, true)},
        256);
    writeSeed(folder, "analogue_records", small.data(), small.size());
  }
  // When a folder was named, the seeds there are meant to replace the committed ones, so a
  // difference is no failure. Otherwise the list of differences must be empty.
  if (target == nullptr) {
    EXPECT_EQ(Testing::differencesFromCommitted(folder, QUAYSET_DBIMAGE_SEEDS), "");
  }
}

}  // namespace
}  // namespace Pelorvane

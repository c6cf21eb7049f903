// The translation engine over an image the builder made, as a gateway holds it: what the
// builder writes into the records is what the engine has to go on.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "configdb/DBAccess.h"
#include "configdb/DBBuilderTranslate.h"
#include "foundation/testing/TempHome.h"
#include "nmea/nmea0183/N183Tables.h"
#include "nmea/nmea2000/N2KMsg.h"
#include "nmea/nmea2000/ReposDataType.h"
#include "nmea/translate/TranslateN183N2KTest.h"

namespace Pelorvane {
namespace {

struct PgnRecorder : IMessageObserver {
  std::vector<std::vector<uint8_t>> data;
  std::vector<uint32_t> pgns;
  void onMessage(const IMessage& message) override {
    const auto* n2k = dynamic_cast<const N2KMsg*>(&message);
    if (n2k == nullptr) return;
    pgns.push_back(n2k->getPgn());
    data.emplace_back(n2k->getData(), n2k->getData() + n2k->getLength());
  }
};

// The channel a VDM came in on reaches the PGN's transceiver field: the builder gives the
// channel field its data type.
TEST(BuiltImageTranslation, AisChannelReachesTheTransceiverField) {
  Testing::TempHome home;
  DBBuilderTranslate builder(8, {}, 8192);
  builder.disableAll();
  builder.setConversion("VDM", true, "", false, "AI", 65535);
  builder.setConversion(129038, false, true, 65535);
  builder.serialiseImage();
  const std::shared_ptr<PeloBuf> image = builder.getImage(0);
  const DBAccessBuilder access(image->data(), static_cast<size_t>(image->size()));
  const DBSentenceView sentences = access.getAccess().sentenceView();
  const DBSentenceRecord* vdm = findSentenceRecord(&sentences, "VDM");
  ASSERT_NE(vdm, nullptr);
  bool channel = false;
  for (uint32_t i = 0; i < vdm->fieldCount; ++i) {
    const DBSentenceFieldRecord* f = sentenceFieldOf(&sentences, vdm, i);
    if (f == nullptr || f->type != DT0183_AISChannel) continue;
    EXPECT_EQ(f->item, RD_AIS_TransceiverInfo);
    channel = true;
  }
  EXPECT_TRUE(channel);
  TranslateN183N2KTest harness(access.getAccess());
  PgnRecorder recorder;
  ASSERT_TRUE(harness.addObserver(&recorder));
  for (const char* sentence : {"!AIVDM,1,1,,A,13`l7@051swnU;j2o6h=hc0t218l,0*23",
                               "!AIVDM,1,1,,B,13`l7@@51swnU;j2o6h=hc0t218l,0*50"}) {
    harness.feedN183String(sentence);
  }
  harness.removeObserver(&recorder);
  ASSERT_EQ(recorder.pgns, (std::vector<uint32_t>{129038, 129038}));
  // Bits 163-167: channel A reception 0, channel B reception 1.
  EXPECT_EQ(recorder.data[0][20] >> 3, 0);
  EXPECT_EQ(recorder.data[1][20] >> 3, 1);
}

}  // namespace
}  // namespace Pelorvane

/*
 * Checks that each translate type yields the right builder, capacity and preset, and that
 * exclusions, structure versions and type changes act on the lists as expected. The parameterised
 * cases compare a factory-made builder with a reference on which the expected preset was applied
 * directly. The later tests follow one builder through a series of changes, so the order of their
 * steps matters. Builders are made under a TempHome, which has to be declared before them.
 */
#include "configdb/DBBuilderFactory.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>

#include "configdb/DBBuilderN2KAnlg.h"
#include "configdb/DBBuilderTranslate.h"
#include "configdb/DBConfigurators.h"
#include "configdb/DBElementN2KPGNs.h"
#include "configdb/DBRecordKeys.h"
#include "configdb/LegacyStructure.h"
#include "configdb/testing/BuilderSettings.h"
#include "foundation/DesktopErr.h"
#include "foundation/testing/TempHome.h"
#include "nmea/nmea2000/N2kDictionary.h"

namespace Pelorvane {
namespace {

using Testing::listSettings;

// The reference cast throws std::bad_cast for a builder not derived from DBBuilder, which fails
// the test instead of going on with a wrong type.
DBBuilder& asBuilder(const std::unique_ptr<IDBBuilder>& b) { return dynamic_cast<DBBuilder&>(*b); }

// Takes the first index without checking, so the PGN must be in the table; an empty set would be
// dereferenced at its end.
uint32_t indexOfPgn(uint32_t pgn) { return *pgnTableIndexes({{pgn, pgn}}).begin(); }

// The lists a preset leaves, taken on a large translation builder so that every preset fits.
std::vector<Testing::ItemSetting> presetSettings(const IDBConfigurator& preset) {
  // The constructor has already applied the preset of type 8, so the comparison also relies on the
  // next preset leaving none of those settings behind.
  DBBuilderTranslate reference(8, {}, 16384);
  reference.applyConfigurator(preset);
  return listSettings(reference);
}

// The analogue flag decides both the expected class and the expected default name. exportedSize is
// the full capacity that getImage(0) returns, not the used part.
struct FactoryCase {
  uint32_t type;
  bool analogue;
  uint32_t kind;
  size_t exportedSize;
  const IDBConfigurator* preset;  // null: checked by its own test
};

class DBBuilderFactoryTypes : public ::testing::TestWithParam<FactoryCase> {
 protected:
  // GoogleTest makes a new fixture object for each case, so each one gets its own TempHome.
  Testing::TempHome home_;
};

TEST_P(DBBuilderFactoryTypes, GiveTheirBuilderKindSizeAndPreset) {
  const FactoryCase& c = GetParam();
  const std::unique_ptr<IDBBuilder> builder = DBBuilderFactory(c.type, {});
  // Both casts are checked, so a builder of some third class would fail as well.
  EXPECT_EQ(dynamic_cast<DBBuilderN2KAnlg*>(builder.get()) != nullptr, c.analogue);
  EXPECT_EQ(dynamic_cast<DBBuilderTranslate*>(builder.get()) != nullptr, !c.analogue);
  EXPECT_EQ(builder->getDatabaseKind(), c.kind);
  EXPECT_EQ(builder->getTranslateType(), c.type);
  EXPECT_EQ(builder->isTypeOne(), c.type == 1);
  EXPECT_EQ(builder->getImage(0)->size(), c.exportedSize);
  EXPECT_EQ(builder->getDatabaseName(), c.analogue ? "DefaultN2KAnlg" : "Pelorvane DB");
  if (c.preset != nullptr) {
    EXPECT_EQ(listSettings(asBuilder(builder)), presetSettings(*c.preset));
  }
}

// FactoryCase keeps only addresses, so the presets live at namespace scope and outlast the tests
// that use them.
const DBConfigurator_xQM kXqm;
const DBConfigurator_HRBStandard kStandard;
const DBConfigurator_HRBAIS kAis;
const DBConfigurator_HRBAIS_QX1 kQx1;
const DBConfigurator_HRBAIS_QX2 kQx2;
const DBConfigurator_HRBTundrel kTundrel;
const DBConfigurator_HRBFastHeading kFastHeading;
const DBConfigurator_HRBTest kTest;

// Type 2 is left out because its full set does not fit 8192 bytes and the factory throws;
// FullSetDoesNotFitEightKilobytes covers it. Types 0, 1 and 10 share one preset.
INSTANTIATE_TEST_SUITE_P(
    Types, DBBuilderFactoryTypes,
    ::testing::Values(FactoryCase{0, false, kDbKindTranslate, 8192, &kXqm},
                      FactoryCase{1, false, kDbKindTranslate, 8192, &kXqm},
                      FactoryCase{3, false, kDbKindTranslate, 8192, &kStandard},
                      FactoryCase{4, false, kDbKindTranslate, 8192, &kAis},
                      FactoryCase{5, false, kDbKindTranslate, 8192, &kQx1},
                      FactoryCase{6, false, kDbKindTranslate, 8192, &kQx2},
                      FactoryCase{7, false, kDbKindTranslate, 8192, &kTundrel},
                      FactoryCase{8, false, kDbKindTranslate, 8192, &kFastHeading},
                      FactoryCase{9, true, kDbKindAnalogue, 8192, nullptr},
                      FactoryCase{10, false, kDbKindTranslate, 8192, &kXqm},
                      FactoryCase{11, false, kDbKindTranslate, 16384, &kTest}),
    [](const auto& info) { return "Type" + std::to_string(info.param.type); });

TEST(DBBuilderFactory, RefusesTypesAboveEleven) {
  try {
    DBBuilderFactory(12, {});
    // FAIL returns from the test function and throws nothing, so the handler below sees only what
    // the factory threw.
    FAIL() << "no error";
  } catch (const DesktopErr& e) {
    EXPECT_EQ(e.code(), -3);
    EXPECT_STREQ(e.what(), "DBTranslateType_e::Not recognised in DBBuilderFactory");
  }
}

// Every PGN and sentence of our dictionary with what the device needs takes more than 8192 bytes,
// so the full set on the 8192-byte type stops at the capacity (the same set has 16384 bytes as
// type 11).
TEST(DBBuilderFactory, FullSetDoesNotFitEightKilobytes) {
  Testing::TempHome home;
  try {
    DBBuilderFactory(2, {});
    FAIL() << "no error";
  } catch (const DesktopErr& e) {
    EXPECT_EQ(e.code(), kDbErrOutOfRange);
  }
  const auto large = DBBuilderFactory(11, {});
  // The bound is 8188, the same limit loadImage puts on the used size of an 8192-byte builder.
  EXPECT_GT(large->getImageSize(), 8192u - 4);
}

TEST(DBBuilderFactory, ExclusionsJoinTheFixedOnesOnce) {
  Testing::TempHome home;
  DBBuilderTranslate plain(8, {}, 8192);
  EXPECT_EQ(plain.exclusions().size(), 20u);
  for (uint32_t pgn : {126208u, 127233u, 129792u, 130064u, 130074u, 130581u}) {
    EXPECT_TRUE(plain.exclusions().contains(indexOfPgn(pgn))) << pgn;
    EXPECT_EQ(plain.findN2KsOrNull()->findByPgn(pgn), nullptr) << pgn;
  }
  const int again = static_cast<int>(indexOfPgn(126208));
  const int extra = static_cast<int>(indexOfPgn(127251));
  // The index of 126208 is among the fixed 20 and the other is given twice, so exactly one is
  // added: 20 + 1 = 21.
  DBBuilderTranslate more(8, {again, extra, extra}, 8192);
  EXPECT_EQ(more.exclusions().size(), 21u);
  EXPECT_EQ(more.findN2KsOrNull()->findByPgn(127251), nullptr);

  DBBuilderN2KAnlg analogue(9, "Engine");
  // The ranges of the analogue builder cover 75 PGNs. 129029 is the upper end of one of them,
  // which shows that the ends are included; 127488 lies in none.
  EXPECT_EQ(analogue.exclusions().size(), 75u);
  EXPECT_EQ(analogue.getDatabaseName(), "Engine");
  EXPECT_EQ(analogue.findN2KsOrNull()->findByPgn(129029), nullptr);
  EXPECT_NE(analogue.findN2KsOrNull()->findByPgn(127488), nullptr);
}

struct VersionCase {
  float firmware;
  uint16_t family;
  uint32_t expected;
};

TEST(DBBuilderFactory, LegacyStructureVersionByFirmwareThenFamily) {
  // 2.9 is legacy for family 6 too, and 3.0 is current even for families 1 and 3, because a known
  // version outweighs the family. 65535 is already outside the known range, as are 0 and -1, so
  // there the family decides.
  const VersionCase cases[] = {
      {2.9f, 1, 21000},     {2.9f, 6, 21000}, {3.0f, 1, 0},         {3.0f, 3, 0},
      {0.0f, 1, 21000},     {0.0f, 3, 21000}, {0.0f, 6, 0},         {0.0f, 2, 0},
      {70000.0f, 3, 21000}, {70000.0f, 7, 0}, {65535.0f, 1, 21000}, {-1.0f, 6, 0},
  };
  for (const VersionCase& c : cases) {
    EXPECT_EQ(legacyStructureVersion(c.firmware, c.family), c.expected)
        << c.firmware << " family " << c.family;
  }
}

TEST(DBBuilderFactory, StructureVersionComesAndGoesWithItsExclusions) {
  Testing::TempHome home;
  const auto builder = createDbBuilder(8, {}, kDbLegacyStructureVersion);
  auto& translate = dynamic_cast<DBBuilderTranslate&>(*builder);
  EXPECT_EQ(builder->getSv(), 21000);
  EXPECT_EQ(builder->getVersionInfo()->n2kVersionSupported, 21000u);
  // The plain sum holds only while the legacy indexes and the fixed 20 have none in common; an
  // overlap would make the set smaller.
  EXPECT_EQ(translate.exclusions().size(), 20u + legacyExcludedPgnIndices().size());
  EXPECT_EQ(translate.findN2KsOrNull()->findByPgn(128000), nullptr);

  // Version 0 differs from 21000, so the change is carried out: the legacy exclusions go and the
  // PGN list is refilled. getSv then gives 0 while the version record names 30030.
  builder->setSv(0);
  EXPECT_EQ(builder->getSv(), 0);
  EXPECT_EQ(builder->getVersionInfo()->n2kVersionSupported, 30030u);
  EXPECT_EQ(translate.exclusions().size(), 20u);
  EXPECT_NE(translate.findN2KsOrNull()->findByPgn(128000), nullptr);
  // The preset is back on the refilled list.
  EXPECT_EQ(Testing::enabledKeys(translate),
            (std::vector<std::string>{"HDT", "THS", "127250", "130577"}));

  // An exclusion the document gave stays through the legacy round.
  const int own = static_cast<int>(indexOfPgn(128000));
  const auto withOwn = createDbBuilder(8, {own}, 25000);
  withOwn->setSv(30030);
  EXPECT_TRUE(dynamic_cast<DBBuilderTranslate&>(*withOwn).exclusions().contains(
      static_cast<uint32_t>(own)));
}

TEST(DBBuilderFactory, TypeZeroKeepsTheListsAndOtherTypesApplyTheirPreset) {
  Testing::TempHome home;
  const auto builder = DBBuilderFactory(4, {});
  auto& translate = dynamic_cast<DBBuilderTranslate&>(*builder);
  EXPECT_EQ(translate.baudRateList().getValue(), " 38400");
  EXPECT_EQ(translate.pCodeList().getValue(), " Permanently enabled");
  // An edit on top of the preset, so that the lists can show whether a type change kept them or
  // applied a preset again.
  builder->setConversion("GGA", false, "", false, "GP", 1000);
  const auto edited = listSettings(translate);

  // The type is already 4, so nothing happens and false is returned; a preset applied here would
  // undo the edit.
  EXPECT_FALSE(builder->setTranslateType(4));
  EXPECT_TRUE(builder->setTranslateType(0));
  EXPECT_EQ(listSettings(translate), edited);
  // No baud rate has the default key, so the rate stays; the P-codes go to their default.
  EXPECT_EQ(translate.baudRateList().getValue(), " 38400");
  EXPECT_EQ(translate.pCodeList().getValue(), " Permanently disabled");
  EXPECT_EQ(translate.baseConfigurationButton().getValue(), "0");

  // Taken after the change to type 0, so the difference below must come from the change to 4.
  const auto before = Testing::imageBytes(translate, true);
  EXPECT_TRUE(builder->setTranslateType(4));
  EXPECT_EQ(listSettings(translate), presetSettings(kAis));
  EXPECT_NE(Testing::imageBytes(translate, true), before);  // serialised again
  EXPECT_EQ(translate.baseConfigurationButton().getValue(), "4");

  EXPECT_TRUE(builder->setTranslateType(8));
  EXPECT_EQ(translate.baudRateList().getValue(), " 4800");
  EXPECT_EQ(Testing::enabledKeys(translate),
            (std::vector<std::string>{"HDT", "THS", "127250", "130577"}));
}

TEST(DBBuilderFactory, TranslationBuilderOffersItsClients) {
  Testing::TempHome home;
  DBBuilderTranslate builder(1, {}, 8192);
  std::vector<std::string> rates;
  for (uint64_t i = 0; i < builder.baudRateList().itemCount(); ++i) {
    rates.push_back(builder.baudRateList().itemText(i));
  }
  EXPECT_EQ(rates, (std::vector<std::string>{" 4800", " 9600", " 19200", " 38400", " 57600",
                                             " 115200", " 230400"}));
  EXPECT_EQ(builder.baudRateList().getValue(), " 4800");
  EXPECT_EQ(builder.pCodeList().itemText(2), " Temporarily active for Quayset");
  // A translation tree has no analogue inputs, so the call falls back to the builder's own
  // clients.
  UiClients* own = builder.getAnalogueInputs();
  // An assertion that stops the test, because the lines below index both entries.
  ASSERT_EQ(own->size(), 2u);
  EXPECT_EQ(own->at(0)->getName(), "Choose a new base configuration");
  EXPECT_EQ(own->at(1)->getName(), "Estimated NMEA 0183 Transmit Load");
  EXPECT_EQ(own->at(1)->maxStringLength(), 54u);
  EXPECT_FALSE(builder.usesCustomGauge());

  DBBuilderN2KAnlg analogue(9, "Engine");
  EXPECT_EQ(analogue.getAnalogueInputs()->size(), 13u);  // the channels
  EXPECT_FALSE(analogue.usesCustomGauge());
  EXPECT_TRUE(analogue.setTranslateType(3));  // only stored
  EXPECT_EQ(analogue.getTranslateType(), 3u);
}

}  // namespace
}  // namespace Pelorvane

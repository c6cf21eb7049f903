/*
 * Checks the presets by running them on real builders and reading the settings back. The
 * parameterised suite works out from the preset tables what each item should hold and compares
 * that with the builder's lists, so it tests how the cells are applied rather than whether they
 * hold the right values. The other tests pin down fixed facts: table sizes, rejected cells, the
 * exact items some presets enable, and the bytes in which two exports may differ.
 */
#include "configdb/DBConfigurators.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>

#include "configdb/DBBuilderFactory.h"
#include "configdb/DBBuilderN2KAnlg.h"
#include "configdb/DBBuilderTranslate.h"
#include "configdb/DBElementN2KPGNs.h"
#include "configdb/DBRecordKeys.h"
#include "configdb/DBRecordWalkers.h"
#include "configdb/testing/BuilderSettings.h"
#include "foundation/testing/TempHome.h"

namespace Pelorvane {
namespace db_configurators_test {

using Testing::ItemSetting;

// One preset with the arguments its constructor should have passed on. They are repeated here by
// hand, so a preset class wired to the wrong column shows up as a difference. The analogue flag
// chooses the builder the preset is run on.
struct PresetCase {
  const char* name;
  std::shared_ptr<const IDBConfigurator> preset;
  bool enableFirst;
  DBPresetColumn sentences;
  DBPresetColumn pgns;
  const char* headingTalker;  // HDT and THS instead of the column's, or null
  bool analogue = false;
};

// What the transcribed tables say each item must hold after the preset.
std::map<std::string, ItemSetting> expectedFromTables(const PresetCase& c) {
  // Follows the rules of DBPresetConfigurator::configure without calling it: same columns, same
  // talker override for HDT and THS. A change to those rules must be made in both places.
  std::map<std::string, ItemSetting> expected;
  for (const DBPresetSentenceRow& row : presetSentenceTable()) {
    DBPresetSetting s;
    // A null cell fails to parse and is skipped. A malformed one would be skipped as well, which
    // is why PresetTables.EveryCellReads checks the filled cells separately.
    if (!parsePresetCell(presetSentenceCell(row, c.sentences), true, s)) continue;
    std::string talker(s.talker, 2);
    const std::string f = row.formatter;
    if (c.headingTalker != nullptr && (f == "HDT" || f == "THS")) talker = c.headingTalker;
    expected[f] = {f, s.rx, s.tx, s.periodMs, talker};
  }
  for (const DBPresetPgnRow& row : presetPgnTable()) {
    DBPresetSetting s;
    if (!parsePresetCell(presetPgnCell(row, c.pgns), false, s)) continue;
    const std::string key = std::to_string(row.pgn);
    // PGNs have no talker, so the expected one is empty. The decimal number is the key, which
    // cannot clash with the three-letter formatters in the same map.
    expected[key] = {key, s.rx, s.tx, s.periodMs, ""};
  }
  return expected;
}

class Presets : public ::testing::TestWithParam<PresetCase> {
 protected:
  // Set up before each test body and destroyed after it, so it outlives the builder created
  // inside.
  Testing::TempHome home_;
};

// Every item of the lists holds its column's cell, or the first step's state with its defaults;
// every listed item the lists lack is one the builder may lack.
TEST_P(Presets, LeaveEveryItemAsTheirColumnSays) {
  const PresetCase& c = GetParam();
  std::unique_ptr<DBBuilder> builder;
  if (c.analogue) {
    builder = std::make_unique<DBBuilderN2KAnlg>(9, "Engine");
  } else {
    builder = std::make_unique<DBBuilderTranslate>(8, std::vector<int>{}, 16384);
  }
  builder->disableAll();  // the lists as refilled, with their defaults
  const std::vector<ItemSetting> defaults = Testing::listSettings(*builder);
  ASSERT_NO_THROW(builder->applyConfigurator(*c.preset));
  std::map<std::string, ItemSetting> expected = expectedFromTables(c);
  const std::vector<ItemSetting> actual = Testing::listSettings(*builder);
  // Equal sizes are required before the loop, because defaults[i] is taken as the earlier state of
  // actual[i].
  ASSERT_EQ(actual.size(), defaults.size());
  for (size_t i = 0; i < actual.size(); ++i) {
    const ItemSetting& item = actual[i];
    const auto cell = expected.find(item.key);
    if (cell != expected.end()) {
      EXPECT_EQ(item, cell->second);
      // Matched entries are removed, so what remains after the loop is what the tables set but the
      // builder does not list.
      expected.erase(cell);
      continue;
    }
    // An item without a cell must keep its default period and talker, with both flags equal to the
    // first step: true for the full and test sets, false for the rest.
    ItemSetting first = defaults[i];
    first.rx = first.tx = c.enableFirst;
    EXPECT_EQ(item, first);
  }
  for (const auto& [key, setting] : expected) {
    const DBElementN2KPGNs* pgns = builder->findN2KsOrNull();
    // A leftover is accepted if the builder has a PGN list and the cell is "--", since leaving out
    // an item that would be switched off loses nothing. A missing item that should be received or
    // sent fails.
    const bool excluded = pgns != nullptr && !setting.rx && !setting.tx;
    EXPECT_TRUE(excluded) << key << " is not in the lists";
  }
}

// Holds the preset through a pointer to its interface, so a PresetCase can be copied while it
// carries presets of different classes.
template <class T>
std::shared_ptr<const IDBConfigurator> make() {
  return std::make_shared<const T>();
}

using enum DBPresetColumn;
INSTANTIATE_TEST_SUITE_P(
    All, Presets,
    ::testing::Values(
        PresetCase{"HRBFull", make<DBConfigurator_HRBFull>(), true, kFull, kFull, nullptr},
        PresetCase{"HRBTest", make<DBConfigurator_HRBTest>(), true, kFull, kFull, nullptr},
        PresetCase{"HRBStandard", make<DBConfigurator_HRBStandard>(), false, kStandard, kStandard,
                   nullptr},
        PresetCase{"HRBAIS", make<DBConfigurator_HRBAIS>(), false, kAis, kAis, nullptr},
        PresetCase{"HRBAIS_QX1", make<DBConfigurator_HRBAIS_QX1>(), false, kAis, kAis, "HC"},
        PresetCase{"HRBAIS_QX2", make<DBConfigurator_HRBAIS_QX2>(), false, kQx2, kQx2, nullptr},
        PresetCase{"HRBTundrel", make<DBConfigurator_HRBTundrel>(), false, kTundrel, kTundrel,
                   nullptr},
        PresetCase{"HRBFastHeading", make<DBConfigurator_HRBFastHeading>(), false, kFastHeading,
                   kFastHeading, nullptr},
        PresetCase{"xQM", make<DBConfigurator_xQM>(), false, kAis, kXqm, nullptr},
        PresetCase{"JQA", make<DBConfigurator_JQA>(), false, kNone, kJqa, nullptr, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Reads each filled cell and pins the number of rows and cells, so a dropped or added entry is
// noticed. Editing the tables means updating these counts too.
TEST(PresetTables, EveryCellReads) {
  size_t cells = 0;
  for (const DBPresetSentenceRow& row : presetSentenceTable()) {
    for (const char* cell : row.cells) {
      DBPresetSetting s;
      if (cell == nullptr) continue;
      EXPECT_TRUE(parsePresetCell(cell, true, s)) << row.formatter << cell;
      ++cells;
    }
  }
  for (const DBPresetPgnRow& row : presetPgnTable()) {
    for (const char* cell : row.cells) {
      DBPresetSetting s;
      if (cell == nullptr) continue;
      EXPECT_TRUE(parsePresetCell(cell, false, s)) << row.pgn << cell;
      ++cells;
    }
  }
  EXPECT_EQ(presetSentenceTable().size(), 43u);
  EXPECT_EQ(presetPgnTable().size(), 75u);
  EXPECT_EQ(cells, 341u);
  DBPresetSetting s;
  // One refusal for each check: a second flag that is neither T nor a dash, text behind the
  // period, and a period above 65535.
  EXPECT_FALSE(parsePresetCell("RX GP 1000", true, s));
  EXPECT_FALSE(parsePresetCell("RT 1000x", false, s));
  EXPECT_FALSE(parsePresetCell("RT 70000", false, s));
}

TEST(Presets, FastHeadingLeavesFourItems) {
  Testing::TempHome home;
  const auto builder = DBBuilderFactory(8, {});
  auto& b = dynamic_cast<DBBuilder&>(*builder);
  // Everything else was disabled by the first step, so the enabled items are exactly the filled
  // cells of the kFastHeading columns: two sentences and two PGNs.
  EXPECT_EQ(Testing::enabledKeys(b), (std::vector<std::string>{"HDT", "THS", "127250", "130577"}));
  const auto settings = Testing::listSettings(b);
  const auto hdt = std::find_if(settings.begin(), settings.end(),
                                [](const ItemSetting& s) { return s.key == "HDT"; });
  EXPECT_EQ(*hdt, (ItemSetting{"HDT", true, true, 100, "HE"}));
}

TEST(Presets, FullEqualsTestAndPassesOverWhatTheBuilderExcludes) {
  Testing::TempHome home;
  DBBuilderTranslate full(8, {}, 16384);
  DBBuilderTranslate test(8, {}, 16384);
  // The full column names PGNs this builder does not have, so the run finishes without an
  // exception only if configure skips them.
  ASSERT_NO_THROW(full.applyConfigurator(DBConfigurator_HRBFull()));
  ASSERT_NO_THROW(test.applyConfigurator(DBConfigurator_HRBTest()));
  EXPECT_EQ(Testing::listSettings(full), Testing::listSettings(test));
  EXPECT_EQ(Testing::imageBytes(full, true), Testing::imageBytes(test, true));
  // 130052 is excluded by the translation builder; the full set names it switched off.
  EXPECT_EQ(full.findN2KsOrNull()->findByPgn(130052), nullptr);
}

TEST(Presets, JqaSendsElevenPgnsAndReceivesNothing) {
  Testing::TempHome home;
  const auto builder = DBBuilderFactory(9, {});
  auto& b = dynamic_cast<DBBuilder&>(*builder);
  std::vector<std::string> sent;
  for (const ItemSetting& s : Testing::listSettings(b)) {
    EXPECT_FALSE(s.rx) << s.key;
    if (s.tx) sent.push_back(s.key);
  }
  // The eleven filled cells of the kJqa column, each with "-T". Sentences are absent because this
  // preset uses kNone for them.
  EXPECT_EQ(sent,
            (std::vector<std::string>{"127488", "127489", "127493", "127497", "127498", "127505",
                                      "127508", "130310", "130312", "130316", "130576"}));
}

// The byte offsets at which two exports differ.
std::vector<size_t> differences(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  // Compares just the common length, so a caller that cares about extra bytes has to check the
  // sizes first.
  std::vector<size_t> at;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    if (a[i] != b[i]) at.push_back(i);
  }
  return at;
}

TEST(Presets, AisAndQx1DifferOnlyInTheHeadingTalkers) {
  Testing::TempHome home;
  const auto ais = DBBuilderFactory(4, {});
  const auto qx1 = DBBuilderFactory(5, {});
  const auto a = Testing::imageBytes(dynamic_cast<DBBuilder&>(*ais));
  const auto b = Testing::imageBytes(dynamic_cast<DBBuilder&>(*qx1));
  ASSERT_EQ(a.size(), b.size());

  // Where the talkers of HDT and THS lie in the image.
  std::set<size_t> allowed;
  SentenceRecordView view;
  sentenceViewOf(view, b.data(), b.size(), kDbKindTranslate);
  // The loop ends when sentenceRecordAt returns null. The offsets are taken from the QX1 image but
  // used for both, which the equal sizes above allow for.
  for (int i = 0; const DBSentenceRecord* r = sentenceRecordAt(view, i); ++i) {
    if (r->formatter == packFormatter("HDT") || r->formatter == packFormatter("THS")) {
      const size_t at = reinterpret_cast<const uint8_t*>(r) - b.data();
      EXPECT_EQ(std::string(r->talker, 2), "HC");
      // Bytes 4 to 7 of a record hold its two talkers of two characters each, so two heading
      // records give the eight offsets asserted below.
      for (size_t k = 4; k < 8; ++k) allowed.insert(at + k);
    }
  }
  ASSERT_EQ(allowed.size(), 8u);
  for (size_t k = 0; k < 8; ++k) allowed.insert(Testing::kTimestampOffset + k);
  for (size_t k = 1; k <= 4; ++k) allowed.insert(a.size() - k);
  size_t talkerBytes = 0;
  for (size_t at : differences(a, b)) {
    EXPECT_TRUE(allowed.contains(at)) << "byte " << at;
    // Counts differences between the timestamp and the last four bytes. The allowed set merely
    // permits a change; this count proves that the talkers did change. "HE" and "HC" differ in one
    // character, so two talkers in two records make 4.
    talkerBytes += at > Testing::kTimestampOffset + 8 && at < a.size() - 4;
  }
  EXPECT_EQ(talkerBytes, 4u);  // "HE" to "HC", twice in each of the two records
}

}  // namespace
}  // namespace Pelorvane

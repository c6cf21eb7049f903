// The clients against what the configuration documents' controls layer reads of them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "datamodel/testing/UiContractWalker.h"
#include "datamodel/testing/UiTestClients.h"
#include "datamodel/uiclients/SelectButton.h"
#include "datamodel/uiclients/SelectDouble.h"
#include "datamodel/uiclients/SelectFollowers.h"
#include "datamodel/uiclients/SelectGauge.h"
#include "datamodel/uiclients/SelectInstance.h"
#include "datamodel/uiclients/SelectListGeneric.h"
#include "datamodel/uiclients/SelectParameter.h"
#include "datamodel/uiclients/SelectProgress.h"
#include "datamodel/uiclients/SelectRefVal.h"
#include "gauges/testing/GaugeHome.h"

namespace Pelorvane {
namespace ui_contract_test {

using nlohmann::json;
using Testing::GroupClient;
using Testing::ItemsClient;

// The label described ahead of a control. Its control name is the fixed "labe", so the visible
// text is found under `name` alone.
json label(const std::string& name) {
  return {{"control_type", "labe"}, {"control_name", "labe"}, {"name", name}, {"visible", true}};
}

// The texts of a list control's "values" in order. at() throws on a missing key, so an item
// without a list fails the test instead of reading as empty.
std::vector<std::string> values(const json& item) {
  std::vector<std::string> out;
  for (const json& v : item.at("values")) out.push_back(v.at("value").get<std::string>());
  return out;
}

// A gateway document's settings, as its builder makes them, and two that are never shown.
struct GatewayDocument {
  // Declared first because the two followers below take its address; it is also destroyed after
  // them.
  SelectButton base{"Choose a new base configuration", 0};
  SelectBaudRate baud{"Serial Baud Rate", &base};
  SelectPCodes pcodes{"ZVR P-Codes", &base};
  SelectProgress load{"Estimated NMEA 0183 Transmit Load", 3, 0, 200};
  SelectListGeneric empty{"Nothing"};
  GroupClient group{"Channel 0", "AnlgIn_0"};
  // Described as "unknown" in the expected message, and its data carries neither a value nor a
  // list.
  ItemsClient odd{{"a"}, nullptr, "Odd", 2};

  GatewayDocument() {
    Testing::addGatewayListItems(baud, pcodes);
    // The controls layer finds followers through the button's listeners, so both must be
    // registered for a change to republish them.
    base.addObserver(&baud);
    base.addObserver(&pcodes);
    // The group is left out of the gateway description even with a child; `odd` appears because it
    // is also listed at the top level.
    group.children().add(&odd);
  }
  // The description and the registered list follow this order.
  std::vector<IUiClient*> topLevel() {
    return {&base, &baud, &pcodes, &load, &empty, &group, &odd};
  }
};

TEST(UiContract, GatewayDocumentDescriptionAndData) {
  GatewayDocument doc;
  // Set before describing, so the 2 appears as control_warnings.
  doc.pcodes.setWarnings(2);
  const Testing::ControlDescription described = Testing::describeGatewayControls(doc.topLevel());
  // Only the button comes without a label, and only the comboboxes carry a warning count. The
  // lengths are those of the longest text: 31 for "Choose a new base configuration", 7 for "
  // 230400" with its leading space, and 1 for the progress bar, whatever its value. The empty list
  // and the group are absent.
  const json expected = {{"type", "controls"},
                         {"global_controls",
                          {
                              {{"control_type", "button"},
                               {"control_name", "Choose a new base configuration"},
                               {"control_max_string_len", 31}},
                              label("Serial Baud Rate"),
                              {{"control_type", "combobox"},
                               {"control_name", "Serial Baud Rate"},
                               {"control_max_string_len", 7},
                               {"control_warnings", 0}},
                              label("ZVR P-Codes"),
                              {{"control_type", "combobox"},
                               {"control_name", "ZVR P-Codes"},
                               {"control_max_string_len", 31},
                               {"control_warnings", 2}},
                              label("Estimated NMEA 0183 Transmit Load"),
                              {{"control_type", "progressbar"},
                               {"control_name", "Estimated NMEA 0183 Transmit Load"},
                               {"control_max_string_len", 1}},
                              label("Odd"),
                              {{"control_type", "unknown"},
                               {"control_name", "Odd_ctl"},
                               {"control_max_string_len", 1}},
                          }}};
  EXPECT_EQ(described.message, expected) << described.message.dump(1);
  // Only described controls are registered, and later changes are looked up among these.
  EXPECT_EQ(described.registered,
            (std::vector<IUiClient*>{&doc.base, &doc.baud, &doc.pcodes, &doc.load, &doc.odd}));

  EXPECT_EQ(Testing::controlData(doc.base),
            json({{"control_name", "Choose a new base configuration"},
                  {"value", "0"},
                  {"warnings", 0},
                  {"visible", true}}));
  // A progress bar adds its range as numbers, while its value stays a text.
  EXPECT_EQ(Testing::controlData(doc.load),
            json({{"control_name", "Estimated NMEA 0183 Transmit Load"},
                  {"min", 0},
                  {"max", 200},
                  {"value", "3"},
                  {"warnings", 0},
                  {"visible", true}}));
  EXPECT_EQ(Testing::controlData(doc.odd),
            json({{"control_name", "Odd_ctl"}, {"warnings", 0}, {"visible", true}}));
  const json baud = Testing::controlData(doc.baud);
  // Seven rates; the leading space is part of each text and has to match in a selection.
  EXPECT_EQ(baud.at("size"), 7);
  EXPECT_EQ(values(baud).front(), " 4800");
  EXPECT_EQ(values(baud).back(), " 230400");
  EXPECT_EQ(baud.at("cur_selection"), " 4800");
  // An empty list still yields data, with an empty array rather than a missing key, and is
  // invisible because it has no items.
  EXPECT_EQ(Testing::controlData(doc.empty), json({{"control_name", "Nothing"},
                                                   {"size", 0},
                                                   {"values", json::array()},
                                                   {"cur_selection", ""},
                                                   {"warnings", 0},
                                                   {"visible", false}}));
  // The byte B0 is the degree sign in Latin-1 and must leave as the UTF-8 pair C2 B0. The literal
  // is split because "\xB0C" would be read as one longer hex escape.
  SelectListGeneric degrees(
      "Temp \xB0"
      "C");
  EXPECT_EQ(Testing::controlData(degrees).at("control_name"),
            "Temp \xC2\xB0"
            "C");
}

TEST(UiContract, GatewayChangeRepublishesFollowersAndWarnings) {
  GatewayDocument doc;
  doc.pcodes.setWarnings(2);
  // Moves the count from 0 to 1, so warningsChanged holds for a client that does not follow the
  // button.
  doc.odd.setWarnings(1);
  const auto described = Testing::describeGatewayControls(doc.topLevel());

  // An AIS base configuration: both followers change and are republished after the button.
  const json out =
      Testing::applyChange(described.registered, "Choose a new base configuration", "5", true);
  // The button itself, its two followers, and `odd` for its changed warning count.
  ASSERT_EQ(out.size(), 4u) << out.dump(1);
  EXPECT_EQ(out[0].at("value"), "5");
  EXPECT_EQ(out[1].at("control_name"), "Serial Baud Rate");
  EXPECT_EQ(out[1].at("cur_selection"), " 38400");
  EXPECT_EQ(out[2].at("control_name"), "ZVR P-Codes");
  EXPECT_EQ(out[2].at("cur_selection"), " Permanently enabled");
  EXPECT_EQ(out[2].at("warnings"), 0);  // the follower acknowledged its own selection
  EXPECT_EQ(out[3].at("control_name"), "Odd_ctl");

  // A progress bar that took the text is not republished.
  EXPECT_TRUE(
      Testing::applyChange(described.registered, "Estimated NMEA 0183 Transmit Load", "40", true)
          .empty());
  EXPECT_EQ(doc.load.getValue(), "40");
  // The empty list was not registered, so its name is unknown here although the document holds it.
  EXPECT_THROW(Testing::applyChange(described.registered, "Nothing", "x", true),
               std::invalid_argument);
}

// One gauge channel and one frequency channel of an engine-monitoring unit.
struct AnalogueDocument {
  GroupClient tank{"Channel 14", "AnlgIn_14"};
  // Its followers below take its address, so it is built before them and destroyed after them.
  SelectParameter parameter14{"Parameter", 14, &tank};
  SelectInstance instance14{"Instance", 14, &parameter14, &tank};
  SelectRefVal reference14{"Reference", 14, &parameter14, &tank};
  SelectGauge gauge14{"Gauge", 14, &parameter14};
  // It does not follow the parameter, so a parameter change alone gives no reason to republish it.
  SelectListGeneric feed14{"Current Feed", 14};
  GroupClient rpm{"Channel 4", "AnlgIn_4"};
  SelectParameter parameter4{"Parameter", 4, &rpm};
  SelectInstance instance4{"Instance", 4, &parameter4, &rpm};
  // Starts at 4 with an upper bound of 1000 and two decimals, so it reads "4.00" and an entry of
  // 5000 becomes "1000.00".
  SelectDouble ratio4{"Ratio (PPR)", 4, 4, 0.1, 1000, 2};
  SelectListGeneric loose{"Loose"};

  AnalogueDocument() {
    feed14.addItem("Auto", 3);
    feed14.addItem("Off", 0);
    feed14.addItem("Low", 1);
    feed14.addItem("High", 2);
    loose.addItem("x", 0);
    // The instance goes in ahead of the parameter although it is built later; the description
    // follows this child order, not the order of construction.
    for (IUiClient* c :
         std::vector<IUiClient*>{&instance14, &parameter14, &reference14, &gauge14, &feed14}) {
      tank.children().add(c);
    }
    for (IUiClient* c : std::vector<IUiClient*>{&instance4, &parameter4, &ratio4}) {
      rpm.children().add(c);
    }
  }
  // `loose` is not a group and stands between the two on purpose: the analogue description has to
  // skip it and still give two groups.
  std::vector<IUiClient*> topLevel() { return {&tank, &loose, &rpm}; }
};

TEST(UiContract, AnalogueDocumentDescriptionAndData) {
  // Declared before the document, so it outlives the clients that may read gauges from it.
  Testing::GaugeHome home;
  home.put("Tank A.pvnj", R"({"rdt": 45})");
  AnalogueDocument doc;
  const auto described = Testing::describeAnalogueControls(doc.topLevel());
  const json& groups = described.message.at("groups");
  ASSERT_EQ(groups.size(), 2u);

  // The combobox length of 3 fits instance numbers of up to three digits. Control names end in the
  // channel, as in "Instance_4", which keeps them apart from those of channel 14. The edit box
  // carries no warning count.
  const json expectedRpm = {{"name", "Channel 4"},
                            {"type", "group"},
                            {"control_name", "AnlgIn_4"},
                            {"controls",
                             {label("Instance"),
                              {{"control_type", "combobox"},
                               {"control_name", "Instance_4"},
                               {"control_max_string_len", 3},
                               {"control_warnings", 0}},
                              label("Parameter"),
                              {{"control_type", "combobox"},
                               {"control_name", "Parameter_4"},
                               {"control_max_string_len", 17},
                               {"control_warnings", 0}},
                              label("Ratio (PPR)"),
                              {{"control_type", "editbox"},
                               {"control_name", "Ratio (PPR)_4"},
                               {"control_max_string_len", 1}}}}};
  EXPECT_EQ(groups[1], expectedRpm) << groups[1].dump(1);

  std::vector<std::string> tankControls;
  for (const json& control : groups[0].at("controls")) {
    // Labels are shown by their `name`, other controls by their control name. The fallback is
    // evaluated for labels too, so they need a control_name as well.
    tankControls.push_back(control.at("control_type").get<std::string>() + " " +
                           control.value("name", control.at("control_name").get<std::string>()));
  }
  EXPECT_EQ(tankControls,
            (std::vector<std::string>{"labe Instance", "combobox Instance_14", "labe Parameter",
                                      "combobox Parameter_14", "labe Reference",
                                      "combobox RefVal_14", "labe Gauge", "combobox Gauge_14",
                                      "labe Current Feed", "combobox Current Feed_14"}));
  // Labels and controls alternate, so the gauge, the fourth child, is at index 7.
  EXPECT_EQ(groups[0].at("controls")[7].at("control_max_string_len"),
            doc.gauge14.maxStringLength());
  // Five controls of the tank and three of the other channel; the groups themselves and `loose`
  // are not registered.
  EXPECT_EQ(described.registered.size(), 8u);

  // Starting on "Engine Temperature": no reference values, 253 instances, its catalogue gauges.
  const json reference = Testing::controlData(doc.reference14);
  EXPECT_EQ(reference.at("size"), 1);
  EXPECT_EQ(values(reference), std::vector<std::string>{"Null Reference Type "});
  // The reference client took over the parameter's text when it was built, so its selection is not
  // among its own values.
  EXPECT_EQ(reference.at("cur_selection"), "Engine Temperature");
  // Having one item is not enough: isVisible also asks for a value set, which this data type
  // lacks.
  EXPECT_EQ(reference.at("visible"), false);
  const json instance = Testing::controlData(doc.instance14);
  EXPECT_EQ(instance.at("size"), 253);
  EXPECT_EQ(instance.at("cur_selection"), "0");
  const json gauge = Testing::controlData(doc.gauge14);
  // The stored "Tank A" gauge is not offered for this parameter, so the size is the catalogue's
  // count alone.
  EXPECT_EQ(gauge.at("size"), doc.gauge14.catalogue().filteredCount());
  EXPECT_EQ(gauge.at("cur_selection"), values(gauge).front());
  EXPECT_EQ(Testing::controlData(doc.ratio4), json({{"control_name", "Ratio (PPR)_4"},
                                                    {"value", "4.00"},
                                                    {"warnings", 0},
                                                    {"visible", true}}));
}

TEST(UiContract, AnalogueParameterChangeRepublishesItsFollowers) {
  Testing::GaugeHome home;
  home.put("Tank A.pvnj", R"({"rdt": 45})");
  AnalogueDocument doc;
  // A count that went from 0 to 1 is what brings the feed into the output below.
  doc.feed14.setWarnings(1);
  doc.tank.setWarnings(3);
  const auto described = Testing::describeAnalogueControls(doc.topLevel());

  const json out = Testing::applyChange(described.registered, "Parameter_14", "Fluid Level", true);
  std::vector<std::string> names;
  for (const json& item : out) names.push_back(item.at("control_name").get<std::string>());
  // The changed control comes first although the instance was registered ahead of it, then its
  // three followers, then the feed for its warning count.
  EXPECT_EQ(names, (std::vector<std::string>{"Parameter_14", "Instance_14", "RefVal_14", "Gauge_14",
                                             "Current Feed_14"}));
  EXPECT_EQ(doc.tank.getWarnings(), 0);  // the parameter's acknowledgement reached its channel
  // The new data type narrows the instances from 253 to 16.
  EXPECT_EQ(out[1].at("size"), 16);
  // The reference now has a real value set of 7 entries in place of the single null value, which
  // also makes it visible.
  EXPECT_EQ(out[2].at("size"), 7);
  EXPECT_EQ(out[2].at("visible"), true);
  EXPECT_EQ(values(out[3]).back(), "Tank A");
  // The one extra entry is the stored "Tank A" gauge, listed after those of the catalogue.
  EXPECT_EQ(out[3].at("size"), doc.gauge14.catalogue().filteredCount() + 1);

  // A typed number is stored but not echoed.
  EXPECT_TRUE(Testing::applyChange(described.registered, "Ratio (PPR)_4", "12.5", false).empty());
  EXPECT_EQ(doc.ratio4.getValue(), "12.50");
  // The last argument asks for the echo, which shows the value as stored after limiting, not as
  // typed.
  const json echoed = Testing::applyChange(described.registered, "Ratio (PPR)_4", "5000", true);
  EXPECT_EQ(echoed[0].at("value"), "1000.00");
}

}  // namespace
}  // namespace Pelorvane

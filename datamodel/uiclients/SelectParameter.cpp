/*
 * Builds the list of things a channel can measure from its number, gives each entry a display
 * text, and turns the selected text back into an id and a bit. choicesOf() decides the entries and
 * the starting id, parameterName() supplies the texts, and the constructor joins them into
 * entries_ before making the first selection. From then on the value text is the only record of
 * the selection: every getter searches entries_ for it, and the select methods write an entry's
 * text back through setValue().
 */
#include "datamodel/uiclients/SelectParameter.h"

#include <array>
#include <utility>

#include "nmea/nmea2000/N2kDictionary.h"

namespace Pelorvane {

namespace {

// Ids whose entries stand for single bits; parameterName() picks one of the three tables below by
// them.
constexpr int32_t kEngineStatus1 = 27;
constexpr int32_t kEngineStatus2 = 28;
constexpr int32_t kTransmissionStatus = 96;

// The index is the bit number, so the order must not change: bit 3 is "Low Oil Level". The texts
// also serve as the stored selection, so a reworded entry no longer matches a value holding the
// old text.
constexpr std::array<const char*, 16> kEngineStatus1Bits = {"Check Engine",
                                                            "Over Temperature",
                                                            "Low Oil Pressure",
                                                            "Low Oil Level",
                                                            "Low Fuel Pressure",
                                                            "Low System Voltage",
                                                            "Low Coolant Level",
                                                            "Water Flow",
                                                            "Water in Fuel",
                                                            "Charge Indicator",
                                                            "Preheat Indicator",
                                                            "High Boost Pressure",
                                                            "Rev Limit Exceeded",
                                                            "EGR System",
                                                            "Throttle Position Sensor",
                                                            "Engine Emergency Stop Mode"};
// choicesOf() offers bits 0 to 7 only; the other names are reached just by calling parameterName()
// directly.
constexpr std::array<const char*, 16> kEngineStatus2Bits = {
    "Warning Level 1",        "Warning Level 2",        "Power Reduction",
    "Maintenance Needed",     "Engine Comm Error",      "Sub or Secondary Throttle",
    "Neutral Start Protect",  "Engine Shutting Down",   "Engine Reserved Bit 8",
    "Engine Reserved Bit 9",  "Engine Reserved Bit 10", "Engine Reserved Bit 11",
    "Engine Reserved Bit 12", "Engine Reserved Bit 13", "Engine Reserved Bit 14",
    "Engine Reserved Bit 15"};
// Here bits 0 to 4 are offered.
constexpr std::array<const char*, 16> kTransmissionStatusBits = {"Check Transmission",
                                                                 "Transmission Over Temperature",
                                                                 "Transmission Low Oil Pressure",
                                                                 "Transmission Low Oil Level",
                                                                 "Transmission Sail Drive",
                                                                 "Transmission Reserved Bit 5",
                                                                 "Transmission Reserved Bit 6",
                                                                 "Transmission Reserved Bit 7",
                                                                 "Transmission Reserved Bit 8",
                                                                 "Transmission Reserved Bit 9",
                                                                 "Transmission Reserved Bit 10",
                                                                 "Transmission Reserved Bit 11",
                                                                 "Transmission Reserved Bit 12",
                                                                 "Transmission Reserved Bit 13",
                                                                 "Transmission Reserved Bit 14",
                                                                 "Transmission Reserved Bit 15"};

// Pairs of id and bit in display order. initialId has to occur among them, or the constructor
// selects nothing.
struct ChannelChoices {
  std::vector<std::pair<int32_t, uint8_t>> entries;
  int32_t initialId;
};

// The order of the entries is the order of the list, and the first entry with a given id is the
// one selected by id alone.
ChannelChoices choicesOf(int32_t channel) {
  constexpr uint8_t none = SelectParameter::kNoBit;
  ChannelChoices c;
  if (channel == 4 || channel == 5) {
    c.entries = {{0, none}, {36, none}};
    c.initialId = channel == 4 ? 36 : 0;
  } else if (channel >= 6 && channel <= 9) {
    // Switch inputs: one bit of a status word each.
    c.entries = {{0, none}};
    // With "Channel Off" at index 0, these take 1 to 16, the next loop 17 to 24 and the last 25 to
    // 29, which makes 30 entries.
    for (uint8_t bit = 0; bit < 16; ++bit) c.entries.emplace_back(kEngineStatus1, bit);
    for (uint8_t bit = 0; bit < 8; ++bit) c.entries.emplace_back(kEngineStatus2, bit);
    for (uint8_t bit = 0; bit < 5; ++bit) c.entries.emplace_back(kTransmissionStatus, bit);
    c.initialId = 0;
  } else if (channel == 10 || channel == 11) {
    c.entries = {{0, none}, {24, none}, {6, none}};
    c.initialId = 0;
  } else if (channel >= 14 && channel <= 19) {
    for (const int32_t id : {0, 37, 31, 32, 26, 25, 29, 38, 45, 98, 99}) {
      c.entries.emplace_back(id, none);
    }
    // Channel 14 starts on id 37 and channel 15 on 31, while 16 to 19 start switched off.
    c.initialId = channel == 14 ? 37 : channel == 15 ? 31 : 0;
  } else {
    // Catches each number not handled above, such as 0 to 3, 12 and 13. The ids are those of
    // channels 10 and 11, but in another order and starting on 6.
    c.entries = {{0, none}, {6, none}, {24, none}};
    c.initialId = 6;
  }
  return c;
}

}  // namespace

SelectParameter::SelectParameter(std::string name, int32_t channel, IUiClient* parent)
    : UiClientConcreteBase(parent),
      name_(name),
      channel_(channel),
      controlName_(std::move(name) + "_" + std::to_string(channel)) {
  const ChannelChoices choices = choicesOf(channel);
  for (const auto& [id, bit] : choices.entries) {
    entries_.push_back({id, bit, parameterName(id, bit)});
  }
  setVisible(true);
  for (const Entry& entry : entries_) {
    // Only the id is compared, so the first match wins; the value is set once, after all entries
    // exist.
    if (entry.id == choices.initialId) {
      setValue(entry.text, true);
      break;
    }
  }
}

std::string SelectParameter::parameterName(int32_t id, uint8_t bit) {
  if (id == 0) return "Channel Off";
  // Keeps the index inside the 16-element tables. kNoBit is 255 and skips them, so a status word
  // without a bit gets its data type name.
  if (bit < 16) {
    if (id == kEngineStatus1) return kEngineStatus1Bits[bit];
    if (id == kEngineStatus2) return kEngineStatus2Bits[bit];
    if (id == kTransmissionStatus) return kTransmissionStatusBits[bit];
  }
  return id > 0 ? repositoryDataTypeName(static_cast<uint32_t>(id)) : "";
}

std::string SelectParameter::itemText(uint64_t index) const {
  return index < entries_.size() ? entries_[index].text : std::string();
}

// The pointer leads into entries_, which is filled in the constructor and not changed by any
// method here.
const SelectParameter::Entry* SelectParameter::selectedEntry() const {
  const std::string value = getValue();
  for (const Entry& entry : entries_) {
    if (entry.text == value) return &entry;
  }
  return nullptr;
}

int32_t SelectParameter::getSelectedParameterId() const {
  const Entry* entry = selectedEntry();
  return entry != nullptr ? entry->id : 0;
}

// The bit tells two cases apart that share id 0: "Channel Off" gives kNoBit, while a text that
// matches no entry gives 0.
uint8_t SelectParameter::getSelectedParameterSub() const {
  const Entry* entry = selectedEntry();
  return entry != nullptr ? entry->bit : 0;
}

// Compares ids and bits, not texts, so parameters of different channels can be equal. Two values
// that match no entry also count as the same selection, both being 0 and 0.
bool SelectParameter::sameSelection(const SelectParameter& other) const {
  return getSelectedParameterId() == other.getSelectedParameterId() &&
         getSelectedParameterSub() == other.getSelectedParameterSub();
}

// For a status word this means its lowest bit: id 28 on channel 7 selects "Warning Level 1".
void SelectParameter::selectById(int32_t id) {
  for (const Entry& entry : entries_) {
    if (entry.id == id) {
      setValue(entry.text, false);
      return;
    }
  }
}

void SelectParameter::selectByIdAndSub(int32_t id, uint8_t bit) {
  for (const Entry& entry : entries_) {
    // A plain data type is found only with kNoBit: 6 with bit 0 matches nothing, because its entry
    // holds 255.
    if (entry.id == id && entry.bit == bit) {
      setValue(entry.text, true);
      return;
    }
  }
}

}  // namespace Pelorvane

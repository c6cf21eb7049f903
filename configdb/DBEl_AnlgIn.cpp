/*
 * Turns the choices made for one analogue channel into binary records and sets them again from
 * such records. The channel id alone decides, at construction, which clients exist and which
 * record types go out; writing and reading both follow from that. Writing is done one key at a
 * time, and the owning list's counter ties the two kinds of record together: a channel record
 * stores the counter as the index of its parameter record. That index is right only if both passes
 * visit the channels in the same order. Duplicate warnings also go through the list, because they
 * depend on the other channels.
 */
#include "configdb/DBEl_AnlgIn.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>

#include "configdb/DBEl_AnlgIns.h"
#include "configdb/DBMemImage.h"
#include "configdb/DBRecordKeys.h"
#include "configdb/ImageBytes.h"
#include "configdb/JqaChannels.h"
#include "configdb/TreeNode.h"
#include "nmea/nmea2000/N2kDictionary.h"

namespace Pelorvane {
namespace {

bool between(uint32_t id, uint32_t low, uint32_t high) { return id >= low && id <= high; }

// Record values are truncated toward zero; the clients keep them within their limits, and
// anything else is held to the field.
int32_t truncated(double value) {
  // NaN compares false with both limits below, so without this test it would reach the cast, whose
  // result is then undefined.
  if (std::isnan(value)) return 0;
  const double t = std::trunc(value);
  // The limits are tested while the value is still a double, since casting one outside the int32
  // range is undefined.
  if (t <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  if (t >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(t);
}

void appendI32(std::vector<uint8_t>& out, int32_t value) {
  uint8_t bytes[4];
  // The cast keeps the two's complement bits: -1 goes out as four 0xFF bytes.
  writeLe32(bytes, static_cast<uint32_t>(value));
  out.insert(out.end(), bytes, bytes + 4);
}

// The 16 bytes {count, scale, offset, enabled} of a record without a real conversion.
void appendPlaceholder(std::vector<uint8_t>& out, int32_t first, int32_t second) {
  appendI32(out, first);
  appendI32(out, second);
  appendI32(out, 0);
  out.insert(out.end(), {1, 0, 0, 0});
}

std::string sixDecimals(double value) { return fmt::format("{:.6f}", value); }

}  // namespace

DBEl_AnlgIn::DBEl_AnlgIn(uint32_t id, std::string name, DBEl_AnlgIns* list)
    : DBComposite(id, std::move(name), list), DBElementUiClient(list), list_(list) {
  IUiClient* self = uiClient();
  const auto channel = static_cast<int32_t>(id);
  // The parameter is made first because the instance, the reference and the gauge are handed a
  // pointer to it.
  if (id < 1000) parameter_ = std::make_unique<SelectParameter>("Parameter", channel, self);
  // The instance follows the parameter; a channel without one has neither.
  if (parameter_) {
    instance_ = std::make_unique<SelectInstance>("Instance", channel, parameter_.get(), self);
  }
  // A plain record is the 8-byte header with no data after it.
  if (id == 0 || id == 10 || id == 11) {
    recordTypes_ = {kParamPlain};
  } else if (id == 4 || id == 5) {
    number_ = std::make_unique<SelectDouble>("Ratio (PPR)", channel, 4.0, 0.1, 1000.0, 2);
    recordTypes_ = {kParamPulseRatio};
  } else if (between(id, 6, 9)) {
    trigger_ = std::make_unique<SelectListGeneric>("Trigger", channel);
    trigger_->addItem("Below", 0);
    trigger_->addItem("Above", 1);
    number_ = std::make_unique<SelectDouble>("Level (Volts)", channel, 5.0, 0.1, 40.0, 1);
    recordTypes_ = {kParamTriggerLevel};
  } else if (between(id, 14, 19)) {
    reference_ = std::make_unique<SelectRefVal>("Reference", channel, parameter_.get(), self);
    gauge_ = std::make_unique<SelectGauge>("Gauge", channel, parameter_.get());
    currentFeed_ = std::make_unique<SelectListGeneric>("Current Feed", channel);
    // The keys, not the positions in the list, are stored in the channel record. A fresh channel
    // writes 3, the key of "Auto".
    currentFeed_->addItem("Auto", 3);
    currentFeed_->addItem("Off", 0);
    currentFeed_->addItem("Low", 1);
    currentFeed_->addItem("High", 2);
    recordTypes_ = {kParamSenderGauge};
  }
  if (instance_ && id == 0) instance_->setValue("200", false);
  // Channel 4 starts at instance 0, so the two pulse channels begin with different instances.
  if (instance_ && id == 5) instance_->setValue("1", false);

  // The group shows its clients in the order they are added: channel 7 lists instance, parameter,
  // trigger, level.
  UiClients& clients = children();
  clients.add(instance_.get());
  clients.add(parameter_.get());
  if (gauge_) {
    clients.add(reference_.get());
    clients.add(gauge_.get());
    clients.add(currentFeed_.get());
  } else if (trigger_) {
    clients.add(trigger_.get());
    clients.add(number_.get());
  } else {
    clients.add(number_.get());
  }
}

DBEl_AnlgIn::~DBEl_AnlgIn() = default;

void DBEl_AnlgIn::collectRepositoryTypes(std::set<int>& types) const {
  if (parameter_) types.insert(parameter_->getSelectedParameterId());
}

std::string DBEl_AnlgIn::uiName() const { return jqaChannelName(getId()); }

// Goes to the list rather than to this channel alone, because a change here can create or clear a
// duplicate on another channel.
void DBEl_AnlgIn::acknowledgeWarnings() {
  if (list_ != nullptr) list_->acknowledgeWarnings();
}

// Returns the number of records written: one channel record, one parameter record per record type,
// or 0 for another key.
uint32_t DBEl_AnlgIn::writeOwnRecord(DBMemImage& image, uint32_t key) {
  uint32_t written = 0;
  if (key == kDbKeyAnalogueChannels && getId() < 1000) {
    writeChannelRecord(image);
    written = 1;
  } else if (key == kDbKeyAnalogueParameters && !recordTypes_.empty()) {
    written = writeParameterRecords(image);
  }
  // Runs for every key and only after the record is written, because writeChannelRecord reads the
  // counter as it stood before this channel. Channel 0 stores 0 and moves it to 1, which channel 4
  // then stores.
  if (list_ != nullptr) list_->advanceParameterCounter(recordTypes_.size());
  return written;
}

void DBEl_AnlgIn::writeChannelRecord(DBMemImage& image) {
  const uint32_t id = getId();
  // The second byte is the id plus 8 from channel 12 on, so 14 gives 22, and applyImage refuses a
  // record where it differs. The last byte is the parameter record's index, or 0xFF for a channel
  // that writes none.
  const uint8_t record[kChannelRecordBytes] = {
      static_cast<uint8_t>(id),
      static_cast<uint8_t>(id >= 12 ? id + 8 : 0xFF),
      0xFF,
      0xFF,
      0xFF,
      static_cast<uint8_t>(currentFeed_ ? currentFeed_->selectedKey() : 0),
      0xFF,
      static_cast<uint8_t>(!recordTypes_.empty() && list_ != nullptr ? list_->parameterCounter()
                                                                     : 0xFF),
  };
  image.markElement();
  image.putBytes(record, kChannelRecordBytes);
}

uint32_t DBEl_AnlgIn::writeParameterRecords(DBMemImage& image) {
  for (uint32_t type : recordTypes_) {
    // Channel 14 as constructed gives 0xFF, 37, 0, 255: parameter id, instance and the null
    // reference, followed by the type in bytes 4 to 7.
    uint8_t header[kParameterHeaderBytes] = {
        0xFF,
        static_cast<uint8_t>(parameter_ ? parameter_->getSelectedParameterId() : 0),
        static_cast<uint8_t>(instance_ ? instance_->selectedKey() : 0),
        static_cast<uint8_t>(reference_ ? reference_->selectedKey() : 0),
    };
    writeLe32(header + 4, type);
    std::vector<uint8_t> data;
    appendTypeData(data, type);
    image.markElement();
    image.putBytes(header, kParameterHeaderBytes);
    image.putBytes(data.data(), static_cast<uint32_t>(data.size()));
  }
  return static_cast<uint32_t>(recordTypes_.size());
}

void DBEl_AnlgIn::appendTypeData(std::vector<uint8_t>& data, uint32_t type) const {
  const double value = number_ ? number_->numericValue() : 0.0;
  const uint32_t id = getId();
  switch (type) {
    case kParamPulseRatio:
      if (id == 4 || id == 5) {
        // The ratio is stored in thousandths: 4.0 becomes 4000. The lower bound of 0.1 keeps the
        // stored number at 100 or more, so it cannot be 0.
        appendPlaceholder(data, 60000, truncated(std::max(0.1, value) * 1000));
      } else {
        appendPlaceholder(data, truncated(value * 1000), 1000);
      }
      break;
    case kParamTriggerLevel:
      // The sub id tells apart parameters that share one id; applyRecords needs both to find the
      // selection again.
      data.push_back(parameter_ ? parameter_->getSelectedParameterSub() : 0);
      data.push_back(static_cast<uint8_t>(trigger_ ? trigger_->selectedKey() : 0));
      data.push_back(0xFD);
      data.push_back(0);
      // The level is stored twice, in thousandths and in tenths: 5.0 volts gives 5000 and 50. Only
      // the first is read back.
      appendI32(data, truncated(value * 1000));
      appendI32(data, truncated(value * 10));
      break;
    case kParamSenderGauge:
      if (const IGauge* gauge = gauge_ ? gauge_->getSelectedGauge() : nullptr) {
        uint32_t length = 0;
        if (auto record = gauge->toDeviceRecord(gauge_->selectedGaugeKey(), length)) {
          data.insert(data.end(), record.get(), record.get() + length);
          break;
        }
      }
      // No gauge, or one the catalogue cannot express: the channel reads its input unscaled.
      appendPlaceholder(data, 1, 1);
      break;
    default:
      break;
  }
}

// The header fields are applied first, then the data if the type and length suit the channel id. A
// record of another type therefore still sets the instance and the parameter.
void DBEl_AnlgIn::applyRecords(std::span<const uint8_t> parameter, const uint8_t* channel) {
  if (parameter.size() < kParameterHeaderBytes || channel == nullptr) return;
  if (instance_) instance_->setValue(std::to_string(parameter[2]), false);
  if (parameter_) parameter_->selectById(parameter[1]);
  const uint32_t id = getId();
  const uint32_t type = readLe32(parameter.data() + 4);
  if (id == 0 || ((id == 10 || id == 11) && type == kParamPlain)) return;
  const std::span<const uint8_t> data = parameter.subspan(kParameterHeaderBytes);
  if ((id == 4 || id == 5) && type == kParamPulseRatio && data.size() >= 8 && number_) {
    // Bytes 4 to 7 are the second number of the conversion: 12500 becomes "12.500000".
    number_->setValue(sixDecimals(readLe32(data.data() + 4) / 1000.0), false);
  } else if (between(id, 6, 9) && type == kParamTriggerLevel && data.size() >= 8 && number_) {
    // trigger_ and parameter_ need no test of their own, as the constructor makes them together
    // with number_ for channels 6 to 9.
    trigger_->selectByKey(data[1], false);
    const auto level = static_cast<int32_t>(readLe32(data.data() + 4));
    number_->setValue(sixDecimals(level / 1000.0), false);
    // Repeats the selection made by id alone above, now with the sub id from the data.
    parameter_->selectByIdAndSub(parameter[1], data[0]);
  } else if (between(id, 14, 19) && type == kParamSenderGauge && gauge_) {
    // A gauge this computer does not have keeps its name: it is reported, never replaced.
    const std::string key = SelectGauge::gaugeNameFromRecord(parameter);
    if (!gauge_->selectByGaugeKey(key) && !key.empty()) gauge_->setValue(key, true);
    // The current feed is the one setting here that comes from the channel record.
    currentFeed_->selectByKey(channel[5], false);
    reference_->selectByKey(parameter[3], false);
  }
}

void DBEl_AnlgIn::updateWarnings() {
  int32_t count = 0;
  if (parameter_ && instance_ && list_ != nullptr) {
    for (const DBEl_AnlgIn* other : list_->channels()) {
      if (other == this || !other->parameter_ || !other->instance_) continue;
      if (!parameter_->sameSelection(*other->parameter_) ||
          parameter_->getSelectedParameterId() == 0 ||
          instance_->selectedKey() != other->instance_->selectedKey()) {
        continue;
      }
      // A null reference on either side adds one, and references that are equal or absent add
      // another. Two null references thus count 2, a null and a real one 1, two equal real ones 1,
      // and two different real ones 0.
      const bool nullReference = (reference_ && reference_->selectedKey() == 255) ||
                                 (other->reference_ && other->reference_->selectedKey() == 255);
      if (nullReference) ++count;
      if (!reference_ || !other->reference_ ||
          reference_->selectedKey() == other->reference_->selectedKey()) {
        ++count;
      }
    }
  }
  // Published even when it is 0, which clears the warnings of a duplicate since resolved.
  setWarnings(count);
  if (parameter_) parameter_->setWarnings(count);
  if (instance_) instance_->setWarnings(count);
  if (reference_) reference_->setWarnings(count);
}

void DBEl_AnlgIn::describe(TreeNode& node) const {
  node.setText("Channel_id %d", static_cast<int>(getId()));
  DBComposite::describe(node);
  const int32_t rdt = parameter_ ? parameter_->getSelectedParameterId() : 0;
  // A negative id is kept from the lookup, where the cast would turn it into a huge unsigned one.
  const ReposDataTypeEntry* row =
      rdt >= 0 ? getRepositoryDataType(static_cast<uint32_t>(rdt)) : nullptr;
  node.addLine("Enabled : %s", enabled_ ? "True" : "False");
  node.addLine("Repository %s", row != nullptr ? row->name : "No Datatype defined");
  node.addLine("rdt_: %d", rdt);
}

}  // namespace Pelorvane

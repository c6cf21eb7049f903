#include "nmea/nmea2000/N2KMsg.h"

#include <fmt/format.h>

#include <cstring>

#include "foundation/Tick.h"
#include "nmea/nmea2000/N2kFieldText.h"

namespace Pelorvane {
namespace {

constexpr uint32_t kVariable = 65535;
constexpr uint32_t kRepeatUntilEnd = 254;
constexpr uint32_t kNoGroup = 255;
constexpr uint32_t kInitialFieldCapacity = 30;
// A list grown past this by a long repeating group is freed rather than kept for the next one.
constexpr size_t kMaxSpareFieldCapacity = 4 * kInitialFieldCapacity;

// The field list of the last message freed on this thread, taken by the next one decoded: a
// receive path that decodes every message then allocates no list per message. The flag, which
// has no destructor, tells a message freed during thread exit that the spare is already gone.
struct SpareFields {
  std::vector<N2KFieldInfo> fields;
  ~SpareFields();
};
thread_local bool tlSpareGone = false;
thread_local SpareFields tlSpare;
SpareFields::~SpareFields() { tlSpareGone = true; }

// Unused data bytes stay zero so a message and its copy read alike everywhere.
void copyRecord(N2KMsg_s& dst, const N2KMsg_s& src) {
  std::memset(&dst, 0, sizeof dst);
  dst.timestamp = src.timestamp;
  dst.pgn = src.pgn;
  dst.priority = src.priority;
  dst.source = src.source;
  dst.destination = src.destination;
  dst.length = src.length;
  std::memcpy(dst.data, src.data, src.length);
}

}  // namespace

NullEndpoint& NullEndpoint::instance() {
  static NullEndpoint endpoint;
  return endpoint;
}

N2KMsg::N2KMsg() : N2KMsg_s{} { initPgnRef(&pgnRef_); }

[[gnu::hot]] N2KMsg::N2KMsg(const N2KMsg_s& msg) : N2KMsg_s{} {
  initPgnRef(&pgnRef_);
  if (msg.length <= kN2kMaxData) copyRecord(*this, msg);
}

N2KMsg::N2KMsg(const N2kMessageView& view) : N2KMsg_s{} {
  initPgnRef(&pgnRef_);
  if (view.length >= 1 && view.length <= kN2kMaxData && view.data != nullptr) {
    timestamp = view.timestamp;
    pgn = view.pgn;
    priority = view.priority;
    source = view.source;
    destination = view.destination;
    length = view.length;
    std::memcpy(data, view.data, view.length);
  }
}

N2KMsg::N2KMsg(const N2KMsg& other) : N2KMsg_s{}, IMessageObject() {
  initPgnRef(&pgnRef_);
  if (other.length <= kN2kMaxData) copyRecord(*this, other);
}

[[gnu::hot]] N2KMsg::~N2KMsg() {
  if (fields_.capacity() == 0 || fields_.capacity() > kMaxSpareFieldCapacity || tlSpareGone) return;
  if (tlSpare.fields.capacity() != 0) return;
  fields_.clear();
  tlSpare.fields.swap(fields_);
}

[[gnu::hot]] uint32_t N2KMsg::advance(const PgnFieldRef& ref, uint32_t position) const {
  const PgnFieldEntry* f = ref.field;
  const FieldDescriptor d = makeFieldDescriptor(&ref);
  const uint32_t type = d.entry->dataType;
  const uint32_t lengthByte = data[position / 8];  // the caller keeps position within length
  if (f->fromData) {
    if (type == 1) return position + lengthByte * 8;
    // A group-function value is as long as the field it sets. Where that field is unknown, so is
    // where the next parameter starts: the value takes the rest of the data.
    const uint32_t bits = groupFunctionValueBits(data, length, position);
    return bits != 0 ? position + bits : length * 8;
  }
  if (type == 3) return position + f->bits;
  if (type == 1) {
    if (lengthByte == 255) return position + f->bits;
    if (d.dictionaryIndex == kDdDscSymbolString && lengthByte == 20 && f->bits == 144) {
      return position + 144;
    }
    return position + lengthByte * 8;
  }
  if (d.dictionaryIndex == kDdBinaryBitField) {
    // A maker's own proprietary message: the rest of the data is one binary field.
    if (pgn == 126720 && position / 8 == 2 && length >= 2 && data[0] == 0x11 && data[1] == 0x99) {
      return position + length * 8 - 16;
    }
    return position;
  }
  return position + f->bits;
}

[[gnu::hot]] void N2KMsg::decodeFields() const {
  fields_.clear();
  makeMessagePgnRef(&pgnRef_, pgn, data, length);
  decoded_ = true;
  const uint32_t count = getPgnFieldCount(&pgnRef_);
  // An unknown PGN, or one without data, costs no allocation.
  if (count == 0 || length == 0) return;
  if (fields_.capacity() == 0 && !tlSpareGone) fields_.swap(tlSpare.fields);
  fields_.reserve(kInitialFieldCapacity);

  uint32_t position = 0;
  uint32_t ordinal = 1;
  uint32_t index = 0;
  uint32_t repeat = kNoGroup;
  uint32_t groupStart = 0;
  uint32_t groupSize = 0;
  bool stop = false;
  while (true) {
    const PgnFieldRef ref = getPgnFieldRef(&pgnRef_, index);
    if (position >= length * 8) break;
    const PgnFieldEntry* f = ref.field;
    // A group may start once the one before it (if any) has ended.
    const bool groupFree = repeat == kNoGroup || repeat == 0;
    uint32_t groupCount = kRepeatUntilEnd;
    if (groupFree && f->groupSize != 0 && f->countField != 255) {
      groupCount = countOfGroup(f);
      // An empty group with another one after it: that one's fields follow at once.
      if (groupCount == 0 && hasGroupAfter(index + f->groupSize, count)) {
        index += f->groupSize;
        if (index >= count) break;
        continue;
      }
    }
    N2KFieldInfo info(this, ordinal, position, ref);
    position = advance(ref, position);

    if (groupFree) {
      if (f->groupSize != 0) {
        groupStart = index;
        groupSize = f->groupSize;
        repeat = groupCount;
        if (repeat == 0 || repeat == 255) stop = true;
      } else if (repeat == kNoGroup && pgn == 126464 && index == 1) {
        groupStart = 1;
        groupSize = 1;
        repeat = length > 0 ? (length - 1) / 3 : 0;
      }
    }
    ++index;
    if (repeat != 0 && repeat != kNoGroup && index == groupStart + groupSize) {
      --repeat;
      if (repeat > 0) index = groupStart;
    }
    fields_.push_back(info);
    if (index >= count || stop) break;
    ++ordinal;
  }
}

uint32_t N2KMsg::countOfGroup(const PgnFieldEntry* start) const {
  const PgnFieldEntry* countField = findPgnRefField(&pgnRef_, start->countField);
  // The count is read only from data the message holds; a missing count ends the decoding.
  if (countField == nullptr || countField->bitOffset == kVariable ||
      countField->bitOffset / 8u >= length) {
    return 255;
  }
  return data[countField->bitOffset / 8];
}

bool N2KMsg::hasGroupAfter(uint32_t index, uint32_t count) const {
  for (; index < count; ++index) {
    if (getPgnFieldRef(&pgnRef_, index).field->groupSize != 0) return true;
  }
  return false;
}

std::string N2KMsg::getKey() const {
  // Only the PGN's table entry tells where the instance is: the fields stay undecoded until a
  // view asks for them, so keying every received message costs no field decoding.
  PgnRef ref;
  makePgnRef(&ref, pgn);
  const uint32_t offset = ref.entry->instanceOffset;
  const uint32_t instance = (offset != 255 && offset < length) ? data[offset] : 0;
  return fmt::format("p{:06}_i{:03}_s{:02X}_d{:02X}", pgn, instance, source, destination);
}

std::shared_ptr<PeloBuf> N2KMsg::toRuvBuffer() const {
  auto buffer = std::make_shared<PeloBuf>(232);
  if (length > kN2kMaxData) return buffer;
  const uint8_t header[9] = {0x94,
                             static_cast<uint8_t>(length + 7),
                             static_cast<uint8_t>(priority & 7),
                             static_cast<uint8_t>(pgn & 0xFF),
                             static_cast<uint8_t>((pgn >> 8) & 0xFF),
                             static_cast<uint8_t>((pgn >> 16) & 3),
                             destination,
                             source,
                             static_cast<uint8_t>(length)};
  buffer->append(header, sizeof header);
  buffer->append(data, length);
  buffer->setTimestamp(timestamp);
  return buffer;
}

std::string N2KMsg::getDescription(uint32_t row) const {
  switch (row) {
    case 0:
      return fmt::format("PGN {} ({:05X})", pgn, pgn);
    case 1:
      return getPgnName();
    case 2:
      if (destination == 255) {
        return fmt::format("Source address {} to Global, at priority {}", source, priority);
      }
      return fmt::format("Source address {} to {}, at priority {}", source, destination, priority);
    case 3:
      return fmt::format("Number of fields = {}", getFieldCount());
    default:
      return "Bad row";
  }
}

[[gnu::hot]] uint32_t N2KMsg::getFieldCount() const {
  ensureDecoded();
  return static_cast<uint32_t>(fields_.size());
}

std::string N2KMsg::getFieldText(uint32_t index) const { return fmt::format("field = {}", index); }

std::string N2KMsg::getColumnName(uint32_t column) const {
  static const char* const kColumns[] = {"Fld", "Name", "Value", "Units"};
  return column < 4 ? kColumns[column] : "None";
}

std::string N2KMsg::getCell(uint32_t row, const std::string& column) const {
  if (row >= getFieldCount()) return "Row Out Of Range";
  const N2KFieldInfo& f = fields_[row];
  if (column == "Fld") return f.getOrdinalText();
  if (column == "Name") return f.getName();
  if (column == "Value") return f.getValueText(false);
  if (column == "Units") return f.getUnitsInValue() ? "" : f.getUnitsText(false);
  return "Column Out Of Range";
}

const PgnRef& N2KMsg::getPgnRef() const {
  ensureDecoded();
  return pgnRef_;
}

[[gnu::hot]] const N2KFieldInfo* N2KMsg::getField(uint32_t n) const {
  return n < fields_.size() ? &fields_[n] : nullptr;
}

std::string N2KMsg::getPgnName() const {
  ensureDecoded();
  if (isKnownPgn(&pgnRef_)) return pgnRef_.entry->name;
  return fmt::format("Unknown PGN ({})", pgn);
}

bool N2KMsg::isSameContent(const N2KMsg& other) const {
  if (pgn != other.pgn) return false;
  ensureDecoded();
  const N2KMsg copy(other);
  const uint32_t count = getFieldCount();
  if (length != copy.length) {
    const uint32_t otherCount = copy.getFieldCount();
    if (copy.length != length + 1 || otherCount == 0) return false;
    const FieldDescriptor last = copy.fields_[otherCount - 1].getDescriptor();
    if (last.dictionaryIndex != kDdSequenceId) return false;
  }
  for (uint32_t i = 0; i < length; ++i) {
    const uint8_t diff = data[i] ^ copy.data[i];
    if (diff == 0) continue;
    bool ignorable = false;
    for (uint32_t n = 0; n < count && !ignorable; ++n) {
      const N2KFieldInfo& f = fields_[n];
      const uint16_t dd = f.getDescriptor().dictionaryIndex;
      const uint32_t bits = f.getFieldRef().field->bits;
      if ((dd != kDdReservedField && dd != kDdSequenceId) || bits > 8 ||
          f.getBitPosition() / 8 != i) {
        continue;
      }
      const uint32_t shift = f.getBitPosition() % 8;
      const uint32_t mask = ((1u << bits) - 1) << shift;
      ignorable = (diff & ~mask & 0xFF) == 0;
    }
    if (!ignorable) return false;
  }
  return true;
}

uint32_t N2KMsg::getRequestedPgn() const {
  if (pgn != 59904 || length < 3) return 0;
  return data[0] | data[1] << 8 | data[2] << 16;
}

uint32_t N2KMsg::getNakPgn() const {
  if (pgn != 59392 || length != 8 || data[0] == 0) return 0;
  return data[5] | data[6] << 8 | data[7] << 16;
}

void N2KMsg::stampNow() { timestamp = getTickMs(); }

N2kMessageView N2KMsg::toView() const {
  return N2kMessageView{timestamp, pgn, priority, source, destination, length, kN2kMaxData, data};
}

std::string N2KMsg::getLineText(bool hex) const { return formatN2kMsgLine(toView(), hex); }

std::string N2KMsg::getDataText(bool hex, bool comma) const {
  return n2kDataText(toView(), hex, comma);
}

std::string N2KMsg::getDestinationText(bool hex) const { return n2kAddressText(destination, hex); }

std::string N2KMsg::getPgnText(bool hex) const { return n2kPgnText(pgn, hex); }

std::string N2KMsg::getPriorityText(bool hex) const { return n2kPriorityText(priority, hex); }

std::string N2KMsg::getSizeText(bool hex) const { return n2kSizeText(length, hex); }

std::string N2KMsg::getSourceText(bool hex) const { return n2kAddressText(source, hex); }

}  // namespace Pelorvane

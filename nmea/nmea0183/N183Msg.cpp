/*
 * Copies one sentence into a buffer the message owns and works out all its explanations during
 * construction. The order matters: the text is stored first, the split fields then point into it,
 * table rows are looked up from the address, and the field infos are built last from those rows.
 * The getters only read the result.
 */
#include "nmea/nmea0183/N183Msg.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

#include "nmea/nmea0183/WrappedN2k.h"

namespace Pelorvane {

N183Msg::N183Msg(const N183TextRecord& record) : timeStamp_(record.timeStamp) {
  if (record.text != nullptr && record.length > 0 && record.length < kTextSize) {
    length_ = record.length;
    std::memcpy(text_.data(), record.text, length_);
  }
  parse();
}

// Clamping to 400 makes an overlong text fail the length check above: 1000 bytes become length 400
// and are refused, not cut. It also keeps a huge size from wrapping in 32 bits.
N183Msg::N183Msg(uint32_t timeStamp, std::string_view text)
    : N183Msg(N183TextRecord{timeStamp,
                             static_cast<uint32_t>(std::min<size_t>(text.size(), kTextSize)),
                             text.data()}) {}

N183Msg::N183Msg(const N183Msg& other)
    : timeStamp_(other.timeStamp_), length_(other.length_), text_(other.text_) {
  // The parse is redone because the fields are views into text_ and the field infos are built with
  // a pointer to their message; taken over unchanged, they would refer to the other message.
  parse();
  if (wrapped_ == nullptr) wrapped_ = other.wrapped_;
}

void N183Msg::parse() {
  fieldInfos_.reserve(20);
  if (length_ == 0) return;
  data_.parse(getText());
  // A proprietary sentence is never a standard one, whatever its mnemonic spells.
  if (!data_.proprietary) sentenceRow_ = findN183Sentence(data_.getFormatterView().substr(0, 3));
  // A BEM sentence skips these three lookups but still gets field infos.
  if (sentenceRow_ == nullptr && !isBemSentence()) {
    specialRow_ = data_.findSpecialSentence();
    if (const char* name = data_.findManufacturer()) manufacturer_ = name;
    WrappedN2k record;
    if (data_.decodeWrappedN2k(record)) wrapped_ = makeWrappedN2kMsg(record, timeStamp_);
  }
  buildFieldInfos();
}

// Here s walks the data fields and d the definitions; they drift apart when one definition spans
// several fields or a group repeats.
void N183Msg::buildFieldInfos() {
  const uint32_t n = data_.dataFieldCount();
  const bool haveDefs = sentenceRow_ != nullptr && sentenceRow_->fieldDefCount > 0;
  uint32_t d = 0;
  uint32_t s = 0;
  bool groupSeen = false;
  uint32_t groupStart = 0;
  uint32_t groupSize = 0;
  uint32_t repeats = 0;
  while (s < n) {
    if (!haveDefs) {
      const N183SpecialFieldEntry* special = nullptr;
      if (specialRow_ != nullptr) {
        for (uint64_t i = 0; i < specialRow_->fieldCount; ++i) {
          if (specialRow_->fields[i].index == s) special = &specialRow_->fields[i];
        }
      }
      fieldInfos_.emplace_back(this, s + 1, nullptr, special);
      ++s;
      continue;
    }
    if (d >= sentenceRow_->fieldDefCount) {
      fieldInfos_.emplace_back(this, s + 1, nullptr, nullptr);
      ++s;
      continue;
    }
    const N183FieldDefEntry& def = sentenceRow_->defs[d];
    fieldInfos_.emplace_back(this, s + 1, &def, nullptr);
    if (!groupSeen && def.groupSize > 0) {
      groupSeen = true;
      groupStart = d;
      groupSize = def.groupSize;
      // With 15 data fields and a group of 4 starting at definition 3, (15 - 3) / 4 gives 3
      // passes, so the walk jumps back twice.
      repeats = std::min<uint32_t>(def.groupRepeats, (n - d) / groupSize);
    }
    s += n183FieldSpan(def);
    if (groupSeen && d + 1 == groupStart + groupSize && repeats > 1) {
      d = groupStart;
      --repeats;
    } else {
      ++d;
    }
  }
}

std::string N183Msg::getKey() const { return fmt::format("{}_{}", getTalker(), getFormatter()); }

std::shared_ptr<PeloBuf> N183Msg::toRuvBuffer() const {
  auto buffer = std::make_shared<PeloBuf>(255);
  buffer->setTimestamp(timeStamp_);
  buffer->appendByte(kRuvId);
  // At most 250 text bytes plus id and length make 252, which fits the 255 byte buffer.
  if (length_ > 250) {
    buffer->appendByte(0);
  } else {
    buffer->appendByte(static_cast<uint8_t>(length_));
    buffer->append(text_.data(), length_);
  }
  return buffer;
}

std::string N183Msg::getFormatter() const { return std::string(data_.getFormatterView()); }

std::string N183Msg::getTalker() const {
  if (data_.proprietary) return "P";
  if (!data_.valid) return "";
  return std::string(data_.talker, 2);
}

std::string N183Msg::getSentenceName() const {
  if (sentenceRow_) return sentenceRow_->name;
  if (specialRow_) return specialRow_->name;
  if (!manufacturer_.empty()) return manufacturer_ + " proprietary sentence";
  return "No name available";
}

std::string N183Msg::getDataText() const {
  std::string out;
  for (uint32_t i = 0; i < data_.dataFieldCount(); ++i) {
    if (i > 0) out += ',';
    out += data_.dataField(i);
  }
  return out;
}

// The fallback is static, so the returned reference stays valid.
const N183FieldInfo& N183Msg::getFieldInfo(size_t i) const {
  static const N183FieldInfo kEmpty;
  return i < fieldInfos_.size() ? fieldInfos_[i] : kEmpty;
}

bool N183Msg::isBemSentence() const { return length_ > 5 && getText().starts_with("!PZVRB"); }

}  // namespace Pelorvane

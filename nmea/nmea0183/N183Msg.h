// One NMEA 0183 sentence as the program shows and logs it: the text with its time stamp, parsed
// at construction into address, fields and checksum verdict and explained from the sentence
// tables. Immutable after construction, so it may be shared between threads. Bad input never
// throws: a text that does not parse has no rows and no field infos, and a text of 400 bytes or
// more gives an empty message.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/PeloBuf.h"
#include "nmea/nmea0183/N183FieldInfo.h"
#include "nmea/nmea0183/N183MsgData.h"
#include "nmea/nmea2000/N2KMsg.h"

namespace Pelorvane {

// A sentence as the translation engine hands it out.
struct N183TextRecord {
  uint32_t timeStamp;
  uint32_t length;
  const char* text;
};

class N183Msg : public IMessageObject {
 public:
  static constexpr uint32_t kTextSize = 400;
  static constexpr uint8_t kRuvId = 0x9D;

  // Takes the text only when 0 < length < 400; otherwise the message is empty.
  explicit N183Msg(const N183TextRecord& record);
  N183Msg(uint32_t timeStamp, std::string_view text);
  N183Msg(const N183Msg& other);
  N183Msg& operator=(const N183Msg&) = delete;
  ~N183Msg() override = default;

  // "{talker}_{formatter}", the talker "P" for a proprietary sentence.
  std::string getKey() const override;
  // The RUV message 0x9D: id, one length byte, the text; length 0 for texts over 250 bytes.
  std::shared_ptr<PeloBuf> toRuvBuffer() const override;

  std::string getFormatter() const;
  std::string getTalker() const;
  std::string getSentenceName() const;
  const N183SentenceEntry* getSentenceRow() const { return sentenceRow_; }
  const N183SpecialSentenceEntry* getSpecialRow() const { return specialRow_; }
  const std::string& getManufacturerName() const { return manufacturer_; }
  // The NMEA 2000 message a $PCDIN or $MXPGN sentence carries whole, or empty.
  const std::shared_ptr<N2KMsg>& getWrappedN2k() const { return wrapped_; }
  std::string_view getText() const { return {text_.data(), length_}; }
  std::string getLengthText() const { return std::to_string(length_); }
  // Data field i counted from 0; empty when there is none.
  std::string_view getDataField(size_t i) const { return data_.dataField(i); }
  std::string getDataText() const;
  // Field info i; a shared empty one when i is out of range.
  const N183FieldInfo& getFieldInfo(size_t i) const;
  size_t getFieldInfoCount() const { return fieldInfos_.size(); }
  bool isBemSentence() const;

  uint32_t getTimeStamp() const { return timeStamp_; }
  uint32_t getLength() const { return length_; }
  const N183MsgData& getParse() const { return data_; }

 private:
  void parse();
  void buildFieldInfos();

  uint32_t timeStamp_ = 0;
  uint32_t length_ = 0;
  std::array<char, kTextSize> text_{};
  N183MsgData data_;
  const N183SentenceEntry* sentenceRow_ = nullptr;
  const N183SpecialSentenceEntry* specialRow_ = nullptr;
  std::string manufacturer_;
  std::shared_ptr<N2KMsg> wrapped_;
  std::vector<N183FieldInfo> fieldInfos_;
};

}  // namespace Pelorvane

// One decoded field of an N2KMsg: where it sits and which dictionary rows describe it, and the
// texts the data view shows (value, units, name, ordinal). It lives inside its message's field
// list and reads the message's data, never past its length. Unaligned string or binary fields
// throw std::runtime_error "N2KFieldInfo::Unaligned Byte Access"; every other bad input gives a
// text.
#pragma once

#include <cstdint>
#include <string>

#include "nmea/nmea2000/N2kDictionary.h"
#include "nmea/nmea2000/N2kFieldText.h"

namespace Pelorvane {

class N2KMsg;

class IN2KFieldInfo {
 public:
  virtual ~IN2KFieldInfo() = default;
  virtual std::string renderValue() const = 0;
  virtual uint8_t getUnitsInValue() const = 0;
  virtual void setUnitsInValue(uint8_t flag) = 0;
  virtual std::string getOrdinalText() const = 0;
  virtual const char* getName() const = 0;
  virtual std::string getValueText(bool convert) const = 0;
  virtual uint32_t getBitLength() const = 0;
  virtual std::string getUnitsText(bool convert) const = 0;
  virtual bool isInstanceField() const = 0;
  virtual bool isReferenceField() const = 0;
};

class N2KFieldInfo : public IN2KFieldInfo {
 public:
  N2KFieldInfo(const N2KMsg* msg, uint32_t ordinal, uint32_t bitPosition, PgnFieldRef ref);

  std::string renderValue() const override;
  uint8_t getUnitsInValue() const override { return unitsInValue_; }
  void setUnitsInValue(uint8_t flag) override { unitsInValue_ = flag; }
  std::string getOrdinalText() const override;
  const char* getName() const override;
  std::string getValueText(bool convert) const override;
  uint32_t getBitLength() const override;
  std::string getUnitsText(bool convert) const override;
  bool isInstanceField() const override;
  bool isReferenceField() const override;

  // The value text appended to `out` (no allocation once `out` has room).
  void appendValueText(std::string& out, bool convert,
                       const FieldFormatSettings& settings = getFieldFormatSettings()) const;
  std::string getUnitsText(bool convert, const FieldFormatSettings& settings) const;
  // The field decoded to a scaled value (numbers and bit fields; status 4 when the data ends).
  ReposValue_s decodeValue() const;
  uint32_t getByteOffset() const;
  uint32_t getByteLength() const;
  uint32_t getBitPosition() const { return bitPosition_; }
  uint32_t getOrdinal() const { return ordinal_; }
  const PgnFieldRef& getFieldRef() const { return ref_; }
  FieldDescriptor getDescriptor() const { return makeFieldDescriptor(&ref_); }

 private:
  const N2KMsg* msg_;
  uint32_t ordinal_;
  uint32_t bitPosition_;
  PgnFieldRef ref_;
  uint8_t unitsInValue_ = 0;
};

}  // namespace Pelorvane

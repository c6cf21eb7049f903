// One field of an NMEA 0183 sentence as shown to the user: its number, name, value text with units
// and unit. Points into its message and the constant tables, so it lives no longer than the
// message. Read-only; any thread may read a message that is no longer changed.
#pragma once

#include <cstdint>
#include <string>

#include "nmea/nmea0183/N183Tables.h"

namespace Pelorvane {

class N183Msg;

class IN183FieldInfo {
 public:
  virtual ~IN183FieldInfo() = default;
  // The field number in decimal.
  virtual std::string getNumberText() const = 0;
  // The definition's name, else the special field's name, else "-".
  virtual std::string getName() const = 0;
  // The value with its unit text (degree sign as the byte 0xB0); "-" for an empty field.
  virtual std::string formatValueWithUnits() const = 0;
  // The special field's unit, "-" when there is none.
  virtual std::string getUnit() const = 0;
};

class N183FieldInfo : public IN183FieldInfo {
 public:
  N183FieldInfo() = default;
  N183FieldInfo(const N183Msg* message, uint32_t number, const N183FieldDefEntry* def,
                const N183SpecialFieldEntry* special)
      : message_(message), number_(number), def_(def), special_(special) {}

  std::string getNumberText() const override;
  std::string getName() const override;
  std::string formatValueWithUnits() const override;
  std::string getUnit() const override;

  uint32_t number() const { return number_; }  // 1-based among the data fields
  const N183FieldDefEntry* definition() const { return def_; }
  const N183SpecialFieldEntry* specialField() const { return special_; }

 private:
  std::string field(uint32_t dataIndex) const;
  std::string formatStandard(const std::string& text) const;
  std::string formatSpecial(const std::string& text) const;

  const N183Msg* message_ = nullptr;
  uint32_t number_ = 0;
  const N183FieldDefEntry* def_ = nullptr;
  const N183SpecialFieldEntry* special_ = nullptr;
};

// Data fields that a definition covers in a sentence.
uint32_t n183FieldSpan(const N183FieldDefEntry& def);

// The unit text of a unit kind; `next` is the field after the value (for T/M and R/T kinds).
std::string n183UnitText(uint32_t unitKind, std::string_view next);

}  // namespace Pelorvane

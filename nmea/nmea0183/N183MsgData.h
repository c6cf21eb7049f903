// The parse of one NMEA 0183 sentence: the address, up to 26 fields as views into the caller's
// text and the checksum verdict. A plain record; the text must outlive it. No operation throws;
// a sentence that does not parse simply has no address.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "nmea/nmea0183/N183Tables.h"

namespace Pelorvane {

struct WrappedN2k;

struct N183MsgData {
  static constexpr size_t kMaxFields = 26;

  std::array<std::string_view, kMaxFields> fields{};  // 0: address, 1..: data fields
  uint32_t fieldCount = 0;
  uint32_t formatterCode = 0;  // (c1 << 16) | (c2 << 8) | c3
  char start = 0;              // '$' or '!'
  char talker[2] = {};
  char formatter[3] = {};
  bool proprietary = false;
  bool valid = false;  // the address was recognised
  bool checksumOk = true;
  bool hasChecksum = false;

  // True when the address was recognised; the record is cleared first.
  bool parse(std::string_view text);

  // The address after the talker or after "P", at most 7 characters.
  std::string_view getFormatterView() const;
  // Data field i counted from 0; empty when there is none.
  std::string_view dataField(size_t i) const {
    return i + 1 < fieldCount ? fields[i + 1] : std::string_view();
  }
  uint32_t dataFieldCount() const { return fieldCount > 0 ? fieldCount - 1 : 0; }

  // Company name of a proprietary sentence's mnemonic, or null.
  const char* findManufacturer() const;
  // The proprietary or non-standard sentence row, or null.
  const N183SpecialSentenceEntry* findSpecialSentence() const;
  // True when the sentence is one of the two forms carrying NMEA 2000 and decodes into `out`.
  bool decodeWrappedN2k(WrappedN2k& out) const;
};

}  // namespace Pelorvane

/*
 * Splits a sentence at its commas into views and classifies the address, then answers table
 * lookups from that result. The parse must come first, because the lookups read the fields, flags
 * and talker it sets. A failed parse can still leave fields filled, so the valid flag tells
 * whether there is a usable address.
 */
#include "nmea/nmea0183/N183MsgData.h"

#include <algorithm>
#include <cstring>

#include "nmea/nmea0183/N183Checksum.h"

namespace Pelorvane {
bool N183MsgData::parse(std::string_view text) {
  *this = N183MsgData{};
  if (text.empty() || (text[0] != '$' && text[0] != '!')) return false;
  start = text[0];
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);

  // The verdict is only recorded; a wrong checksum does not fail the parse.
  const N183ChecksumVerdict verdict = n183ChecksumOf(text);
  hasChecksum = verdict.present;
  checksumOk = verdict.holds;
  std::string_view body = text.substr(1);
  body = body.substr(0, body.find('*'));

  // Empty fields keep their slot, and whatever follows the 26th field is dropped.
  while (fieldCount < kMaxFields) {
    const size_t comma = body.find(',');
    fields[fieldCount++] = body.substr(0, comma);
    if (comma == std::string_view::npos) break;
    body.remove_prefix(comma + 1);
  }

  const std::string_view address = fields[0];
  if (address.empty()) return false;
  if (address[0] == 'P') {
    proprietary = true;
    valid = true;
    return true;
  }
  // Two talker and three formatter characters are needed, so "GPGG" fails.
  if (address.size() <= 4) return false;
  talker[0] = address[0];
  talker[1] = address[1];
  std::memcpy(formatter, address.data() + 2, 3);
  // "RMC" gives 0x524D43; the casts keep bytes above 0x7F from sign-extending.
  formatterCode = (static_cast<uint8_t>(formatter[0]) << 16) |
                  (static_cast<uint8_t>(formatter[1]) << 8) | static_cast<uint8_t>(formatter[2]);
  valid = true;
  return true;
}

std::string_view N183MsgData::getFormatterView() const {
  if (fieldCount == 0) return {};
  const std::string_view address = fields[0];
  const size_t skip = proprietary ? 1 : 2;
  if (address.size() < skip + 1) return {};
  return address.substr(skip, 7);
}

const char* N183MsgData::findManufacturer() const {
  if (!proprietary) return nullptr;
  const std::string_view view = getFormatterView();
  if (view.size() <= 2) return nullptr;
  return findN183Manufacturer(view.data(), 3);
}

// "PGRME" is looked up as key "GRM" with suffix "E". A row whose sub-id equals the first data
// field wins over one without a sub-id, wherever they stand in the table.
const N183SpecialSentenceEntry* N183MsgData::findSpecialSentence() const {
  if (!valid) return nullptr;
  const std::string_view view = getFormatterView();
  uint8_t kind = 0;
  std::string_view key;
  std::string_view suffix;
  if (proprietary) {
    if (view.size() < 3) return nullptr;
    key = view.substr(0, 3);
    suffix = view.substr(3);
  } else {
    if (findN183Sentence(view.substr(0, 3)) != nullptr) return nullptr;
    kind = 1;
    key = std::string_view(talker, 2);
    suffix = view;
  }
  const N183SpecialSentenceEntry* firstWithoutSubId = nullptr;
  for (const N183SpecialSentenceEntry& row : n183SpecialSentenceTable()) {
    if (row.kind != kind || key != row.key || suffix != row.suffix) continue;
    if (row.subId == nullptr) {
      if (firstWithoutSubId == nullptr) firstWithoutSubId = &row;
    } else if (dataField(0) == row.subId) {
      return &row;
    }
  }
  return firstWithoutSubId;
}

}  // namespace Pelorvane

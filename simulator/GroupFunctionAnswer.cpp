/*
 * Works out the payloads that answer three kinds of NMEA 2000 group function request: commands to
 * change instance fields in a NAME, commands to change configuration texts, and writes of engine
 * hours. Each function reads the request bytes, updates the state its caller passes by reference
 * and returns the reply, or an empty vector when no answer is due. The two commands check every
 * pair before changing anything, so one bad pair leaves the state as it was. Nothing is locked
 * here; the caller has to guard the state.
 */
#include "simulator/GroupFunctionAnswer.h"

#include <utility>

namespace Pelorvane::Simulator {
namespace {

constexpr uint8_t kCommand = 1;
constexpr uint8_t kAcknowledge = 2;
constexpr uint32_t kConfigInfoPgn = 126998;
constexpr uint8_t kPgnNotSupported = 1;
constexpr uint8_t kInvalidField = 1;
constexpr uint8_t kUnreadableValue = 5;
constexpr size_t kPairsStart = 6;  // function, PGN, priority setting, pair count

std::vector<uint8_t> acknowledge(uint32_t pgn, uint8_t pgnError,
                                 const std::vector<uint8_t>& parameterErrors) {
  std::vector<uint8_t> out{kAcknowledge, static_cast<uint8_t>(pgn), static_cast<uint8_t>(pgn >> 8),
                           static_cast<uint8_t>(pgn >> 16), pgnError,
                           static_cast<uint8_t>(parameterErrors.size())};
  // Four bits a parameter, the first in the low half; an unused half is all ones.
  for (size_t i = 0; i < parameterErrors.size(); i += 2) {
    // Errors 0, 1 and 5 give a count of 3 and the bytes 10 F5.
    const uint8_t high = i + 1 < parameterErrors.size() ? parameterErrors[i + 1] : 0x0F;
    out.push_back(static_cast<uint8_t>((parameterErrors[i] & 0x0F) | high << 4));
  }
  return out;
}

constexpr uint32_t kAddressClaimPgn = 60928;
constexpr uint32_t kEngineDynamicPgn = 127489;
constexpr uint8_t kWriteFields = 5;
constexpr uint8_t kWriteFieldsReply = 6;
constexpr uint8_t kInstanceField = 1;
constexpr uint8_t kHoursField = 7;
constexpr uint8_t kOutOfRange = 2;
constexpr uint8_t kAccessDenied = 3;

}  // namespace

std::vector<uint8_t> answerAddressClaimCommand(uint64_t& name, const std::vector<uint8_t>& request,
                                               bool refuseAll) {
  if (request.size() < kPairsStart || request[0] != kCommand) return {};
  // Three bytes, low first: 00 EE 00 is 60928.
  const uint32_t pgn = request[1] | request[2] << 8 | static_cast<uint32_t>(request[3]) << 16;
  if (pgn != kAddressClaimPgn) return {};
  const uint8_t pairs = request[5];
  // Field -> (first bit, width) in the NAME.
  auto place = [](uint8_t field) -> std::pair<int, int> {
    switch (field) {
      // Field 3 is the low three bits of the device instance, field 4 its upper five, field 8 the
      // system instance.
      case 3: return {32, 3};
      case 4: return {35, 5};
      case 8: return {56, 4};
      // Width 0 marks a field that cannot be commanded.
      default: return {0, 0};
    }
  };
  std::vector<uint8_t> errors;
  uint64_t changed = name;
  for (uint8_t i = 0; i < pairs; ++i) {
    const size_t at = kPairsStart + 2u * i;
    if (at + 2 > request.size()) {
      // A pair announced but missing still gets an error, so the acknowledgement keeps one code
      // for each pair in the count.
      errors.push_back(kUnreadableValue);
      continue;
    }
    const auto [bit, width] = place(request[at]);
    const uint8_t value = request[at + 1];
    if (width == 0) {
      errors.push_back(kInvalidField);
    } else if (refuseAll || value >> width != 0) {
      // A value must fit its width: for field 3, 7 passes, while 8 >> 3 is 1 and is refused.
      errors.push_back(kOutOfRange);
    } else {
      const uint64_t mask = ((1ull << width) - 1) << bit;
      // Clears the field, then sets it; the other NAME bits stay. The result lands in a copy until
      // all pairs are known to be good.
      changed = (changed & ~mask) | uint64_t{value} << bit;
      errors.push_back(0);
    }
  }
  bool allGood = true;
  for (uint8_t e : errors) allGood = allGood && e == 0;
  if (allGood) name = changed;
  return acknowledge(pgn, refuseAll ? kAccessDenied : 0, errors);
}

std::vector<uint8_t> answerGroupFunction(std::array<std::string, 3>& configTexts,
                                         const std::vector<uint8_t>& request) {
  if (request.size() < kPairsStart || request[0] != kCommand) return {};
  const uint32_t pgn = request[1] | request[2] << 8 | static_cast<uint32_t>(request[3]) << 16;
  const uint8_t pairs = request[5];
  // Unlike the address claim command, another PGN is answered here, with a PGN error and a zero
  // for each pair.
  if (pgn != kConfigInfoPgn) return acknowledge(pgn, kPgnNotSupported, std::vector<uint8_t>(pairs, 0));

  std::vector<uint8_t> errors;
  std::vector<std::pair<uint8_t, std::string>> texts;
  size_t at = kPairsStart;
  for (uint8_t i = 0; i < pairs; ++i) {
    if (at + 3 > request.size()) {
      errors.push_back(kUnreadableValue);
      continue;
    }
    const uint8_t field = request[at];
    const uint8_t length = request[at + 1];
    const uint8_t encoding = request[at + 2];
    // The length counts itself and the encoding byte, so "ABC" has length 5 and a length under 2
    // is impossible.
    if (length < 2 || at + 1 + length > request.size() || encoding != 1) {
      errors.push_back(kUnreadableValue);
      // Without a usable length the next pair cannot be found, so this moves to the end and the
      // remaining pairs become unreadable as well.
      at = request.size();
      continue;
    }
    // A wrong field number does not stop the parsing, since the length still leads to the next
    // pair.
    errors.push_back(field == 1 || field == 2 ? 0 : kInvalidField);
    texts.emplace_back(field, std::string(request.begin() + static_cast<long>(at + 3),
                                          request.begin() + static_cast<long>(at + 1 + length)));
    // One byte for the field number plus the length: for "ABC", six bytes.
    at += 1 + length;
  }
  bool allGood = true;
  for (uint8_t e : errors) allGood = allGood && e == 0;
  if (allGood) {
    // Reached with fields 1 and 2 alone, so the index is 0 or 1. If a field comes twice, the later
    // text stays.
    for (const auto& [field, text] : texts) configTexts[field - 1] = text;
  }
  return acknowledge(pgn, 0, errors);
}

std::vector<uint8_t> answerEngineHoursWrite(std::map<uint8_t, uint32_t>& hours,
                                            const std::vector<uint8_t>& request,
                                            WriteFieldsAnswer how) {
  // function, PGN, unique ID, selection pairs, parameter pairs
  if (how == WriteFieldsAnswer::kSilent || request.size() < 7 || request[0] != kWriteFields)
    return {};
  const uint32_t pgn = request[1] | request[2] << 8 | static_cast<uint32_t>(request[3]) << 16;
  if (pgn != kEngineDynamicPgn) return {};
  const uint8_t uniqueId = request[4];
  if (how == WriteFieldsAnswer::kErrorAcknowledge)
    return acknowledge(pgn, kAccessDenied, {kOutOfRange});
  // Exactly field 1 = one byte, then field 7 = four bytes.
  if (request[5] != 1 || request[6] != 1 || request.size() < 14) {
    // Seven header bytes, two for the instance pair and five for the hours pair make the 14
    // required.
    return acknowledge(pgn, 0, {kUnreadableValue});
  }
  if (request[7] != kInstanceField || request[9] != kHoursField) {
    return acknowledge(pgn, 0, {kInvalidField});
  }
  const uint8_t instance = request[8];
  // Low byte first: 10 0E 00 00 is stored as 3600. An instance not seen before gets a new entry.
  hours[instance] =
      request[10] | request[11] << 8 | request[12] << 16 | static_cast<uint32_t>(request[13]) << 24;
  // The write has already been done; this mode differs from the full reply just in its form.
  if (how == WriteFieldsAnswer::kAcknowledge) return acknowledge(pgn, 0, {0});
  const uint32_t held = hours[instance];
  // Mirrors the request's layout, with its unique ID returned so that the sender can match the
  // two, and the value read back from the map.
  return {kWriteFieldsReply,
          static_cast<uint8_t>(pgn),
          static_cast<uint8_t>(pgn >> 8),
          static_cast<uint8_t>(pgn >> 16),
          uniqueId,
          1,
          1,
          kInstanceField,
          instance,
          kHoursField,
          static_cast<uint8_t>(held),
          static_cast<uint8_t>(held >> 8),
          static_cast<uint8_t>(held >> 16),
          static_cast<uint8_t>(held >> 24)};
}

}  // namespace Pelorvane::Simulator

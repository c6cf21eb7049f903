/*
 * Reads received tag blocks into checked fields and builds outgoing blocks from fields. parse()
 * tests framing and checksum, copies the inner text to text_ and records each field as an offset
 * into it, so value() is a slice of that one string. addField() fills the same text and index, and
 * format() frames them once validateBlock() passes. Checks come in two stages: validateField()
 * runs during parsing, which goes on after a bad field, while validateBlock() applies the rules
 * for the whole block and stops at the first failure. Accepting a received block takes both
 * parse() and validateBlock().
 */
#include "link/TagBlock.h"

#include <algorithm>

#include "nmea/nmea0183/N183Hex.h"

namespace Pelorvane {

namespace TagValue {

bool isDigits(std::string_view v) {
  return !v.empty() && std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isSourceName(std::string_view v) {
  return !v.empty() && v.size() <= 15 && std::all_of(v.begin(), v.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  });
}

// The bound is tested before n grows, so n * 10 + d can neither pass max nor wrap. With max 999, n
// = 99 and digit 9 give (999 - 9) / 10 = 99 and are accepted; n = 100 with digit 0 is refused. out
// changes only on success.
bool parseNumber(std::string_view v, uint64_t max, uint64_t& out) {
  if (!isDigits(v)) return false;
  uint64_t n = 0;
  for (char c : v) {
    const auto d = static_cast<uint64_t>(c - '0');
    if (d > max || n > (max - d) / 10) return false;
    n = n * 10 + d;
  }
  out = n;
  return true;
}

bool parseGroup(std::string_view v, uint64_t max, uint64_t out[3]) {
  for (int i = 0; i < 3; ++i) {
    // The third number takes all that is left, so "1-2-3-4" fails on "3-4". Numbers read before a
    // failure stay in out.
    const size_t dash = i < 2 ? v.find('-') : std::string_view::npos;
    if (i < 2 && dash == std::string_view::npos) return false;
    if (!parseNumber(v.substr(0, dash), max, out[i])) return false;
    v = i < 2 ? v.substr(dash + 1) : std::string_view();
  }
  return true;
}

}  // namespace TagValue

namespace {

using namespace TagValue;

constexpr std::string_view kKnownLetters = "acdgnrstxz";
// More than any value a group number or line count may have; keeps parsing from wrapping.
constexpr uint64_t kAnyNumber = 999'999'999'999'999'999ULL;

uint8_t xorOf(std::string_view text) {
  uint8_t sum = 0;
  for (char c : text) sum ^= static_cast<uint8_t>(c);
  return sum;
}

bool isHexText(std::string_view v, size_t digits) {
  return v.size() == digits &&
         std::all_of(v.begin(), v.end(), [](char c) { return n183HexDigit(c) >= 0; });
}

bool goodRelativeTime(std::string_view v) {
  // Only one sign is dropped: "-5" passes, "-" and "--5" fail.
  if (!v.empty() && v.front() == '-') v.remove_prefix(1);
  return isDigits(v);
}

// Up to 15 characters pass, none included; longer text must start with 'p'.
bool goodText(std::string_view v) { return v.size() < 16 || (!v.empty() && v.front() == 'p'); }

int lineCountError(std::string_view v) {
  uint64_t n = 0;
  // Parsing up to kAnyNumber instead of 999 keeps the two codes apart: "1000" is too high, while
  // "0" and "x" are bad counts.
  if (!parseNumber(v, kAnyNumber, n) || n == 0) return kTagBadLineCount;
  return n > 999 ? kTagLineCountTooHigh : kTagOk;
}

// The prefix decides the length. A "2-" value makes a field of 68 characters, which leaves 7 of
// the 75 for others, just enough for "s:GPS1,".
bool goodAuthentication(std::string_view v) {
  if (v.substr(0, 2) == "P-") return v.size() > 2;
  if (v.substr(0, 2) == "1-") return isHexText(v.substr(2), 32);
  if (v.substr(0, 2) == "2-") return isHexText(v.substr(2), 64);
  return false;
}

}  // namespace

int TagBlock::validateField(char, std::string_view) { return kTagOk; }

bool TagBlock::isKnownField(char letter) const {
  return letter != 0 && kKnownLetters.find(letter) != std::string_view::npos;
}

// Reports nothing itself, because fail() told the observer when it cleared valid_.
int TagBlock::validateBlock() { return valid_ ? kTagOk : parseError(); }

int TagBlock::countField(char letter, int) { return report(kTagNotCountable, letter); }

int TagBlock::report(int code, char letter) {
  if (observer_ != nullptr) observer_->report(code, letter, context_);
  return code;
}

// Unlike report(), this makes the block invalid until the next parse(). Only the first code is
// kept for parseError(); later ones reach just the observer.
int TagBlock::fail(int code, char letter) {
  valid_ = false;
  if (firstError_ == kTagOk) firstError_ = code;
  return report(code, letter);
}

bool TagBlock::parse(std::string_view block) {
  const auto failed = [this](int code) {
    fail(code, 0);
    return false;
  };
  // One object may read many blocks, so the state of the last one is cleared first.
  fieldCount_ = 0;
  text_.clear();
  valid_ = true;
  firstError_ = kTagOk;
  if (block.size() > kMaxBlockChars) return failed(kTagTooLong);
  if (block.size() < 4 || block.front() != '\\' || block.back() != '\\') return failed(kTagFraming);
  const size_t star = block.find('*');
  // star < 2 means there is no field text. The last test wants two characters between "*" and the
  // closing "\": in "\s:A*0\" the star is at 4 and 4 + 3 > 6. Three digits get past it and fail as
  // kTagChecksumDigits.
  if (star == std::string_view::npos || star < 2 || star + 3 > block.size() - 1) {
    return failed(kTagStarMisplaced);
  }
  const std::string_view digits = block.substr(star + 1, block.size() - star - 2);
  if (!isHexText(digits, 2)) return failed(kTagChecksumDigits);
  // Field positions refer to this copy, so the caller's block need not outlive the call. After a
  // checksum mismatch text() is filled but fieldCount() is 0.
  text_.assign(block.substr(1, star - 1));
  const int expected = n183HexDigit(digits[0]) * 16 + n183HexDigit(digits[1]);
  if (xorOf(text_) != expected) return failed(kTagChecksumMismatch);

  const std::string_view text(text_);
  size_t start = 0;
  size_t seen = 0;
  // With <=, a trailing comma yields one more, empty part, which is refused: "s:A," has size 4 and
  // start reaches 4. After the last part start is size + 1, which ends the loop.
  while (start <= text.size()) {
    const size_t comma = std::min(text.find(',', start), text.size());
    const std::string_view part = text.substr(start, comma - start);
    const size_t colon = part.find(':');
    const char letter = part.empty() ? 0 : part.front();
    if (colon == std::string_view::npos) {
      fail(kTagFieldFormat, letter);
    } else if (colon != 1 || !isKnownField(letter)) {
      // A colon further on ends up here too: "cc:1" is refused with 'c', although c is a known
      // letter.
      fail(kTagUnknownLetter, letter);
    } else if (++seen > kMaxFields) {
      fail(kTagTooManyFields, letter);
    } else {
      // The value starts after the letter and the colon. An 80-character block holds at most 75
      // characters of text, so both numbers fit in uint8_t. The field is stored even when its
      // value is then refused.
      fields_[fieldCount_++] = {letter, static_cast<uint8_t>(start + 2),
                                static_cast<uint8_t>(part.size() - 2)};
      const int code = validateField(letter, part.substr(2));
      if (code != kTagOk) fail(code, letter);
    }
    start = comma + 1;
  }
  return valid_;
}

// Tests letter, count and length but not the value; a bad value shows when format() calls
// validateBlock().
int TagBlock::addField(char letter, std::string_view value) {
  if (!isKnownField(letter)) return fail(kTagUnknownLetter, letter);
  if (fieldCount_ >= kMaxFields) return fail(kTagTooManyFields, letter);
  const size_t separator = text_.empty() ? 0 : 1;
  // The 2 is for letter and colon. The limit of 75 is 80 less the two "\", the "*" and the two
  // digits.
  if (text_.size() + separator + 2 + value.size() > kMaxFieldChars) {
    return fail(kTagTooLong, letter);
  }
  if (separator) text_ += ',';
  text_ += letter;
  text_ += ':';
  fields_[fieldCount_++] = {letter, static_cast<uint8_t>(text_.size()),
                            static_cast<uint8_t>(value.size())};
  text_.append(value);
  return kTagOk;
}

std::string TagBlock::format() {
  if (validateBlock() != kTagOk) return {};
  static constexpr char kHex[] = "0123456789ABCDEF";
  const uint8_t sum = xorOf(text_);
  std::string out;
  out.reserve(text_.size() + 5);
  out += '\\';
  out += text_;
  out += '*';
  out += kHex[sum >> 4];
  out += kHex[sum & 0x0F];
  out += '\\';
  if (out.size() > kMaxBlockChars) {
    report(kTagWrittenTooLong, 0);
    return {};
  }
  return out;
}

// --- NMEA 0183 ---

namespace {
constexpr std::string_view kNmeaLetters = "cdgnrst";
}

// The index in kNmeaLetters selects the flag, so that string and the seven flags must change
// together. The letters a, x and z are not in it and are refused here, although parse() knows
// them.
bool Nmea0183TagBlock::permitted(char letter) const {
  const size_t i = kNmeaLetters.find(letter);
  return letter != 0 && i != std::string_view::npos && permitted_[i];
}

int Nmea0183TagBlock::countField(char letter, int number) {
  const size_t i = kNmeaLetters.find(letter);
  if (letter == 0 || i == std::string_view::npos) return report(kTagNotCountable, letter);
  permitted_[i] = number != 0;
  return kTagOk;
}

// Other bad values pass parse() and are found by validateBlock(): "s:A,c:1x" parses, then gives
// kTagBadTime.
int Nmea0183TagBlock::validateField(char letter, std::string_view value) {
  if (letter == 's' && !isSourceName(value)) return kTagBadSource;
  if (letter == 'd' && !isSourceName(value)) return kTagBadDestination;
  return kTagOk;
}

int Nmea0183TagBlock::validateBlock() {
  if (!valid()) return parseError();
  // A source is demanded only while "s" may be used; otherwise no block could meet both rules.
  if (permitted('s')) {
    bool hasSource = false;
    for (size_t i = 0; i < fieldCount(); ++i) {
      hasSource = hasSource || (field(i).letter == 's' && !value(i).empty());
    }
    if (!hasSource) return report(kTagMissingSource, 's');
  }
  for (size_t i = 0; i < fieldCount(); ++i) {
    const char letter = field(i).letter;
    const std::string_view v = value(i);
    uint64_t group[3];
    int code = kTagOk;
    if (!permitted(letter)) {
      code = kTagLetterNotPermitted;
    } else if (letter == 'c') {
      code = isDigits(v) ? kTagOk : kTagBadTime;
    } else if (letter == 'd') {
      code = isSourceName(v) ? kTagOk : kTagBadDestination;
    } else if (letter == 'g') {
      code = parseGroup(v, kAnyNumber, group) ? kTagOk : kTagBadGroup;
    } else if (letter == 'n') {
      code = lineCountError(v);
    } else if (letter == 'r') {
      code = goodRelativeTime(v) ? kTagOk : kTagBadRelativeTime;
    } else if (letter == 's') {
      code = isSourceName(v) ? kTagOk : kTagBadSource;
    } else if (letter == 't') {
      code = goodText(v) ? kTagOk : kTagBadText;
    }
    if (code != kTagOk) return report(code, letter);
  }
  // Starting at 1 also refuses a second group after a leading one. A bad value anywhere is
  // reported in preference to this, since the loop above returns first.
  for (size_t i = 1; i < fieldCount(); ++i) {
    if (field(i).letter == 'g') return report(kTagGroupNotFirst, 'g');
  }
  return kTagOk;
}

// --- IEC 61162-450 ---

int Iec61162TagBlock::validateField(char letter, std::string_view value) {
  // Unlike the plain kind, a bad destination passes parse() here and is left to validateBlock().
  switch (letter) {
    case 'a':
      return goodAuthentication(value) ? kTagOk : kTagBadAuthentication;
    case 's':
      return isSourceName(value) ? kTagOk : kTagBadSource;
    case 'x':
    case 'z':
      return value.size() == 3 ? kTagOk : kTagBadXZ;
    default:
      return kTagOk;
  }
}

int Iec61162TagBlock::validateBlock() {
  if (!valid()) return parseError();
  bool hasSource = false;
  for (size_t i = 0; i < fieldCount(); ++i) {
    hasSource = hasSource || (field(i).letter == 's' && !value(i).empty());
  }
  if (!hasSource) return report(kTagMissingSource, 's');
  bool authenticated = false;
  for (size_t i = 0; i < fieldCount(); ++i) {
    const char letter = field(i).letter;
    const std::string_view v = value(i);
    uint64_t g[3];
    int code = kTagOk;
    switch (letter) {
      case 'a':
        code = goodAuthentication(v) ? kTagOk : kTagBadAuthentication;
        authenticated = authenticated || code == kTagOk;
        break;
      case 'c':
        code = isDigits(v) ? kTagOk : kTagBadTime;
        break;
      case 'd':
        code = isSourceName(v) ? kTagOk : kTagBadDestination;
        break;
      case 'g':
        // The order of tests picks the code: "1-0-5" is above its total, "0-2-1" has a zero. The
        // last number may be 1 to 99.
        if (!parseGroup(v, kAnyNumber, g)) {
          code = kTagBadGroup;
        } else if (g[0] > g[1]) {
          code = kTagGroupSentenceAboveTotal;
        } else if (g[0] == 0 || g[1] == 0 || g[2] == 0) {
          code = kTagGroupZero;
        } else if (g[2] >= 100) {
          code = kTagGroupIdTooHigh;
        }
        break;
      case 'n':
        code = lineCountError(v);
        break;
      case 'r':
        code = goodRelativeTime(v) ? kTagOk : kTagBadRelativeTime;
        break;
      case 's':
        code = isSourceName(v) ? kTagOk : kTagBadSource;
        break;
      case 't':
        code = goodText(v) ? kTagOk : kTagBadText;
        break;
      case 'x':
      case 'z':
        code = v.size() == 3 ? kTagOk : kTagBadXZ;
        break;
      default:
        code = kTagUnknownLetter;
        break;
    }
    if (code != kTagOk) return report(code, letter);
  }
  // A bad "a" value has already returned above, so this means that the block has no "a" field.
  if (authenticationRequired_ && !authenticated) return report(kTagAuthenticationMissing, 'a');
  for (size_t i = 1; i < fieldCount(); ++i) {
    if (field(i).letter == 'g') return report(kTagGroupNotFirst, 'g');
  }
  return kTagOk;
}

}  // namespace Pelorvane

/*
 * Validates, repairs and converts text between UTF-8 and Latin-1. Two measures of validity are
 * used: utf8SequenceLength applies the strict rules and backs the JSON checks and the replacement
 * of ill-formed bytes, while isStructurallyUtf8 looks only at lead and continuation bits and
 * decides whether a text counts as UTF-8 or Latin-1. editedTextInShownForm uses both to bring an
 * edited text back into the encoding of the text it came from.
 */
#include "foundation/Utf8Text.h"

#include <cstdint>

namespace Pelorvane {
namespace {

uint8_t at(const char* text, size_t i) { return static_cast<uint8_t>(text[i]); }

bool inRange(uint8_t b, uint8_t low, uint8_t high) { return b >= low && b <= high; }

bool isHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

// Returns 2 to 4 for a well-formed multi-byte sequence and 0 otherwise. ASCII bytes also give 0,
// so callers must step over them first.
size_t utf8SequenceLength(const char* text, size_t length, size_t position) {
  if (text == nullptr || position >= length) return 0;
  const uint8_t lead = at(text, position);
  size_t n = 0;
  // Only the second byte has special limits: from A0 after E0 and from 90 after F0 to exclude
  // overlong forms, up to 9F after ED to exclude surrogates, and up to 8F after F4 to stay within
  // U+10FFFF.
  uint8_t secondLow = 0x80;
  uint8_t secondHigh = 0xBF;
  // C0 and C1 are left out because they could only start overlong forms of ASCII.
  if (inRange(lead, 0xC2, 0xDF)) {
    n = 2;
  } else if (lead == 0xE0) {
    n = 3;
    secondLow = 0xA0;
  } else if (lead == 0xED) {
    n = 3;
    secondHigh = 0x9F;
  } else if (inRange(lead, 0xE1, 0xEF)) {
    n = 3;
  } else if (lead == 0xF0) {
    n = 4;
    secondLow = 0x90;
  } else if (lead == 0xF4) {
    n = 4;
    secondHigh = 0x8F;
  } else if (inRange(lead, 0xF1, 0xF3)) {
    n = 4;
  } else {
    return 0;
  }
  // position is below length here, so the subtraction cannot wrap.
  if (length - position < n) return 0;
  if (!inRange(at(text, position + 1), secondLow, secondHigh)) return 0;
  for (size_t i = 2; i < n; ++i) {
    if (!inRange(at(text, position + i), 0x80, 0xBF)) return 0;
  }
  return n;
}

// Accepts text that can stand between JSON quotes as it is: no control characters, quotes or
// backslashes, and well-formed UTF-8. An empty text passes even with a null pointer.
bool isJsonSafeText(const char* text, size_t length) {
  if (length == 0) return true;
  if (text == nullptr) return false;
  for (size_t i = 0; i < length;) {
    const uint8_t b = at(text, i);
    if (b < 0x20 || b == '"' || b == '\\') return false;
    if (b < 0x80) {
      ++i;
      continue;
    }
    const size_t n = utf8SequenceLength(text, length, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// Like isJsonSafeText, but for text that is already escaped: a backslash is allowed when a
// complete JSON escape follows.
bool isJsonStringBody(const char* text, size_t length) {
  if (length == 0) return true;
  if (text == nullptr) return false;
  for (size_t i = 0; i < length;) {
    const uint8_t b = at(text, i);
    if (b < 0x20 || b == '"') return false;
    if (b == '\\') {
      if (i + 1 >= length) return false;
      const char e = text[i + 1];
      if (e == 'u') {
        // Backslash, u and four hex digits take six bytes.
        if (length - i < 6) return false;
        for (size_t k = 2; k < 6; ++k) {
          if (!isHexDigit(text[i + k])) return false;
        }
        i += 6;
      } else if (e == '"' || e == '/' || e == '\\' || e == 'b' || e == 'f' || e == 'n' ||
                 e == 'r' || e == 't') {
        i += 2;
      } else {
        return false;
      }
    } else if (b >= 0x80) {
      const size_t n = utf8SequenceLength(text, length, i);
      if (n == 0) return false;
      i += n;
    } else {
      ++i;
    }
  }
  return true;
}

// Copies complete sequences and drops other bytes. It checks lead and continuation bytes without
// the tighter second-byte limits of utf8SequenceLength.
void sanitiseUtf8(std::string_view text, std::ostream& out) {
  const size_t length = text.size();
  for (size_t i = 0; i < length;) {
    const auto lead = static_cast<uint8_t>(text[i]);
    size_t n = 0;
    if (lead < 0x80) {
      n = 1;
    } else if (inRange(lead, 0xC2, 0xDF)) {
      n = 2;
    } else if (inRange(lead, 0xE0, 0xEF)) {
      n = 3;
    } else if (inRange(lead, 0xF0, 0xF4)) {
      n = 4;
    }
    bool complete = n > 0 && length - i >= n;
    for (size_t k = 1; complete && k < n; ++k) {
      complete = inRange(static_cast<uint8_t>(text[i + k]), 0x80, 0xBF);
    }
    if (complete) {
      out.write(text.data() + i, static_cast<std::streamsize>(n));
      i += n;
    } else {
      // Only the lead byte is dropped and the scan resumes right after it, so C3 41 still yields
      // the letter A.
      ++i;
    }
  }
}

std::string latin1ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const unsigned char b : text) {
    if (b < 0x80) {
      out += static_cast<char>(b);
    } else {
      // The top two bits go into the lead byte and the lower six into the second: E9 becomes C3
      // A9.
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return out;
}

std::string utf8ToLatin1(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // C2 and C3 are the leads of U+0080 to U+00FF, the range that fits one Latin-1 byte; C3 A9
    // gives E9. Everything else is copied byte by byte unchanged.
    if ((lead == 0xC2 || lead == 0xC3) && i + 1 < text.size() &&
        (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) {
      out += static_cast<char>(((lead & 0x03) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3F));
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

namespace {

// Lead byte 110xxxxx, 1110xxxx or 11110xxx followed by that many 10xxxxxx bytes; overlong forms
// and surrogates are not looked for (the browser's documents were written by this rule).
bool isStructurallyUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<uint8_t>(text[i]);
    size_t follow = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    }
    if ((lead & 0xE0) == 0xC0) {
      follow = 1;
    } else if ((lead & 0xF0) == 0xE0) {
      follow = 2;
    } else if ((lead & 0xF8) == 0xF0) {
      follow = 3;
    } else {
      return false;
    }
    // The last continuation byte would be at i + follow, so that index has to lie inside the text.
    if (i + follow >= text.size()) return false;
    for (size_t k = 1; k <= follow; ++k) {
      if ((static_cast<uint8_t>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += follow + 1;
  }
  return true;
}

bool isWellFormedUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    if (static_cast<uint8_t>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    const size_t n = utf8SequenceLength(text.data(), text.size(), i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

bool hasHighByte(std::string_view text) {
  for (const char c : text) {
    if (static_cast<uint8_t>(c) >= 0x80) return true;
  }
  return false;
}

// How many bytes from `position` begin a well-formed sequence that the text cuts or breaks: at
// least 1 (the byte that no sequence can start with).
size_t illFormedPrefixLength(std::string_view text, size_t position) {
  const auto lead = static_cast<uint8_t>(text[position]);
  size_t n = 0;
  uint8_t low = 0x80;
  uint8_t high = 0xBF;
  if (inRange(lead, 0xC2, 0xDF)) {
    n = 2;
  } else if (inRange(lead, 0xE0, 0xEF)) {
    n = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (inRange(lead, 0xF0, 0xF4)) {
    n = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 1;
  }
  // Counts the lead and the following bytes that still fit. E2 82 41 gives 2, while E0 80 gives 1
  // because 80 is below the A0 required after E0.
  size_t taken = 1;
  while (taken < n && position + taken < text.size()) {
    const auto b = static_cast<uint8_t>(text[position + taken]);
    if (taken == 1 ? !inRange(b, low, high) : !inRange(b, 0x80, 0xBF)) break;
    ++taken;
  }
  return taken;
}

}  // namespace

// The decision covers the whole text: one broken sequence makes all of it Latin-1. A text ending
// in a lone E9 lacks the two bytes that lead calls for, so the E9 becomes C3 A9.
std::string toUtf8Text(std::string_view text) {
  if (isStructurallyUtf8(text)) return std::string(text);
  return latin1ToUtf8(text);
}

std::string replaceIllFormedUtf8(std::string_view text) {
  if (isWellFormedUtf8(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size();) {
    if (static_cast<uint8_t>(text[i]) < 0x80) {
      out += text[i++];
      continue;
    }
    const size_t n = utf8SequenceLength(text.data(), text.size(), i);
    if (n > 0) {
      out.append(text.substr(i, n));
      i += n;
    } else {
      // These bytes are U+FFFD. One stands for the whole broken prefix, so E2 82 41 becomes a
      // single U+FFFD and the letter A; the prefix is at least one byte long, so the loop moves
      // on.
      out += "\xEF\xBF\xBD";
      i += illFormedPrefixLength(text, i);
    }
  }
  return out;
}

// Returns the edited text in the encoding of shown, or nullopt when it is ill-formed or has a
// character that encoding cannot hold. The order of the checks matters, as the conversion at the
// end relies on the earlier ones.
std::optional<std::string> editedTextInShownForm(std::string_view edited, std::string_view shown) {
  // An unchanged text gets its original bytes back, with no conversion that could alter them.
  if (edited == toDisplayUtf8(shown)) return std::string(shown);
  // Pure ASCII is the same in both encodings.
  if (!hasHighByte(edited)) return std::string(edited);
  if (!isWellFormedUtf8(edited)) return std::nullopt;
  // Shown must have a high byte to count as UTF-8. A pure ASCII text passes the structural test
  // too, but goes on to the Latin-1 conversion.
  if (hasHighByte(shown) && isStructurallyUtf8(shown)) return std::string(edited);
  std::string out;
  out.reserve(edited.size());
  for (size_t i = 0; i < edited.size(); ++i) {
    const auto lead = static_cast<uint8_t>(edited[i]);
    if (lead < 0x80) {
      out += edited[i];
    } else if (lead == 0xC2 || lead == 0xC3) {
      // The well-formedness check above guarantees that a continuation byte follows, so stepping
      // ahead stays within the text.
      out += static_cast<char>(((lead & 0x03) << 6) | (static_cast<uint8_t>(edited[++i]) & 0x3F));
    } else {
      // Other leads encode characters above U+00FF, such as the euro sign E2 82 AC, which have no
      // Latin-1 byte.
      return std::nullopt;
    }
  }
  return out;
}

}  // namespace Pelorvane

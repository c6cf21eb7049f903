// UTF-8 and JSON text checks for the JSON writer, the sanitiser applied to configuration-file
// text, and the one rule by which the 8-bit texts of the decoders and the devices become UTF-8
// for the browser and the windows alike. Plain functions.
#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace Pelorvane {

// Length (2 to 4) of the well-formed UTF-8 sequence at `position`, or 0 (ASCII, a bad lead or
// continuation byte, or a sequence cut off by the end).
size_t utf8SequenceLength(const char* text, size_t length, size_t position);

// True when the text needs no escaping in a JSON string: no control byte, '"' or '\', and only
// well-formed UTF-8. Length 0 is safe; a null text with a length is not.
bool isJsonSafeText(const char* text, size_t length);

// True for a JSON string body as written, escapes included (\" \/ \\ \b \f \n \r \t \uXXXX).
bool isJsonStringBody(const char* text, size_t length);

// Writes the text to `out` keeping ASCII and complete multi-byte sequences; every other byte is
// dropped on its own.
void sanitiseUtf8(std::string_view text, std::ostream& out);

// Single-byte (Latin-1) text as UTF-8: bytes below 0x80 stay, every other byte becomes two.
std::string latin1ToUtf8(std::string_view text);
// The reverse for the two-byte sequences that spell U+0080 to U+00FF; every other byte, and
// sequences beyond U+00FF, are kept as they are, so ASCII and Latin-1 texts come back unchanged.
std::string utf8ToLatin1(std::string_view text);

// Text that is structurally well-formed UTF-8 is returned unchanged; any other text is taken as
// Latin-1 as a whole (each byte from 0x80 becomes its two-byte sequence). The decoders write 8-bit
// texts (the degree sign is 0xB0) and devices send what they like; this is how both are shown.
std::string toUtf8Text(std::string_view text);

// Each ill-formed sequence (an overlong form, a surrogate, a code point past U+10FFFF, a cut-off
// sequence, a stray byte) replaced by U+FFFD, one for each maximal part of a sequence, as the JSON
// writer replaces them: what the browser shows of a text that toUtf8Text kept as it was.
std::string replaceIllFormedUtf8(std::string_view text);

// The UTF-8 text a window shows for a decoder's or a device's text: the browser's characters.
inline std::string toDisplayUtf8(std::string_view text) {
  return replaceIllFormedUtf8(toUtf8Text(text));
}

// The text to hand back to where `shown` came from after the user edited its display form into
// `edited` (UTF-8): `shown` itself, byte for byte, when the display form is unchanged; the edited
// text as it is when `shown` was kept as UTF-8 for display; otherwise the edited text in Latin-1,
// the single-byte form the shown text was read in. Empty when the edited text holds a character
// that Latin-1 has not (or is not UTF-8): such a text cannot be written in that form.
std::optional<std::string> editedTextInShownForm(std::string_view edited, std::string_view shown);

}  // namespace Pelorvane

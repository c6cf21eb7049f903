// UTF-8 and JSON text checks for the JSON writer, and the sanitiser applied to configuration-file
// text. Plain functions.
#pragma once

#include <cstddef>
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

}  // namespace Pelorvane

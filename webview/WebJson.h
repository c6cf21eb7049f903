// Text helpers shared by every document of the web view: grid texts arrive in whatever 8-bit
// form the device libraries produced, browsers need UTF-8, and the documents are compared as
// texts, so every writer must produce the same bytes for the same content. Plain functions.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace Pelorvane {

// Text that is structurally well-formed UTF-8 is returned unchanged; any other text is taken as
// Latin-1 as a whole (each byte from 0x80 becomes its two-byte sequence).
std::string toUtf8Text(std::string_view text);

// Appends the text as a JSON string exactly as dumpJson writes it: the JSON library's escapes,
// each invalid UTF-8 sequence replaced by U+FFFD.
void appendJsonString(std::string& out, std::string_view text);

// Compact text, object members in ascending byte order, invalid UTF-8 replaced rather than thrown.
std::string dumpJson(const nlohmann::json& value);

// The steady clock in whole milliseconds. The stores keep its low 32 bits and compare such times
// with wrap-around arithmetic.
uint64_t steadyNowMs();

// Wall-clock milliseconds since 1970 (UTC).
uint64_t wallNowMs();

}  // namespace Pelorvane

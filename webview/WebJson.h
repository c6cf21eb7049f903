// Text helpers shared by every document of the web view: grid texts arrive in whatever 8-bit
// form the device libraries produced, browsers need UTF-8, and the documents are compared as
// texts, so every writer must produce the same bytes for the same content. Plain functions.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "foundation/Utf8Text.h"  // toUtf8Text, which every grid text passes through

namespace Pelorvane {

// Appends the text as a JSON string exactly as dumpJson writes it: the JSON library's escapes,
// each invalid UTF-8 sequence replaced by U+FFFD.
void appendJsonString(std::string& out, std::string_view text);

// Compact text, object members in ascending byte order, invalid UTF-8 replaced rather than thrown.
std::string dumpJson(const nlohmann::json& value);

// The steady clock in whole milliseconds. The stores keep its low 32 bits and compare such times
// with wrap-around arithmetic.
uint64_t steadyNowMs();
// True when `now` is at or past `at` (within half the 32-bit range after it).
inline bool isDueMs(uint32_t now, uint32_t at) { return uint32_t(now - at) <= 0x7FFFFFFFu; }
// Milliseconds since `then`; 0 when `then` lies ahead of `now`.
inline uint32_t ageMs(uint32_t now, uint32_t then) {
  const uint32_t age = now - then;
  return age <= 0x7FFFFFFFu ? age : 0;
}

// Wall-clock milliseconds since 1970 (UTC).
uint64_t wallNowMs();

}  // namespace Pelorvane

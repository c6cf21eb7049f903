/*
 * Writes strings and values as compact JSON text and reads the two clocks in milliseconds. Plain
 * ASCII strings are quoted directly; others go through the JSON library with the same settings as
 * whole values, so both routes yield the same bytes.
 */
#include "webview/WebJson.h"

#include <chrono>

namespace Pelorvane {

namespace {

// True when quotes alone make the text valid JSON. Bytes from 0x80 up go the slow way because
// their UTF-8 must be checked; empty text passes and becomes two quotes.
bool needsNoEscape(std::string_view text) {
  for (const char c : text) {
    const auto b = static_cast<uint8_t>(c);
    if (b < 0x20 || b >= 0x80 || c == '"' || c == '\\') return false;
  }
  return true;
}

}  // namespace

void appendJsonString(std::string& out, std::string_view text) {
  if (needsNoEscape(text)) {
    out.push_back('"');
    out.append(text);
    out.push_back('"');
    return;
  }
  // Rare: leave escapes and replacement to the JSON library so every writer agrees byte for byte.
  out += nlohmann::json(std::string(text)).dump(-1, ' ', false,
                                                 nlohmann::json::error_handler_t::replace);
}

std::string dumpJson(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

uint64_t steadyNowMs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

uint64_t wallNowMs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count());
}

}  // namespace Pelorvane

/*
 * Checks the depth of JSON text and writes short previews of JSON values, using loops in place of
 * recursion so that nesting does not use up the call stack. Parsing first counts brackets in the
 * raw text and reaches the library's parser only when the depth is allowed. The preview keeps its
 * own stack of open containers and stops as soon as it has more bytes than it may show.
 */
#include "foundation/BoundedJson.h"

#include <vector>

namespace Pelorvane {
namespace {

using Json = nlohmann::json;

// The library's default is to throw on invalid UTF-8 when writing, which would turn a message
// about bad data into a second error.
constexpr auto kReplace = Json::error_handler_t::replace;

// A string's JSON text, from no more of the string than `enough` bytes: what lies past them
// would be cut from the preview anyway.
std::string stringText(const std::string& text, size_t enough) {
  if (text.size() <= enough) return Json(text).dump(-1, ' ', false, kReplace);
  // The cut may fall inside a UTF-8 sequence; the replacing handler turns the broken end into a
  // valid character.
  return Json(text.substr(0, enough)).dump(-1, ' ', false, kReplace);
}

}  // namespace

JsonTooDeep::JsonTooDeep(size_t byte)
    : std::runtime_error("its arrays and objects nest deeper than " +
                         std::to_string(kDeepestJson) + " levels (at byte " +
                         std::to_string(byte) + ")"),
      byte_(byte) {}

size_t jsonTooDeepAt(std::string_view text, size_t deepest, bool comments) {
  size_t depth = 0;
  const size_t length = text.size();
  for (size_t i = 0; i < length; ++i) {
    const char c = text[i];
    if (c == '"') {
      for (++i; i < length && text[i] != '"'; ++i) {
        // Skips the escaped byte, so a \" does not end the string. A string that is never closed
        // simply runs to the end of the text.
        if (text[i] == '\\') ++i;
      }
    } else if (comments && c == '/' && i + 1 < length && text[i + 1] == '/') {
      i = text.find('\n', i);
      if (i == std::string_view::npos) return 0;
    } else if (comments && c == '/' && i + 1 < length && text[i + 1] == '*') {
      i = text.find("*/", i + 2);
      if (i == std::string_view::npos) return 0;
      ++i;
    } else if (c == '[' || c == '{') {
      // For 257 opening brackets in a row and a limit of 256, the last one is at index 256 and 257
      // is returned.
      if (++depth > deepest) return i + 1;
    } else if ((c == ']' || c == '}') && depth > 0) {
      // Reached only above zero, so surplus closing brackets cannot wrap the unsigned count round
      // to a huge depth.
      --depth;
    }
  }
  return 0;
}

nlohmann::json parseBoundedJson(std::string_view text, bool allowExceptions,
                                bool ignoreComments) {
  // The scan gets the same comment setting as the parser, so both agree on which brackets count.
  if (const size_t at = jsonTooDeepAt(text, kDeepestJson, ignoreComments); at != 0) {
    if (allowExceptions) throw JsonTooDeep(at);
    // The parser gives this same value for bad text when exceptions are off, so callers need one
    // check for both.
    return Json(Json::value_t::discarded);
  }
  return Json::parse(text.begin(), text.end(), nullptr, allowExceptions, ignoreComments);
}

std::string jsonPreview(const nlohmann::json& value, size_t longest) {
  // One byte past the longest shown says the text is cut.
  const size_t enough = longest + 1;
  std::string text;
  struct Open {
    const Json* container;
    Json::const_iterator next;
  };
  std::vector<Open> open;
  // A container gets only its opening bracket here and is put on the stack; the loop below writes
  // its items and its closing bracket.
  const auto write = [&](const Json& item) {
    if (item.is_structured()) {
      text += item.is_array() ? '[' : '{';
      open.push_back({&item, item.cbegin()});
    } else if (item.is_string()) {
      text += stringText(item.get_ref<const std::string&>(), enough);
    } else {
      text += item.dump(-1, ' ', false, kReplace);
    }
  };
  write(value);
  while (!open.empty() && text.size() < enough) {
    Open& top = open.back();
    if (top.next == top.container->cend()) {
      text += top.container->is_array() ? ']' : '}';
      open.pop_back();
      continue;
    }
    if (top.next != top.container->cbegin()) text += ',';
    if (top.container->is_object()) {
      text += stringText(top.next.key(), enough);
      text += ':';
    }
    const Json& item = *top.next;
    // Moved on before the item is written, so that the walk continues with the next item when it
    // comes back to this container.
    ++top.next;
    write(item);  // may grow `open`, so `top` is not used after it
  }
  if (text.size() <= longest) return text;
  // With a limit of 60, a longer text is cut at 57 to leave room for the dots. The loop then steps
  // back over UTF-8 continuation bytes, so a character that would be split is left out whole.
  size_t cut = longest >= 3 ? longest - 3 : 0;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut) + "...";
}

}  // namespace Pelorvane

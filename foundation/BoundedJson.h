// JSON from outside the program (files, browsers) bounded before anything walks it. The parser
// itself keeps its own stack, but copying, comparing and writing a value recurse once per level,
// so a value nested a few hundred thousand levels deep ends the program on the first of them.
// Texts nested deeper than anything this program writes are refused before parsing, and values
// are shown in messages without writing more of them than is shown. Plain functions.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

namespace Pelorvane {

// Levels of arrays and objects a text may nest. What this program writes nests four at most.
inline constexpr size_t kDeepestJson = 256;

// A text whose arrays and objects nest deeper than kDeepestJson. Its text says so and where, as
// "its arrays and objects nest deeper than 256 levels (at byte 257)".
class JsonTooDeep : public std::runtime_error {
 public:
  explicit JsonTooDeep(size_t byte);
  size_t byte() const { return byte_; }

 private:
  size_t byte_;
};

// The offset (from 1) of the bracket that opens one level more than `deepest`, not counting
// brackets inside strings (nor inside comments when `comments`); 0 when there is none. Any text
// may be given: where it is not JSON the count is only what the parser would refuse anyway.
size_t jsonTooDeepAt(std::string_view text, size_t deepest = kDeepestJson, bool comments = false);

// nlohmann::json::parse with the same arguments, first throwing JsonTooDeep for a text nested
// deeper than kDeepestJson (or, without exceptions, giving the discarded value for it).
nlohmann::json parseBoundedJson(std::string_view text, bool allowExceptions = true,
                                bool ignoreComments = false);

// The start of a value's compact JSON text (invalid UTF-8 replaced) as a message shows it: the
// whole text when it has at most `longest` bytes, else its first bytes up to `longest` - 3 (never
// inside a UTF-8 sequence) and "...". Walks the value without recursion and writes no more of it
// than that, so any depth and size is shown at once.
std::string jsonPreview(const nlohmann::json& value, size_t longest = 60);

}  // namespace Pelorvane

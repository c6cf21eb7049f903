#include "foundation/Utf8Text.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>

#include <sstream>
#include <string>

namespace Pelorvane {

TEST(Utf8Text, SequenceLengthFollowsTheWellFormedTable) {
  struct Case {
    std::string bytes;
    size_t length;
  } cases[] = {
      {"A", 0},
      {"\xC2\x80", 2},
      {"\xC1\xBF", 0},
      {"\xDF\xBF", 2},
      {"\xE0\xA0\x80", 3},
      {"\xE0\x9F\x80", 0},
      {"\xED\x9F\xBF", 3},
      {"\xED\xA0\x80", 0},
      {"\xEF\xBF\xBF", 3},
      {"\xF0\x90\x80\x80", 4},
      {"\xF0\x8F\x80\x80", 0},
      {"\xF4\x8F\xBF\xBF", 4},
      {"\xF4\x90\x80\x80", 0},
      {"\xF5\x80\x80\x80", 0},
      {"\xE1\x80", 0},
      {"\xE1\x80\x41", 0},
      {"\x80", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8SequenceLength(c.bytes.data(), c.bytes.size(), 0), c.length) << c.bytes;
  }
}

TEST(Utf8Text, JsonSafeText) {
  EXPECT_TRUE(isJsonSafeText(nullptr, 0));
  EXPECT_FALSE(isJsonSafeText(nullptr, 1));
  EXPECT_TRUE(isJsonSafeText("caf\xC3\xA9", 5));
  EXPECT_FALSE(isJsonSafeText("caf\xC3", 4));
  EXPECT_FALSE(isJsonSafeText("a\\b", 3));
  EXPECT_FALSE(isJsonSafeText("a\nb", 3));
  EXPECT_FALSE(isJsonSafeText("\"", 1));
}

TEST(Utf8Text, SanitiserDropsStrayBytesOneAtATime) {
  std::ostringstream out;
  sanitiseUtf8("\x41\xC3\xA9\xFF\x42", out);
  EXPECT_EQ(out.str(), "\x41\xC3\xA9\x42");
  std::ostringstream cut;
  sanitiseUtf8("\xE2\x82", cut);
  EXPECT_EQ(cut.str(), "");
  std::ostringstream loose;
  sanitiseUtf8("\xE0\x80\x80z", loose);
  EXPECT_EQ(loose.str(), "\xE0\x80\x80z") << "second-byte ranges are not checked here";
}

TEST(Utf8Text, Latin1RoundTrip) {
  struct Case {
    std::string latin1;
    std::string utf8;
  } cases[] = {
      {"Temp", "Temp"},
      {"\xB0" "C", "\xC2\xB0" "C"},
      {"Caf\xE9", "Caf\xC3\xA9"},
      {"\xFF\x80", "\xC3\xBF\xC2\x80"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(latin1ToUtf8(c.latin1), c.utf8);
    EXPECT_EQ(utf8ToLatin1(c.utf8), c.latin1);
  }
  // Code points above U+00FF and stray bytes are left as they are.
  EXPECT_EQ(utf8ToLatin1("\xE2\x82\xAC \xC3"), "\xE2\x82\xAC \xC3");
}

TEST(Utf8Text, ToUtf8TextKeepsUtf8AndReadsAnythingElseAsLatin1) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"17.00", "17.00"},
      {"\xB0 C", "\xC2\xB0 C"},
      {"50\xB0 07.407402' N", "50\xC2\xB0 07.407402' N"},
      {"\xC2\xB0 C", "\xC2\xB0 C"},
      // One stray byte among UTF-8 sequences: the whole text is Latin-1, its sequences too.
      {"\xC3\xA9\x80", "\xC3\x83\xC2\xA9\xC2\x80"},
      {"\xE2\x82", "\xC3\xA2\xC2\x82"},
      // Structurally UTF-8 though ill-formed: kept as it is.
      {"\xC0\x80", "\xC0\x80"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(toUtf8Text(c.in), c.out) << c.in;
}

// What the browser shows is the JSON writer's text; the windows must show the same characters.
std::string asTheBrowserShowsIt(const std::string& text) {
  const std::string dumped = nlohmann::json(toUtf8Text(text))
                                 .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return nlohmann::json::parse(dumped).get<std::string>();
}

TEST(Utf8Text, DisplayTextIsTheBrowsersText) {
  const std::string cases[] = {
      "Temperature",         "\xB0",
      "\xC2\xB0 C",          "Caf\xE9 \xFF",
      "\xC0\x80",            "\xC1\xBF x",
      "\xE0\x80\x80",        "\xED\xA0\x80\xED\xBF\xBF",
      "\xF4\x90\x80\x80",    "\xF0\x8F\xBF\xBF",
      "\xE0\xA0\xC0\x80",    "a\xF0\x9F\x98\x80z",
      "\xF7\xBF\xBF\xBF",    "\xEF\xBF\xBF",
      std::string("\0\xB0", 2),
  };
  for (const std::string& c : cases) {
    const std::string shown = toDisplayUtf8(c);
    EXPECT_EQ(shown, asTheBrowserShowsIt(c)) << c;
    EXPECT_TRUE(isJsonSafeText(shown.data(), shown.size()) || shown.find('\0') != std::string::npos)
        << c;
  }
}

TEST(Utf8Text, EditedTextGoesBackInTheFormItWasShownFrom) {
  struct Case {
    std::string edited;  // what the user left in the box (UTF-8)
    std::string shown;   // the text it was shown from
    std::optional<std::string> back;
  } cases[] = {
      // Left as shown: the very bytes, whatever the form.
      {"Deck \xC2\xB0", "Deck \xB0", "Deck \xB0"},
      {"Caf\xC3\xA9", "Caf\xC3\xA9", "Caf\xC3\xA9"},
      {"\xEF\xBF\xBD\xEF\xBF\xBD", "\xC0\x80", "\xC0\x80"},
      // Changed, from a Latin-1 text or one in ASCII: Latin-1 again.
      {"Deck 2 \xC2\xB0", "Deck \xB0", "Deck 2 \xB0"},
      {"Mast \xC3\xA9", "Mast", "Mast \xE9"},
      {"Mast", "Mast \xB0", "Mast"},
      {"", "\xB0", ""},
      // Changed, from a text kept as UTF-8: UTF-8 again.
      {"Caf\xC3\xA9 2", "Caf\xC3\xA9", "Caf\xC3\xA9 2"},
      {"\xE2\x82\xAC", "\xC3\xA9", "\xE2\x82\xAC"},
      // Past Latin-1, or not UTF-8: no single-byte form.
      {"\xE2\x82\xAC 5", "Mast \xB0", std::nullopt},
      {"\xE2\x82\xAC 5", "", std::nullopt},
      {"\xB0", "", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(editedTextInShownForm(c.edited, c.shown), c.back) << c.edited << " / " << c.shown;
  }
}

}  // namespace Pelorvane

/*
 * Converts text between its stored bytes and the toolkit's string, leaving the choice between
 * UTF-8 and Latin-1 to the foundation functions.
 */
#include "controls/DisplayText.h"

#include "foundation/Utf8Text.h"

namespace WindowsLib {

wxString displayText(std::string_view text) {
  const std::string utf8 = Pelorvane::toDisplayUtf8(text);
  return wxString::FromUTF8(utf8.data(), utf8.size());
}

std::optional<std::string> tableText(const wxString& edited, std::string_view shown) {
  return Pelorvane::editedTextInShownForm(edited.utf8_string(), shown);
}

std::optional<std::string> tableText(const wxString& edited, std::string_view shown,
                                     const std::vector<std::string>& choices) {
  // Choices that display alike, such as "\xB0" and "\xC2\xB0", resolve to the first one listed.
  for (const std::string& choice : choices) {
    if (displayText(choice) == edited) return choice;
  }
  return tableText(edited, shown);
}

}  // namespace WindowsLib

// Where the texts of the decoders, the devices and the tables meet the toolkit. Those texts are
// 8-bit (the degree sign is the byte 0xB0) or UTF-8, whatever a device sent; the toolkit reads
// every text as UTF-8 and shows nothing at all of one that is not. Every window that shows such a
// text shows it through displayText, so it reads as the browser shows it, and gives an edit back
// through tableText, so a text left as shown goes back byte for byte. Plain functions, any thread.
#pragma once

#include <wx/string.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace WindowsLib {

// The characters the browser shows for the text: UTF-8 as it is, any other text as Latin-1,
// ill-formed sequences as U+FFFD.
wxString displayText(std::string_view text);

// The text to hand back for `edited`, the display form of `shown` as the user left it: `shown`
// itself when unchanged, else the edited text in the form `shown` was read in (Latin-1 or UTF-8).
// Empty when the edited text holds a character that form cannot carry.
std::optional<std::string> tableText(const wxString& edited, std::string_view shown);

// The one of `choices` whose display form the user chose, as the table gave it; else tableText
// of `shown`.
std::optional<std::string> tableText(const wxString& edited, std::string_view shown,
                                     const std::vector<std::string>& choices);

}  // namespace WindowsLib

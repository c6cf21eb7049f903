// Puts a UTF-8 text on the clipboard as text. Returns 0 when it is there, -159 for an empty text
// (the clipboard is left as it was) and -299 for a text that is not UTF-8 or a clipboard that
// cannot be opened or refuses the data. User-interface thread only.
#pragma once

#include <string>

class wxWindow;

namespace WindowsLib {

int copyTextToClipboard(const std::string& text, wxWindow* owner = nullptr);

}  // namespace WindowsLib

/*
 * Checks and converts the text before opening the clipboard, so a refused text leaves the earlier
 * content in place.
 */
#include "controls/ClipboardText.h"

#include <wx/clipbrd.h>

#include "foundation/ZVRErrorCode.h"

namespace WindowsLib {

int copyTextToClipboard(const std::string& text, wxWindow*) {
  if (text.empty()) return Pelorvane::ZVR_EMPTY_ARGUMENT;
  const wxString converted = wxString::FromUTF8(text.data(), text.size());
  // The input was not empty, so an empty result means invalid UTF-8.
  if (converted.empty()) return Pelorvane::ZVR_SHELL_FAILED;
  wxClipboardLocker locker(wxTheClipboard);
  if (!locker) return Pelorvane::ZVR_SHELL_FAILED;
  // The clipboard takes ownership of the data object.
  if (!wxTheClipboard->SetData(new wxTextDataObject(converted))) {
    return Pelorvane::ZVR_SHELL_FAILED;
  }
  return Pelorvane::ZVR_OK;
}

}  // namespace WindowsLib

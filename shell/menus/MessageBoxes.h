// The shell's modal message boxes. Callers speak the classic box flags and button results; one
// replaceable sink shows them, so tests read caption, text and style and answer in the user's
// place. User-interface thread only.
#pragma once

#include <exception>
#include <functional>
#include <string>

#include "foundation/DesktopErr.h"

class wxWindow;

namespace Pelorvane::Quayset {

// The caption of boxes that speak for the application as a whole.
inline constexpr const char* kApplicationTitle = "Pelorvane Quayset";

enum MessageBoxFlags : unsigned {
  kMbOk = 0x0,
  kMbOkCancel = 0x1,
  kMbYesNoCancel = 0x3,
  kMbYesNo = 0x4,
  kMbIconError = 0x10,
  kMbIconQuestion = 0x20,
  kMbIconWarning = 0x30,
  kMbIconInformation = 0x40,
};

enum MessageBoxAnswer : int { kIdOk = 1, kIdCancel = 2, kIdYes = 6, kIdNo = 7 };

struct MessageBoxRequest {
  std::string caption;
  std::string text;
  unsigned style = kMbOk;
};

using MessageBoxSink = std::function<int(const MessageBoxRequest&)>;

// Replaces the window system's boxes until called with an empty sink.
void setMessageBoxSink(MessageBoxSink sink);

// A null owner means the application's main window, or none.
int showMessage(wxWindow* owner, const std::string& caption, const std::string& text,
                unsigned style);
void showErrorMessage(wxWindow* owner, const std::string& caption, const std::string& text);
void showInfoMessage(wxWindow* owner, const std::string& caption, const std::string& text);
// An information box about a state that may end while the box is shown (a transfer that cannot
// be cancelled): closeNotices ends every such box of the owner as if OK were pressed, so the box
// goes when what it speaks of is over.
void showNotice(wxWindow* owner, const std::string& caption, const std::string& text);
void closeNotices(wxWindow* owner);
// The same box for callers that speak the window system's flags (wxOK or wxYES_NO, with an
// icon); the window system's answer: wxOK, wxYES, wxNO or wxCANCEL.
int showMessageInWxStyle(wxWindow* owner, const std::string& caption, const std::string& text,
                         long style);

// Runs the call; a failure is shown in an error box captioned with the operation (none when the
// caption is null) and gives false.
template <typename Call>
bool callShowingError(const char* caption, Call&& call) {
  std::string text;
  try {
    call();
    return true;
  } catch (const DesktopErr& error) {
    text = error.message();
  } catch (const std::exception& error) {
    text = error.what();
  }
  if (caption != nullptr) showErrorMessage(nullptr, caption, text);
  return false;
}

}  // namespace Pelorvane::Quayset

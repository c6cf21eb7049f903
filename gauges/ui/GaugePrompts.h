// Where the custom gauge dialogs wait for the user outside their own windows: message boxes and
// the open and save file dialogs. The shell passes its own message box (the dialogs sit below it
// and cannot call it); tests answer in place of a user. A member left empty uses the window
// system's own box or dialog. User-interface thread only.
#pragma once

#include <functional>
#include <string>

class wxWindow;

namespace Pelorvane {

struct GaugePrompts {
  // Shows `text` with `caption`; `style` is wxOK or wxYES_NO with an icon. The button pressed:
  // wxOK, wxYES or wxNO.
  std::function<int(const std::string& text, const std::string& caption, long style)> message;
  // A save dialog starting in `folder` with `defaultName`; the chosen path, empty when cancelled.
  std::function<std::string(wxWindow* parent, const std::string& defaultName,
                            const std::string& folder)>
      savePath;
  // An open dialog for gauge files starting in `folder`; the chosen path, empty when cancelled.
  std::function<std::string(wxWindow* parent, const std::string& folder)> openPath;

  int ask(wxWindow* parent, const std::string& text, const std::string& caption, long style) const;
  std::string askSavePath(wxWindow* parent, const std::string& defaultName,
                          const std::string& folder) const;
  std::string askOpenPath(wxWindow* parent, const std::string& folder) const;
};

// The caption of the dialogs' plain message boxes: the application's title.
std::string applicationTitle();

}  // namespace Pelorvane

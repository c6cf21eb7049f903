// The few places where a control waits for the user in a modal loop of the window system: a popup
// menu, the save-file dialog, the folder picker, an error box, the print dialog with its job, and
// the warning beep.
// Controls call these functions; tests replace them (PromptOverrides) to answer as a user would
// without a modal loop. User-interface thread only.
#pragma once

#include <wx/gdicmn.h>

#include <functional>
#include <string>

class wxMenu;
class wxPrintDialogData;
class wxPrintout;
class wxWindow;

namespace WindowsLib {

// Tracks `menu` at a screen point; the chosen id, or 0 when the menu was dismissed.
int popupMenuSelection(wxWindow* owner, wxMenu& menu, const wxPoint& screenPoint);
// A save dialog for a CSV file (new names allowed, overwriting asked); the path, or empty.
std::string askCsvSavePath(wxWindow* parent);
// A folder picker titled `title` that opens at `start`; the chosen folder, or empty.
std::string askFolderPath(wxWindow* parent, const std::string& title, const std::string& start);
// An error box without an owner window.
void showErrorBox(const std::string& text, const std::string& caption);
void ringBell();

enum class PrintJobResult { kPrinted, kCancelled, kFailed };
// The print dialog, then the job with the printout on the chosen printer.
PrintJobResult runPrintJob(wxWindow* parent, wxPrintout& printout, wxPrintDialogData& data);

struct PromptOverrides {
  std::function<int(wxWindow*, wxMenu&, const wxPoint&)> popupMenu;
  std::function<std::string()> csvSavePath;
  std::function<std::string(wxWindow*, const std::string& title, const std::string& start)>
      folderPath;
  std::function<void(const std::string&, const std::string&)> errorBox;
  std::function<void()> bell;
  std::function<PrintJobResult(wxWindow*, wxPrintout&, wxPrintDialogData&)> printJob;
};
// Replaces the prompts until cleared; unset members keep the real ones.
void setPromptOverrides(PromptOverrides overrides);
void clearPromptOverrides();

}  // namespace WindowsLib

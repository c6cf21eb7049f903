/*
 * Every box becomes a request with classic flags, which goes to the replaceable sink if one is set
 * and otherwise to a modal toolkit dialog. Flags are translated on the way in and the button on
 * the way out, so callers never see toolkit ids unless they ask in wx style. Notices shown by the
 * toolkit are also listed while open, so that closeNotices can end them from elsewhere during
 * their modal loop.
 */
#include "shell/menus/MessageBoxes.h"

#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/strconv.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "controls/PeloDialogMFC.h"
#include "controls/PeloMessageBox.h"

namespace Pelorvane::Quayset {

namespace {

MessageBoxSink& sink() {
  static MessageBoxSink instance;
  return instance;
}

// A text that is not valid UTF-8 (a file's bytes quoted in an error) would show as an empty box:
// its stray bytes are shown as octal escapes instead.
wxString shownText(const std::string& text) {
  // A lone byte 0xE9, for example, is shown as \351.
  return wxString(text.data(), wxMBConvUTF8(wxMBConvUTF8::MAP_INVALID_UTF8_TO_OCTAL), text.size());
}

// Both pointers are borrowed; an entry exists only while its box is inside ShowModal.
struct OpenNotice {
  wxWindow* owner;
  wxMessageDialog* box;
};

std::vector<OpenNotice>& openNotices() {
  static std::vector<OpenNotice> instance;
  return instance;
}

int showWithWindowSystem(wxWindow* owner, const MessageBoxRequest& request, bool notice = false) {
  // Kept as the caller passed it, because closeNotices compares with that pointer and not with the
  // window dialogOwner picks.
  wxWindow* const asked = owner;
  owner = WindowsLib::dialogOwner(owner);
  long flags = 0;
  // The low four bits are compared as one number, since 0x3 also contains the bit of 0x1. Style
  // 0x34 gives 4 here, yes and no, and 0x30 below, the warning icon.
  switch (request.style & 0xF) {
    case kMbOkCancel:
      flags |= wxOK | wxCANCEL;
      break;
    case kMbYesNo:
      flags |= wxYES_NO;
      break;
    case kMbYesNoCancel:
      flags |= wxYES_NO | wxCANCEL;
      break;
    default:
      flags |= wxOK;
      break;
  }
  switch (request.style & 0xF0) {
    case kMbIconError:
      flags |= wxICON_ERROR;
      break;
    case kMbIconQuestion:
      flags |= wxICON_QUESTION;
      break;
    case kMbIconWarning:
      flags |= wxICON_WARNING;
      break;
    case kMbIconInformation:
      flags |= wxICON_INFORMATION;
      break;
    default:
      break;
  }
  WindowsLib::PeloMessageBox dialog(owner, shownText(request.text), shownText(request.caption),
                                    flags);
  if (notice) openNotices().push_back({asked, &dialog});
  const int answer = dialog.ShowModal();
  if (notice) {
    auto& open = openNotices();
    // Removed by address, as other notices may be open at the same time, and before the dialog on
    // this stack frame is destroyed.
    open.erase(std::remove_if(open.begin(), open.end(),
                              [&](const OpenNotice& each) { return each.box == &dialog; }),
               open.end());
  }
  switch (answer) {
    case wxID_CANCEL:
      return kIdCancel;
    case wxID_YES:
      return kIdYes;
    case wxID_NO:
      return kIdNo;
    default:
      return kIdOk;
  }
}

}  // namespace

// Goes through showMessage so that a sink sees these boxes too. wxYES_NO with wxICON_WARNING
// becomes 0x4 | 0x30 = 0x34, and an answer of kIdYes returns as wxYES.
int showMessageInWxStyle(wxWindow* owner, const std::string& caption, const std::string& text,
                         long style) {
  unsigned classic = kMbOk;
  if ((style & wxYES_NO) != 0)
    classic = (style & wxCANCEL) != 0 ? kMbYesNoCancel : kMbYesNo;
  else if ((style & wxCANCEL) != 0)
    classic = kMbOkCancel;
  if ((style & wxICON_ERROR) != 0)
    classic |= kMbIconError;
  else if ((style & wxICON_QUESTION) != 0)
    classic |= kMbIconQuestion;
  else if ((style & wxICON_WARNING) != 0)
    classic |= kMbIconWarning;
  else if ((style & wxICON_INFORMATION) != 0)
    classic |= kMbIconInformation;
  switch (showMessage(owner, caption, text, classic)) {
    case kIdYes:
      return wxYES;
    case kIdNo:
      return wxNO;
    case kIdCancel:
      return wxCANCEL;
    default:
      return wxOK;
  }
}

void setMessageBoxSink(MessageBoxSink replacement) { sink() = std::move(replacement); }

int showMessage(wxWindow* owner, const std::string& caption, const std::string& text,
                unsigned style) {
  MessageBoxRequest request{caption, text, style};
  if (sink()) return sink()(request);
  return showWithWindowSystem(owner, request);
}

void showErrorMessage(wxWindow* owner, const std::string& caption, const std::string& text) {
  showMessage(owner, caption, text, kMbOk | kMbIconError);
}

void showInfoMessage(wxWindow* owner, const std::string& caption, const std::string& text) {
  showMessage(owner, caption, text, kMbOk | kMbIconInformation);
}

void showNotice(wxWindow* owner, const std::string& caption, const std::string& text) {
  MessageBoxRequest request{caption, text, kMbOk | kMbIconInformation};
  // A sink answers at once, so nothing is listed for closeNotices to end.
  if (sink()) {
    sink()(request);
    return;
  }
  showWithWindowSystem(owner, request, true);
}

void closeNotices(wxWindow* owner) {
  // The response only ends the box's loop. Its entry is erased later, once ShowModal has returned,
  // so the list does not change during this walk.
  for (const OpenNotice& notice : openNotices()) {
    // The box runs a loop of the toolkit's own, which ends on the box's answer.
    GtkWidget* box = notice.owner == owner ? notice.box->GetHandle() : nullptr;
    if (box != nullptr && GTK_IS_DIALOG(box)) gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
  }
}

}  // namespace Pelorvane::Quayset

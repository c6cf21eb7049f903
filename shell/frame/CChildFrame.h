// The frame of a configuration document: one page of the main frame's tabbed document area.
// Its caption and tab text are exactly the document's title; becoming active selects the
// document's device; when it goes, the document's controls leave the configuration controller.
// Print and preview reach the document framework's own printing through the frame's routing.
// User-interface thread only.
#pragma once

#include <wx/aui/aui.h>
#include <wx/aui/tabmdi.h>
#include <wx/docmdi.h>
#include <wx/docview.h>

#include <string>

namespace Pelorvane::Quayset {

class CDocManagerEx;

using CChildFrameBase = wxDocChildFrameAny<wxAuiMDIChildFrame, wxAuiMDIParentFrame>;

class CChildFrame : public CChildFrameBase {
 public:
  CChildFrame(wxDocument* document, wxView* view, wxAuiMDIParentFrame* parent, wxWindowID id,
              const wxString& title);
  ~CChildFrame() override;

  // The page goes later, when the window system is idle; the document's name is free at once.
  bool Destroy() override;

  // The caption becomes the document's title, with no window number.
  void OnUpdateFrameTitle();

  // Tab goes through the form's controls: the page itself is no stop, where nothing would show
  // the focus and from where Tab went straight on to the next window.
  bool AcceptsFocus() const override { return false; }
  bool AcceptsFocusRecursively() const override { return true; }
  bool AcceptsFocusFromKeyboard() const override { return true; }

#ifdef __WXGTK__
  void GTKHandleRealized() override;
#endif

 private:
  void onActivate(wxActivateEvent& event);
  void closeControls();

  CDocManagerEx* documents_ = nullptr;
  bool controlsClosed_ = false;
};

}  // namespace Pelorvane::Quayset

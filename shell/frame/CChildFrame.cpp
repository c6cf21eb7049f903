#include "shell/frame/CChildFrame.h"

#include "shell/app/UIManager.h"
#include "shell/document/CDocManagerEx.h"

namespace Pelorvane::Quayset {

CChildFrame::CChildFrame(wxDocument* document, wxView* view, wxAuiMDIParentFrame* parent,
                         wxWindowID id, const wxString& title) {
  // Made here rather than by the base's constructor, so that the window system's callbacks
  // during creation already reach this class.
  Create(document, view, parent, id, title);
  SetCanFocus(false);
  if (document != nullptr) {
    documents_ = dynamic_cast<CDocManagerEx*>(document->GetDocumentManager());
  }
  Bind(wxEVT_ACTIVATE, &CChildFrame::onActivate, this);
}

CChildFrame::~CChildFrame() { closeControls(); }

bool CChildFrame::Destroy() {
  closeControls();
  return CChildFrameBase::Destroy();
}

void CChildFrame::closeControls() {
  if (controlsClosed_) return;
  controlsClosed_ = true;
  // The title names the document's controls in the configuration controller; a page whose
  // document never got that far has no title and nothing to close.
  const std::string title = GetTitle().utf8_string();
  if (documents_ == nullptr || title.empty()) return;
  if (UIManager* ui = documents_->getUIManager()) ui->getConfigFacade().closeDoc(title);
}

#ifdef __WXGTK__
void CChildFrame::GTKHandleRealized() {
  // The toolkit's page of the tabbed document area is a frame made as a plain child window, yet it
  // takes a top-level window's handling when its window is made, which asks the page's widget for
  // window properties it does not have and draws the window system's complaints. A page takes a
  // plain window's handling, as the toolkit's own MDI child does.
  wxWindow::GTKHandleRealized();
}
#endif

void CChildFrame::OnUpdateFrameTitle() {
  if (wxDocument* document = GetDocument()) SetTitle(document->GetTitle());
}

void CChildFrame::onActivate(wxActivateEvent& event) {
  if (event.GetActive() && documents_ != nullptr) documents_->onChildFrameActivated(this);
  event.Skip();
}

}  // namespace Pelorvane::Quayset

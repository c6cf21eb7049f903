#include "shell/document/CPelorvaneQuaysetView.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/sizer.h>
#include <wx/utils.h>

#include "controllers/ConfigController.h"
#include "controllers/DocumentControls.h"
#include "foundation/DesktopErr.h"
#include "nmea/devices/NMEADeviceInfo.h"
#include "shell/app/UIManager.h"
#include "shell/document/CDocManagerEx.h"
#include "shell/document/CPelorvaneQuaysetDoc.h"
#include "shell/frame/CChildFrame.h"
#include "shell/menus/MessageBoxes.h"

namespace Pelorvane::Quayset {

wxIMPLEMENT_DYNAMIC_CLASS(CPelorvaneQuaysetView, wxView);

namespace {

constexpr int kJqaFamily = 3;

wxBitmap stepImage(bool inStep) {
  wxBitmap bitmap(32, 32);
  wxMemoryDC dc(bitmap);
  dc.SetBackground(*wxWHITE_BRUSH);
  dc.Clear();
  const wxColour colour = inStep ? wxColour(0, 170, 0) : wxColour(210, 0, 0);
  dc.SetBrush(wxBrush(colour));
  dc.SetPen(wxPen(colour));
  dc.DrawEllipse(2, 2, 28, 28);
  dc.SelectObject(wxNullBitmap);
  return bitmap;
}

}  // namespace

double averageCharWidth(wxWindow* window) {
  if (window == nullptr) return 10;
  static const wxString kSample = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  wxClientDC dc(window);
  dc.SetFont(window->GetFont());
  return dc.GetTextExtent(kSample).GetWidth() / 62.0 + 0.5;
}

CPelorvaneQuaysetView::CPelorvaneQuaysetView() = default;

CPelorvaneQuaysetView::~CPelorvaneQuaysetView() {
  CPelorvaneQuaysetDoc* doc = document();
  if (doc == nullptr) return;
  if (auto controller = doc->configController()) {
    try {
      controller->unregisterDocGrids(title());
    } catch (const std::exception&) {
      // The grids go with the view either way.
    }
  }
}

bool CPelorvaneQuaysetView::OnCreate(wxDocument*, long) { return true; }

void CPelorvaneQuaysetView::OnDraw(wxDC*) {}

CPelorvaneQuaysetDoc* CPelorvaneQuaysetView::document() const {
  return dynamic_cast<CPelorvaneQuaysetDoc*>(GetDocument());
}

UIManager* CPelorvaneQuaysetView::uiManager() const {
  CPelorvaneQuaysetDoc* doc = document();
  return doc != nullptr ? doc->uiManager() : nullptr;
}

std::string CPelorvaneQuaysetView::title() const {
  CPelorvaneQuaysetDoc* doc = document();
  return doc != nullptr ? doc->title() : std::string();
}

void CPelorvaneQuaysetView::createWindows() {
  CPelorvaneQuaysetDoc* doc = document();
  if (frame_ != nullptr || doc == nullptr || doc->manager() == nullptr) return;
  frame_ = new CChildFrame(doc, this, doc->manager()->getMainFrame(), wxID_ANY, doc->GetTitle());
  SetFrame(frame_);
  form_ = new wxScrolledWindow(frame_, wxID_ANY);
  form_->SetScrollRate(10, 10);
  description_ = new wxStaticText(form_, kDescriptionId, wxString(),
                                  form_->ConvertDialogToPixels(wxPoint(7, 7)),
                                  form_->ConvertDialogToPixels(wxSize(517, 15)));
  sync_ = new wxStaticText(form_, kSyncTextId, wxString(),
                           form_->ConvertDialogToPixels(wxPoint(7, 23)),
                           form_->ConvertDialogToPixels(wxSize(517, 13)));
  inStep_ = new wxStaticBitmap(form_, kInStepImageId, wxNullBitmap,
                               form_->ConvertDialogToPixels(wxPoint(156, 17)), wxSize(32, 32));
  inStep_->Hide();
  notice_ = new wxStaticText(form_, kNoticeId, wxString(),
                             form_->ConvertDialogToPixels(wxPoint(7, 38)),
                             form_->ConvertDialogToPixels(wxSize(517, 16)));
  notice_->SetBackgroundColour(wxColour(255, 235, 156));
  notice_->SetForegroundColour(wxColour(120, 80, 0));
  notice_->Hide();
  form_->SetVirtualSize(form_->ConvertDialogToPixels(wxSize(660, 475)));
  auto* fill = new wxBoxSizer(wxVERTICAL);
  fill->Add(form_, 1, wxEXPAND);
  frame_->SetSizer(fill);
  frame_->Show();
  frame_->Layout();
  OnInitialUpdate();
}

void CPelorvaneQuaysetView::OnInitialUpdate() {
  CPelorvaneQuaysetDoc* doc = document();
  if (doc == nullptr || form_ == nullptr) return;
  charWidth_ = averageCharWidth(form_);
  wxBusyCursor busy;
  try {
    auto controller = doc->configController();
    if (!controller) throw std::runtime_error("The configuration controller is not running");
    controller->publishDocControls(title());
  } catch (const DesktopErr& error) {
    showErrorMessage(frame_, "Configuration Error", error.message());
    return;
  } catch (const std::exception& error) {
    showErrorMessage(frame_, "Configuration Error", error.what());
    return;
  }
  updateTitleTexts();
  updateSyncIndicator();
  updateJqaNotice();
  initialising_ = false;
}

void CPelorvaneQuaysetView::OnUpdate(wxView*, wxObject*) {
  if (form_ == nullptr) return;
  OnChangeFilename();
  updateTitleTexts();
  updateSyncIndicator();
  updateJqaNotice();
  refreshDocumentDeviceMenus();
}

void CPelorvaneQuaysetView::OnChangeFilename() {
  // The caption is the title exactly: no program name, no modified mark.
  if (frame_ != nullptr) frame_->OnUpdateFrameTitle();
}

uint32_t CPelorvaneQuaysetView::drawDynamicControls(const nlohmann::json&, int) { return 0; }

void CPelorvaneQuaysetView::loadControlsData(const nlohmann::json&) {}

bool CPelorvaneQuaysetView::controlsHaveWarnings() const { return false; }

void CPelorvaneQuaysetView::updateTitleTexts() {
  UIManager* ui = uiManager();
  const std::string name = title();
  if (ui == nullptr || name.empty()) return;
  std::string description;
  std::string syncText;
  ui->getConfigFacade().getDocDescription(name, description, syncText);
  description_->SetLabel(wxString::FromUTF8(description));
  sync_->SetLabel(wxString::FromUTF8(syncText));
}

void CPelorvaneQuaysetView::updateSyncIndicator() {
  CPelorvaneQuaysetDoc* doc = document();
  UIManager* ui = uiManager();
  const std::string name = title();
  if (doc == nullptr || ui == nullptr || name.empty() || !doc->getDocumentControls() ||
      doc->getDocumentControls()->getDeviceNameKey() == 0) {
    return;
  }
  const bool inStep = ui->getConfigFacade().isDocSync(name);
  inStep_->SetBitmap(stepImage(inStep));
  inStep_->Show();
  inStep_->Refresh();
  inStepShown_ = inStep;
}

void CPelorvaneQuaysetView::updateJqaNotice() {
  CPelorvaneQuaysetDoc* doc = document();
  if (doc == nullptr || !doc->getDocumentControls() || notice_ == nullptr) return;
  bool show = false;
  if (doc->getDocumentControls()->getBaseModelId() == kJqaFamily) {
    UIManager* ui = uiManager();
    auto selected = ui != nullptr ? ui->getDeviceRegistry().getSelectedDevice() : nullptr;
    show = !selected ||
           selected->getHardwareInfo().getProductModel().getFamily() != kJqaFamily;
  }
  notice_->SetLabel(show ? kJqaNotice : "");
  notice_->Show(show);
}

void CPelorvaneQuaysetView::refreshDocumentDeviceMenus() {
  CPelorvaneQuaysetDoc* doc = document();
  UIManager* ui = uiManager();
  if (doc == nullptr || ui == nullptr || !doc->getDocumentControls()) return;
  const uint64_t name = doc->getDocumentControls()->getDeviceNameKey();
  if (name != 0) ui->refreshDeviceMenus(name);
}

void CPelorvaneQuaysetView::queueNoticeRefresh() {
  if (form_ != nullptr) form_->CallAfter([this] { updateJqaNotice(); });
}

}  // namespace Pelorvane::Quayset

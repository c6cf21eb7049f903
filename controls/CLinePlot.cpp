/*
 * Connects the plot's model to a window. Mouse positions go into the model, which answers with a
 * readout, a click decision or, through its two hooks, a notification or a repaint; painting and
 * printing both hand the model to the same drawing functions. One hidden text box serves all four
 * axis limits: openLimitEditor lays it over a label taken from the model's layout, and
 * commitAxisLimitEdit passes its text back. The cached screen points of a series are tied to the
 * current scale, so code that changes the scale has to mark them dirty.
 */
#include "controls/CLinePlot.h"

#include <wx/dcbuffer.h>
#include <wx/popupwin.h>
#include <wx/print.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "controls/DisplayText.h"
#include "controls/LinePlotPainter.h"
#include "controls/ModalPrompts.h"
#include "controls/WxPlotCanvas.h"

namespace WindowsLib {

wxDEFINE_EVENT(EVT_LINEPLOT_SELCHANGED, wxCommandEvent);
wxDEFINE_EVENT(EVT_LINEPLOT_LIMITSCHANGED, wxCommandEvent);
wxDEFINE_EVENT(EVT_LINEPLOT_HOVERSAMPLE, wxCommandEvent);

namespace {

// The one page of a print job.
class LinePlotPrintout : public wxPrintout {
 public:
  explicit LinePlotPrintout(CLinePlot& plot) : wxPrintout(plot.GetName()), plot_(plot) {}

  bool HasPage(int page) override { return page == 1; }
  void GetPageInfo(int* minPage, int* maxPage, int* from, int* to) override {
    *minPage = *maxPage = *from = *to = 1;
  }
  // Returning false ends the print job, so a page other than 1 or a missing device context stops
  // it before any drawing. The size passed on is that of the device context, so the plot fills
  // whatever the printer or bitmap offers.
  bool OnPrintPage(int page) override {
    wxDC* dc = GetDC();
    if (page != 1 || dc == nullptr) return false;
    plot_.printPage(*dc, dc->GetSize());
    return true;
  }

 private:
  // Borrowed: the plot must outlive the printout, which holds in Print because the printout is a
  // local there.
  CLinePlot& plot_;
};

PlotPoint plotPoint(const wxPoint& p) { return {p.x, p.y}; }

wxRect wxRectOf(const PlotRect& r) { return wxRect(r.left, r.top, r.width(), r.height()); }

}  // namespace

CLinePlot::CLinePlot() {
  // Both hooks capture this, so they stay valid only as long as this object; the destructor
  // empties them first. They are set before any window exists, which is why invalidate tests the
  // handle.
  model_.setHooks([this](int code) { notify(code); }, [this] { invalidate(); });
}

CLinePlot::~CLinePlot() {
  // The window is going: nothing may repaint it or notify its parent any more.
  model_.setHooks({}, {});
}

bool CLinePlot::Create(const wxRect& rect, long style, wxWindow* parent, wxWindowID id) {
  // Everything is painted, through a buffer; there is no background to erase.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  // GetName() is passed on so that a name set before Create survives it; the base class would
  // otherwise store its default name over it.
  if (!wxControl::Create(parent, id, rect.GetPosition(), rect.GetSize(), style | wxBORDER_NONE,
                         wxDefaultValidator, GetName())) {
    return false;
  }
  // The position and the 1 by 1 size are placeholders until openLimitEditor gives the box the
  // rectangle of a label. As a child window it is destroyed with the plot.
  editor_ = new wxTextCtrl(this, kLimitEditorId, wxEmptyString, wxPoint(0, 0), wxSize(1, 1),
                           wxTE_RIGHT | wxBORDER_SIMPLE);
  editor_->Hide();
  Bind(wxEVT_PAINT, &CLinePlot::onPaint, this);
  Bind(wxEVT_SIZE, &CLinePlot::onSize, this);
  Bind(wxEVT_MOTION, &CLinePlot::onMouseMove, this);
  Bind(wxEVT_LEAVE_WINDOW, &CLinePlot::onLeave, this);
  Bind(wxEVT_LEFT_DOWN, &CLinePlot::onLeftDown, this);
  Bind(wxEVT_LEFT_UP, &CLinePlot::onLeftUp, this);
  Bind(wxEVT_RIGHT_DOWN, &CLinePlot::onRightDown, this);
  // The hook sees the keys of the editor too, before the editor or the dialog does.
  Bind(wxEVT_CHAR_HOOK, &CLinePlot::onCharHook, this);
  return true;
}

void CLinePlot::notify(int code) {
  // Any code other than the first two becomes a hover event, so a new notification code needs its
  // own branch here.
  const wxEventType type = code == LPN_SELCHANGED      ? EVT_LINEPLOT_SELCHANGED
                           : code == LPN_LIMITSCHANGED ? EVT_LINEPLOT_LIMITSCHANGED
                                                       : EVT_LINEPLOT_HOVERSAMPLE;
  wxCommandEvent event(type, GetId());
  event.SetEventObject(this);
  event.SetInt(code);
  // Handled by the plot and then its parents before this returns.
  ProcessWindowEvent(event);
}

void CLinePlot::invalidate() {
  // Calls the base Refresh on purpose: the override below would mark every series dirty, and a
  // plain repaint can reuse the cached points.
  if (GetHandle() != nullptr) wxControl::Refresh(false);
}

void CLinePlot::Refresh(bool eraseBackground, const wxRect* rect) {
  // Done even without a window, so that the first paint after Create computes the points afresh.
  model_.markAllDirty();
  if (GetHandle() != nullptr) wxControl::Refresh(eraseBackground, rect);
}

int CLinePlot::Add(const std::string& name, uint32_t colour, enumPlotStyle style,
                   const std::vector<t_FLOATPOINT>& points) {
  return model_.add(name, colour, style, points.data(), points.size());
}

int CLinePlot::Add(const std::string& name, uint32_t colour, enumPlotStyle style,
                   const t_FLOATPOINT* points, unsigned count) {
  return model_.add(name, colour, style, points, count);
}

bool CLinePlot::Remove(int index) { return model_.remove(index); }

void CLinePlot::RemoveData(const std::string& name, unsigned first, unsigned count) {
  model_.removeData(name, first, count);
}

void CLinePlot::Clear() { model_.clear(); }

unsigned CLinePlot::GetPointCount(int index) const {
  // A negative index becomes a huge size_t in the cast, so series() throws for it just as for one
  // past the end. The getters and setters below rely on the same check.
  return static_cast<unsigned>(model_.series(static_cast<size_t>(index)).points.size());
}

std::string CLinePlot::GetName(int index) const {
  return model_.series(static_cast<size_t>(index)).name;
}

uint32_t CLinePlot::GetColor(int index) const {
  return model_.series(static_cast<size_t>(index)).colour;
}

bool CLinePlot::SetName(int index, const std::string& name) {
  model_.series(static_cast<size_t>(index)).name = name;
  // The name was written straight into the series, so the model has to be told of the change;
  // SetColor does the same.
  model_.changed();
  return true;
}

bool CLinePlot::SetColor(int index, uint32_t colour) {
  model_.series(static_cast<size_t>(index)).colour = colour;
  model_.changed();
  return true;
}

void CLinePlot::SetDisplayKey(bool display) { model_.options().displayKey = display; }

void CLinePlot::onPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  WxPlotCanvas canvas(dc);
  const wxSize size = GetClientSize();
  const PlotRect plot = drawFrame(canvas, model_, {0, 0, size.x, size.y}, kScreenFontHeight, false);
  // In a window too narrow to leave any width for the plot area the frame is still drawn, but the
  // series are left out.
  if (plot.left < plot.right) drawAllSeries(canvas, model_, plot);
}

void CLinePlot::onSize(wxSizeEvent& event) {
  // A new size changes the mapping from values to pixels, so this needs the override that marks
  // all series dirty, not invalidate.
  Refresh();
  event.Skip();
}

void CLinePlot::printPage(wxDC& dc, const wxSize& page) {
  WxPlotCanvas canvas(dc);
  // The fraction is cut off: a page 850 pixels high gives 21.25 and so a font height of 21.
  const int fontHeight = static_cast<int>(page.y / 40.0);
  const PlotRect plot = drawFrame(canvas, model_, {0, 0, page.x, page.y}, fontHeight, true);
  // The page has its own scale: the screen's cached points are neither used nor kept.
  for (size_t i = 0; i < model_.count(); ++i) {
    model_.series(i).dirty = true;
    drawSeries(canvas, model_, i, 4, plot, true);
    model_.series(i).dirty = true;
  }
  canvas.resetClip();
}

void CLinePlot::Print() {
  wxPrintData printData;
  printData.SetOrientation(wxLANDSCAPE);
  wxPrintDialogData dialogData(printData);
  dialogData.EnableSelection(false);
  dialogData.EnablePageNumbers(false);
  dialogData.EnablePrintToFile(false);
  LinePlotPrintout printout(*this);
  // Only a failed job brings up the message; any other result, such as a printed page, returns
  // silently.
  if (runPrintJob(this, printout, dialogData) == PrintJobResult::kFailed) {
    showErrorBox("Cannot Start Print Job.", "Error");
  }
}

void CLinePlot::onMouseMove(wxMouseEvent& event) {
  const LinePlotModel::MoveResult result = model_.mouseMove(plotPoint(event.GetPosition()));
  if (result.inPlot && !result.readout.empty()) {
    // The popup's left edge lies 15 pixels right of the pointer, which keeps the popup from
    // covering the pointer and taking the mouse moves meant for the plot.
    showReadout(result.readout, ClientToScreen(event.GetPosition()) + wxPoint(15, -20));
  } else {
    hideReadout();
  }
  event.Skip();
}

void CLinePlot::onLeave(wxMouseEvent& event) {
  // No more moves arrive to hide it.
  hideReadout();
  event.Skip();
}

void CLinePlot::onLeftDown(wxMouseEvent& event) {
  model_.leftDown(plotPoint(event.GetPosition()));
  event.Skip();
}

void CLinePlot::onLeftUp(wxMouseEvent& event) {
  // The model decides on release what the click meant, and this switch only carries it out.
  switch (model_.leftUp(plotPoint(event.GetPosition()))) {
    case LinePlotModel::Click::kEditXMin:
      openLimitEditor(PlotLimit::kXMin);
      break;
    case LinePlotModel::Click::kEditXMax:
      openLimitEditor(PlotLimit::kXMax);
      break;
    case LinePlotModel::Click::kEditYMin:
      openLimitEditor(PlotLimit::kYMin);
      break;
    case LinePlotModel::Click::kEditYMax:
      openLimitEditor(PlotLimit::kYMax);
      break;
    case LinePlotModel::Click::kPrint:
      Print();
      break;
    case LinePlotModel::Click::kCommitEdit:
      commitAxisLimitEdit();
      // commitAxisLimitEdit returns early when no edit is open, so the repaint is asked for
      // separately.
      invalidate();
      break;
    case LinePlotModel::Click::kNone:
      break;
  }
  event.Skip();
}

void CLinePlot::onRightDown(wxMouseEvent& event) {
  model_.rightDown();
  event.Skip();
}

void CLinePlot::onCharHook(wxKeyEvent& event) {
  // A char hook that returns without Skip ends the key there: Enter reaches neither the editor nor
  // a dialog's default button, and an open edit stays open with its text.
  if (event.GetKeyCode() == WXK_RETURN || event.GetKeyCode() == WXK_NUMPAD_ENTER) return;
  // Escape drops an open limit edit; the dialog around the plot never sees it.
  if (event.GetKeyCode() == WXK_ESCAPE && editor_ != nullptr && editor_->IsShown()) {
    // Hiding is enough to drop the edit, because commitAxisLimitEdit ignores a hidden editor.
    editor_->Hide();
    return;
  }
  event.Skip();
}

void CLinePlot::openLimitEditor(PlotLimit limit) {
  const FrameLayout& f = model_.layout();
  const PlotRect& label = limit == PlotLimit::kXMin   ? f.xMinLabel
                          : limit == PlotLimit::kXMax ? f.xMaxLabel
                          : limit == PlotLimit::kYMin ? f.yMinLabel
                                                      : f.yMaxLabel;
  // Remembered for the commit, since the one text box does not know which limit it shows.
  editedLimit_ = limit;
  editor_->SetValue(wxString::FromUTF8(model_.limitText(limit)));
  editor_->SetSize(wxRectOf(label));
  editor_->Show();
  editor_->SetFocus();
  // With everything selected the first typed key replaces the old value: typing 50 over 100.0
  // leaves 50.
  editor_->SelectAll();
}

void CLinePlot::commitAxisLimitEdit() {
  if (editor_ == nullptr || !editor_->IsShown()) return;
  // Hidden before the model is told, because storing a limit notifies the parent at once; a
  // handler that calls this method again then finds no open edit and returns.
  editor_->Hide();
  model_.commitLimitText(editedLimit_, editor_->GetValue().utf8_string());
  Refresh();
}

void CLinePlot::showReadout(const std::string& text, const wxPoint& screenPoint) {
  if (readout_ == nullptr) {
    readout_ = new wxPopupWindow(this, wxBORDER_SIMPLE);
    readout_->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_INFOBK));
    readoutLabel_ = new wxStaticText(readout_, wxID_ANY, wxEmptyString, wxPoint(3, 2));
    readoutLabel_->SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_INFOTEXT));
  }
  readoutLabel_->SetLabel(displayText(text));
  // The label sits at (3, 2), so adding 6 and 4 to its best size leaves the same margin on the
  // opposite sides. The size is set anew for each text.
  readout_->SetClientSize(readoutLabel_->GetBestSize() + wxSize(6, 4));
  readout_->Move(screenPoint);
  if (!readout_->IsShown()) readout_->Show();
}

void CLinePlot::hideReadout() {
  if (readout_ != nullptr && readout_->IsShown()) readout_->Hide();
}

std::string CLinePlot::readoutText() const {
  // The label keeps its last text while the popup is hidden, so check readoutShown to learn
  // whether it is on screen. Before the first readout the result is empty.
  return readoutLabel_ ? readoutLabel_->GetLabel().utf8_string() : std::string();
}

bool CLinePlot::readoutShown() const { return readout_ != nullptr && readout_->IsShown(); }

}  // namespace WindowsLib

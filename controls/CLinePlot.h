// A self-drawn plot of named series of (x, y) points: a titled frame with grid and axis labels, a
// key of the series, a readout of the sample under the mouse, zoom by dragging a rectangle (the
// right button unzooms), the four axis limits edited in place by clicking their labels, preset Y
// maxima stepped with two buttons, and printing on one landscape page. What it keeps and decides
// lives in LinePlotModel; drawing in LinePlotPainter.
//
// Series and options may be set before the window exists. The parent learns of changes through
// three command events, handled before the call that caused them returns: EVT_LINEPLOT_SELCHANGED
// (code 1124), EVT_LINEPLOT_LIMITSCHANGED (1125), EVT_LINEPLOT_HOVERSAMPLE (1126); the event's id
// is the plot's and GetInt() the code. Enter never leaves the plot or its limit editor; Escape
// drops an open limit edit.
//
// The plot name is the window name (GetName/SetName), the document name of a print job.
// User-interface thread only.
#pragma once

#include <wx/control.h>

#include <string>
#include <vector>

#include "controls/LinePlotModel.h"

class wxPopupWindow;
class wxStaticText;
class wxTextCtrl;

namespace WindowsLib {

wxDECLARE_EVENT(EVT_LINEPLOT_SELCHANGED, wxCommandEvent);
wxDECLARE_EVENT(EVT_LINEPLOT_LIMITSCHANGED, wxCommandEvent);
wxDECLARE_EVENT(EVT_LINEPLOT_HOVERSAMPLE, wxCommandEvent);

class CLinePlot : public wxControl {
 public:
  static constexpr int kLimitEditorId = 1034;

  CLinePlot();
  ~CLinePlot() override;

  // The window, with its hidden limit editor; the window system's result.
  bool Create(const wxRect& rect, long style, wxWindow* parent, wxWindowID id);
  // Marks every series for recomputation and repaints.
  void Refresh(bool eraseBackground = true, const wxRect* rect = nullptr) override;
  // The print dialog, then the plot on one landscape page; "Cannot Start Print Job." when the job
  // cannot start.
  void Print();
  // Draws the printed page (frame at a fortieth of the page height, series 4 pixels wide) on a
  // device context of that size.
  void printPage(wxDC& dc, const wxSize& page);

  // --- series (see LinePlotModel::add) ---
  int Add(const std::string& name, uint32_t colour, enumPlotStyle style,
          const std::vector<t_FLOATPOINT>& points);
  int Add(const std::string& name, uint32_t colour, enumPlotStyle style, const t_FLOATPOINT* points,
          unsigned count);
  bool Remove(int index);
  void RemoveData(const std::string& name, unsigned first, unsigned count);
  void Clear();
  uint64_t Count() const { return model_.count(); }
  unsigned Size(const std::string& name) const { return model_.size(name); }
  // The index getters and setters take 0 to Count() - 1; others throw std::out_of_range.
  unsigned GetPointCount(int index) const;
  using wxControl::GetName;
  using wxControl::SetName;
  std::string GetName(int index) const;
  uint32_t GetColor(int index) const;
  bool SetName(int index, const std::string& name);
  bool SetColor(int index, uint32_t colour);
  int Selected() const { return model_.selected(); }
  bool SetSelected(int index) { return model_.setSelected(index); }

  // --- axes and options: the next paint uses them ---
  std::string GetXCaption() const { return model_.options().xCaption; }
  void SetXCaption(const std::string& caption) { model_.options().xCaption = caption; }
  std::string GetYCaption() const { return model_.options().yCaption; }
  void SetYCaption(const std::string& caption) { model_.options().yCaption = caption; }
  int GetXIntervals() const { return model_.options().xIntervals; }
  void SetXIntervals(int intervals) { model_.options().xIntervals = intervals; }
  int GetYIntervals() const { return model_.options().yIntervals; }
  void SetYIntervals(int intervals) { model_.options().yIntervals = intervals; }
  unsigned GetXPrecision() const { return model_.options().xPrecision; }
  void SetXPrecision(unsigned digits) { model_.options().xPrecision = digits; }
  unsigned GetYPrecision() const { return model_.options().yPrecision; }
  void SetYPrecision(unsigned digits) { model_.options().yPrecision = digits; }
  void SetXUnit(float unit) { model_.options().xUnit = unit; }
  void SetYUnit(float unit) { model_.options().yUnit = unit; }
  void SetSamplePeriod(float period) { model_.options().samplePeriod = period; }
  void SetYAxisSteps(const float* steps, int count) { model_.setYAxisSteps(steps, count); }
  bool GetDisplayKey() const { return model_.options().displayKey; }
  void SetDisplayKey(bool display);
  bool GetIsLive() const { return model_.options().live; }
  void SetIsLive(bool live) { model_.options().live = live; }

  // --- limits: a change notifies EVT_LINEPLOT_LIMITSCHANGED and repaints; a value that is not a
  // finite number or would put a minimum at or above its maximum is refused (false). When moving
  // a range past its other end, set the far limit first. ---
  float GetXMin() const { return model_.limits().xMin; }
  float GetXMax() const { return model_.limits().xMax; }
  float GetYMin() const { return model_.limits().yMin; }
  float GetYMax() const { return model_.limits().yMax; }
  bool SetXMin(const float& value) { return model_.setLimit(PlotLimit::kXMin, value); }
  bool SetXMax(const float& value) { return model_.setLimit(PlotLimit::kXMax, value); }
  bool SetYMin(const float& value) { return model_.setLimit(PlotLimit::kYMin, value); }
  bool SetYMax(const float& value) { return model_.setLimit(PlotLimit::kYMax, value); }

  // Ends an open in-place edit of a limit, storing the typed value when it is a number the limit
  // can take. Owners call it before they read the limits.
  void commitAxisLimitEdit();

  const LinePlotModel& model() const { return model_; }
  wxTextCtrl* limitEditor() const { return editor_; }
  // The hover readout: its text and whether it shows.
  std::string readoutText() const;
  bool readoutShown() const;

 protected:
  wxSize DoGetBestClientSize() const override { return wxSize(300, 200); }
  bool AcceptsFocusFromKeyboard() const override { return false; }

 private:
  void notify(int code);
  void invalidate();
  void onPaint(wxPaintEvent& event);
  void onSize(wxSizeEvent& event);
  void onMouseMove(wxMouseEvent& event);
  void onLeave(wxMouseEvent& event);
  void onLeftDown(wxMouseEvent& event);
  void onLeftUp(wxMouseEvent& event);
  void onRightDown(wxMouseEvent& event);
  void onCharHook(wxKeyEvent& event);
  void openLimitEditor(PlotLimit limit);
  void showReadout(const std::string& text, const wxPoint& screenPoint);
  void hideReadout();

  LinePlotModel model_;
  wxTextCtrl* editor_ = nullptr;  // child window
  PlotLimit editedLimit_ = PlotLimit::kXMin;
  wxPopupWindow* readout_ = nullptr;  // child window, made on the first readout
  wxStaticText* readoutLabel_ = nullptr;
};

}  // namespace WindowsLib

/*
 * Edits one custom gauge in a modal dialog, with its name, data type, output unit and points
 * beside a plot of them. The points live in the caller's gauge and change there at once, while the
 * name and data type stay in the controls until onSave puts them into the gauge and writes its
 * file. The grid table stands between: its changes reach onGridChanged through its observers,
 * which sorts the points and redraws the plot from the cell texts. Handlers that change points
 * directly must invalidate the table to set this off.
 */
#include "gauges/ui/CustomGaugeDlg.h"

#include <fmt/format.h>
#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dcmemory.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "controls/NumberText.h"
#include "gauges/ui/CustomGaugeExtrapolateDlg.h"
#include "gauges/ui/CustomGaugeRules.h"
#include "nmea/nmea2000/N2kDictionary.h"

namespace Pelorvane {

namespace {

constexpr int32_t kFluidLevel = 45;
constexpr int32_t kFluidLevelOld = 46;

// A 16 x 16 black triangle pointing up or down on the button colour.
wxBitmap arrowBitmap(bool up) {
  wxBitmap bitmap(16, 16);
  wxMemoryDC dc(bitmap);
  dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
  dc.Clear();
  dc.SetPen(*wxBLACK_PEN);
  dc.SetBrush(*wxBLACK_BRUSH);
  const wxPoint upward[] = {{8, 3}, {14, 12}, {2, 12}};
  const wxPoint downward[] = {{8, 12}, {14, 3}, {2, 3}};
  dc.DrawPolygon(3, up ? upward : downward);
  dc.SelectObject(wxNullBitmap);
  return bitmap;
}

// A grid text as a point coordinate: a whole finite number within the range of a float.
bool plotCoordinate(const std::string& text, float& value) {
  double parsed = 0;
  // Checked while still a double, because converting a value beyond the float range is undefined;
  // 1e39 is refused, and value stays as it was.
  if (!WindowsLib::parseWholeNumber(text, parsed) || std::fabs(parsed) > FLT_MAX) return false;
  value = static_cast<float>(parsed);
  return true;
}

}  // namespace

// Picks the order that keeps min below max between the two calls. From 0..10 to 20..30, min 20 is
// past the current max 10, so max goes first; to -5..5, min goes first. The new min must itself be
// below the new max.
void setPlotRange(WindowsLib::CLinePlot& plot, bool xAxis, float min, float max) {
  const float currentMax = xAxis ? plot.GetXMax() : plot.GetYMax();
  auto setMin = [&] { xAxis ? plot.SetXMin(min) : plot.SetYMin(min); };
  auto setMax = [&] { xAxis ? plot.SetXMax(max) : plot.SetYMax(max); };
  if (min >= currentMax) {
    setMax();
    setMin();
  } else {
    setMin();
    setMax();
  }
}

// The gauge is held by a plain pointer and must outlive the dialog; the collection may be null,
// and saving then skips the check for a taken name. The controls are built first because the
// table, the unit choice and the plot calls below use them.
CustomGaugeDlg::CustomGaugeDlg(CustomGauge* gauge, std::shared_ptr<CustomGauges> collection,
                               WindowsLib::ColumnWidths columnWidths, bool blank, wxWindow* parent,
                               GaugePrompts prompts)
    : PeloDialogMFC(parent, wxID_ANY, "Add/Edit Custom Gauge"),
      collection_(std::move(collection)),
      blank_(blank),
      gauge_(gauge),
      prompts_(std::move(prompts)) {
  buildControls(columnWidths);

  // An old fluid level type opens as the current one.
  if (gauge_->getRdt() == kFluidLevelOld) gauge_->setRdt(kFluidLevel);

  table_ = std::make_shared<CustomGaugeGridTable>(gauge_);
  table_->addObserver(this);
  points_->onTableChanged(table_);
  table_->addObserver(points_);
  points_->refresh();  // the columns exist before their titles are set

  for (int32_t rdt : gauge_->getCompatibleRdts()) {
    parameter_->Append(wxString::FromUTF8(repositoryDataTypeName(static_cast<uint32_t>(rdt))));
    // Kept in step with the entries: position i here is the type shown at position i.
    parameterRdts_.push_back(rdt);
  }
  if (blank_) {
    // For a gauge offered every type, the first is 45, the one isUntouchedBlank takes as not yet
    // changed.
    parameter_->SetSelection(0);
  } else {
    name_->ChangeValue(wxString::FromUTF8(gauge_->getName()));
    const auto it = std::find(parameterRdts_.begin(), parameterRdts_.end(), gauge_->getRdt());
    if (it != parameterRdts_.end()) parameter_->SetSelection(int(it - parameterRdts_.begin()));
  }
  fillUnitCombo();
  name_->SetMaxLength(100);
  initPlot();
  updatePlot();

  wxWindow::FindWindowById(wxID_CANCEL, this)->SetToolTip("Exit without saving changes");
  remove_->SetToolTip("Remove selected row");
  FindWindowById(kExtrapolateId, this)
      ->SetToolTip("Extrapolate Input values to a new Output range");
  FindWindowById(kSaveId, this)->SetToolTip("Save changes and exit");
  units_->SetToolTip("Select Output units");
  FindWindowById(kOffsetUpId, this)->SetToolTip("Offset Output values by +1");
  FindWindowById(kOffsetDownId, this)->SetToolTip("Offset Output values by -1");
}

// The table is shared and may outlive the dialog, so both observers leave it here. The list still
// exists at this point: child windows are destroyed later, by the base class.
CustomGaugeDlg::~CustomGaugeDlg() {
  table_->removeObserver(this);
  table_->removeObserver(points_);
}

void CustomGaugeDlg::buildControls(const WindowsLib::ColumnWidths& columnWidths) {
  name_ = new wxTextCtrl(this, kNameId);
  parameter_ = new wxChoice(this, kParameterId);
  units_ = new wxChoice(this, kUnitsId);
  points_ = new CustomGaugeTable(columnWidths);
  points_->createListWindow(wxRect(wxPoint(0, 0), ConvertDialogToPixels(wxSize(153, 135))),
                            kPointsListId, this);
  plot_ = new WindowsLib::CLinePlot;
  plot_->SetName("Line Graph");
  plot_->Create(wxRect(wxPoint(0, 0), ConvertDialogToPixels(wxSize(265, 135))), 0, this, kPlotId);
  remove_ = new wxButton(this, kRemoveId, "Remove");
  remove_->Disable();
  auto* up = new wxBitmapButton(this, kOffsetUpId, arrowBitmap(true));
  auto* down = new wxBitmapButton(this, kOffsetDownId, arrowBitmap(false));
  auto* extrapolate = new wxButton(this, kExtrapolateId, "Extrapolate");
  auto* save = new wxButton(this, kSaveId, "Save");
  auto* cancel = new wxButton(this, wxID_CANCEL, "Cancel");

  const int gap = ConvertDialogToPixels(wxSize(4, 0)).x;
  auto* nameRow = new wxBoxSizer(wxHORIZONTAL);
  nameRow->Add(new wxStaticText(this, wxID_ANY, "Gauge name"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT,
               gap);
  nameRow->Add(name_, 1, wxALIGN_CENTER_VERTICAL);
  auto* parameterRow = new wxBoxSizer(wxHORIZONTAL);
  parameterRow->Add(new wxStaticText(this, wxID_ANY, "Paramater"), 0,
                    wxALIGN_CENTER_VERTICAL | wxRIGHT, gap);
  parameterRow->Add(parameter_, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, gap);
  parameterRow->Add(units_, 0, wxALIGN_CENTER_VERTICAL);

  auto* left = new wxBoxSizer(wxVERTICAL);
  left->Add(points_, 1, wxEXPAND);
  auto* leftButtons = new wxBoxSizer(wxHORIZONTAL);
  leftButtons->Add(remove_, 0, wxRIGHT, gap);
  leftButtons->Add(up, 0, wxRIGHT, gap);
  leftButtons->Add(down);
  left->Add(leftButtons, 0, wxTOP, gap);
  auto* right = new wxBoxSizer(wxVERTICAL);
  right->Add(plot_, 1, wxEXPAND);
  auto* rightButtons = new wxBoxSizer(wxHORIZONTAL);
  rightButtons->Add(extrapolate);
  rightButtons->AddStretchSpacer();
  rightButtons->Add(save, 0, wxRIGHT, gap);
  rightButtons->Add(cancel);
  right->Add(rightButtons, 0, wxEXPAND | wxTOP, gap);
  auto* middle = new wxBoxSizer(wxHORIZONTAL);
  middle->Add(left, 0, wxEXPAND | wxRIGHT, gap);
  middle->Add(right, 1, wxEXPAND);

  auto* all = new wxBoxSizer(wxVERTICAL);
  all->Add(nameRow, 0, wxEXPAND | wxALL, 2 * gap);
  all->Add(parameterRow, 0, wxLEFT | wxRIGHT | wxBOTTOM, 2 * gap);
  all->Add(middle, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 2 * gap);
  SetSizerAndFit(all);
  // Over its parent, or mid-screen where it has none (a window manager may do this too).
  Centre();

  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { onRemove(); }, kRemoveId);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { onSave(); }, kSaveId);
  // Takes the place of the standard Cancel handling, which would close the dialog without asking.
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { onCancel(); }, wxID_CANCEL);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { onExtrapolate(); }, kExtrapolateId);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { onOffsetUp(); }, kOffsetUpId);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { onOffsetDown(); }, kOffsetDownId);
  Bind(
      wxEVT_CHOICE, [this](wxCommandEvent&) { onParameterChanged(); }, kParameterId);
  Bind(
      wxEVT_CHOICE, [this](wxCommandEvent&) { onUnitsChanged(); }, kUnitsId);
  Bind(
      WindowsLib::EVT_GRID_LIST_ITEM_CHANGED, [this](wxCommandEvent&) { onPointItemChanged(); },
      kPointsListId);
  // The close box and Escape are a Cancel, which may keep the dialog open.
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { onCancel(); });
  WindowsLib::cancelOnEscape(*this, [this] { onCancel(); });
}

void CustomGaugeDlg::initPlot() {
  plot_->Clear();
  plot_->SetIsLive(true);
  plot_->SetXIntervals(10);
  plot_->SetYIntervals(10);
  plot_->SetDisplayKey(false);
  plot_->SetYCaption(gauge_->inputColumnTitle());
}

// With nothing selected, the selection is -1 and the gauge's own type stands in, so a type missing
// from the list is kept on saving.
int32_t CustomGaugeDlg::selectedRdt() const {
  const int item = parameter_->GetSelection();
  if (item < 0 || static_cast<size_t>(item) >= parameterRdts_.size()) return gauge_->getRdt();
  return parameterRdts_[static_cast<size_t>(item)];
}

int32_t CustomGaugeDlg::selectedUnitId() const {
  return unitIdForName(units_->GetStringSelection().utf8_string());
}

void CustomGaugeDlg::fillUnitCombo() {
  units_->Clear();
  const UnitOffer offer = unitsForDataType(selectedRdt(), gauge_->getName());
  for (const std::string& name : offer.names) units_->Append(wxString::FromUTF8(name));
  units_->SetStringSelection(wxString::FromUTF8(offer.selected));
  // Selecting from code sends no choice event, so the new unit has to be applied here.
  applyUnits();
}

void CustomGaugeDlg::applyUnits() {
  const std::string caption = "Output (" + unitNameForId(selectedUnitId()) + ")";
  points_->setColumnTitle(1, caption);
  table_->setUnits(selectedUnitId());
  table_->invalidate();
  plot_->SetXCaption(caption);
  Layout();
}

// Sorting can move a row, so a selection made before could mean another point; it is cleared and
// Remove disabled. Sorting comes before the plot because the line joins the points in their order
// along the Output axis.
void CustomGaugeDlg::onGridChanged(std::shared_ptr<IGrid>) {
  remove_->Disable();
  points_->clearSelection();
  gauge_->getTable().sortByOutput();
  updatePlot();
}

void CustomGaugeDlg::onPointItemChanged() { remove_->Enable(); }

// Output runs along x and Input along y, the reverse of the column order. Values are read as cell
// text, so the plot is in the chosen unit, and the column names are asked for each time because a
// title changes with the unit.
void CustomGaugeDlg::updatePlot() {
  plot_->Clear();
  const std::string input = table_->getColumnName(0);
  const std::string output = table_->getColumnName(1);
  std::vector<WindowsLib::t_FLOATPOINT> points;
  const uint64_t rows = table_->getRowCount();
  for (uint64_t row = 0; row < rows; ++row) {
    WindowsLib::t_FLOATPOINT point{};
    // The entry row, and values a float cannot hold, stay off the plot.
    if (plotCoordinate(table_->getCellText(row, output), point.x) &&
        plotCoordinate(table_->getCellText(row, input), point.y)) {
      points.push_back(point);
    }
  }
  // Without points, minmax_element would give end iterators, which must not be read.
  if (points.empty()) return;
  const auto [minX, maxX] = std::minmax_element(
      points.begin(), points.end(), [](const auto& a, const auto& b) { return a.x < b.x; });
  const auto [minY, maxY] = std::minmax_element(
      points.begin(), points.end(), [](const auto& a, const auto& b) { return a.y < b.y; });
  const auto [xMin, xMax] = niceAxisRange(minX->x, maxX->x);
  const auto [yMin, yMax] = niceAxisRange(minY->y, maxY->y);
  setPlotRange(*plot_, true, xMin, xMax);
  setPlotRange(*plot_, false, yMin, yMax);
  plot_->Add(kCurveName, kCurveColour, WindowsLib::PLOT_LINE, points);
  plot_->Add(kPointsName, 0, WindowsLib::PLOT_MARKERS, points);
  plot_->Refresh();
}

void CustomGaugeDlg::onRemove() {
  plot_->commitAxisLimitEdit();
  // The row selected now; the list's last recorded tag may be stale.
  const int row = points_->selectedRow();
  if (row < 0) return;
  table_->removeRow(static_cast<uint32_t>(row));
  points_->refresh();
  const int rows = static_cast<int>(table_->getRowCount());
  // Goes to the row that moved up into the gap, or to the last one: with 3 rows left, row 1 stays
  // 1 but row 3 becomes 2.
  points_->editCell(row < rows ? row : rows - 1, 0);
}

// The offset counts in the shown unit: a stored value is converted, shifted and converted back, so
// 20 on screen becomes 21 with +1 whatever the unit.
void CustomGaugeDlg::offsetOutputs(double offset) {
  InterpolationTable& points = gauge_->getTable();
  for (size_t i = 0; i < points.size(); ++i) {
    InterpolationPoint& point = points.getPoint(i);
    point.setY(table_->toSi(table_->toDisplay(point.getY()) + offset));
  }
  // Once, after the loop, since the observer sorts the points being walked by index.
  table_->invalidate();
}

// Adds at most one point at each end so that the table reaches the x limits of the plot, as left
// by the dialog. With Outputs 0 and 100 and limits 20..150, the top lies beyond 100 and gets a
// point, while 0 is not above 20, so the lower end gets none.
void CustomGaugeDlg::onExtrapolate() {
  plot_->commitAxisLimitEdit();
  InterpolationTable& points = gauge_->getTable();
  if (points.size() < 2) return;
  CustomGaugeExtrapolateDlg dialog(this, plot_, table_, points.getPoint(0).getY(),
                                   points.getPoint(points.size() - 1).getY());
  if (dialog.ShowModal() != wxID_OK) return;
  const double top = table_->toSi(plot_->GetXMax());
  const double bottom = table_->toSi(plot_->GetXMin());

  // Both ends are worked out before anything changes, so a refused end changes nothing.
  const size_t n = points.size();
  // Copies, because adding a point can move the stored ones.
  const InterpolationPoint last = points.getPoint(n - 1), first = points.getPoint(0);
  std::optional<InterpolationPoint> above, below;
  if (last.getY() < top) above = extrapolatedPoint(last, points.getPoint(n - 2), top);
  if (first.getY() > bottom) below = extrapolatedPoint(first, points.getPoint(1), bottom);
  // An empty result alone also means that no point was needed, so the conditions are tested again.
  if ((last.getY() < top && !above) || (first.getY() > bottom && !below)) {
    showError(
        "The table cannot be extrapolated: the two outermost points at that end have the same "
        "Output.");
    updatePlot();
    return;
  }
  if (above) {
    points.addPoint(*above);
    table_->invalidate();
  }
  if (below) {
    points.addPoint(*below);
    points.sortByOutput();
    table_->invalidate();
  }
}

// Leaves out the name, which onCancel has matched before.
bool CustomGaugeDlg::isUnchangedFrom(const CustomGauge& copy) const {
  return copy.getRdt() == selectedRdt() && samePoints(copy.getTable(), gauge_->getTable());
}

bool CustomGaugeDlg::isUntouchedBlank() const {
  return name_->IsEmpty() && selectedRdt() == kFluidLevel && gauge_->getTable().size() == 0;
}

// The name goes into the gauge before writing because it decides the file. A gauge given a new
// name gets a new file; its old file and its key in the collection are not touched here.
void CustomGaugeDlg::onSave() {
  const std::string name = cleanGaugeName(name_->GetValue().utf8_string());
  if (name.empty()) {
    prompts_.ask(this, "Please specify a gauge name before clicking 'Save'", applicationTitle(),
                 wxOK);
    return;
  }
  if (collection_ && collection_->hasOtherWithName(name, gauge_)) {
    prompts_.ask(this, "The chosen Gauge Name already exists, please specify different name",
                 applicationTitle(), wxOK);
    return;
  }
  const std::string oldName = gauge_->getName();
  const int32_t oldRdt = gauge_->getRdt();
  gauge_->setName(name);
  gauge_->setRdt(selectedRdt());
  if (const int32_t code = gauge_->writeFile(); code != 0) {
    // Not saved: the gauge keeps the name its file has, and the dialog stays open.
    gauge_->setName(oldName);
    gauge_->setRdt(oldRdt);
    showError(fmt::format("The gauge \"{}\" could not be saved (error {}).", name, code));
    return;
  }
  EndModal(wxID_OK);
}

// A gauge whose typed name is unchanged and whose file reads is compared with that file: equal
// closes at once, otherwise the user is asked about discarding. In other cases only an untouched
// blank closes without a question. Any answer but Yes leaves the dialog open.
void CustomGaugeDlg::onCancel() {
  constexpr long kQuestion = wxYES_NO | wxICON_QUESTION;
  if (name_->GetValue().utf8_string() == gauge_->getName()) {
    // Read from the file, because the edited points are already in gauge_.
    CustomGauge stored;
    stored.setName(gauge_->getName());
    if (stored.readFile() == 0) {
      if (isUnchangedFrom(stored) ||
          prompts_.ask(this, "Discard changes?", "Custom Gauge", kQuestion) == wxYES) {
        EndModal(wxID_CANCEL);
      }
      // Returns on a No as well, so that the second question is not asked.
      return;
    }
  }
  if (isUntouchedBlank() ||
      prompts_.ask(this, "Are you sure you want to exit?", "Custom Gauge", kQuestion) == wxYES) {
    EndModal(wxID_CANCEL);
  }
}

void CustomGaugeDlg::showError(const std::string& text) {
  prompts_.ask(this, text, applicationTitle(), wxOK | wxICON_ERROR);
}

}  // namespace Pelorvane

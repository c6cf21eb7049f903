// "Add/Edit Custom Gauge": the user names a custom gauge, picks the data type it measures and
// the unit its outputs are shown in, edits its points in the points list beside a plot of output
// against input, shifts every output by one unit, removes points, extrapolates the table to a
// wider output range, and saves the gauge's file. Modal; ShowModal answers wxID_OK after a Save
// that wrote the file (the gauge then holds the saved name, data type and points) and wxID_CANCEL
// when the user leaves without saving. Leaving does not undo edits of the gauge in memory.
//
// The caller owns the gauge and keeps it alive while the dialog lives; the collection serves the
// name check. User-interface thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "controls/CLinePlot.h"
#include "controls/GridColumnSetup.h"
#include "controls/PeloDialogMFC.h"
#include "datamodel/IGridObserver.h"
#include "gauges/custom/CustomGauges.h"
#include "gauges/ui/CustomGaugeGridTable.h"
#include "gauges/ui/CustomGaugeTable.h"
#include "gauges/ui/GaugePrompts.h"

class wxBitmapButton;
class wxButton;
class wxChoice;
class wxTextCtrl;

namespace Pelorvane {

class CustomGaugeDlg : public WindowsLib::PeloDialogMFC, public IGridObserver {
 public:
  enum Id {
    kPointsListId = 408,
    kRemoveId = 415,
    kExtrapolateId = 416,
    kNameId = 420,
    kParameterId = 421,
    kPlotId = 422,
    kUnitsId = 423,
    kSaveId = 428,
    kOffsetUpId = 432,
    kOffsetDownId = 433,
  };
  static constexpr uint32_t kCurveColour = 0x008CFF;  // red 255, green 140, blue 0
  static constexpr const char* kCurveName = "Custom Gauge";
  static constexpr const char* kPointsName = "Custom Gauge Points";

  // `blank`: a new gauge that did not come from a template.
  CustomGaugeDlg(CustomGauge* gauge, std::shared_ptr<CustomGauges> collection,
                 WindowsLib::ColumnWidths columnWidths, bool blank, wxWindow* parent,
                 GaugePrompts prompts = {});
  ~CustomGaugeDlg() override;

  // The buttons and choices, as a user presses them.
  void onRemove();
  void onSave();
  void onCancel();
  void onExtrapolate();
  void onOffsetUp() { offsetOutputs(+1); }
  void onOffsetDown() { offsetOutputs(-1); }
  void onParameterChanged() { fillUnitCombo(); }
  void onUnitsChanged() { applyUnits(); }
  void onPointItemChanged();

  // IGridObserver: after every change of the points, re-sorts them by output and re-plots.
  void onGridChanged(std::shared_ptr<IGrid> grid) override;
  void onTableChanged(std::shared_ptr<IGridTable>) override {}

  // The data type of the chosen parameter; the gauge's own while none is chosen.
  int32_t selectedRdt() const;
  int32_t selectedUnitId() const;
  // The fresh copy has the chosen data type and exactly the dialog gauge's points.
  bool isUnchangedFrom(const CustomGauge& copy) const;
  // No name typed, "Fluid Level" chosen and no points.
  bool isUntouchedBlank() const;

  wxTextCtrl* nameBox() const { return name_; }
  wxChoice* parameterChoice() const { return parameter_; }
  wxChoice* unitsChoice() const { return units_; }
  CustomGaugeTable* pointsList() const { return points_; }
  WindowsLib::CLinePlot* plot() const { return plot_; }
  wxButton* removeButton() const { return remove_; }
  const std::shared_ptr<CustomGaugeGridTable>& gridTable() const { return table_; }

 private:
  void buildControls(const WindowsLib::ColumnWidths& columnWidths);
  void initPlot();
  void fillUnitCombo();
  void applyUnits();
  void updatePlot();
  void offsetOutputs(double offset);
  void showError(const std::string& text);

  CustomGaugeTable* points_ = nullptr;
  std::shared_ptr<CustomGauges> collection_;
  wxTextCtrl* name_ = nullptr;
  wxChoice* parameter_ = nullptr;
  std::vector<int32_t> parameterRdts_;  // the data type of each parameter item
  wxChoice* units_ = nullptr;
  bool blank_;
  wxButton* remove_ = nullptr;
  WindowsLib::CLinePlot* plot_ = nullptr;
  CustomGauge* gauge_;
  std::shared_ptr<CustomGaugeGridTable> table_;
  GaugePrompts prompts_;
};

// Sets a plot axis to [min, max], the far limit first when the new range lies beyond the old one,
// so neither step leaves an empty range.
void setPlotRange(WindowsLib::CLinePlot& plot, bool xAxis, float min, float max);

}  // namespace Pelorvane

// The device views: how the dynamic controls of one configuration document are laid out in the
// form's group area and filled from the configuration controller. The gateway view puts a row of
// global controls above two tabs with the PGN and sentence enable grids; the engine-monitoring
// view puts one row per channel group under the column titles of its section. The form view
// creates one for each controls description and owns it. User-interface thread only.
#pragma once

#include <wx/gdicmn.h>

#include <array>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

class wxNotebook;

namespace WindowsLib {
class GridTableListCtrlMFC;
}

namespace Pelorvane::Quayset {

class CPelorvaneQuaysetDoc;
class CPelorvaneQuaysetView;

class PeloDeviceView {
 public:
  explicit PeloDeviceView(CPelorvaneQuaysetView& view) : view_(view) {}
  virtual ~PeloDeviceView() = default;
  PeloDeviceView(const PeloDeviceView&) = delete;
  PeloDeviceView& operator=(const PeloDeviceView&) = delete;

  virtual void drawDynamicControls(const nlohmann::json& description) = 0;
  // Fills the newly drawn view; failures are traced and leave it as far as it got.
  virtual void onInit() = 0;
  virtual void setRedraw(bool) {}
  virtual void onSize(const wxRect&) {}
  // Asks for the controls' data again after a change.
  virtual void onChange() {}

 protected:
  CPelorvaneQuaysetView& view_;
};

class HRBDeviceView : public PeloDeviceView {
 public:
  static constexpr int kTabControlId = 394;
  static constexpr int kN2kGridId = 388;
  static constexpr int kN183GridId = 389;

  explicit HRBDeviceView(CPelorvaneQuaysetView& view);
  ~HRBDeviceView() override;

  void drawDynamicControls(const nlohmann::json& description) override;
  void onInit() override;
  void setRedraw(bool on) override;
  void onChange() override;

  wxNotebook* tabs() const { return tabs_; }
  WindowsLib::GridTableListCtrlMFC* n2kGrid() const { return n2k_; }
  WindowsLib::GridTableListCtrlMFC* n183Grid() const { return n183_; }

 private:
  // Windows owned by their parents; null until drawn.
  wxNotebook* tabs_ = nullptr;
  WindowsLib::GridTableListCtrlMFC* n2k_ = nullptr;
  WindowsLib::GridTableListCtrlMFC* n183_ = nullptr;
};

class JQADeviceView : public PeloDeviceView {
 public:
  struct ColumnPosition {
    int x = -1;  // -1: the column has no position
    bool visible = false;
  };
  using Positions = std::array<ColumnPosition, 5>;

  explicit JQADeviceView(CPelorvaneQuaysetView& view) : PeloDeviceView(view) {}

  void drawDynamicControls(const nlohmann::json& description) override;
  void onInit() override;
  // Draws each title of the section at its column, then forgets the positions.
  void layoutColumns(int titleRowY, const std::vector<std::string>& titles, Positions& positions);

 private:
  void tellMissingGauges(CPelorvaneQuaysetDoc& document);
};

}  // namespace Pelorvane::Quayset

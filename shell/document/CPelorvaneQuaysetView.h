// The form inside each configuration document's page: the description and synchronisation texts,
// the in-step image, the notice for engine-monitoring configurations, and the group area where
// the device view of the document's family lays out the controls that the configuration
// controller describes. Turns the controls' notifications into calls on the configuration
// facade. User-interface thread only.
#pragma once

#include <wx/docview.h>
#include <wx/scrolwin.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "controls/FormGridLayout.h"
#include "controls/IGridReflect.h"
#include "datamodel/IGridObserver.h"
#include "foundation/Signal.h"

class wxNotebook;

namespace WindowsLib {
class DynamicCtrlsJSON;
}

namespace Pelorvane::Quayset {

class CChildFrame;
class CPelorvaneQuaysetDoc;
class PeloDeviceView;
class UIManager;

class CPelorvaneQuaysetView : public wxView, public WindowsLib::IGridReflect {
 public:
  static constexpr int kDescriptionId = 351;
  static constexpr int kSyncTextId = 358;
  static constexpr int kInStepImageId = 371;
  static constexpr int kNoticeId = 802;
  static constexpr const char* kJqaNotice =
      "  No JQA selected - select an JQA-1 on the Device Map to enable configuration download.";

  CPelorvaneQuaysetView();
  ~CPelorvaneQuaysetView() override;

  bool OnCreate(wxDocument* document, long flags) override;
  void OnDraw(wxDC* dc) override;
  void OnUpdate(wxView* sender, wxObject* hint) override;
  void OnChangeFilename() override;

  // Makes the document's page and the form, then the initial update; the document calls it once
  // it has its controls.
  void createWindows();
  void OnInitialUpdate();

  // Replaces the device view and every dynamic control with those of the description; the view
  // kind drawn, or 0 when the description was no valid JSON.
  uint32_t drawDynamicControls(const nlohmann::json& description, int baseModelId);
  void loadControlsData(const nlohmann::json& data);
  bool controlsHaveWarnings() const;

  // Layout for the device views, in pixels from the group area's top-left corner, as a smaller
  // toolkit's controls would need. x advances past what was placed. These positions are kept as
  // each control's place in the form's lines and columns: layoutForm() then sizes the controls to
  // what they need here and moves them apart where they would overlap.
  void addLabel(int& x, int y, const std::string& text, bool visible);
  // A column's title: a label that heads the column starting at x, whatever its width.
  void addColumnTitle(int x, int y, const std::string& text, bool visible);
  void createDynamicControl(const nlohmann::json& item, int& x, int y, bool enabled);
  wxNotebook* placeTabControl(int x, int y, int id);
  // Records a window the device view made itself, `width` wide in the original layout.
  void notePlaced(wxWindow* window, int x, int y, int width);
  // Controls placed from now on line up in columns of their own (a new section or row).
  void beginColumnBlock() { ++block_; }
  wxPoint groupOrigin() const;
  // Where layoutForm() put the dynamic controls and the header: sizes from what each control
  // needs, lines and columns as the device view placed them. Runs after drawing, after new
  // values and after new header texts; columns only widen while the form lives.
  void layoutForm();
  // A placed window's position in the original layout (x, y), from the group area's corner.
  std::optional<wxPoint> originalPosition(wxWindow* window) const;
  WindowsLib::DynamicCtrlsJSON& controls() { return *controls_; }
  PeloDeviceView* deviceView() const { return deviceView_.get(); }

  // A dynamic control's notification, as its window reports it.
  void onDynamicCommand(unsigned id, unsigned code);
  // A grid's context command changed its table.
  void onGridEdited() override;
  // The screen's resolution changed: the controls are described and drawn again.
  void onDpiChanged();

  void updateTitleTexts();
  void updateSyncIndicator();
  void updateJqaNotice();
  void refreshDocumentDeviceMenus();
  // The selected device's menus changed: the notice follows once the current event is done.
  void queueNoticeRefresh();
  // The document follows its device: a node whose instance was written is the same device under
  // a new NAME, and a device that left the network (its port went, or it left the bus) is named
  // as gone, the document out of step with it, until it is back. The header says which.
  void followDevice();

  CPelorvaneQuaysetDoc* document() const;
  CChildFrame* frame() const { return frame_; }
  wxScrolledWindow* form() const { return form_; }
  wxStaticText* descriptionText() const { return description_; }
  wxStaticText* syncText() const { return sync_; }
  wxStaticText* notice() const { return notice_; }
  // True when the in-step image shows in step, false for out of step; empty before any.
  std::optional<bool> inStepShown() const { return inStepShown_; }
  wxStaticBitmap* inStepImage() const { return inStep_; }
  bool isInitialising() const { return initialising_; }
  double charWidth() const { return charWidth_; }

 private:
  // A window of the group area with its place in the original layout.
  struct PlacedControl {
    wxWindow* window;
    WindowsLib::FormCell cell;  // block, line, x and width of the original layout
    int textRoom;               // edit boxes: the width their longest text needs
    int drawnWidth;             // the width the original layout gave the window
    wxSize needed;              // the most it needed so far
  };

  // Told of each rebuild of the device list, on the thread that rebuilt it: the view follows its
  // device once the current event is done.
  class DeviceListWatch : public IGridObserver {
   public:
    explicit DeviceListWatch(CPelorvaneQuaysetView& view) : view_(view) {}
    void onGridChanged(std::shared_ptr<IGrid> grid) override;
    void onTableChanged(std::shared_ptr<IGridTable>) override {}

   private:
    CPelorvaneQuaysetView& view_;
  };

  UIManager* uiManager() const;
  std::string title() const;
  void onEditKillFocus(const std::string& name);
  void onControlValueChange(const std::string& name);
  void onControlButton(const std::string& name);
  void destroyDynamicControls();
  void refillControls();
  void watchDeviceList();
  // Any thread: followDevice once the current event is done.
  void queueFollowDevice();
  void layoutHeader();
  // What a placed control needs here: its best size, for edit boxes room for the longest text
  // the description announced, and no less than the size given for buttons, bars and tabs.
  wxSize neededSize(const PlacedControl& placed) const;

  CChildFrame* frame_ = nullptr;
  wxScrolledWindow* form_ = nullptr;
  wxStaticText* description_ = nullptr;
  wxString descriptionLabel_;  // the description unwrapped
  wxStaticText* sync_ = nullptr;
  wxStaticBitmap* inStep_ = nullptr;
  wxStaticText* notice_ = nullptr;
  std::optional<bool> inStepShown_;
  std::unique_ptr<WindowsLib::DynamicCtrlsJSON> controls_;
  std::unique_ptr<PeloDeviceView> deviceView_;
  double charWidth_ = 10;
  bool initialising_ = true;
  std::vector<PlacedControl> placed_;
  int block_ = 0;
  // The selected device's menus changed; only the active document's view follows.
  Subscription menusChanged_;
  DeviceListWatch deviceListWatch_{*this};
  std::weak_ptr<IGridTable> watchedList_;  // the device list it watches
  // Expires with the view, for calls queued on its windows.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  wxDECLARE_DYNAMIC_CLASS(CPelorvaneQuaysetView);
};

// The average character width of a window's font as the form measures it: the extent of the
// 62 letters and digits divided by 62, plus 0.5; 10 without a window.
double averageCharWidth(wxWindow* window);

}  // namespace Pelorvane::Quayset

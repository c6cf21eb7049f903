// The device list pane: on the left the source filters ("N2K", "Local", "IP"), an info box (shown
// only for a grid of several tables) and the device grid over the device map; on the right the
// red device-gone label, the blue Rx-All banner and the property grid of the selected device;
// between them a bar the user drags. A pane too narrow for the list's main columns beside the
// properties puts the properties under the list, the bar between them at the same share of the
// height. The filters and the bar's position are kept in the settings file, section
// [DeviceListPane].
//
// The pane holds no device logic: the device map and the device properties controller call its
// two observers from any thread; those only store the grid under a mutex (or set an atomic) and
// post, and everything that touches a window runs on the user-interface thread. The owner
// detaches both observers before destroying the pane. Filtering, the Rx-All switch and the
// device menu are handlers and a provider the owner installs.
#pragma once

#include <wx/panel.h>
#include <wx/string.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "datamodel/IGridObserver.h"
#include "shell/panes/PaneSplitter.h"

class wxCheckBox;
class wxGenericStaticText;
class wxTextCtrl;
class wxPGProperty;

namespace Pelorvane {
class IContextMenuObserver;
class IGridTable;
}  // namespace Pelorvane

namespace WindowsLib {
class DeviceGridCtrlMFC;
class PropertyGridCtrlMFC;
}  // namespace WindowsLib

namespace Pelorvane::Quayset {

class DeviceListPane : public wxPanel, public IGridObserver {
 public:
  static constexpr const char* kSection = "DeviceListPane";
  static constexpr const char* kGoneText = "(Device gone - last known values shown)";
  static constexpr const char* kBannerText =
      "To enable all features, local Gateway must\nswitch to Rx-All mode <Click here>";
  static constexpr int kFilterBarHeight = 24;
  static constexpr int kGoneHeight = 22;
  static constexpr int kBannerHeight = 38;
  // What the device list shows first: where a device sits, who made it, which one it is.
  static constexpr const char* kMainColumns[] = {"N2K Src", "Manufacturer", "Serial Id",
                                                 "Device Instance"};
  static constexpr double kMinRatio = 0.1;
  static constexpr double kMaxRatio = 0.95;

  // The device properties controller's view of the pane: the selected device's grid and the
  // refresh of its live values. Any thread.
  class PropertiesObserver : public IGridObserver {
   public:
    explicit PropertiesObserver(DeviceListPane* pane) : pane_(pane) {}
    void onGridChanged(std::shared_ptr<IGrid> grid) override;
    void onTableChanged(std::shared_ptr<IGridTable>) override {}
    void onTableRefreshed() override;

   private:
    DeviceListPane* pane_;
  };

  using FilterHandler = std::function<void(bool showN2K, bool showLocal, bool showIP)>;

  // An empty `splitterValueName` keeps the bar's position out of the settings.
  DeviceListPane(std::string gridName, int controlIdBase, std::string splitterValueName);
  ~DeviceListPane() override;

  // Makes the pane window and its children; false when a needed child could not be made.
  bool createPane(wxWindow* parent);

  void setContextMenuProvider(IContextMenuObserver* provider);
  void setHiddenColumns(std::vector<int> columns);
  // Stores the handler and calls it at once with the flags read at creation.
  void setFilterHandler(FilterHandler handler);
  void setRxAllClickHandler(std::function<void()> handler);
  // Any thread.
  void postRxAllNeeded(bool needed);

  void selectDeviceRow(const std::string& key);
  void focusDeviceRow(const std::string& key);

  PropertiesObserver* propertiesObserver() { return &propertiesObserver_; }

  // IGridObserver of the device map, any thread.
  void onGridChanged(std::shared_ptr<IGrid> grid) override;
  void onTableChanged(std::shared_ptr<IGridTable>) override {}
  void onSelectionCleared() override;
  void onRowSelected(int row) override;

  // User-interface thread; what the posted notifications run.
  void applyDeviceGrid();
  void rebuildProperties();
  // Properties on show of a device the list does not hold.
  bool propertiesOfAnUnlistedDevice();
  // Whether a value may be written through the properties on show: only to the device the list
  // shows chosen, and only while it is there.
  bool writeReachesTheChosenDevice(std::string& why);
  void refreshLiveTable();
  bool isEditingProperty() const;
  // A value typed in the properties given up and the edit ended, as Escape does: a change of port
  // or of the device chosen is no commit.
  void dropTypedValue();
  // The key of the device whose properties are on show (empty: none, or rows of no one device).
  const std::string& shownPropertiesKey() const { return shownPropertiesKey_; }
  void onFilterClicked(wxCheckBox* box);
  void onRxAllBannerClicked();
  void setDeviceGone(bool gone);
  void setRxAllNeeded(bool needed);
  void layoutChildren();
  // Stacked over the properties, the device list keeps this height (its header and a few rows)
  // while the pane has it; the properties have the rest.
  void setLeastListHeight(int height);
  // The filters and that height, with the properties' first rows under it where the pane is too
  // narrow to have them beside it.
  int leastHeightAtWidth(int width) const;
  // How wide the pane must be for the device grid to show its main columns whole beside the
  // property grid, at the bar's share.
  int widthForMainColumns() const;
  // The least width that keeps the device grid's main columns whole beside the property grid's
  // least width; a narrower pane stacks them.
  int sideBySideWidth() const;

  // What the pane shows, for the owner and for tests.
  wxCheckBox* filterBox(int index) const { return filters_[index]; }
  wxTextCtrl* infoBox() const { return infoBox_; }
  WindowsLib::DeviceGridCtrlMFC* deviceGrid() const { return deviceGrid_; }
  WindowsLib::PropertyGridCtrlMFC* propertyGrid() const { return propertyGrid_; }
  wxGenericStaticText* goneLabel() const { return goneLabel_; }
  wxGenericStaticText* banner() const { return banner_; }
  PaneSplitter& splitter() { return *splitter_; }
  bool deviceGone() const { return deviceGone_.load(); }
  bool rxAllNeeded() const { return rxAllNeeded_; }
  std::string selectedDeviceKey();

 private:
  // The device grid with its main columns whole.
  int mainColumnsWidth() const;
  void loadFilters();
  void saveFilters();
  void applyFilter();
  void loadSplitterRatio();
  void saveSplitterRatio();
  void updateFonts();
  void renderInfoBox();
  // The property grid's name column fits the names; the columns follow its least width.
  void fitPropertyNames();
  int infoBoxHeight() const;
  void syncStateWindows();
  // Shows the row of the device that the device table holds chosen wherever rows came, went or
  // moved, and whether the device last chosen is gone; false for a table that leaves the choice
  // to the list.
  bool followTablesChoice();
  // Whether the keyboard is in the properties, and on which row, before their rows are made again.
  struct KeyboardPlace {
    bool held = false;
    wxString row;
  };
  KeyboardPlace keyboardInProperties() const;
  void giveKeyboardBack(const KeyboardPlace& place);
  // Where the keyboard was in the properties when their device went, and the window it waits in.
  KeyboardPlace parkedKeyboard_;
  wxWindow* parkedOn_ = nullptr;
  // The focus to the next shown window of the pane after `from` (before it, backwards); false
  // when there is none.
  bool passFocusOn(wxWindow* from, bool forward);
  // The PGN-list group's "Refresh"; false for any other row (the grid's own handling).
  bool onPropertyRightClick(wxPGProperty* property, const wxPoint& screenPoint);
  void onPaint();
  // The device the list shows chosen: the table's choice, else the row last selected.
  std::string chosenDeviceKey();
  // What an edit held back, applied once it has ended.
  void applyHeldBack();
  std::shared_ptr<IGrid> pendingDeviceGrid();
  std::shared_ptr<IGrid> pendingPropertiesGrid();
  wxPGProperty* createProperty(const std::shared_ptr<IGridTable>& table, int row, int column,
                               const std::string& name, const std::string& value);

  wxCheckBox* filters_[3] = {nullptr, nullptr, nullptr};
  bool show_[3] = {true, true, true};
  FilterHandler filterHandler_;
  wxRect filterBar_;
  wxTextCtrl* infoBox_ = nullptr;
  WindowsLib::DeviceGridCtrlMFC* deviceGrid_;
  bool deviceGridCreated_ = false;
  std::mutex deviceGridMutex_;  // the pending device grid and the selected device key
  std::shared_ptr<IGrid> pendingDeviceGrid_;
  std::shared_ptr<IGrid> appliedDeviceGrid_;
  std::atomic<uint64_t> infoLineCount_{5};
  std::atomic<uint64_t> deviceTableCount_{1};
  WindowsLib::PropertyGridCtrlMFC* propertyGrid_ = nullptr;
  wxGenericStaticText* goneLabel_ = nullptr;
  wxGenericStaticText* banner_ = nullptr;
  std::mutex propertiesMutex_;
  std::shared_ptr<IGrid> pendingPropertiesGrid_;
  std::string shownPropertiesKey_;
  // A device grid or properties that came while a value was being typed.
  bool deviceGridHeld_ = false;
  bool propertiesHeld_ = false;
  std::atomic<bool> deviceGone_{false};
  bool rxAllNeeded_ = false;
  std::function<void()> rxAllClickHandler_;
  std::string selectedDeviceKey_;
  std::unique_ptr<PaneSplitter> splitter_;
  double initialRatio_ = 0.6;
  int leastListHeight_ = 0;
  const std::string splitterValueName_;
  std::vector<int> linePoints_;
  PropertiesObserver propertiesObserver_;
  const int controlIdBase_;
};

}  // namespace Pelorvane::Quayset

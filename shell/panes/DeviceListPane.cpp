#include "shell/panes/DeviceListPane.h"

#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/dcscreen.h>
#include <wx/generic/stattextg.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>

#include "controls/DeviceGridCtrlMFC.h"
#include "controls/DisplayText.h"
#include "controls/ModalPrompts.h"
#include "controls/PropertyGridCtrlMFC.h"
#include "controls/TitleBoxLayout.h"
#include "datamodel/IGrid.h"
#include "datamodel/IGridTable.h"
#include "datamodel/MockGrid.h"
#include "datamodel/PgnList_R.h"
#include "foundation/FileAppSettings.h"

namespace Pelorvane::Quayset {

namespace {

using WindowsLib::CMFCPropertyGridEditableProperty;

constexpr const char* kFilterNames[3] = {"FilterShowN2K", "FilterShowLocal", "FilterShowIP"};
constexpr const char* kFilterCaptions[3] = {"N2K", "Local", "IP"};
constexpr int kGridPoints = 9;
constexpr int kNameColumnWidth = 170;
constexpr int kRefreshCommand = 1;
const wxColour kGoneColour(180, 0, 0);
const wxColour kBannerColour(0, 102, 204);

wxString utf8(const std::string& text) { return WindowsLib::displayText(text); }

// A property group that keeps its PGN list alive while it is on screen, so a replaced properties
// grid cannot free the table its "Refresh" asks.
class PgnListGroupProperty : public wxPropertyCategory {
 public:
  PgnListGroupProperty(const wxString& caption, const wxString& name,
                       std::shared_ptr<DIZozadAri::PgnList_R> table)
      : wxPropertyCategory(caption, name), pgnList(std::move(table)) {}
  std::shared_ptr<DIZozadAri::PgnList_R> pgnList;
};

wxPGProperty* topLevelOf(wxPGProperty* property) {
  while (property && property->GetParent() && !property->GetParent()->IsRoot()) {
    property = property->GetParent();
  }
  return property;
}

// Groups and rows are named by position: captions repeat ("Baud Rate" in "Baud Rate", the
// placeholder of both PGN lists) and the grid wants each name once.
wxString groupName(uint64_t index) {
  return wxString::Format("table%llu", static_cast<unsigned long long>(index));
}

wxPGProperty* named(wxPGProperty* row, const wxString& group, uint64_t index) {
  row->SetName(wxString::Format("%s_row%llu", group, static_cast<unsigned long long>(index)));
  return row;
}

wxPGProperty* plainRow(const std::string& name, const std::string& value) {
  auto* row = new wxStringProperty(utf8(name), wxPG_LABEL, utf8(value));
  row->ChangeFlag(wxPG_PROP_READONLY, true);
  return row;
}

// The property tables carry their title as their name; the product-information adaptor, a
// "fields" table, carries it as its id.
std::string captionOf(const IGridTable& table) {
  const std::string name = table.getName();
  return name == "fields" ? table.getId() : name;
}

bool staleOf(const std::string& metaData) {
  try {
    const nlohmann::json meta = nlohmann::json::parse(metaData);
    return meta.value("stale", false);
  } catch (const nlohmann::json::exception&) {
    return false;
  }
}

}  // namespace

void DeviceListPane::PropertiesObserver::onGridChanged(std::shared_ptr<IGrid> grid) {
  {
    std::lock_guard lock(pane_->propertiesMutex_);
    pane_->pendingPropertiesGrid_ = std::move(grid);
  }
  pane_->CallAfter(&DeviceListPane::rebuildProperties);
}

void DeviceListPane::PropertiesObserver::onTableRefreshed() {
  pane_->CallAfter(&DeviceListPane::refreshLiveTable);
}

DeviceListPane::DeviceListPane(std::string gridName, int controlIdBase,
                               std::string splitterValueName)
    : deviceGrid_(new WindowsLib::DeviceGridCtrlMFC(std::move(gridName), {})),
      pendingDeviceGrid_(std::make_shared<NullGrid>()),
      pendingPropertiesGrid_(std::make_shared<NullGrid>()),
      splitterValueName_(std::move(splitterValueName)),
      propertiesObserver_(this),
      controlIdBase_(controlIdBase) {}

DeviceListPane::~DeviceListPane() {
  if (splitter_) saveSplitterRatio();
  if (!deviceGridCreated_) delete deviceGrid_;
}

bool DeviceListPane::createPane(wxWindow* parent) {
  if (!Create(parent, wxID_ANY, wxDefaultPosition, wxSize(900, 300),
              wxTAB_TRAVERSAL | wxCLIP_CHILDREN | wxFULL_REPAINT_ON_RESIZE)) {
    return false;
  }
  SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
  loadFilters();
  for (int i = 0; i < 3; ++i) {
    filters_[i] = new wxCheckBox(this, controlIdBase_ + 50 + i, kFilterCaptions[i]);
    filters_[i]->SetValue(show_[i]);
    filters_[i]->SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    filters_[i]->Bind(wxEVT_CHECKBOX, [this, i](wxCommandEvent&) { onFilterClicked(filters_[i]); });
  }
  deviceGridCreated_ = deviceGrid_->createListWindow(wxRect(), controlIdBase_, this);
  deviceGrid_->setFitColumnsToText(true);
  infoBox_ = new wxTextCtrl(this, controlIdBase_ + 10, wxEmptyString, wxDefaultPosition,
                            wxDefaultSize, wxTE_MULTILINE | wxTE_RICH2 | wxTE_READONLY);
  propertyGrid_ = new WindowsLib::PropertyGridCtrlMFC(this, controlIdBase_ + 20, kNameColumnWidth);
  propertyGrid_->SetWindowStyleFlag(propertyGrid_->GetWindowStyleFlag() | wxPG_BOLD_MODIFIED);
  goneLabel_ =
      new wxGenericStaticText(this, controlIdBase_ + 30, kGoneText, wxDefaultPosition,
                              wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
  goneLabel_->SetForegroundColour(kGoneColour);
  goneLabel_->Hide();
  banner_ = new wxGenericStaticText(this, controlIdBase_ + 40, kBannerText, wxDefaultPosition,
                                    wxDefaultSize, wxST_NO_AUTORESIZE);
  banner_->SetForegroundColour(kBannerColour);
  banner_->SetCursor(wxCursor(wxCURSOR_HAND));
  banner_->Hide();
  banner_->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent&) { onRxAllBannerClicked(); });
  // Tab from the properties moves among the pane's shown windows only: the toolkit's own walk
  // handed the focus to a hidden neighbour, where nothing shows it and no key moves it on.
  propertyGrid_->Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
    if (event.GetKeyCode() != WXK_TAB || event.ControlDown() || event.AltDown()) {
      event.Skip();
      return;
    }
    const bool forward = !event.ShiftDown();
    // Between a property and its editor, Tab is the grid's own.
    wxWindow* editor = propertyGrid_->GetEditorControl();
    wxWindow* focus = wxWindow::FindFocus();
    const bool inEditor = editor != nullptr && (focus == editor || editor->IsDescendant(focus));
    if (editor != nullptr && forward != inEditor) {
      event.Skip();
      return;
    }
    // Tab out of the editor commits what was typed there; the keyboard leaving by any other way
    // drops it.
    if (inEditor) propertyGrid_->commitTyping();
    // None left in the pane: on to the window after (or before) it, as the pane's own walk goes.
    if (!passFocusOn(propertyGrid_, forward)) {
      // The pane's walk goes on from the grid, not from a row's editor inside it.
      if (inEditor) propertyGrid_->SetFocus();
      Navigate(forward ? wxNavigationKeyEvent::IsForward : wxNavigationKeyEvent::IsBackward);
    }
  });
  propertyGrid_->setEditEndedHandler([this] { applyHeldBack(); });
  propertyGrid_->setWriteGuard(
      [this](std::string& why) { return writeReachesTheChosenDevice(why); });
  propertyGrid_->Bind(wxEVT_PG_RIGHT_CLICK, [this](wxPropertyGridEvent& event) {
    if (!onPropertyRightClick(event.GetProperty(), wxGetMousePosition())) event.Skip();
  });

  updateFonts();
  loadSplitterRatio();
  splitter_ = std::make_unique<PaneSplitter>(
      this, initialRatio_, kMinRatio, kMaxRatio, [this] { layoutChildren(); },
      [this] { saveSplitterRatio(); });
  Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    layoutChildren();
    event.Skip();
  });
  Bind(wxEVT_PAINT, [this](wxPaintEvent&) { onPaint(); });
  Bind(wxEVT_DPI_CHANGED, [this](wxDPIChangedEvent&) {
    updateFonts();
    layoutChildren();
    Refresh(true);
  });
  layoutChildren();
  return true;
}

void DeviceListPane::loadFilters() {
  FileAppSettings settings;
  for (int i = 0; i < 3; ++i) show_[i] = settings.file().readInt(kSection, kFilterNames[i], 1) != 0;
  // Nothing shown would be an empty list the user cannot explain.
  if (!show_[0] && !show_[1] && !show_[2]) show_[0] = show_[1] = show_[2] = true;
}

void DeviceListPane::saveFilters() {
  FileAppSettings settings;
  for (int i = 0; i < 3; ++i) settings.file().writeInt(kSection, kFilterNames[i], show_[i] ? 1 : 0);
}

void DeviceListPane::applyFilter() {
  if (filterHandler_) filterHandler_(show_[0], show_[1], show_[2]);
}

void DeviceListPane::onFilterClicked(wxCheckBox* box) {
  bool checked[3];
  for (int i = 0; i < 3; ++i) checked[i] = filters_[i]->GetValue();
  if (!checked[0] && !checked[1] && !checked[2]) {
    box->SetValue(true);  // one source always stays shown
    return;
  }
  for (int i = 0; i < 3; ++i) show_[i] = checked[i];
  saveFilters();
  applyFilter();
}

void DeviceListPane::setFilterHandler(FilterHandler handler) {
  filterHandler_ = std::move(handler);
  applyFilter();
}

void DeviceListPane::setContextMenuProvider(IContextMenuObserver* provider) {
  deviceGrid_->setMenuProvider(provider);
}

void DeviceListPane::setHiddenColumns(std::vector<int> columns) {
  deviceGrid_->setHiddenColumns(std::move(columns));
}

void DeviceListPane::setRxAllClickHandler(std::function<void()> handler) {
  rxAllClickHandler_ = std::move(handler);
}

void DeviceListPane::onRxAllBannerClicked() {
  if (rxAllClickHandler_) rxAllClickHandler_();
}

void DeviceListPane::postRxAllNeeded(bool needed) {
  if (!GetHandle()) return;
  CallAfter([this, needed] { setRxAllNeeded(needed); });
}

void DeviceListPane::loadSplitterRatio() {
  if (splitterValueName_.empty()) return;
  const int thousandths = FileAppSettings().file().readInt(kSection, splitterValueName_, 600);
  initialRatio_ = clampRatio(thousandths / 1000.0, kMinRatio, kMaxRatio);
}

void DeviceListPane::saveSplitterRatio() {
  if (splitterValueName_.empty()) return;
  FileAppSettings().file().writeInt(kSection, splitterValueName_,
                                    static_cast<int>(splitter_->ratio() * 1000.0));
}

void DeviceListPane::updateFonts() {
  wxFont gridFont = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
  gridFont.SetPointSize(kGridPoints);
  if (deviceGridCreated_) {
    deviceGrid_->SetDefaultCellFont(gridFont);
    deviceGrid_->SetFont(gridFont);
    infoBox_->SetFont(gridFont);
  }
  // The platform's menu font has no counterpart here: the regular interface font.
  if (propertyGrid_) propertyGrid_->SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
  linePoints_.clear();
  for (const auto& line : WindowsLib::titleLineFormats()) linePoints_.push_back(line.points);
}

int DeviceListPane::infoBoxHeight() const {
  if (linePoints_.empty()) return 1;
  const double dpi = GetHandle() ? wxClientDC(const_cast<DeviceListPane*>(this)).GetPPI().y
                                 : wxScreenDC().GetPPI().y;
  return WindowsLib::titleBoxHeight(dpi, infoLineCount_.load(), WindowsLib::titleLineFormats());
}

void DeviceListPane::setLeastListHeight(int height) {
  leastListHeight_ = height;
  layoutChildren();
}

int DeviceListPane::leastHeightAtWidth(int width) const {
  const int list = kFilterBarHeight + leastListHeight_;
  if (width >= sideBySideWidth() || propertyGrid_ == nullptr) return list;
  return list + 2 * PaneSplitter::kHalfWidth + propertyGrid_->leastHeight();
}

void DeviceListPane::layoutChildren() {
  if (!splitter_ || !filters_[0]) return;
  wxRect r(GetClientSize());
  filterBar_ = wxRect(r.x, r.y, r.width, kFilterBarHeight);
  for (int i = 0; i < 3; ++i) filters_[i]->SetSize(r.x + 4 + 62 * i, r.y + 2, 62, 20);
  RefreshRect(filterBar_, true);
  r.y += kFilterBarHeight;
  r.height = std::max(0, r.height - kFilterBarHeight);

  // Side by side while the device list keeps its main columns beside the properties' least width
  // (the properties keep their names whole and room for a value, whatever the bar's share);
  // narrower, the properties go under the list, each as wide as the pane.
  wxRect devices = r;
  wxRect properties = r;
  int infoHeight = deviceTableCount_.load() == 1 ? 0 : infoBoxHeight();
  if (r.width >= sideBySideWidth()) {
    const PaneColumns columns = splitter_->place(r, propertyGrid_->leastWidth());
    devices.width = columns.leftWidth;
    properties.x = columns.rightX;
    properties.width = columns.rightWidth;
  } else {
    const PaneRows rows = splitter_->placeStacked(r, infoHeight + leastListHeight_);
    devices.height = rows.topHeight;
    properties.y = r.y + rows.bottomY;
    properties.height = rows.bottomHeight;
  }
  infoHeight = std::min(infoHeight, devices.height);
  infoBox_->Show(infoHeight > 0);
  infoBox_->SetSize(devices.x, devices.y, devices.width, infoHeight);
  if (deviceGridCreated_) {
    deviceGrid_->SetSize(devices.x, devices.y + infoHeight, devices.width,
                         devices.height - infoHeight);
  }
  const bool gone = deviceGone_.load();
  const int goneHeight = gone ? kGoneHeight : 0;
  const int bannerHeight = rxAllNeeded_ && !gone ? kBannerHeight : 0;
  goneLabel_->SetSize(properties.x, properties.y, properties.width, goneHeight);
  banner_->SetSize(properties.x, properties.y + goneHeight, properties.width, bannerHeight);
  // Less than its least the toolkit cannot lay the grid out (its scroll bar would be under its
  // own least length, as when the gone label or the banner comes into a squeezed pane): none.
  const int rest = properties.height - goneHeight - bannerHeight;
  propertyGrid_->SetSize(properties.x, properties.y + goneHeight + bannerHeight, properties.width,
                         rest >= propertyGrid_->leastHeight() ? rest : 0);
  if (deviceGridCreated_) deviceGrid_->GetGridWindow()->Refresh(true);
  RefreshRect(splitter_->rect(), false);
}

int DeviceListPane::mainColumnsWidth() const {
  if (!deviceGridCreated_) return 0;
  wxClientDC labels(deviceGrid_->GetGridColLabelWindow());
  labels.SetFont(deviceGrid_->GetLabelFont());
  const std::vector<std::string>& built = deviceGrid_->columnTitles();
  int columns = 0;
  for (const char* title : kMainColumns) {
    // As the grid shows it, and before it built its columns as wide as the title.
    int width = labels.GetTextExtent(title).x + FromDIP(12);
    const auto at = std::find(built.begin(), built.end(), title);
    const int column = static_cast<int>(at - built.begin());
    if (at != built.end() && deviceGrid_->IsColShown(column)) {
      width = std::max(width, deviceGrid_->GetColSize(column));
    }
    columns += width;
  }
  // The grid's frame and scroll bar, the pane's and the dock's borders.
  return columns + wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this) + FromDIP(12);
}

int DeviceListPane::sideBySideWidth() const {
  return mainColumnsWidth() + 2 * PaneSplitter::kHalfWidth + propertyGrid_->leastWidth();
}

int DeviceListPane::widthForMainColumns() const {
  const double ratio = splitter_ ? splitter_->ratio() : initialRatio_;
  const int shared =
      static_cast<int>(std::ceil((mainColumnsWidth() + PaneSplitter::kHalfWidth) / ratio));
  return std::max(shared, sideBySideWidth());
}

void DeviceListPane::onPaint() {
  wxPaintDC dc(this);
  if (!filterBar_.IsEmpty()) {
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
    dc.DrawRectangle(filterBar_);
  }
  if (splitter_) splitter_->paint(dc);
}

std::shared_ptr<IGrid> DeviceListPane::pendingDeviceGrid() {
  std::lock_guard lock(deviceGridMutex_);
  return pendingDeviceGrid_;
}

std::shared_ptr<IGrid> DeviceListPane::pendingPropertiesGrid() {
  std::lock_guard lock(propertiesMutex_);
  return pendingPropertiesGrid_;
}

std::string DeviceListPane::selectedDeviceKey() {
  std::lock_guard lock(deviceGridMutex_);
  return selectedDeviceKey_;
}

void DeviceListPane::onGridChanged(std::shared_ptr<IGrid> grid) {
  {
    std::lock_guard lock(deviceGridMutex_);
    pendingDeviceGrid_ = std::move(grid);
  }
  CallAfter(&DeviceListPane::applyDeviceGrid);
}

// The requests to the grid go through the pane's own queue, so they keep their order with the
// grid changes posted there.
void DeviceListPane::onSelectionCleared() {
  CallAfter([this] {
    if (!followTablesChoice()) deviceGrid_->clearRowSelection();
  });
}

void DeviceListPane::onRowSelected(int row) {
  CallAfter([this, row] {
    if (followTablesChoice()) return;
    // The control's own selection reaches the table, which reports it back here.
    if (deviceGrid_->selectedRow() != row) deviceGrid_->selectAndFocusRow(row);
  });
  const std::shared_ptr<IGrid> grid = pendingDeviceGrid();
  if (!grid || row < 0) return;
  const std::shared_ptr<IGridTable> table = grid->getTable("fields");
  if (!table || static_cast<uint64_t>(row) >= table->getRowCount()) return;
  // A table that holds the choice names it; the row may hold another device by now.
  const std::optional<std::string> chosen = table->getChosenKey();
  const std::string key = chosen ? *chosen : table->getCellMetaData(static_cast<uint64_t>(row), 0);
  if (key.empty()) return;
  std::lock_guard lock(deviceGridMutex_);
  selectedDeviceKey_ = key;
}

bool DeviceListPane::followTablesChoice() {
  const std::shared_ptr<IGridTable> table = deviceGrid_->currentTable();
  const std::optional<std::string> chosen = table->getChosenKey();
  if (!chosen) return false;
  const uint64_t rows = table->getRowCount();
  const uint64_t row = chosen->empty() ? rows : table->findRow(*chosen);
  // The device the properties show: the chosen one, or one that left and is awaited back. A
  // cleared choice awaits none, and shows nobody as gone.
  const std::string shown = chosen->empty() ? table->getAwaitedKey() : *chosen;
  {
    std::lock_guard lock(deviceGridMutex_);
    selectedDeviceKey_ = shown;
  }
  deviceGrid_->showTablesChoice(row < rows ? static_cast<int>(row) : -1);
  setDeviceGone(!shown.empty() && table->findRow(shown) >= rows);
  return true;
}

void DeviceListPane::selectDeviceRow(const std::string& key) { deviceGrid_->selectRowByKey(key); }

void DeviceListPane::focusDeviceRow(const std::string& key) { deviceGrid_->focusRowByKey(key); }

void DeviceListPane::applyDeviceGrid() {
  // An open editor would lose its text to a repaint of changed rows; the grid applies once the
  // edit has ended.
  if (isEditingProperty()) {
    deviceGridHeld_ = true;
    return;
  }
  deviceGridHeld_ = false;
  const std::shared_ptr<IGrid> grid = pendingDeviceGrid();
  if (!grid) return;
  const uint64_t tables = grid->getTableCount();
  if (tables != deviceTableCount_.load()) {
    deviceTableCount_.store(tables);
    layoutChildren();
  }
  renderInfoBox();
  const std::shared_ptr<IGridTable> table = grid->getTable("fields");
  deviceGrid_->setTable(table);
  appliedDeviceGrid_ = grid;
  if (!table) return;
  // On this thread, as the user's choices: a device chosen before discovery identified it gets
  // its commands and properties once it is.
  table->syncSelection();
  if (followTablesChoice()) return;

  const int selected = deviceGrid_->selectedRow();
  const uint64_t rows = table->getRowCount();
  if (selected >= 0 && static_cast<uint64_t>(selected) < rows) {
    const std::string key = table->getCellMetaData(static_cast<uint64_t>(selected), 0);
    {
      std::lock_guard lock(deviceGridMutex_);
      selectedDeviceKey_ = key;
    }
    setDeviceGone(false);
    return;
  }
  const std::string key = selectedDeviceKey();
  if (key.empty()) return;
  bool found = false;
  for (uint64_t row = 0; row < rows && !found; ++row) found = table->getCellMetaData(row, 0) == key;
  setDeviceGone(!found);
}

void DeviceListPane::renderInfoBox() {
  const std::shared_ptr<IGrid> grid = pendingDeviceGrid();
  const std::shared_ptr<IGridTable> title = grid ? grid->getTable("title") : nullptr;
  // A grid of one table answers every name with it: that is no title.
  if (!title || title->getName() != "title") return;
  const uint64_t rows = title->getRowCount();
  infoBox_->Freeze();
  infoBox_->Clear();
  if (rows != infoLineCount_.load()) {
    infoLineCount_.store(rows);
    layoutChildren();
  }
  const auto& formats = WindowsLib::titleLineFormats();
  for (uint64_t i = 0; i < rows && i < formats.size(); ++i) {
    wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    font.SetPointSize(formats[i].points);
    const uint32_t rgb = formats[i].rgb;
    infoBox_->SetInsertionPointEnd();
    infoBox_->SetDefaultStyle(
        wxTextAttr(wxColour(rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF), wxNullColour, font));
    if (i > 0) infoBox_->AppendText("\n");
    infoBox_->AppendText(utf8(title->getCellText(i, "")));
  }
  infoBox_->Thaw();
  infoBox_->Refresh(true);
}

bool DeviceListPane::passFocusOn(wxWindow* from, bool forward) {
  const wxWindowList& children = GetChildren();
  while (from != nullptr && from->GetParent() != this) from = from->GetParent();
  const int at = children.IndexOf(from);
  if (at == wxNOT_FOUND) return false;
  const int step = forward ? 1 : -1;
  for (int i = at + step; i >= 0 && i < static_cast<int>(children.size()); i += step) {
    wxWindow* next = children[static_cast<size_t>(i)];
    if (next->IsShownOnScreen() && next->IsEnabled() && next->CanAcceptFocusFromKeyboard()) {
      next->SetFocusFromKbd();
      return true;
    }
  }
  return false;
}

void DeviceListPane::syncStateWindows() {
  const bool gone = deviceGone_.load();
  // What was being typed cannot reach a device that went: it is dropped, not written as the
  // keyboard leaves.
  if (gone) propertyGrid_->cancelEdit();
  // Disabled, the properties would drop the keyboard where no key reaches the window: it waits
  // in the list, and comes back with the device unless the user took it elsewhere meanwhile.
  if (gone && propertyGrid_->IsEnabled()) {
    parkedKeyboard_ = keyboardInProperties();
    if (parkedKeyboard_.held) {
      passFocusOn(propertyGrid_, false);
      parkedOn_ = wxWindow::FindFocus();
    }
  }
  propertyGrid_->Enable(!gone);
  if (!gone && parkedKeyboard_.held) {
    if (wxWindow::FindFocus() == parkedOn_) giveKeyboardBack(parkedKeyboard_);
    parkedKeyboard_ = {};
    parkedOn_ = nullptr;
  }
  goneLabel_->Show(gone);
  banner_->Show(rxAllNeeded_ && !gone);
  layoutChildren();
}

void DeviceListPane::setDeviceGone(bool gone) {
  if (deviceGone_.load() == gone) return;
  deviceGone_.store(gone);
  syncStateWindows();
}

void DeviceListPane::setRxAllNeeded(bool needed) {
  if (rxAllNeeded_ == needed) return;
  rxAllNeeded_ = needed;
  syncStateWindows();
}

bool DeviceListPane::isEditingProperty() const {
  return propertyGrid_ != nullptr && propertyGrid_->editingRow() != nullptr;
}

void DeviceListPane::dropTypedValue() {
  if (propertyGrid_ != nullptr) propertyGrid_->cancelEdit();
}

void DeviceListPane::applyHeldBack() {
  if (isEditingProperty()) return;
  if (deviceGridHeld_) applyDeviceGrid();
  if (propertiesHeld_) rebuildProperties();
}

std::string DeviceListPane::chosenDeviceKey() {
  const std::shared_ptr<IGridTable> table = deviceGrid_->currentTable();
  const std::optional<std::string> chosen = table ? table->getChosenKey() : std::nullopt;
  return chosen ? *chosen : selectedDeviceKey();
}

bool DeviceListPane::writeReachesTheChosenDevice(std::string& why) {
  if (deviceGone_.load()) {
    why = "The device is no longer on the network";
    return false;
  }
  if (shownPropertiesKey_.empty()) {
    why = "The properties on show are of no known device";
    return false;
  }
  if (shownPropertiesKey_ == chosenDeviceKey()) return true;
  why = "The properties on show were not those of the device chosen";
  CallAfter(&DeviceListPane::rebuildProperties);
  return false;
}

wxPGProperty* DeviceListPane::createProperty(const std::shared_ptr<IGridTable>& table, int row,
                                             int column, const std::string& name,
                                             const std::string& value) {
  return WindowsLib::makePropertyForCell(table, row, column, name, value);
}

bool DeviceListPane::propertiesOfAnUnlistedDevice() {
  const std::shared_ptr<IGrid> grid = pendingPropertiesGrid();
  if (!grid || grid->getTableCount() < 2) return false;
  const std::shared_ptr<IGridTable> table = deviceGrid_->currentTable();
  const std::string key = selectedDeviceKey();
  return table && !key.empty() && table->findRow(key) >= table->getRowCount();
}

void DeviceListPane::rebuildProperties() {
  // A grid does not tell whether its device is still listed: one asked for before the device left
  // may come after. The list tells.
  setDeviceGone(propertiesOfAnUnlistedDevice());
  syncStateWindows();
  const std::shared_ptr<IGrid> grid = pendingPropertiesGrid();
  if (!grid) return;
  const std::string key =
      grid->getTableCount() > 0 ? grid->getTable(uint64_t{0})->getDeviceKey() : "";
  if (const CMFCPropertyGridEditableProperty* row = propertyGrid_->editingRow()) {
    // The same device's new rows wait for the typing to end; another device's end the typing, as
    // Escape would, so that the rows on show never stay those of a device no longer chosen.
    if (row->isTakingValue() || key == shownPropertiesKey_) {
      propertiesHeld_ = true;
      return;
    }
    propertyGrid_->cancelEdit();
  }
  propertiesHeld_ = false;
  shownPropertiesKey_ = key;
  const KeyboardPlace keyboard = keyboardInProperties();
  propertyGrid_->Clear();
  propertyGrid_->Refresh(true);
  const uint64_t tables = grid->getTableCount();
  if (tables < 2) {
    giveKeyboardBack(keyboard);
    return;
  }
  // Without product information nothing about the device can be trusted to be written.
  const bool notAvailable = grid->getTable(uint64_t{1})->getCellText(1, "Value") == "Not Available";
  for (uint64_t i = 0; i < tables; ++i) {
    const std::shared_ptr<IGridTable> table = grid->getTable(i);
    const wxString caption = utf8(captionOf(*table));
    wxPGProperty* group = nullptr;
    if (auto pgnList = std::dynamic_pointer_cast<DIZozadAri::PgnList_R>(table)) {
      group = new PgnListGroupProperty(caption, groupName(i), pgnList);
    } else {
      group = new wxPropertyCategory(caption, groupName(i));
    }
    propertyGrid_->Append(group);
    const std::string valueColumn = table->getColumnName(1);
    const std::string extraColumn = table->getColumnName(2);
    for (uint64_t j = 0; j < table->getRowCount(); ++j) {
      const std::string name = table->getRowId(j);
      std::string value = table->getCellText(j, valueColumn);
      const std::string extra = table->getCellText(j, extraColumn);
      if (!extra.empty()) value += " " + extra;
      wxPGProperty* row = notAvailable ? plainRow(name, value)
                                       : createProperty(table, static_cast<int>(j), 2, name, value);
      propertyGrid_->AppendIn(group, named(row, group->GetName(), j));
    }
  }
  fitPropertyNames();
  giveKeyboardBack(keyboard);
}

DeviceListPane::KeyboardPlace DeviceListPane::keyboardInProperties() const {
  wxWindow* focus = wxWindow::FindFocus();
  if (focus == nullptr || (focus != propertyGrid_ && !propertyGrid_->IsDescendant(focus)))
    return {};
  const wxPGProperty* selected = propertyGrid_->GetSelection();
  return {true, selected != nullptr ? selected->GetName() : wxString()};
}

void DeviceListPane::giveKeyboardBack(const KeyboardPlace& place) {
  if (!place.held) return;
  // The rows went with the keyboard's window, the row's editor: the keyboard stays in the
  // properties, on the row of the same place, or goes back to the list while there are none.
  if (!propertyGrid_->AcceptsFocusFromKeyboard()) {
    passFocusOn(propertyGrid_, false);
    return;
  }
  if (wxPGProperty* again =
          place.row.empty() ? nullptr : propertyGrid_->GetPropertyByName(place.row)) {
    propertyGrid_->chooseRow(again);
  }
  propertyGrid_->SetFocus();
}

void DeviceListPane::fitPropertyNames() {
  const int least = propertyGrid_->leastWidth();
  propertyGrid_->fitNameColumn();
  if (propertyGrid_->leastWidth() != least) layoutChildren();
  propertyGrid_->Refresh(true);
}

void DeviceListPane::refreshLiveTable() {
  if (!propertyGrid_) return;
  const std::shared_ptr<IGrid> grid = pendingPropertiesGrid();
  if (!grid) return;
  uint64_t index = 0;
  const uint64_t tables = grid->getTableCount();
  while (index < tables && !grid->getTable(index)->hasLiveValues()) ++index;
  if (index == tables) return;
  wxPGProperty* root = propertyGrid_->GetRoot();
  if (index >= root->GetChildCount()) return;
  wxPGProperty* group = root->Item(static_cast<unsigned>(index));
  for (unsigned k = 0; k < group->GetChildCount(); ++k) {
    auto* row = dynamic_cast<CMFCPropertyGridEditableProperty*>(group->Item(k));
    if (row && row->isEditing()) return;
  }
  const std::shared_ptr<IGridTable> table = grid->getTable(index);
  const uint64_t rows = table->getRowCount();
  if (rows == group->GetChildCount()) {
    for (uint64_t k = 0; k < rows; ++k) {
      const wxString name = utf8(table->getRowId(k));
      for (unsigned s = 0; s < group->GetChildCount(); ++s) {
        wxPGProperty* sub = group->Item(s);
        if (sub->GetLabel() != name) continue;
        const std::string value = table->getCellText(k, "Value");
        if (auto* row = dynamic_cast<CMFCPropertyGridEditableProperty*>(sub)) {
          const std::string meta = table->getCellMetaData(k, 0);
          row->refreshValue(value, meta.empty() ? row->isStale() : staleOf(meta));
        } else {
          sub->SetValue(wxVariant(utf8(value)));
        }
        break;
      }
    }
    propertyGrid_->Refresh(true);
    return;
  }
  // Rows came or went: the group is made again, at the end.
  const KeyboardPlace keyboard = keyboardInProperties();
  const wxString caption = group->GetLabel();
  const wxString name = group->GetName();
  propertyGrid_->DeleteProperty(group);
  auto* fresh = new wxPropertyCategory(caption, name);
  propertyGrid_->Append(fresh);
  for (uint64_t m = 0; m < rows; ++m) {
    wxPGProperty* row = createProperty(table, static_cast<int>(m), 2, table->getRowId(m),
                                       table->getCellText(m, "Value"));
    propertyGrid_->AppendIn(fresh, named(row, name, m));
  }
  fitPropertyNames();
  giveKeyboardBack(keyboard);
}

bool DeviceListPane::onPropertyRightClick(wxPGProperty* property, const wxPoint& screenPoint) {
  auto* group = dynamic_cast<PgnListGroupProperty*>(topLevelOf(property));
  if (!group || !group->pgnList) return false;
  // The group may go with a rebuild while the menu is open; its table stays.
  const std::shared_ptr<DIZozadAri::PgnList_R> table = group->pgnList;
  wxMenu menu;
  menu.Append(kRefreshCommand, "Refresh");
  if (WindowsLib::popupMenuSelection(this, menu, screenPoint) != kRefreshCommand) return true;
  table->requestPgnList();
  CallAfter(&DeviceListPane::rebuildProperties);
  return true;
}

}  // namespace Pelorvane::Quayset

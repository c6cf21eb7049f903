/*
 * Shows one configuration document in a scrolled child window: header texts, an in-step image, a
 * notice and a group of controls drawn from JSON. createWindows builds the fixed parts and runs
 * the first update, which has the controller publish the document's controls under its title. A
 * drawing replaces the earlier one, and the drawn controls are recorded in placed_, from which
 * layoutForm measures and places them again whenever texts, values or the window size change.
 * Commands from the controls go through controls_ to the configuration facade. Work from signals
 * and list changes is queued on the form and checks alive_ first, because the window can outlive
 * the view.
 */
#include "shell/document/CPelorvaneQuaysetView.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/grid.h>
#include <wx/notebook.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/utils.h>

#include <algorithm>

#include "controllers/ConfigController.h"
#include "controllers/DeviceMapController.h"
#include "controllers/DocumentControls.h"
#include "controllers/RouteHandler.h"
#include "controls/DynamicCtrlsJSON.h"
#include "controls/GridTableListCtrlMFC.h"
#include "controls/PeloButtonCtrlMFC.h"
#include "controls/PeloComboBoxMFC.h"
#include "controls/PeloEditBoxMFC.h"
#include "controls/PeloProgressCtrlMFC.h"
#include "controls/PeloStaticMFC.h"
#include "controls/ScrolledForm.h"
#include "datamodel/DeviceMap.h"
#include "foundation/DesktopErr.h"
#include "foundation/TraceLogFile.h"
#include "nmea/devices/NMEADeviceInfo.h"
#include "nmea/nmea2000/ProductModel.h"
#include "shell/app/UIManager.h"
#include "shell/document/CDocManagerEx.h"
#include "shell/document/CPelorvaneQuaysetDoc.h"
#include "shell/document/PeloDeviceView.h"
#include "shell/frame/CChildFrame.h"
#include "shell/menus/MessageBoxes.h"

namespace Pelorvane::Quayset {

wxIMPLEMENT_DYNAMIC_CLASS(CPelorvaneQuaysetView, wxView);

namespace {

// Compared both with a document's base model id and with the selected device's product family.
constexpr int kJqaFamily = 3;
constexpr int kGroupBoxId = 342;
// drawDynamicControls draws for these two kinds alone: this one with HRBDeviceView, the next with
// JQADeviceView.
constexpr uint32_t kGatewayViewKind = 0x10001;
constexpr uint32_t kEngineViewKind = 0x10003;
// Serves as control name and as caption, since createDynamicControl labels a button with its name.
// onControlButton compares against it, so the description's control_name must match it to the
// letter.
constexpr const char* kBaseConfigurationButton = "Choose a new base configuration";
// The tab control of the gateway's lists: as high as the page allows, at most its own height.
constexpr int kTabsHeight = 622;
// Least height in DIPs: on a shorter page the form scrolls instead of squeezing the lists further.
constexpr int kTabsLeast = 240;

// Measures in the window's own font, so the result holds only while that font stays. Without a
// window it falls back to 10 pixels.
int textWidth(wxWindow* window, const std::string& text) {
  if (window == nullptr) return 10;
  wxClientDC dc(window);
  dc.SetFont(window->GetFont());
  return dc.GetTextExtent(wxString::FromUTF8(text)).GetWidth();
}

wxBitmap stepImage(bool inStep) {
  wxBitmap bitmap(32, 32);
  wxMemoryDC dc(bitmap);
  dc.SetBackground(*wxWHITE_BRUSH);
  dc.Clear();
  const wxColour colour = inStep ? wxColour(0, 170, 0) : wxColour(210, 0, 0);
  dc.SetBrush(wxBrush(colour));
  dc.SetPen(wxPen(colour));
  dc.DrawEllipse(2, 2, 28, 28);
  // The bitmap must leave the memory DC before it is returned; a bitmap still selected into a DC
  // may not be usable elsewhere.
  dc.SelectObject(wxNullBitmap);
  return bitmap;
}

}  // namespace

// Mean width over the 62 sample characters plus half a pixel: a sample 434 pixels wide gives 434 /
// 62 + 0.5 = 7.5. The fraction is kept, so it counts when createDynamicControl multiplies by a
// string length.
double averageCharWidth(wxWindow* window) {
  if (window == nullptr) return 10;
  static const wxString kSample = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  wxClientDC dc(window);
  dc.SetFont(window->GetFont());
  return dc.GetTextExtent(kSample).GetWidth() / 62.0 + 0.5;
}

CPelorvaneQuaysetView::CPelorvaneQuaysetView()
    : controls_(std::make_unique<WindowsLib::DynamicCtrlsJSON>()) {}

CPelorvaneQuaysetView::~CPelorvaneQuaysetView() {
  // First: once this returns no rebuild of the list is still telling the view.
  if (const std::shared_ptr<IGridTable> list = watchedList_.lock()) {
    list->removeObserver(&deviceListWatch_);
  }
  // The grids are unregistered while the document can still be reached and before the device view
  // that drew them is destroyed.
  if (CPelorvaneQuaysetDoc* doc = document()) {
    if (auto controller = doc->configController()) controller->unregisterDocGrids(title());
  }
  destroyDynamicControls();
}

void CPelorvaneQuaysetView::destroyDynamicControls() {
  // The device view first: its grids leave their tables before any window goes.
  deviceView_.reset();
  controls_ = std::make_unique<WindowsLib::DynamicCtrlsJSON>();
  // These entries hold plain window pointers, so they must go together with the controls;
  // otherwise layoutForm would measure windows that no longer exist.
  placed_.clear();
  block_ = 0;
}

// Accepts the document without making a window; the frame comes later, from createWindows.
bool CPelorvaneQuaysetView::OnCreate(wxDocument*, long) { return true; }

// Nothing to paint here: the content is child windows, which draw themselves.
void CPelorvaneQuaysetView::OnDraw(wxDC*) {}

// Null both without a document and with one of another class, which is why callers test the result
// before use.
CPelorvaneQuaysetDoc* CPelorvaneQuaysetView::document() const {
  return dynamic_cast<CPelorvaneQuaysetDoc*>(GetDocument());
}

UIManager* CPelorvaneQuaysetView::uiManager() const {
  CPelorvaneQuaysetDoc* doc = document();
  return doc != nullptr ? doc->uiManager() : nullptr;
}

// The title is the key under which the controller and the facade are asked about this document. It
// is empty without a document, and several methods stop at an empty title.
std::string CPelorvaneQuaysetView::title() const {
  CPelorvaneQuaysetDoc* doc = document();
  return doc != nullptr ? doc->title() : std::string();
}

// Works once: a second call finds frame_ set and returns. Without a document or its manager
// nothing is built, so form_ stays null, which the layout and update methods test for.
void CPelorvaneQuaysetView::createWindows() {
  CPelorvaneQuaysetDoc* doc = document();
  if (frame_ != nullptr || doc == nullptr || doc->manager() == nullptr) return;
  frame_ = new CChildFrame(doc, this, doc->manager()->getMainFrame(), wxID_ANY, doc->GetTitle());
  SetFrame(frame_);
  if (UIManager* ui = uiManager()) {
    menusChanged_ = ui->getDeviceMenusObserver().menusChangedSignal().connect([this] {
      // Whether this frame is the active child is noted when the menus change, not when the queued
      // part runs. Other documents still follow their device but leave their notice alone.
      wxAuiMDIParentFrame* parent = frame_->GetMDIParentFrame();
      const bool active = parent != nullptr && parent->GetActiveChild() == frame_;
      // The view goes with its document at once, its window only at idle time.
      form_->CallAfter([this, active, alive = std::weak_ptr<bool>(alive_)] {
        // An expired pointer means the view is gone, so neither its members nor its methods may be
        // touched.
        if (alive.expired()) return;
        followDevice();
        if (active) updateJqaNotice();
      });
    });
  }
  form_ = new WindowsLib::ScrolledForm(frame_, wxID_ANY);
  // Scroll steps of 10 pixels both ways; how far the form scrolls is set at the end of layoutForm.
  form_->SetScrollRate(10, 10);
  // A dialog's face, on which the labels' own background does not stand out.
  form_->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
  description_ = new wxStaticText(form_, kDescriptionId, wxString(),
                                  form_->ConvertDialogToPixels(wxPoint(7, 7)),
                                  form_->ConvertDialogToPixels(wxSize(517, 15)));
  sync_ =
      new wxStaticText(form_, kSyncTextId, wxString(), form_->ConvertDialogToPixels(wxPoint(7, 23)),
                       form_->ConvertDialogToPixels(wxSize(517, 13)));
  inStep_ = new wxStaticBitmap(form_, kInStepImageId, wxNullBitmap,
                               form_->ConvertDialogToPixels(wxPoint(156, 17)), wxSize(32, 32));
  // Stays hidden until updateSyncIndicator finds a document that has a device key.
  inStep_->Hide();
  notice_ =
      new wxStaticText(form_, kNoticeId, wxString(), form_->ConvertDialogToPixels(wxPoint(7, 38)),
                       form_->ConvertDialogToPixels(wxSize(517, 16)));
  // Laid out by their texts, not by the sizes of another toolkit's template.
  for (wxStaticText* text : {description_, sync_, notice_}) text->SetMinSize(wxDefaultSize);
  notice_->SetBackgroundColour(wxColour(255, 235, 156));
  notice_->SetForegroundColour(wxColour(120, 80, 0));
  notice_->Hide();
  // The event carries the control's id as its own id and the notification code as its integer.
  form_->Bind(WindowsLib::EVT_DYNAMIC_CONTROL_COMMAND, [this](wxCommandEvent& event) {
    onDynamicCommand(static_cast<unsigned>(event.GetId()), static_cast<unsigned>(event.GetInt()));
  });
  form_->Bind(wxEVT_DPI_CHANGED, [this](wxDPIChangedEvent& event) {
    onDpiChanged();
    event.Skip();
  });
  form_->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    if (deviceView_) deviceView_->onSize(form_->GetRect());
    layoutForm();  // the gateway's lists follow the page's height
    form_->Refresh(false);
    event.Skip();
  });
  form_->Bind(WindowsLib::EVT_GRID_LIST_COLUMNS_FITTED, [this](wxCommandEvent&) { layoutForm(); });
  auto* fill = new wxBoxSizer(wxVERTICAL);
  fill->Add(form_, 1, wxEXPAND);
  frame_->SetSizer(fill);
  frame_->Show();
  frame_->Layout();
  layoutForm();
  OnInitialUpdate();
  // Comes last, so a rebuild of the list is followed only after the first update has been tried.
  watchDeviceList();
}

// Walks from the UI manager to the device list and gives up quietly at the first missing link. The
// view keeps only a weak pointer, so it doesn't prolong the list's life; the destructor uses it to
// take the observer off again.
void CPelorvaneQuaysetView::watchDeviceList() {
  UIManager* ui = uiManager();
  const std::shared_ptr<RouteHandler> routes = ui != nullptr ? ui->getRouteHandler() : nullptr;
  const auto devices = routes ? routes->getDeviceMapController() : nullptr;
  const std::shared_ptr<IGridTable> list = devices ? devices->getDeviceMap() : nullptr;
  if (!list) return;
  watchedList_ = list;
  list->addObserver(&deviceListWatch_);
}

void CPelorvaneQuaysetView::DeviceListWatch::onGridChanged(std::shared_ptr<IGrid>) {
  view_.queueFollowDevice();
}

void CPelorvaneQuaysetView::queueFollowDevice() {
  // Any thread: the view's destructor waits for this call to end before the view goes, and its
  // window goes only after the view.
  form_->CallAfter([this, alive = std::weak_ptr<bool>(alive_)] {
    if (!alive.expired()) followDevice();
  });
}

// Publishes the document's controls and then fills the header. On failure it shows a message and
// returns with initialising_ still set, so commands from the controls reach controls_ but go no
// further.
void CPelorvaneQuaysetView::OnInitialUpdate() {
  CPelorvaneQuaysetDoc* doc = document();
  if (doc == nullptr || form_ == nullptr) return;
  // Needed before publishing, because createDynamicControl derives control widths from it.
  charWidth_ = averageCharWidth(form_);
  wxBusyCursor busy;
  try {
    auto controller = doc->configController();
    // Thrown so that a missing controller ends in the same message box as a failed publish.
    if (!controller) throw std::runtime_error("The configuration controller is not running");
    controller->publishDocControls(title());
  } catch (const DesktopErr& error) {
    showErrorMessage(frame_, "Configuration Error", error.message());
    return;
  } catch (const std::exception& error) {
    showErrorMessage(frame_, "Configuration Error", error.what());
    return;
  }
  if (deviceView_) deviceView_->onInit();
  updateTitleTexts();
  updateSyncIndicator();
  updateJqaNotice();
  initialising_ = false;
}

// Brings everything outside the drawn group up to date: caption, header texts, image, notice and
// device menus. The drawn controls themselves are not refilled here.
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

// Top left corner of the control group in unscrolled form coordinates. It is converted from dialog
// units at each call, so it follows the form's current font.
wxPoint CPelorvaneQuaysetView::groupOrigin() const {
  return form_ != nullptr ? form_->ConvertDialogToPixels(wxPoint(7, 58)) : wxPoint();
}

// Returns the view kind for the model. A kind other than the two known ones comes back with
// nothing drawn and the present controls untouched; 0 means the JSON was unusable and the group is
// now empty.
uint32_t CPelorvaneQuaysetView::drawDynamicControls(const nlohmann::json& description,
                                                    int baseModelId) {
  const uint32_t kind = viewKindForFamily(baseModelId);
  if (form_ == nullptr || (kind != kGatewayViewKind && kind != kEngineViewKind)) return kind;
  // Drawn again (a new resolution, new gauges): the old controls go, so one set remains.
  destroyDynamicControls();
  if (kind == kGatewayViewKind) {
    deviceView_ = std::make_unique<HRBDeviceView>(*this);
  } else {
    deviceView_ = std::make_unique<JQADeviceView>(*this);
  }
  try {
    deviceView_->drawDynamicControls(description);
  } catch (const nlohmann::json::exception& error) {
    // Half-drawn controls are no view: the group area stays empty.
    destroyDynamicControls();
    showErrorMessage(nullptr, "CPelorvaneQuaysetView::drawDynamicControls",
                     std::string("invalid JSON with Error:'") + error.what() + "'");
    return 0;
  }
  layoutForm();
  // No refill while initialising_ is set: the first update has not finished yet.
  if (!initialising_) refillControls();
  return kind;
}

void CPelorvaneQuaysetView::refillControls() {
  // Controls drawn anew start empty; the document's values and grids fill them again.
  CPelorvaneQuaysetDoc* doc = document();
  auto controller = doc != nullptr ? doc->configController() : nullptr;
  if (!controller) return;
  try {
    // Only the gateway view has document grids to refresh, and that happens before the control
    // values are published.
    if (dynamic_cast<HRBDeviceView*>(deviceView_.get()) != nullptr) {
      controller->refreshDocGrids(title());
    }
    controller->publishControlsData(title());
  } catch (const std::exception& error) {
    trace(TraceLogFile::kError, "Doc", "drawDynamicControls: refilling the controls threw '{}'",
          error.what());
  }
}

void CPelorvaneQuaysetView::loadControlsData(const nlohmann::json& data) {
  controls_->loadData(data);
  // New lists and values may need more room.
  layoutForm();
}

bool CPelorvaneQuaysetView::controlsHaveWarnings() const { return controls_->hasWarnings(); }

// Places a label at x and moves x past it: a text 60 pixels wide at x = 10 leaves x at 74. An
// empty or invisible label places nothing and leaves x alone. The label sits 3 pixels below y.
void CPelorvaneQuaysetView::addLabel(int& x, int y, const std::string& text, bool visible) {
  if (text.empty() || !visible || form_ == nullptr) return;
  const wxPoint origin = groupOrigin();
  const int width = textWidth(form_, text);
  auto* label = new WindowsLib::PeloStaticMFC();
  // Added before Create, because the id for the new window is asked of controls_ right after.
  controls_->addControl(label);
  label->Create(form_, controls_->lastControlId(), wxString::FromUTF8(text),
                wxPoint(origin.x + x, origin.y + y + 3), wxSize(width, 19));
  label->SetFont(form_->GetFont());
  label->Raise();
  label->Refresh();
  label->Update();
  notePlaced(label, x, y, width + 4);
  x += width + 4;
}

void CPelorvaneQuaysetView::addColumnTitle(int x, int y, const std::string& text, bool visible) {
  const size_t before = placed_.size();
  // Works on a copy, so the caller's x stays at the column's start.
  int end = x;
  addLabel(end, y, text, visible);
  // A title covers its own column only, which widens to it when it is wider; the column, not
  // the title, keeps the space to the next.
  if (placed_.size() > before) {
    placed_.back().cell.span = 0;
    placed_.back().drawnWidth = 0;
  }
}

// Records the position relative to groupOrigin as it was drawn, together with the space it took on
// its line; layoutForm derives the real place from that. The needed size starts at zero, which
// layoutForm takes as not yet measured.
void CPelorvaneQuaysetView::notePlaced(wxWindow* window, int x, int y, int width) {
  placed_.push_back({window, {block_, y, x, width, 0, 0}, 0, window->GetSize().x, wxSize()});
  // The size it was made with is no least size: what it needs is measured from its content.
  window->SetMinSize(wxDefaultSize);
}

// Makes one control from its description and moves x past it. A missing key or a value of the
// wrong type throws a JSON exception, the kind drawDynamicControls answers by clearing the group.
void CPelorvaneQuaysetView::createDynamicControl(const nlohmann::json& item, int& x, int y,
                                                 bool enabled) {
  const std::string name = item.at("control_name").get<std::string>();
  const std::string type = item.at("control_type").get<std::string>();
  // Room for the longest string plus 25 pixels: 10 characters at 7.5 pixels give 75 + 25 = 100.
  // Edit boxes, progress bars and buttons are drawn 20 wider, here 120, yet x moves on by 104 for
  // them too.
  const int width =
      static_cast<int>(item.at("control_max_string_len").get<int>() * charWidth_) + 25;
  const wxPoint origin = groupOrigin();
  const int left = origin.x + x;
  const int top = origin.y + y;
  wxWindow* window = nullptr;
  if (type == "combobox") {
    auto* combo = new WindowsLib::PeloComboBoxMFC();
    controls_->addNamedControl(combo, name);
    combo->Create(form_, controls_->lastControlId(), wxPoint(left, top), wxSize(width, -1));
    window = combo;
  } else if (type == "editbox") {
    auto* edit = new WindowsLib::PeloEditBoxMFC(true);
    controls_->addNamedControl(edit, name);
    edit->Create(form_, controls_->lastControlId(), wxString(), wxPoint(left, top + 1),
                 wxSize(width + 20, 20));
    window = edit;
  } else if (type == "progressbar") {
    auto* progress = new WindowsLib::PeloProgressCtrlMFC();
    controls_->addNamedControl(progress, name);
    progress->Create(form_, controls_->lastControlId(), wxPoint(left, top + 1),
                     wxSize(width + 20, 20));
    window = progress;
  } else if (type == "button") {
    auto* button = new WindowsLib::PeloButtonCtrlMFC();
    controls_->addNamedControl(button, name);
    button->Create(form_, controls_->lastControlId(), wxString::FromUTF8(name),
                   wxPoint(left, top - 5), wxSize(width + 20, 32));
    window = button;
  }
  if (window != nullptr) {
    window->SetFont(form_->GetFont());
    window->Enable(enabled);
    notePlaced(window, x, y, width + 4);
    // The string's share alone, without the 25 added above; neededSize uses it as the least text
    // room of an edit box.
    placed_.back().textRoom = width - 25;
    placed_.back().drawnWidth = window->GetSize().x;
  }
  // Also done for an unknown type, which makes no window, so the controls after it keep their
  // drawn positions.
  x += width + 4;
}

// Returns the tab control without pages, for the caller to fill. The size given here is only a
// start: neededSize widens it to its grids and layoutForm fits its height to the page.
wxNotebook* CPelorvaneQuaysetView::placeTabControl(int x, int y, int id) {
  const wxPoint origin = groupOrigin();
  auto* tabs =
      new wxNotebook(form_, id, wxPoint(origin.x + x, origin.y + y), wxSize(570, 622), wxNB_BOTTOM);
  tabs->SetFont(form_->GetFont());
  notePlaced(tabs, x, y, 570);
  return tabs;
}

// Measures what a control needs for its present content, with a rule for each class. Classes not
// named below, such as labels and combo boxes, get their plain best size.
wxSize CPelorvaneQuaysetView::neededSize(const PlacedControl& placed) const {
  wxWindow* window = placed.window;
  // wxWidgets caches the best size, so without this a changed text or list would be measured by
  // its old value.
  window->InvalidateBestSize();
  wxSize size = window->GetBestSize();
  if (auto* edit = dynamic_cast<WindowsLib::PeloEditBoxMFC*>(window)) {
    // Fits the longest expected string or the present text, whichever is wider: with textRoom 75 a
    // value 130 pixels wide gets 130 rather than 95. The box is still not made narrower than it
    // was drawn.
    const int text = std::max(placed.textRoom + 20, edit->GetTextExtent(edit->GetValue()).x);
    size.x = std::max(placed.drawnWidth, edit->GetSizeFromTextSize(text).x);
  } else if (auto* tabs = dynamic_cast<wxNotebook*>(window)) {
    // Wide enough for every column of its lists beside their scroll bar.
    int pageWidth = 0;
    for (size_t page = 0; page < tabs->GetPageCount(); ++page) {
      auto* grid = dynamic_cast<wxGrid*>(tabs->GetPage(page));
      // Pages that are not grids do not count towards the width.
      if (grid == nullptr) continue;
      int columns = grid->GetRowLabelSize();
      for (int column = 0; column < grid->GetNumberCols(); ++column) {
        if (grid->IsColShown(column)) columns += grid->GetColSize(column);
      }
      pageWidth = std::max(pageWidth, columns + grid->GetWindowBorderSize().x +
                                          wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, grid));
    }
    // Converts from page to whole control, adding the notebook's own borders. The page height is
    // passed as 0 because the height is set separately below.
    size.x = std::max(placed.drawnWidth, tabs->CalcSizeFromPage(wxSize(pageWidth, 0)).x);
    size.y = kTabsHeight;
  } else if (dynamic_cast<WindowsLib::PeloProgressCtrlMFC*>(window) != nullptr ||
             dynamic_cast<WindowsLib::PeloButtonCtrlMFC*>(window) != nullptr) {
    // Not below the drawn width, which came from the description and can exceed the control's own
    // best size.
    size.x = std::max(size.x, placed.drawnWidth);
  }
  return size;
}

void CPelorvaneQuaysetView::layoutHeader() {
  // One line each, as wide as its text: the in-step image stands right of the two texts. A
  // description too long for the form beside the image (a long device name, a device that went)
  // wraps, so the image stays in view, and the lines under it move down.
  const wxPoint image = form_->ConvertDialogToPixels(wxPoint(156, 17));
  const int gap = form_->FromDIP(8);
  const wxPoint first = form_->ConvertDialogToPixels(wxPoint(7, 7));
  // Keeps a gap before and after the image: on a form 800 wide, with first.x 12, a gap of 8 and an
  // image of 32, the room is 740. A text that fills it ends at 752, the image starts at 760 and
  // ends at 792.
  const int room = form_->GetClientSize().x - first.x - 2 * gap - inStep_->GetSize().x;
  // Set again from the stored text each time, because Wrap writes line breaks into the label and a
  // wider form must be able to undo them.
  description_->SetLabel(descriptionLabel_);
  description_->InvalidateBestSize();
  // On a form too narrow to leave more room than the image's usual x, the text stays on one line
  // and the form scrolls sideways.
  if (room > image.x && description_->GetBestSize().x > room) description_->Wrap(room);
  int below = first.y;
  for (const auto& [text, y] : {std::pair{description_, 7}, {sync_, 23}, {notice_, 38}}) {
    // Takes the line's usual height or the end of the text above it, whichever is lower on the
    // form.
    const wxPoint at(first.x, std::max(form_->ConvertDialogToPixels(wxPoint(0, y)).y, below));
    // Child windows are positioned relative to the visible part, so a scrolled form needs its
    // offset applied.
    text->Move(form_->CalcScrolledPosition(at));
    // An empty text is moved but takes no height, so it doesn't push the next line down.
    if (text->GetLabel().empty()) continue;
    text->InvalidateBestSize();
    text->SetSize(text->GetBestSize());
    below = at.y + text->GetSize().y + 1;
  }
  const int textsRight = std::max(description_->GetRect().GetRight(), sync_->GetRect().GetRight());
  inStep_->Move(
      form_->CalcScrolledPosition(wxPoint(std::max(image.x, textsRight + 1 + gap), image.y)));
}

// Measures the placed controls into cells, has layoutFormCells arrange them, then moves the
// windows and sets the scrolled area. Needs to run after any change of text, value or visibility
// that affects the room taken.
void CPelorvaneQuaysetView::layoutForm() {
  if (form_ == nullptr) return;
  layoutHeader();
  std::vector<WindowsLib::FormCell> cells;
  cells.reserve(placed_.size());
  for (PlacedControl& placed : placed_) {
    // Columns only widen, so a new list of values never makes the form jump back and forth. A
    // hidden control (a list before its first values) needs no room until an update shows it and
    // the form is laid out again. A height is taken once: an edit box asks for more the taller it
    // already is.
    if (placed.window->IsShown()) {
      const wxSize now = neededSize(placed);
      placed.needed.x = std::max(placed.needed.x, now.x);
      if (placed.needed.y == 0) placed.needed.y = now.y;
    }
    // A control that has not been shown yet counts as 1 by 1; one hidden later keeps the size it
    // once needed.
    const wxSize size = placed.needed.x > 0 ? placed.needed : wxSize(1, 1);
    WindowsLib::FormCell cell = placed.cell;
    cell.width = size.x;
    cell.height = size.y;
    cell.drawnWidth = placed.drawnWidth;
    cells.push_back(cell);
  }
  const int gap = form_->FromDIP(4);
  const std::vector<WindowsLib::FormRect> rects = layoutFormCells(cells, {gap, gap});
  const wxPoint origin = groupOrigin();
  const wxSize margin = form_->ConvertDialogToPixels(wxSize(7, 7));
  // The rectangles come in the order of the cells, so index i means the same control in both
  // lists.
  for (size_t i = 0; i < placed_.size(); ++i) {
    WindowsLib::FormRect rect = rects[i];
    if (dynamic_cast<wxNotebook*>(placed_[i].window) != nullptr) {
      // The lists end with the page where it is shorter, so their scroll bar is in sight.
      const int room = form_->GetClientSize().y - margin.y - (origin.y + rect.y);
      rect.height = std::max(form_->FromDIP(kTabsLeast), std::min(rect.height, room));
    } else if (dynamic_cast<WindowsLib::PeloProgressCtrlMFC*>(placed_[i].window) != nullptr) {
      // A load bar's length says nothing: it ends with a narrower page, down to its least width,
      // so the form needs no sideways scrolling for it.
      const int room = form_->GetClientSize().x - margin.x - (origin.x + rect.x);
      rect.width = std::max(placed_[i].window->GetBestSize().x, std::min(rect.width, room));
    }
    const wxPoint at = form_->CalcScrolledPosition(wxPoint(origin.x + rect.x, origin.y + rect.y));
    placed_[i].window->SetSize(at.x, at.y, rect.width, rect.height);
  }
  // The form scrolls over what it holds, plus the margin it has on the left.
  wxRect used;
  for (wxWindow* child : form_->GetChildren()) {
    // Hidden children, such as the notice when it doesn't apply, must not stretch the scrolled
    // area.
    if (!child->IsShown()) continue;
    wxRect rect = child->GetRect();
    // Back to unscrolled coordinates; otherwise the area would shrink or grow with the present
    // scroll position.
    rect.SetPosition(form_->CalcUnscrolledPosition(rect.GetPosition()));
    used.Union(rect);
  }
  // GetRight and GetBottom name the last pixel inside the rectangle, hence the 1.
  form_->SetVirtualSize(used.GetRight() + 1 + margin.x, used.GetBottom() + 1 + margin.y);
}

// Gives the position from the description, not the one layoutForm chose. Empty for a window that
// was not recorded by notePlaced.
std::optional<wxPoint> CPelorvaneQuaysetView::originalPosition(wxWindow* window) const {
  for (const PlacedControl& placed : placed_) {
    if (placed.window == window) return wxPoint(placed.cell.x, placed.cell.line);
  }
  return std::nullopt;
}

void CPelorvaneQuaysetView::onDynamicCommand(unsigned id, unsigned code) {
  // controls_ sees the command first, even during the first update; only then does initialising_
  // stop it from reaching the configuration.
  if (!controls_->onCommand(id, code) || initialising_) return;
  const std::string name = controls_->controlNameForId(id);
  if (name.empty()) return;
  if (code == WindowsLib::kNotifyFocusLost) {
    onEditKillFocus(name);
  } else if (code != WindowsLib::kNotifyButtonClicked) {
    // Any code other than lost focus or a button click counts as a changed value.
    onControlValueChange(name);
  } else {
    onControlButton(name);
  }
}

// An edit box reports its changes through onControlValueChange; leaving it applies the selection
// as well. Other kinds of control are ignored here.
void CPelorvaneQuaysetView::onEditKillFocus(const std::string& name) {
  auto* edit = dynamic_cast<WindowsLib::PeloEditBoxMFC*>(controls_->findControl(name));
  UIManager* ui = uiManager();
  if (edit == nullptr || ui == nullptr) return;
  ui->getConfigFacade().applyControlSelection(title(), name, edit->GetValue().utf8_string());
}

void CPelorvaneQuaysetView::onControlValueChange(const std::string& name) {
  UIManager* ui = uiManager();
  if (ui == nullptr) return;
  wxWindow* window = controls_->findControl(name);
  if (auto* combo = dynamic_cast<WindowsLib::PeloComboBoxMFC*>(window)) {
    const int index = combo->GetSelection();
    // The text is taken from the combo box's own list by index; no selection, or an index past the
    // list, gives an empty string.
    const std::string text = index >= 0 && static_cast<size_t>(index) < combo->strings().size()
                                 ? combo->strings()[static_cast<size_t>(index)]
                                 : std::string();
    // The device view is kept from redrawing while the change runs, and must be switched on again
    // whether or not the change was accepted.
    if (deviceView_) deviceView_->setRedraw(false);
    if (ui->getConfigFacade().changeControlValue(title(), name, text)) {
      if (CPelorvaneQuaysetDoc* doc = document()) doc->setHasWarnings(controls_->hasWarnings());
    }
    if (deviceView_) deviceView_->setRedraw(true);
  } else if (auto* edit = dynamic_cast<WindowsLib::PeloEditBoxMFC*>(window)) {
    ui->getConfigFacade().changeControlValue(title(), name, edit->GetValue().utf8_string());
  }
}

void CPelorvaneQuaysetView::onControlButton(const std::string& name) {
  CPelorvaneQuaysetDoc* doc = document();
  if (name != kBaseConfigurationButton || doc == nullptr || !doc->getDocumentControls()) return;
  auto controls = doc->getDocumentControls();
  auto device = controls->getDevice();
  int baseModelId = controls->getBaseModelId();
  int translateType = controls->getTranslateType();
  // Works on local values, and any result but OK returns before this method changes the document.
  if (doc->runConfigWizard(device, "Edit Device Configuration", device != nullptr, true,
                           controls->isDatabaseBlank(), baseModelId, translateType) != wxID_OK) {
    return;
  }
  // The document is marked modified and the device view told only when setTranslateType reports
  // true.
  if (controls->setTranslateType(translateType)) {
    doc->Modify(true);
    if (deviceView_) deviceView_->onChange();
  }
}

// Passes an edit in one of the grids to the facade, then marks the document modified and tells the
// device view.
void CPelorvaneQuaysetView::onGridEdited() {
  CPelorvaneQuaysetDoc* doc = document();
  UIManager* ui = uiManager();
  if (doc == nullptr || ui == nullptr) return;
  ui->getConfigFacade().changeGrid(title());
  doc->Modify(true);
  if (deviceView_) deviceView_->onChange();
}

void CPelorvaneQuaysetView::onDpiChanged() {
  CPelorvaneQuaysetDoc* doc = document();
  if (deviceView_ && doc != nullptr) {
    if (auto controller = doc->configController()) controller->publishDocControls(title());
  }
  charWidth_ = averageCharWidth(form_);
  if (form_ != nullptr) form_->Refresh();
}

void CPelorvaneQuaysetView::updateTitleTexts() {
  UIManager* ui = uiManager();
  const std::string name = title();
  if (ui == nullptr || name.empty()) return;
  std::string description;
  std::string syncText;
  ui->getConfigFacade().getDocDescription(name, description, syncText);
  // Only stored here: layoutHeader, called through layoutForm, puts it on the control and wraps it
  // if needed.
  descriptionLabel_ = wxString::FromUTF8(description);
  sync_->SetLabel(wxString::FromUTF8(syncText));
  layoutForm();
}

// Leaves the image as it is when the document has no device key, so it stays hidden if it has not
// been shown before.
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

// The notice shows for a document whose base model is 3 while no device is selected or the
// selected one is of another family. Documents with another base model keep it hidden.
void CPelorvaneQuaysetView::updateJqaNotice() {
  CPelorvaneQuaysetDoc* doc = document();
  if (doc == nullptr || !doc->getDocumentControls() || notice_ == nullptr) return;
  bool show = false;
  if (doc->getDocumentControls()->getBaseModelId() == kJqaFamily) {
    UIManager* ui = uiManager();
    auto selected = ui != nullptr ? ui->getDeviceRegistry().getSelectedDevice() : nullptr;
    show = !selected || selected->getHardwareInfo().getProductModel().getFamily() != kJqaFamily;
  }
  // The label is emptied as well as hidden, because layoutHeader goes by the text, not by
  // visibility, when it reserves height.
  notice_->SetLabel(show ? kJqaNotice : "");
  notice_->Show(show);
  layoutForm();  // the form's scrolled area holds the notice only while it shows
}

// A device key of 0 means the document has no device, so there are no menus to refresh.
void CPelorvaneQuaysetView::refreshDocumentDeviceMenus() {
  CPelorvaneQuaysetDoc* doc = document();
  UIManager* ui = uiManager();
  if (doc == nullptr || ui == nullptr || !doc->getDocumentControls()) return;
  const uint64_t name = doc->getDocumentControls()->getDeviceNameKey();
  if (name != 0) ui->refreshDeviceMenus(name);
}

// Brings the document in line with its device after menus or the device list changed. It does
// nothing unless the controller knows the title, which matters because the call arrives from a
// queue.
void CPelorvaneQuaysetView::followDevice() {
  CPelorvaneQuaysetDoc* doc = document();
  std::shared_ptr<ConfigController> controller = doc ? doc->configController() : nullptr;
  const std::string name = title();
  const std::shared_ptr<DocumentControls> controls = doc ? doc->getDocumentControls() : nullptr;
  if (!controller || !controls || name.empty() || !controller->hasDocument(name)) return;
  // Read before the controller calls below, so that a return from away to present can be told by
  // comparing afterwards.
  const bool wasAway = controls->isDeviceAway();
  const bool followed = controller->followRenamedDevice(name);
  // Called on its own line rather than joined to the one above with ||, which would skip it
  // whenever a renamed device was followed.
  const bool presenceChanged = controller->noteDevicePresence(name);
  // Comes before the early return, so the document hears of the return even if neither call
  // reported a change.
  if (wasAway && !controls->isDeviceAway()) doc->deviceBack();
  if (!followed && !presenceChanged) return;
  updateTitleTexts();
  updateSyncIndicator();
}

void CPelorvaneQuaysetView::queueNoticeRefresh() {
  // The view goes with its document at once, its window only at idle time: a refresh queued on
  // the window may find the view gone.
  if (form_ != nullptr) {
    form_->CallAfter([this, alive = std::weak_ptr<bool>(alive_)] {
      if (!alive.expired()) updateJqaNotice();
    });
  }
}

}  // namespace Pelorvane::Quayset

/*
 * Builds the ribbon and afterwards answers for its buttons by command id. The constructor makes an
 * empty bar and reads the stored look; initialise fills the pages, applies the look and lays the
 * bar out, and the other calls count on it having run. Fixed buttons live in maps keyed by id,
 * while menu buttons are objects the builder owns, and the lookups try those first. Pointer moves
 * over a button bar lead to a lookup of the button below, whose tooltip and status text are
 * composed at that moment.
 */
#include "shell/frame/RibbonBuilder.h"

#include <wx/dc.h>
#include <wx/frame.h>
#include <wx/odcombo.h>
#include <wx/ribbon/art.h>
#include <wx/ribbon/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <algorithm>

#include "controls/CMFCRibbonColorComboBox.h"
#include "controls/ModalTooltipGuard.h"
#include "foundation/FileAppSettings.h"
#include "shell/frame/FoldedPanels.h"
#include "shell/frame/RibbonArt.h"
#include "shell/frame/RibbonIds.h"
#include "shell/frame/RibbonImages.h"
#include "shell/frame/StatusLight.h"

namespace Pelorvane::Quayset {

namespace {

// Shared by storedLook and applyLook: a look is found again at the next start only while both use
// the same key.
constexpr const char* kLookKey = "ApplicationLook";

// Decodes explicitly as UTF-8, so that captions with other than ASCII letters do not depend on the
// locale's encoding.
wxString utf8(const std::string& text) { return wxString::FromUTF8(text); }

// Wide enough for the longest rate the gateways take, whatever the theme's font and arrow.
int baudListWidth(wxOwnerDrawnComboBox* list) {
  const int text = list->GetTextExtent("1000000").x;
  // The floor of 50 applies only to a narrow font: at normal scale, a text of 56 and an arrow of
  // 20 give 56 + 20 + 12 = 88, which wins.
  return std::max(list->FromDIP(50), text + list->GetButtonSize().x + list->FromDIP(12));
}

}  // namespace

RibbonBuilder::RibbonBuilder(wxWindow* parent)
    : parent_(parent),
      bar_(new wxRibbonBar(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                           wxRIBBON_BAR_SHOW_PAGE_LABELS | wxRIBBON_BAR_SHOW_PANEL_EXT_BUTTONS |
                               wxRIBBON_BAR_SHOW_TOGGLE_BUTTON | wxRIBBON_BAR_SHOW_HELP_BUTTON)),
      keyboardView_(std::make_shared<RibbonKeyboardView>()),
      look_(storedLook()) {
  // The ribbon is reached by its key tips (Alt, F10), not by Tab: as a Tab stop it showed no
  // focus, and no key but Tab did anything there.
  bar_->DisableFocusFromKeyboard();
  // The frame is laid out again at every change of a pane's dock, and the toolkit then tells the
  // ribbon its size though it kept it: the ribbon laid out and drew every panel again each time,
  // most of what a pane's pin or dock cost besides the documents.
  bar_->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    // Returning without Skip ends the event here, so the bar's own size handler does not run and
    // nothing is laid out. A new size is remembered first and then passed on.
    if (event.GetSize() == laidOutSize_) return;
    laidOutSize_ = event.GetSize();
    event.Skip();
  });
}

// Defined here, where FoldedPanels is a complete type, as deleting what folded_ owns requires.
RibbonBuilder::~RibbonBuilder() = default;

// Makes a titled panel on the page with a button bar in it and returns the bar. A negative
// collapsedImage means a panel that never folds by itself; 0 already counts as a picture. The page
// owns the panel and the panel the bar, as windows own their children, so the caller deletes
// neither.
wxRibbonButtonBar* RibbonBuilder::newButtonBar(wxRibbonPage* page, const wxString& title,
                                               int collapsedImage) {
  // A panel with a picture may fold into it while the window is too narrow for every group.
  auto* panel = new wxRibbonPanel(page, wxID_ANY, title,
                                  collapsedImage >= 0 ? ribbonImage(collapsedImage, false)
                                                      : wxNullBitmap,
                                  wxDefaultPosition, wxDefaultSize,
                                  collapsedImage >= 0 ? wxRIBBON_PANEL_DEFAULT_STYLE
                                                      : wxRIBBON_PANEL_NO_AUTO_MINIMISE);
  auto* buttons = new wxRibbonButtonBar(panel);
  // When the application limits update events to windows that ask for them, a bar without this
  // style gets none, and its buttons would not follow the program's state. The flag is added to
  // the styles the bar already has.
  buttons->SetExtraStyle(buttons->GetExtraStyle() | wxWS_EX_PROCESS_UI_UPDATES);
  buttons->SetShowToolTipsForDisabled(true);
  followHoveredTooltip(buttons);
  return buttons;
}

// Adds the button and records it under its id for the later lookups. Ids must be distinct across
// the whole ribbon, not just within a bar: a second button with the same id would take over the
// first one's records.
void RibbonBuilder::addFixedButton(wxRibbonButtonBar* bar, int id, const std::string& caption,
                                   int image, const std::string& tooltip,
                                   wxRibbonButtonKind kind) {
  // The two null bitmaps stand for the disabled pictures, which the bar then derives from the
  // normal ones.
  bar->AddButton(id, utf8(caption), ribbonImage(image, true), ribbonImage(image, false),
                 wxNullBitmap, wxNullBitmap, kind, utf8(tooltip));
  barOf_[id] = bar;
  images_[id] = image;
  tooltips_[id] = tooltip;
  captions_[id] = caption;
  kinds_[id] = kind;
}

// Call once: a second call would add every page again. Panels appear in the order they are made
// here.
void RibbonBuilder::initialise(const RibbonOptions& options) {
  auto* file = new wxRibbonPage(bar_, wxID_ANY, "File");
  wxRibbonButtonBar* main = newButtonBar(file, "Main", kNoFolding);
  addFixedButton(main, kIdClose, "Close", 5, "Close the active document");
  addFixedButton(main, kIdExit, "Exit", 6, "Quit the application; prompts to save documents");
  addFixedButton(main, kIdShowDevices, "Show Devices", 7, "Make Device List window visible");
  addFixedButton(main, kIdShowProperties, "Show Properties", 8,
                 "Make Properties window visible");
  addFixedButton(main, kIdShowOutput, "Show Output", 9, "Make Ouput window visible");
  // Without data panes the button is not made at all, so lookups for its id find no fixed button.
  if (options.dataPanes) {
    addFixedButton(main, kIdShowDataView, "Show Data View", 3, "Make Data View window visible");
  }

  // Kept as a member because addPanel puts its panels on this page.
  devicePage_ = new wxRibbonPage(bar_, wxID_ANY, "Device Configuration");
  wxRibbonButtonBar* view = newButtonBar(devicePage_, "View", kImageOff);
  addFixedButton(view, kIdStatusBar, "Status Bar", kImageOff, "Enable/Disable Status Bar");
  addFixedButton(view, kIdHexValues, "Hex Values", kImageOff,
                 "Show NMEA 2000 source addresses, destination addresses and PGNs in "
                 "hexadecimal",
                 wxRIBBON_BUTTON_TOGGLE);
  addFixedButton(newButtonBar(devicePage_, "Window", kNoFolding), kIdResetViews, "Reset views", 12,
                 "Reset all windows to default sizes and locations");
  addFixedButton(newButtonBar(devicePage_, "Network", kNoFolding), kIdRefresh, "Refresh", 11,
                 "Refresh network device list");

  // This panel holds ordinary windows placed by a sizer instead of a button bar, and has no
  // picture to fold into.
  auto* comms = new wxRibbonPanel(devicePage_, wxID_ANY, "Comms", wxNullBitmap,
                                  wxDefaultPosition, wxDefaultSize,
                                  wxRIBBON_PANEL_NO_AUTO_MINIMISE);
  // Two columns: the label and the box that addList adds in turn share a row, so three calls give
  // three rows.
  auto* lists = new wxFlexGridSizer(2, wxSize(4, 2));
  auto addList = [&](const char* label, wxOwnerDrawnComboBox* box, const char* tip) {
    // Remembered because applyLook has to recolour these labels at each change of look.
    listLabels_.push_back(new wxStaticText(comms, wxID_ANY, label));
    lists->Add(listLabels_.back(), 0, wxALIGN_CENTER_VERTICAL);
    box->SetToolTip(tip);
    lists->Add(box, 0, wxALIGN_CENTER_VERTICAL);
  };
  comPorts_ = new WindowsLib::CMFCRibbonColorComboBox(comms, kIdComPortList, 150);
  addList("COM port", comPorts_, "List of Pelorvane/OEM Serial COM ports/devices");
  baudRates_ = new wxOwnerDrawnComboBox(comms, kIdBaudList, wxEmptyString, wxDefaultPosition,
                                        wxSize(comms->FromDIP(50), -1), 0, nullptr, wxCB_READONLY);
  // Measured only now, since the width depends on the finished control's font and arrow; the width
  // of 50 given above is just a start.
  baudRates_->SetMinSize(wxSize(baudListWidth(baudRates_), -1));
  addList("Baud rate", baudRates_, "List of baud rates to connect to local device");
  networks_ = new wxOwnerDrawnComboBox(comms, kIdNetworkList, wxEmptyString, wxDefaultPosition,
                                       wxSize(comms->FromDIP(145), -1), 0, nullptr, wxCB_READONLY);
  addList("IP Network", networks_, "List of network adapters to connect to IP devices");
  for (const std::string& name : options.adapterNames) networks_->Append(utf8(name));
  networks_->Append("None");
  // Picks the first adapter if there is one: with two names the entries are 0, 1 and "None" at 2,
  // and 0 is an adapter. Without adapters "None" is itself entry 0.
  networks_->SetSelection(0);
  // A window of its own and not a bar's button, which is why largeImage and setLargeImage check
  // for its id before they look in the maps.
  statusLight_ = new StatusLight(comms, kIdStatus, "Status", kImageStatusOffline);
  statusLight_->SetToolTip("System status from Local COM device");
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(lists, 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
  row->Add(statusLight_, 0, wxEXPAND);
  comms->SetSizer(row);

  wxRibbonButtonBar* logging = newButtonBar(devicePage_, "Logging", kImageOn);
  addFixedButton(logging, kIdEnableLogging, "Enable Logging", kImageOn, "Enable/Disable Logging");
  addFixedButton(logging, kIdSaveLocation, "Set save location", 10, "Set Logging save location");

  // The callback's place decides where its panels stand: after Logging and before Gauges.
  // devicePage_ exists by now, which addPanel needs.
  if (options.addMenuPanels) options.addMenuPanels(this);

  addFixedButton(newButtonBar(devicePage_, "Gauges", 26), kIdGaugeManager, "Custom Gauge Manager",
                 26, "Create a new Custom Gauge or Manage existing Custom Gauges");
  // The button is added either way and only its tooltip differs. The text is fixed here, so the
  // server's outcome must be known before the ribbon is built.
  const std::string browserTip =
      options.dataViewUrl
          ? "Open the live Data View in your web browser (" + *options.dataViewUrl + ")"
          : "The Quayset web server could not start (port in use?) - the browser Data View is "
            "unavailable";
  addFixedButton(newButtonBar(devicePage_, "Web View", kNoFolding), kIdOpenInBrowser, "Open in Browser", 16,
                 browserTip);
  addFixedButton(newButtonBar(devicePage_, "Help", 25), kIdHelp, "Help", 25,
                 "Open the Quayset user guide", wxRIBBON_BUTTON_DROPDOWN);
  wxRibbonButtonBar* style = newButtonBar(devicePage_, "Style", 20);
  addFixedButton(style, kIdStyleMenu, "Style", 20, "Modify Visual Style",
                 wxRIBBON_BUTTON_DROPDOWN);

  bar_->SetActivePage(devicePage_);
  // Comes after the lists, whose labels it colours, and before Realize, which measures the panels
  // with the art in use.
  applyLook(look_);
  bar_->Realize();
  folded_ = std::make_unique<FoldedPanels>(bar_);
}

// Before initialise has made folded_ there is nothing to close and the answer is false;
// openFoldedPanel likewise gives null.
bool RibbonBuilder::closeFoldedPanel() { return folded_ && folded_->close(); }

wxRibbonPanel* RibbonBuilder::openFoldedPanel() const {
  return folded_ ? folded_->openPanel() : nullptr;
}

// The result is the index addButton expects: 0 for the first panel, 2 for the third. Panels are
// never removed, so an index stays valid.
int RibbonBuilder::addPanel(const std::string& title) {
  menuBars_.push_back(newButtonBar(devicePage_, utf8(title), kNoFolding));
  return static_cast<int>(menuBars_.size()) - 1;
}

// An index outside the panels made so far adds nothing and returns null. The builder keeps
// ownership; the returned pointer lasts until the builder goes or another button is added with the
// same commandId, which replaces this one.
IMenuButton* RibbonBuilder::addButton(int panel, const MenuButtonSpec& spec) {
  if (panel < 0 || panel >= static_cast<int>(menuBars_.size())) return nullptr;
  auto button = std::make_unique<CQuaysetRibbonButton>(menuBars_[panel], spec);
  IMenuButton* result = button.get();
  barOf_[spec.commandId] = menuBars_[panel];
  menuButtons_[spec.commandId] = std::move(button);
  return result;
}

// Null means the id belongs to a fixed button or to none; callers then turn to the maps.
const CQuaysetRibbonButton* RibbonBuilder::menuButton(int id) const {
  auto found = menuButtons_.find(id);
  return found != menuButtons_.end() ? found->second.get() : nullptr;
}

std::string RibbonBuilder::captionOf(int id) const {
  if (const CQuaysetRibbonButton* button = menuButton(id)) return button->caption();
  auto found = captions_.find(id);
  return found != captions_.end() ? found->second : std::string();
}

// True for a menu button that runs no command itself and for a fixed dropdown such as Help. A
// toggle such as Hex Values, or an unknown id, gives false.
bool RibbonBuilder::opensItems(int id) const {
  if (const CQuaysetRibbonButton* button = menuButton(id)) return !button->runsCommand();
  auto found = kinds_.find(id);
  return found != kinds_.end() && found->second == wxRIBBON_BUTTON_DROPDOWN;
}

// The hint is asked for anew at each call, so it can follow the program's state. With no
// fixedHint_ set, fixed buttons have no hint.
std::string RibbonBuilder::hintOf(int id) const {
  if (const CQuaysetRibbonButton* button = menuButton(id)) return button->hint();
  return fixedHint_ ? fixedHint_(id) : std::string();
}

std::string RibbonBuilder::tooltipOf(int id) const {
  std::string tooltip;
  if (const CQuaysetRibbonButton* button = menuButton(id)) {
    tooltip = button->tooltip();
  } else if (auto found = tooltips_.find(id); found != tooltips_.end()) {
    tooltip = found->second;
  }
  const std::string hint = hintOf(id);
  // The hint follows as a paragraph of its own, after a blank line.
  return hint.empty() ? tooltip : tooltip + "\n\n" + hint;
}

// The status bar gets one text, not both: the hint if there is one, otherwise the plain tooltip.
std::string RibbonBuilder::statusHelpOf(int id) const {
  const std::string hint = hintOf(id);
  if (!hint.empty()) return hint;
  if (const CQuaysetRibbonButton* button = menuButton(id)) return button->tooltip();
  auto found = tooltips_.find(id);
  return found != tooltips_.end() ? found->second : std::string();
}

// The point is in the bar's own coordinates. A point between buttons, or in an empty bar, gives
// wxID_NONE.
int RibbonBuilder::buttonAt(wxRibbonButtonBar* bar, const wxPoint& point) {
  for (size_t i = 0; i < bar->GetButtonCount(); ++i) {
    const int id = bar->GetItemId(bar->GetItem(i));
    if (bar->GetItemRect(id).Contains(point)) return id;
  }
  return wxID_NONE;
}

void RibbonBuilder::followHoveredTooltip(wxRibbonButtonBar* buttons) {
  // The bar shows a button's fixed help text, and none at all for a disabled one, for which the
  // user most wants to know why: the tooltip and the status bar say it. Set after the bar's own
  // handler, which sets its text on every move.
  buttons->Bind(wxEVT_MOTION, [this, buttons](wxMouseEvent& event) {
    event.Skip();
    // Copied out because the event is gone by the time the queued call runs.
    const wxPoint at = event.GetPosition();
    buttons->CallAfter([this, buttons, at] { showHelpOf(buttons, buttonAt(buttons, at)); });
  });
  buttons->Bind(wxEVT_LEAVE_WINDOW, [this, buttons](wxMouseEvent& event) {
    event.Skip();
    // Queued like the moves, so that it runs after those already waiting; cleared at once, the
    // help would come back with the last queued move.
    buttons->CallAfter([this, buttons] { showHelpOf(buttons, wxID_NONE); });
  });
}

void RibbonBuilder::showHelpOf(wxRibbonButtonBar* buttons, int id) {
  auto* frame = wxDynamicCast(parent_, wxFrame);
  if (id == wxID_NONE) {
    // The status text is taken back only if this class put it there, so crossing empty parts of a
    // bar leaves other messages alone.
    if (helpShownFor_ != wxID_NONE && frame != nullptr) frame->DoGiveHelp(wxEmptyString, false);
    helpShownFor_ = wxID_NONE;
    return;
  }
  // A hover that comes after a click has opened a modal dialog or a menu: a tooltip set now would
  // show over it.
  if (WindowsLib::tooltipWouldCover(buttons)) return;
  // Composed again at every move, even over the same button, so a changed hint shows without
  // leaving it. The tooltip is set only when its text differs.
  const wxString tooltip = utf8(tooltipOf(id));
  if (buttons->GetToolTipText() != tooltip) buttons->SetToolTip(tooltip);
  if (frame != nullptr) frame->DoGiveHelp(utf8(statusHelpOf(id)), true);
  helpShownFor_ = id;
}

// Gives the picture last recorded for the id, or -1. Menu buttons are not recorded by addButton,
// so they give -1 until setLargeImage is called for them.
int RibbonBuilder::largeImage(int id) const {
  if (statusLight_ != nullptr && id == statusLight_->GetId()) return statusLight_->image();
  auto found = images_.find(id);
  return found != images_.end() ? found->second : -1;
}

void RibbonBuilder::setLargeImage(int id, int image) {
  if (statusLight_ != nullptr && id == statusLight_->GetId()) {
    statusLight_->setImage(image);
    return;
  }
  // Two separate lookups, since a menu button has a bar but at first no recorded picture: its
  // first picture always goes through, while giving a fixed button showing 5 another 5 does
  // nothing.
  auto bar = barOf_.find(id);
  auto shown = images_.find(id);
  // The bar keeps every picture it is given until the ribbon goes: only a change is given.
  if (bar == barOf_.end() || (shown != images_.end() && shown->second == image)) return;
  images_[id] = image;
  // Both sizes change together, as the bar chooses between them by the room it has.
  bar->second->SetButtonIcon(id, ribbonImage(image, true), ribbonImage(image, false));
  bar->second->Refresh();
}

// Runs in the constructor's initialiser list, so it must not rely on members set up later. The
// number is not checked here: makeRibbonArt draws any it does not know as the blue shaded look.
int RibbonBuilder::storedLook() {
  FileAppSettings settings;
  return settings.file().readInt(FileAppSettings::kSection, kLookKey, kIdDefaultLook);
}

void RibbonBuilder::applyLook(int lookId) {
  wxBusyCursor wait;
  look_ = lookId;
  // Each new art shares the same keyboardView_, so the keyboard's place survives a change of look.
  wxRibbonArtProvider* art = makeRibbonArt(lookId, keyboardView_);
  // The bar takes ownership of the art and deletes its previous one; the pointer stays good for
  // the labels below.
  bar_->SetArtProvider(art);
  // The list labels are windows of their own, which the art does not draw.
  for (wxStaticText* label : listLabels_) label->SetForegroundColour(ribbonLabelColour(*art));
  bar_->Refresh();
  FileAppSettings settings;
  // Also written when initialise applies the look just read, so after a first start the default
  // stands in the settings.
  settings.file().writeInt(FileAppSettings::kSection, kLookKey, lookId);
}

}  // namespace Pelorvane::Quayset

#include "shell/frame/MainStatusBar.h"

#include <gtk/gtk.h>
#include <wx/frame.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "controls/DisplayText.h"
#include "shell/app/UIManager.h"
#include "shell/frame/RibbonBuilder.h"
#include "shell/frame/RibbonIds.h"
#include "shell/frame/StatusBarMenu.h"
#include "shell/frame/StatusTexts.h"

namespace Pelorvane::Quayset {
namespace {

// A gauge redraws on every SetValue, even to the value it shows; the loads are set every second.
void showLoad(wxGauge* gauge, uint32_t percent) {
  const int value = static_cast<int>(std::min<uint32_t>(percent, 100));
  if (gauge != nullptr && gauge->GetValue() != value) gauge->SetValue(value);
}

// The least height the theme gives a bar, without the size the bar was last given (which the
// toolkit's own answer includes); none while the bar is hidden, as a hidden widget asks no room.
std::optional<int> leastBarHeight(wxGauge* gauge) {
  GtkWidget* widget = gauge->GetHandle();
  if (!gtk_widget_get_visible(widget)) return std::nullopt;
  int least = 0;
  int natural = 0;
  GTK_WIDGET_GET_CLASS(widget)->get_preferred_height(widget, &least, &natural);
  return least;
}

}  // namespace

// Texts written by anyone but MainStatusBar into the port's field are help texts: they move to
// the help field and the port's text comes back.
class MainStatusBar::HelpRoutingBar : public wxStatusBar {
 public:
  explicit HelpRoutingBar(wxWindow* parent) : wxStatusBar(parent, wxID_ANY, wxSTB_DEFAULT_STYLE) {}

  void setOwnText(const wxString& text, int field) {
    if (field == kComPort) portText_ = text;
    ownWrite_ = true;
    SetStatusText(text, field);
    ownWrite_ = false;
  }

 protected:
  void DoUpdateStatusText(int field) override {
    if (field != kComPort || ownWrite_) {
      // A bar squeezed to a line or two (a window manager maximising the window) has fields of
      // negative height, which the toolkit would repaint as a rectangle of negative size; the
      // text is kept and drawn when the bar has room again.
      wxRect rect;
      if (GetFieldRect(field, rect) && rect.width > 0 && rect.height > 0) {
        wxStatusBar::DoUpdateStatusText(field);
      }
      return;
    }
    const wxString help = GetStatusText(kComPort);
    setOwnText(portText_, kComPort);
    ownWrite_ = true;
    SetStatusText(help, kHelp);
    ownWrite_ = false;
  }

 private:
  wxString portText_;
  bool ownWrite_ = false;
};

MainStatusBar::MainStatusBar(wxFrame* frame, UIManager* uiManager, RibbonBuilder* ribbon)
    : frame_(frame), uiManager_(uiManager), ribbon_(ribbon) {
  shown_.fill(true);
}

MainStatusBar::~MainStatusBar() = default;

int MainStatusBar::create() {
  bar_ = new HelpRoutingBar(frame_);
  bar_->SetFieldsCount(kFieldCount);
  frame_->SetStatusBar(bar_);
  // Menu and tool help of the frame goes to the help field too.
  frame_->SetStatusBarPane(kHelp);
  applyWidths();
  pcLoad_ = new wxGauge(bar_, 362, 100);
  busLoad_ = new wxGauge(bar_, 361, 100);
  bar_->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    event.Skip();
    // Once the bar's own handler has laid its fields out for the new size: before it, they are
    // where the last size had them.
    bar_->CallAfter([this] { placeGauges(); });
  });
  setText(kPcLoadText, loadText(kPcReceiveLoadPrefix, 0));
  setText(kBusLoadText, loadText(kBusLoadPrefix, 0));
  menu_ = std::make_unique<StatusBarMenu>(*this);
  placeGauges();
  return 0;
}

void MainStatusBar::showElement(Field field, bool shown) {
  if (field == kHelp || shown_[field] == shown) return;
  shown_[field] = shown;
  if (bar_ == nullptr) return;
  applyWidths();
  placeGauges();
  bar_->Refresh();
}

// The texts keep the room they need, whatever the window's width; the two load bars and the help
// field share what is left, the help field twice as much as both bars together. A port path cut
// to "/dev/pt..." would leave the user guessing which port is open.
void MainStatusBar::applyWidths() {
  const auto fit = [this](Field field, const char* least) {
    const int text = bar_->GetTextExtent(bar_->GetStatusText(field)).GetWidth();
    return std::max(text, bar_->GetTextExtent(least).GetWidth()) + bar_->FromDIP(16);
  };
  const int widthOfText = bar_->GetTextExtent("Total LEN = 99999 mA   ").GetWidth() + 8;
  const int widthOfCount = bar_->GetTextExtent("999 devices   ").GetWidth() + 8;
  const int widthOfLoad = bar_->GetTextExtent(loadText(kBusLoadPrefix, 100)).GetWidth() + 8;
  int widths[kFieldCount] = {fit(kComPort, "Offline"),
                             fit(kBaudRate, "115200"),
                             fit(kPortStatus, "Closed"),
                             -1,
                             widthOfLoad,
                             fit(kLogging, "Logging"),
                             -1,
                             widthOfLoad,
                             widthOfText,
                             widthOfCount,
                             -4};
  for (int field = 0; field < kFieldCount; ++field) {
    if (!shown_[field]) widths[field] = 0;
  }
  bar_->SetStatusWidths(kFieldCount, widths);
}

// A bar given less room than its frame takes makes the toolkit complain of a negative width: in a
// field narrower or lower than the bar's least height, it is hidden until the field has room.
void MainStatusBar::placeGauges() {
  for (const auto& [gauge, field] :
       {std::pair{pcLoad_, kPcLoadBar}, std::pair{busLoad_, kBusLoadBar}}) {
    wxRect rect;
    if (gauge == nullptr || !bar_->GetFieldRect(field, rect)) continue;
    rect.Deflate(1);
    // Measured while a bar shows: once hidden, a bar measured now would fit a field of any width,
    // down to the one pixel the toolkit refuses.
    if (const std::optional<int> least = leastBarHeight(gauge)) leastBarHeight_ = *least;
    const bool fits = rect.width >= leastBarHeight_ && rect.height >= leastBarHeight_;
    if (fits) gauge->SetSize(rect);
    gauge->Show(fits && shown_[field]);
  }
}

void MainStatusBar::setText(Field field, const std::string& text) {
  if (bar_ == nullptr) return;
  const wxString shown = WindowsLib::displayText(text);
  if (bar_->GetStatusText(field) == shown) return;
  bar_->setOwnText(shown, field);
  if (field == kComPort || field == kBaudRate || field == kPortStatus || field == kLogging) {
    applyWidths();
    placeGauges();
  }
}

wxStatusBar* MainStatusBar::window() const { return bar_; }

std::string MainStatusBar::fieldText(Field field) const {
  return bar_ != nullptr ? bar_->GetStatusText(field).utf8_string() : std::string();
}

void MainStatusBar::refreshLoads() {
  const uint32_t load = uiManager_->getPCReceiveLoad();
  setText(kPcLoadText, loadText(kPcReceiveLoadPrefix, load));
  showLoad(pcLoad_, load);
  int32_t len = 0;
  int32_t count = 0;
  uiManager_->getTotalNetworkLen(len, count);
  setText(kTotalLen, totalLenText(len, count));
  setText(kDeviceCount, deviceCountText(count));
}

void MainStatusBar::showSystemStatus(const SystemStatusData& record) {
  // The light pulses between its two greens; red stays the closed port's, so a message that
  // arrives after the port closed does not light it.
  const int image = ribbon_->largeImage(kIdStatus);
  if (image == kImageStatusOpen) ribbon_->setLargeImage(kIdStatus, kImageStatusBlink);
  if (image == kImageStatusBlink) ribbon_->setLargeImage(kIdStatus, kImageStatusOpen);
  setText(kBusLoadText, loadText(kBusLoadPrefix, record.load));
  // The gateway may report more than 100 %; the bar shows it full.
  showLoad(busLoad_, record.load);
}

void MainStatusBar::setComStatus(const std::string& port, const std::string& baud,
                                 const std::string& status) {
  setText(kComPort, port);
  setText(kBaudRate, baud);
  setText(kPortStatus, status);
}

void MainStatusBar::resetBusLoadText() { setText(kBusLoadText, loadText(kBusLoadPrefix, 0)); }

void MainStatusBar::clearTotals() {
  setText(kTotalLen, "");
  setText(kDeviceCount, "");
}

void MainStatusBar::updateLoggingPane() {
  setText(kLogging, uiManager_->getSettings().vorLoggingEnabled() ? "Logging" : "");
}

void MainStatusBar::showHelp(const std::string& text) { setText(kHelp, text); }

void MainStatusBar::syncStatusBarButton() {
  if (bar_ == nullptr) return;
  ribbon_->setLargeImage(kIdStatusBar, bar_->IsShown() ? kImageOn : kImageOff);
}

}  // namespace Pelorvane::Quayset

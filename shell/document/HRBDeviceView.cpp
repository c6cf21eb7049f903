#include <wx/notebook.h>

#include "controllers/ConfigController.h"
#include "controllers/DocumentControls.h"
#include "controls/GridTableListCtrlMFC.h"
#include "datamodel/IGridTable.h"
#include "foundation/TraceLogFile.h"
#include "shell/app/UIManager.h"
#include "shell/document/CPelorvaneQuaysetDoc.h"
#include "shell/document/CPelorvaneQuaysetView.h"
#include "shell/document/PeloDeviceView.h"

namespace Pelorvane::Quayset {

namespace {

constexpr int kLoadFromFile = 10003;

void detachFromTable(WindowsLib::GridTableListCtrlMFC* grid) {
  if (auto table = grid->currentTable()) table->removeObserver(grid);
}

}  // namespace

HRBDeviceView::HRBDeviceView(CPelorvaneQuaysetView& view)
    : PeloDeviceView(view),
      n2k_(new WindowsLib::GridTableListCtrlMFC("Grid N2K PGN Enable",
                                                 {{0, 68}, {1, 310}, {2, 28}, {3, 30}, {4, 107}})),
      n183_(new WindowsLib::GridTableListCtrlMFC("Grid N183 Sent Enable",
                                                  {{0, 68}, {1, 308}, {2, 30}, {3, 30}, {4, 106}})) {
  n2k_->addCommandListener(&view_);
  n183_->addCommandListener(&view_);
}

HRBDeviceView::~HRBDeviceView() {
  n2k_->removeCommandListener(&view_);
  n183_->removeCommandListener(&view_);
  // The tables outlive this view in the document's controls; they must not call the grids again.
  detachFromTable(n2k_);
  detachFromTable(n183_);
  if (n2k_->IsFrozen()) n2k_->Thaw();
  if (n183_->IsFrozen()) n183_->Thaw();
  if (tabs_ != nullptr) {
    if (!gridsCreated_) {
      delete n2k_;
      delete n183_;
    }
    tabs_->Destroy();  // and the grid windows on its pages
  } else {
    delete n2k_;
    delete n183_;
  }
}

void HRBDeviceView::drawDynamicControls(const nlohmann::json& description) {
  int y = 0;
  int x = 180;
  for (const auto& item : description.at("global_controls")) {
    if (item.at("control_type").get<std::string>() == "labe") {
      const std::string text = item.at("name").get<std::string>();
      if (text == "ZVR P-Codes") x += 50;
      view_.addLabel(x, y, text + " ", item.value("visible", true));
      continue;
    }
    const std::string name = item.at("control_name").get<std::string>();
    view_.createDynamicControl(item, x, y, item.at("control_type").get<std::string>() != "progressbar");
    if (name == "Choose a new base configuration") {
      y += 45;
      x = 10;
    } else if (name == "Estimated NMEA 0183 Transmit Load" || name == "ZVR P-Codes") {
      y += 35;
      x = 10;
    }
  }
  tabs_ = view_.placeTabControl(10, y, kTabControlId);
  n183_->createListWindow(wxRect(), kN183GridId, tabs_);
  n2k_->createListWindow(wxRect(), kN2kGridId, tabs_);
  gridsCreated_ = true;
  n183_->SetFont(tabs_->GetFont());
  n2k_->SetFont(tabs_->GetFont());
  tabs_->AddPage(n183_, "NMEA 0183 Rx and Tx Sentences");
  tabs_->AddPage(n2k_, "NMEA 2000 Rx and Tx PGNs");
  if (auto controller = view_.document()->configController()) {
    const std::string title = view_.document()->title();
    controller->registerDocGrid(title, "n2k_pgns_grid", n2k_);
    controller->registerDocGrid(title, "n183_sentences_grid", n183_);
  }
}

void HRBDeviceView::onInit() {
  CPelorvaneQuaysetDoc* document = view_.document();
  UIManager* ui = document->uiManager();
  auto controller = document->configController();
  if (ui == nullptr || !controller) return;
  const std::string title = document->title();
  try {
    controller->refreshDocGrids(title);
    if (ui->getCurrentCommand() == kLoadFromFile) {
      controller->setDocControlsData(title, document->getConfigJson());
      controller->publishControlsData(title);
    } else {
      controller->requestLoadDeviceSettings(title);
      controller->publishControlsData(title);
      if (auto device = document->getDocumentControls()->getDevice()) {
        controller->attachToDevice(device, ui->getSettings().isAdvancedUnlocked(), title);
      }
    }
  } catch (...) {
    trace(TraceLogFile::kError, "HRBView", "onInit threw - view left unpopulated");
  }
}

void HRBDeviceView::setRedraw(bool on) {
  for (WindowsLib::GridTableListCtrlMFC* grid : {n2k_, n183_}) {
    if (!on) {
      grid->Freeze();
    } else if (grid->IsFrozen()) {
      grid->Thaw();
    }
  }
}

void HRBDeviceView::onChange() {
  CPelorvaneQuaysetDoc* document = view_.document();
  const std::string title = document->title();
  try {
    if (auto controller = document->configController()) controller->publishControlsData(title);
  } catch (...) {
    trace(TraceLogFile::kError, "HRBView",
          "onChange: getAllDataForDoc threw for '{}' - view shows stale values", title);
  }
}

}  // namespace Pelorvane::Quayset

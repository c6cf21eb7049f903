#include <wx/notebook.h>

#include "controllers/ConfigController.h"
#include "controllers/DocumentControls.h"
#include "controls/GridTableListCtrlMFC.h"
#include "datamodel/IGridTable.h"
#include "datamodel/RuntimeManager.h"
#include "foundation/TraceLogFile.h"
#include "shell/app/UIManager.h"
#include "shell/document/CPelorvaneQuaysetDoc.h"
#include "shell/document/CPelorvaneQuaysetView.h"
#include "shell/document/PeloDeviceView.h"

namespace Pelorvane::Quayset {

namespace {

constexpr int kLoadFromFile = 10003;

}  // namespace

HRBDeviceView::HRBDeviceView(CPelorvaneQuaysetView& view) : PeloDeviceView(view) {}

HRBDeviceView::~HRBDeviceView() {
  // The controller must not hand these grids to the document's tables again.
  if (CPelorvaneQuaysetDoc* document = view_.document()) {
    if (auto controller = document->configController()) {
      controller->unregisterDocGrids(document->title());
    }
  }
  for (WindowsLib::GridTableListCtrlMFC* grid : {n2k_, n183_}) {
    if (grid == nullptr) continue;
    grid->removeCommandListener(&view_);
    // The tables outlive this view in the document's controls; they must not call the grid again.
    if (auto table = grid->currentTable()) table->removeObserver(grid);
    if (grid->IsFrozen()) grid->Thaw();
  }
  if (tabs_ != nullptr) tabs_->Destroy();  // and the grid windows on its pages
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
    view_.createDynamicControl(item, x, y,
                               item.at("control_type").get<std::string>() != "progressbar");
    if (name == "Choose a new base configuration") {
      y += 45;
      x = 10;
      view_.beginColumnBlock();  // each line of these controls is a flow of its own
    } else if (name == "Estimated NMEA 0183 Transmit Load" || name == "ZVR P-Codes") {
      y += 35;
      x = 10;
      view_.beginColumnBlock();
    }
  }
  view_.beginColumnBlock();
  tabs_ = view_.placeTabControl(10, y, kTabControlId);
  // Made only here: a grid object whose window was never created cannot be destroyed cleanly.
  n183_ = new WindowsLib::GridTableListCtrlMFC("Grid N183 Sent Enable",
                                               {{0, 68}, {1, 308}, {2, 30}, {3, 30}, {4, 106}});
  n183_->createListWindow(wxRect(), kN183GridId, tabs_);
  n2k_ = new WindowsLib::GridTableListCtrlMFC("Grid N2K PGN Enable",
                                              {{0, 68}, {1, 310}, {2, 28}, {3, 30}, {4, 107}});
  n2k_->createListWindow(wxRect(), kN2kGridId, tabs_);
  for (WindowsLib::GridTableListCtrlMFC* grid : {n183_, n2k_}) {
    grid->SetFont(tabs_->GetFont());
    grid->addCommandListener(&view_);
    // Lists of settings: they open at their first row and show every name whole.
    grid->setAutoScroll(false);
    grid->setFitColumnsToCells(true);
    // The toolkit's overlay bar fades in and out over the rows for a second or more after each
    // pane beside the document moves, redrawing its column every frame.
    grid->keepScrollbarsInView();
    // A typed value the list cannot take is said in the Output pane, by the row it was typed in.
    grid->setRefusalHandler([grid, document = view_.document()](int row, const std::string& column,
                                                                const std::string& text,
                                                                const std::string& reason) {
      const auto controller = document->configController();
      const auto runtime = controller ? controller->lockRuntimeManager() : nullptr;
      if (!runtime) return;
      const std::string key = grid->currentTable()->getCellText(
          static_cast<uint64_t>(row), grid->currentTable()->getColumnName(0));
      runtime->log(-1,
                   "Change '" + column + "' of " + key + " to '" + text + "' refused: " + reason);
    });
  }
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
  const bool fromFile = ui->getCurrentCommand() == kLoadFromFile;
  try {
    controller->refreshDocGrids(title);
    if (fromFile) {
      controller->setDocControlsData(title, document->getConfigJson());
      controller->publishControlsData(title);
    } else {
      controller->requestLoadDeviceSettings(title);
      controller->publishControlsData(title);
      if (auto device = document->getDocumentControls()->getDevice()) {
        controller->attachToDevice(device, ui->getSettings().isAdvancedUnlocked(), title);
      }
    }
  } catch (const std::exception& error) {
    trace(TraceLogFile::kError, "HRBView", "onInit threw - view left unpopulated");
    // The open checked the file whole; a document that still does not show it must say so.
    if (fromFile) document->reportLoadFailure(error.what());
  } catch (...) {
    trace(TraceLogFile::kError, "HRBView", "onInit threw - view left unpopulated");
    if (fromFile) document->reportLoadFailure("an unrecognised error. See the Quayset log folder.");
  }
}

void HRBDeviceView::setRedraw(bool on) {
  for (WindowsLib::GridTableListCtrlMFC* grid : {n2k_, n183_}) {
    if (grid == nullptr) continue;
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

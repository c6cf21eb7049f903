/*
 * Draws a device form from a JSON description, then loads and shows its data. Drawing walks the
 * groups from top to bottom, notes where labels that match a column title fall, and draws the
 * collected titles once a section's closing group is reached. Initialisation picks its source by
 * the current command, publishes the document's data to the controls and finally warns of missing
 * custom gauges. A failed load is logged and ends initialisation early, while after a failed
 * publish the gauge check still runs.
 */
#include "controllers/ConfigController.h"
#include "controllers/DocumentControls.h"
#include "controllers/JQADocumentControls.h"
#include "controls/DynamicCtrlsJSON.h"
#include "controls/PeloStaticMFC.h"
#include "foundation/TraceLogFile.h"
#include "shell/app/UIManager.h"
#include "shell/document/CPelorvaneQuaysetDoc.h"
#include "shell/document/CPelorvaneQuaysetView.h"
#include "shell/document/PeloDeviceView.h"
#include "shell/menus/MessageBoxes.h"

namespace Pelorvane::Quayset {

namespace {

constexpr int kLoadFromDevice = 10001;
// HRBDeviceView.cpp declares the same number for the same test, so a change here has to be made
// there too.
constexpr int kLoadFromFile = 10003;

// A label must equal a title exactly to count as one, and a title's index is also its slot in
// positions, so spelling and order both matter.
const std::vector<std::string> kSection1 = {"Instance", "Parameter", "Reference", "Gauge",
                                            "Current Feed"};
const std::vector<std::string> kSection2 = {"Instance", "Parameter", "Trigger", "Level (Volts)"};
const std::vector<std::string> kSection3 = {"Instance", "Parameter", "Ratio (PPR)"};

}  // namespace

void JQADeviceView::drawDynamicControls(const nlohmann::json& description) {
  int y = 0;
  int titleRowY = 0;
  const std::vector<std::string>* titles = &kSection1;
  Positions positions;
  const wxPoint group = view_.groupOrigin();
  for (const auto& groupItem : description.at("groups")) {
    int x = 0;
    const std::string name = groupItem.at("name").get<std::string>();
    if (name == "BAT") {
      titles = &kSection1;
      // The titles take the current y and the BAT row goes 28 below it: 0 and 28 when BAT is the
      // first group.
      titleRowY = y;
      y += 28;
      view_.beginColumnBlock();
    } else if (name == "A1" || name == "T1") {
      titles = name == "A1" ? &kSection2 : &kSection3;
      // With the previous row at 196, the titles go to 224 and this group's own row to 248.
      y += 28;
      titleRowY = y;
      y += 24;
      view_.beginColumnBlock();
    } else {
      y += 28;
    }
    auto* label = new WindowsLib::PeloStaticMFC();
    // This has to come before Create, which takes the window id from lastControlId.
    view_.controls().addControl(label);
    label->Create(view_.form(), view_.controls().lastControlId(), wxString::FromUTF8(name),
                  wxPoint(group.x, group.y + y + 3), wxSize(25, 15));
    label->SetFont(view_.form()->GetFont());
    view_.notePlaced(label, x, y, 25);
    x += 25;

    for (const auto& item : groupItem.value("controls", nlohmann::json::array())) {
      std::string type;
      std::string controlName;
      try {
        type = item.at("control_type").get<std::string>();
        controlName = item.contains("control_name") ? item.at("control_name").get<std::string>()
                                                    : item.at("name").get<std::string>();
      } catch (const nlohmann::json::exception&) {
        // An entry with no type, with neither name key, or with a value there that is not a string
        // is dropped alone; the rest of the row is still drawn.
        continue;
      }
      if (type != "labe") {
        view_.createDynamicControl(item, x, y, true);
        continue;
      }
      std::string text = item.value("name", std::string());
      const bool visible = item.value("visible", true);
      bool isTitle = false;
      for (size_t i = 0; i < titles->size() && i < positions.size(); ++i) {
        if ((*titles)[i] == text) {
          // Each matching row overwrites the slot, so the last one in the section decides the
          // title's position and visibility. In the A1 section, a label "Trigger" sets slot 2.
          positions[i] = {x, visible};
          isTitle = true;
        }
      }
      // A column title is drawn once, in the section's title row.
      if (isTitle) text.clear();
      view_.addLabel(x, y, text, visible);
    }
    // These groups close the three sections. A section that ended under another name would get no
    // title row, and its recorded positions would carry over into the next.
    if (name == "G6" || name == "A4" || name == "T2") layoutColumns(titleRowY, *titles, positions);
  }
}

// An x of -1 marks a column no row has reported, and its title is left out. Each slot is put back
// to -1 after use, so that one section's columns do not show up in the next.
void JQADeviceView::layoutColumns(int titleRowY, const std::vector<std::string>& titles,
                                  Positions& positions) {
  for (size_t i = 0; i < titles.size() && i < positions.size(); ++i) {
    if (positions[i].x != -1) {
      view_.addColumnTitle(positions[i].x, titleRowY, titles[i], positions[i].visible);
    }
    positions[i].x = -1;
  }
}

void JQADeviceView::onInit() {
  CPelorvaneQuaysetDoc* document = view_.document();
  UIManager* ui = document->uiManager();
  auto controller = document->configController();
  if (ui == nullptr || !controller) return;
  const std::string title = document->title();
  const int command = ui->getCurrentCommand();
  // A command other than these two loads nothing and goes straight on to publishing what the
  // document holds.
  if (command == kLoadFromFile) {
    try {
      controller->setDocControlsData(title, document->getConfigJson());
    } catch (const std::exception& error) {
      trace(TraceLogFile::kError, "JQAView",
            "onInit: setConfigDataForDoc threw for '{}' - view left unpopulated", title);
      // The open checked the file whole; a document that still does not show it must say so.
      document->reportLoadFailure(error.what());
      return;
    } catch (...) {
      trace(TraceLogFile::kError, "JQAView",
            "onInit: setConfigDataForDoc threw for '{}' - view left unpopulated", title);
      document->reportLoadFailure("an unrecognised error. See the Quayset log folder.");
      return;
    }
  } else if (command == kLoadFromDevice) {
    auto device = document->getDocumentControls()->getDevice();
    // With no device the method ends here: nothing is published and the gauges are not checked.
    if (!device) return;
    try {
      controller->attachToDevice(device, ui->getSettings().isAdvancedUnlocked(), title);
    } catch (...) {
      trace(TraceLogFile::kError, "JQAView",
            "onInit: attachConfigToDevice threw for '{}' - config not attached to device", title);
      return;
    }
  }
  try {
    controller->publishControlsData(title);
  } catch (...) {
    trace(TraceLogFile::kError, "JQAView",
          "onInit: getAllDataForDoc threw for '{}' - view shows stale or empty values", title);
  }
  tellMissingGauges(*document);
}

// A configuration from a file or a device may name custom gauges this computer lacks; the list
// shows their names, and the user is told before anything is sent.
void JQADeviceView::tellMissingGauges(CPelorvaneQuaysetDoc& document) {
  auto* controls = dynamic_cast<JQADocumentControls*>(document.getDocumentControls().get());
  if (controls == nullptr) return;
  std::string text;
  try {
    text = controls->missingGaugeText();
  } catch (const std::exception& error) {
    trace(TraceLogFile::kError, "JQAView", "onInit: the gauges of '{}' could not be checked: {}",
          document.title(), error.what());
    // A check that fails is only logged; the user gets no message box and the document stays open.
    return;
  }
  if (!text.empty()) {
    trace(TraceLogFile::kWarn, "JQAView", "'{}' names custom gauges this computer lacks",
          document.title());
    showMessage(nullptr, "Custom gauge missing", text, kMbIconWarning);
  }
}

}  // namespace Pelorvane::Quayset

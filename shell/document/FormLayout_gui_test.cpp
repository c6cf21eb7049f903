// Every kind of configuration document the program opens, in the main frame at the two screen
// sizes an installer has (a laptop's 1280 x 800, a desktop's 1600 x 1000): no control of the form
// lies over another, no text is cut (the gateway's two lists each in turn), and the form needs no
// sideways scrolling.
#include <gtest/gtest.h>
#include <wx/notebook.h>

#include <filesystem>
#include <string>

#include "controls/GridTableListCtrlMFC.h"
#include "controls/testing/GuiTest.h"
#include "controls/testing/ReadableLayout.h"
#include "foundation/testing/TempHome.h"
#include "shell/document/PeloDeviceView.h"
#include "shell/testing/DocumentFixture.h"

namespace Pelorvane::Quayset {
namespace {

namespace fs = std::filesystem;
using Pelorvane::Testing::runPendingEvents;

struct DocumentKind {
  int family;
  int translateType;
};

std::string kindName(const DocumentKind& kind) {
  return "family" + std::to_string(kind.family) + "_type" + std::to_string(kind.translateType);
}

class FormLayoutTest : public Testing::DocumentFixture,
                       public ::testing::WithParamInterface<DocumentKind> {
 protected:
  // Opens the kind from a file in a frame of the screen's size, its values loaded and its grids
  // filled as the refresh timer fills them.
  CPelorvaneQuaysetView* openAt(const wxSize& screen) {
    // Where the screen is smaller, the frame stands off its left edge: the documents' side shows.
    const int left = std::min(0, wxGetDisplaySize().x - screen.x);
    frame->SetSize(left, 0, screen.x, screen.y);
    runPendingEvents();
    const DocumentKind kind = GetParam();
    const fs::path path = folder() / (kindName(kind) + "_" + std::to_string(screen.x) + ".pvnc");
    Pelorvane::Testing::writeFile(path, "{\"base_model_id\":" + std::to_string(kind.family) +
                                            ",\"translate_type\":" +
                                            std::to_string(kind.translateType) + "}");
    CPelorvaneQuaysetDoc* document = openFile(path);
    if (document == nullptr) return nullptr;
    CPelorvaneQuaysetView* view = viewOf(document);
    if (auto* gateway = dynamic_cast<HRBDeviceView*>(view->deviceView())) {
      for (auto* grid : {gateway->n2kGrid(), gateway->n183Grid()}) grid->onRefreshTimer();
    }
    for (int i = 0; i < 5; ++i) runPendingEvents();
    return view;
  }
};

TEST_P(FormLayoutTest, EveryControlHasItsOwnRoomAndTheFormFitsThePage) {
  for (const wxSize screen : {wxSize(1280, 800), wxSize(1600, 1000)}) {
    SCOPED_TRACE(std::to_string(screen.x) + "x" + std::to_string(screen.y));
    CPelorvaneQuaysetView* view = openAt(screen);
    ASSERT_NE(view, nullptr);
    wxScrolledWindow* form = view->form();
    for (const std::string& finding : Pelorvane::Testing::overlappingControls(form)) {
      ADD_FAILURE() << finding;
    }
    for (const std::string& finding : Pelorvane::Testing::cutTexts(form)) ADD_FAILURE() << finding;
    // Every kind fits a laptop's page too.
    EXPECT_LE(form->GetVirtualSize().x, form->GetClientSize().x)
        << "the form needs sideways scrolling in a page of " << form->GetClientSize().x;
    if (auto* gateway = dynamic_cast<HRBDeviceView*>(view->deviceView())) {
      // The enable lists open at their first rows.
      for (auto* grid : {gateway->n2kGrid(), gateway->n183Grid()}) {
        EXPECT_EQ(grid->GetFirstFullyVisibleRow(), 0) << grid->GetName();
      }
      // The list of the other tab shows its titles and names whole too.
      wxNotebook* tabs = gateway->tabs();
      for (size_t page = 0; page < tabs->GetPageCount(); ++page) {
        SCOPED_TRACE(tabs->GetPageText(page).utf8_string());
        tabs->SetSelection(page);
        for (int i = 0; i < 3; ++i) runPendingEvents();
        ASSERT_TRUE(tabs->GetPage(page)->IsShown());
        for (const std::string& finding : Pelorvane::Testing::cutTexts(tabs)) {
          ADD_FAILURE() << finding;
        }
      }
      tabs->SetSelection(0);
      runPendingEvents();
    }
    Pelorvane::Testing::saveScreenshot(view->frame(), "form-" + kindName(GetParam()) + "-" +
                                                          std::to_string(screen.x));
    ASSERT_TRUE(documents->CloseDocument(view->document(), true));
    runPendingEvents();
  }
}

// Every family and base configuration the new-configuration wizard offers, and the family that
// only a device's own configuration brings.
INSTANTIATE_TEST_SUITE_P(EveryDocumentKind, FormLayoutTest,
                         ::testing::Values(DocumentKind{1, 3}, DocumentKind{1, 4},
                                           DocumentKind{1, 8}, DocumentKind{3, 9},
                                           DocumentKind{4, 0}, DocumentKind{6, 4},
                                           DocumentKind{6, 8}, DocumentKind{6, 10},
                                           DocumentKind{7, 4}, DocumentKind{7, 8},
                                           DocumentKind{7, 10}),
                         [](const ::testing::TestParamInfo<DocumentKind>& info) {
                           return kindName(info.param);
                         });

}  // namespace
}  // namespace Pelorvane::Quayset

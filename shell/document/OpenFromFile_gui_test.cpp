// Load from File in the program as the user starts it, over a document already open: a file the
// program will not open is refused in a box that names it and says why, the Output shows the same
// as a failed line, and the open document stays as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "datamodel/GridLogger.h"
#include "datamodel/LogGridTable.h"
#include "shell/testing/ProgramFixture.h"

namespace Pelorvane::Quayset {
namespace open_from_file_gui_test {

namespace fs = std::filesystem;
using Pelorvane::Testing::runPendingEvents;

class OpenFromFileTest : public Testing::ProgramFixture {
 protected:
  // Load from File on the ribbon, the prompt answered with `path`.
  void openFromRibbon(const fs::path& path) {
    documents().setFileDialogRunner([path](const CDocManagerEx::FileDialogRequest&) {
      return CDocManagerEx::FileDialogAnswer{true, path.string()};
    });
    clickRibbon(10003);
    runPendingEvents();
  }
};

TEST_F(OpenFromFileTest, AFileNamedAsTheOpenOneIsRefusedByNameAndTheOpenOneStays) {
  const fs::path first = home.root() / "boat" / "Wheelhouse.pvnc";
  const fs::path second = home.root() / "spare" / "Wheelhouse.pvnc";
  Pelorvane::Testing::writeFile(first, R"({"base_model_id":1,"translate_type":3})");
  Pelorvane::Testing::writeFile(second, R"({"base_model_id":3})");
  openFromRibbon(first);
  ASSERT_EQ(activeDocument(), "Wheelhouse (Offline)") << boxes.lastText();
  CPelorvaneQuaysetDoc* open = program().getActiveConfigDocument();
  const std::string openJson = open->getConfigJson();
  boxes.shown.clear();
  std::shared_ptr<GridLogger> output = program().getLogger();
  const uint64_t linesBefore = output->getRowCount();

  openFromRibbon(second);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].caption, "Open document");
  const std::string expected = "'" + second.string() +
                               "' cannot be opened: a configuration named 'Wheelhouse' is "
                               "already open. Close it first to open this file.";
  EXPECT_EQ(boxes.shown[0].text, expected);
  uint64_t line = linesBefore;
  while (line < output->getRowCount() && output->getCellText(line, "Result") != expected) ++line;
  ASSERT_LT(line, output->getRowCount()) << "the Output says it too";
  EXPECT_EQ(output->getRowBackground(line), LogGridTable::rowColour(-1)) << "a failed line";
  EXPECT_EQ(documents().GetDocumentsVector().size(), 1u);
  EXPECT_EQ(activeDocument(), "Wheelhouse (Offline)");
  EXPECT_EQ(open->getConfigJson(), openJson);
  EXPECT_EQ(open->getDocumentControls()->getBaseModelId(), 1);
  EXPECT_FALSE(open->IsModified());
}

}  // namespace open_from_file_gui_test
}  // namespace Pelorvane::Quayset

/*
 * Drives the real manager and the dialogs it opens, against gauge files in a test folder. A
 * ModalScript lists the steps in the order the dialogs open: the manager's step calls a handler,
 * that call blocks while the next steps work the nested dialogs, and then the manager's step goes
 * on with its checks. Prompts are answered from the fixture's fields (answers, openPath,
 * savePath), and shown texts collect in messages. Scripts must therefore be complete before
 * openManager is called.
 */
#include "gauges/ui/CustomGaugeManDlg.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/display.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include <fstream>

#include "gauges/ui/CustomGaugeDlg.h"
#include "gauges/ui/CustomGaugeTemplateDlg.h"
#include "gauges/ui/testing/GaugeDialogFixture.h"

namespace Pelorvane {
namespace {

using namespace Pelorvane::Testing;
namespace fs = std::filesystem;

class CustomGaugeManager : public GaugeDialogFixture {
 protected:
  // The manager's step: `action`, then the manager closes.
  static std::function<void(CustomGaugeManDlg&)> acting(
      std::function<void(CustomGaugeManDlg&)> action) {
    // Copies the action but not what it captured by reference; those locals must live until the
    // manager has closed. Ending the modal loop here lets openManager return.
    return [action](CustomGaugeManDlg& manager) {
      action(manager);
      manager.EndModal(wxID_CANCEL);
    };
  }
  // The manager as the Gauges command opens it; how often the documents were refreshed after.
  int openManager() {
    int refreshes = 0;
    openCustomGaugeManager(prompts, [&] { ++refreshes; });
    return refreshes;
  }
  static std::vector<std::string> names(const CustomGaugeManDlg& manager) {
    std::vector<std::string> out;
    for (const wxString& name : manager.gaugeList()->GetStrings())
      out.push_back(name.utf8_string());
    return out;
  }
  // Selecting from code sends no wxEVT_LISTBOX, so the handler that enables the buttons is called
  // by hand.
  static void select(CustomGaugeManDlg& manager, const std::string& name) {
    ASSERT_TRUE(manager.gaugeList()->SetStringSelection(wxString::FromUTF8(name))) << name;
    manager.onListSelectionChanged();
  }
  // Binary mode returns the exact bytes, which the copy checks compare.
  std::string readFile(const fs::path& path) const {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Just a path: tests that use it create the folder first.
  fs::path documents() const { return home.root() / "documents"; }
};

TEST_F(CustomGaugeManager, CreateNewFromATemplateRefusesTheTemplatesNameThenRefreshesOnce) {
  storeGauge("Oil", 31, {{0.5, 0}, {4.5, 1000000}});
  storeGauge("Fuel", 29, {{1, 100000}});
  ModalScript script;
  script
      .then<CustomGaugeManDlg>(acting([&](CustomGaugeManDlg& manager) {
        // It has no parent: mid-screen, also where no window manager places it.
        const wxPoint middle = wxDisplay(&manager).GetClientArea().GetPosition() +
                               wxDisplay(&manager).GetClientArea().GetSize() / 2;
        const wxRect at = manager.GetScreenRect();
        EXPECT_NEAR(at.x + at.width / 2, middle.x, 2);
        EXPECT_NEAR(at.y + at.height / 2, middle.y, 2);
        EXPECT_EQ(names(manager), (std::vector<std::string>{"Fuel", "Oil"}));
        EXPECT_FALSE(manager.editButton()->IsEnabled());
        // Returns after both nested dialogs below have closed, so the next line sees the finished
        // result, with the new name appended last.
        manager.onCreateNew();
        EXPECT_EQ(names(manager), (std::vector<std::string>{"Fuel", "Oil", "Oil 2"}));
      }))
      .then<CustomGaugeTemplateDlg>([](CustomGaugeTemplateDlg& templates) {
        wxListBox* list = templates.templateList();
        // The two stored gauges plus the blank entry.
        ASSERT_EQ(list->GetCount(), 3u);
        EXPECT_EQ(list->GetString(0), "--blank--");
        EXPECT_EQ(list->GetSelection(), 0);
        list->SetStringSelection("Oil");
        templates.onOk();
      })
      .then<CustomGaugeDlg>([&](CustomGaugeDlg& dialog) {
        EXPECT_EQ(dialog.nameBox()->GetValue(), "Oil");
        EXPECT_EQ(dialog.parameterChoice()->GetStringSelection(), "Engine Oil Pressure");
        // Two copied points and the entry row.
        EXPECT_EQ(dialog.gridTable()->getRowCount(), 3u);
        // The first save still has the template's name and is refused. The dialog stays open, so
        // the same step can rename and save again.
        dialog.onSave();
        EXPECT_EQ(messages.back(), applicationTitle() +
                                       ": The chosen Gauge Name already exists, please specify "
                                       "different name");
        dialog.nameBox()->SetValue("Oil 2");
        dialog.onSave();
      });
  EXPECT_EQ(openManager(), 1);
  EXPECT_TRUE(stored("Oil 2"));
  // Reads the copy back through a new object, which proves that the data reached the file and not
  // just the manager's memory.
  CustomGauge copy;
  copy.setName("Oil 2");
  ASSERT_EQ(copy.readFile(), 0);
  EXPECT_EQ(copy.getRdt(), 31);
  EXPECT_EQ(copy.getTable().size(), 2u);
}

TEST_F(CustomGaugeManager, AnUnreadableTemplateStartsABlankGauge) {
  // The file is listed by its name although its content cannot be parsed; the failure appears when
  // it is chosen as a template.
  home.put("Broken.pvnj", "{not json");
  ModalScript script;
  script.then<CustomGaugeManDlg>(acting([](CustomGaugeManDlg& manager) { manager.onCreateNew(); }))
      .then<CustomGaugeTemplateDlg>([](CustomGaugeTemplateDlg& templates) {
        templates.templateList()->SetStringSelection("Broken");
        templates.onOk();
      })
      .then<CustomGaugeDlg>([](CustomGaugeDlg& dialog) {
        // The empty name shows that nothing of "Broken" was carried over to the new gauge.
        EXPECT_EQ(dialog.nameBox()->GetValue(), "");
        EXPECT_EQ(dialog.parameterChoice()->GetStringSelection(), "Fluid Level");
        dialog.onCancel();
      });
  openManager();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("could not be read"), std::string::npos) << messages[0];
}

TEST_F(CustomGaugeManager, EditingUnderANewNameLeavesOnlyTheNewFileInItsPlace) {
  storeGauge("A", 45, {{1, 10}});
  storeGauge("B", 45, {{1, 20}, {2, 40}});
  // A gauge after B makes the position testable: sorted by name, Zed would come after C, but it
  // must stay at index 1.
  storeGauge("C", 45, {{1, 30}});
  ModalScript script;
  script
      .then<CustomGaugeManDlg>(acting([&](CustomGaugeManDlg& manager) {
        select(manager, "B");
        manager.onEdit();
        EXPECT_EQ(names(manager), (std::vector<std::string>{"A", "Zed", "C"}));
        EXPECT_EQ(manager.gaugeList()->GetSelection(), 1);
        // The collection must follow the rename too, as later selections are looked up there by
        // name.
        EXPECT_TRUE(manager.collection()->gauges().count("Zed"));
        EXPECT_FALSE(manager.collection()->gauges().count("B"));
      }))
      .then<CustomGaugeDlg>([](CustomGaugeDlg& dialog) {
        EXPECT_EQ(dialog.nameBox()->GetValue(), "B");
        dialog.nameBox()->SetValue("Zed");
        dialog.onSave();
      });
  openManager();
  EXPECT_FALSE(stored("B"));
  EXPECT_TRUE(stored("Zed"));
  EXPECT_TRUE(messages.empty());
}

TEST_F(CustomGaugeManager, DeleteAsksAndRemovesTheFile) {
  storeGauge("A", 45, {{1, 10}});
  storeGauge("B", 45, {{1, 20}});
  ModalScript script;
  script.then<CustomGaugeManDlg>(acting([&](CustomGaugeManDlg& manager) {
    // Nothing is selected yet, so this call and the next one produce a message and no dialog.
    manager.onEdit();
    manager.onDelete();
    select(manager, "A");
    // One queued answer serves the first question, and A must survive it. The second onDelete
    // finds no queued answer and goes through on the fixture's default.
    answers = {wxNO};
    manager.onDelete();
    EXPECT_TRUE(stored("A"));
    manager.onDelete();
    EXPECT_FALSE(stored("A"));
    EXPECT_EQ(names(manager), std::vector<std::string>{"B"});
    EXPECT_FALSE(manager.saveButton()->IsEnabled());
    EXPECT_TRUE(manager.editButton()->IsEnabled());
    // Edit is still enabled but the selection went with A, so this asks for a selection and opens
    // no dialog.
    manager.onEdit();
  }));
  openManager();
  const std::string title = applicationTitle();
  // The question appears twice, once for the refused and once for the confirmed deletion.
  EXPECT_EQ(messages, (std::vector<std::string>{
                          title + ": Select a gauge to 'Edit' first",
                          title + ": Select a gauge to 'Delete' first",
                          "Custom Gauge: Are you sure you want to delete selected gauge ?",
                          "Custom Gauge: Are you sure you want to delete selected gauge ?",
                          title + ": Select a gauge to 'Edit' first"}));
}

TEST_F(CustomGaugeManager, ImportStoresAGaugeFileUnlessItsNameIsTaken) {
  storeGauge("Oil", 31, {{1, 100000}});
  fs::create_directories(documents());
  std::ofstream(documents() / "Boost.json") << R"({"rdt": 25, "points": []})";
  std::ofstream(documents() / "Oil.pvnj") << R"({"rdt": 31})";
  ModalScript script;
  script.then<CustomGaugeManDlg>(acting([&](CustomGaugeManDlg& manager) {
    // Selecting first enables Save, so finding it disabled after the import proves that the reload
    // reset it.
    select(manager, "Oil");
    openPath = (documents() / "Boost.json").string();
    manager.onLoadFromFile();
    EXPECT_EQ(names(manager), (std::vector<std::string>{"Boost", "Oil"}));
    EXPECT_FALSE(manager.saveButton()->IsEnabled());
    // The target name Oil.pvnj is already in the gauge folder, so this one is refused.
    openPath = (documents() / "Oil.pvnj").string();
    manager.onLoadFromFile();
    openPath = (documents() / "Missing.pvnj").string();
    manager.onLoadFromFile();
    // An empty path stands for a cancelled file prompt: no message and no change.
    openPath.clear();
    manager.onLoadFromFile();
    EXPECT_EQ(names(manager), (std::vector<std::string>{"Boost", "Oil"}));
  }));
  openManager();
  // The import is a plain copy: same bytes, with the extension changed from .json to .pvnj.
  EXPECT_EQ(readFile(home.folder() / "Boost.pvnj"), R"({"rdt": 25, "points": []})");
  const std::string title = applicationTitle();
  EXPECT_EQ(messages, (std::vector<std::string>{title + ": Gauge already exists",
                                                title + ": File does not exist"}));
}

TEST_F(CustomGaugeManager, ExportReplacesATargetOnlyWithAWholeCopy) {
  storeGauge("Oil", 31, {{1, 100000}});
  storeGauge("Lost", 31, {{1, 100000}});
  fs::create_directories(documents());
  const fs::path target = documents() / "export.pvnj";
  // Existing content lets the test tell a replaced target from an untouched one.
  std::ofstream(target) << "old";
  ModalScript script;
  script.then<CustomGaugeManDlg>(acting([&](CustomGaugeManDlg& manager) {
    select(manager, "Oil");
    savePath = target.string();
    manager.onSaveToFile();
    EXPECT_EQ(savedDefaultName, "Oil");
    EXPECT_EQ(readFile(target), readFile(home.folder() / "Oil.pvnj"));

    // Restores the old content, then removes the source file while its gauge is still listed, so
    // the next export has to fail.
    std::ofstream(target) << "old";
    fs::remove(home.folder() / "Lost.pvnj");
    select(manager, "Lost");
    manager.onSaveToFile();
    EXPECT_EQ(readFile(target), "old") << "a failed copy leaves the target";

    select(manager, "Oil");
    // The parent folder does not exist, so this copy fails as well. Its message names x.pvnj
    // because the extension is added before the copy.
    savePath = (documents() / "no" / "folder" / "x").string();
    manager.onSaveToFile();
    // Still usable: a plain export works.
    savePath = (documents() / "plain").string();
    manager.onSaveToFile();
  }));
  openManager();
  // Two failures, two messages; the successful exports say nothing.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_NE(messages[0].find("Lost.pvnj"), std::string::npos) << messages[0];
  EXPECT_NE(messages[1].find("x.pvnj"), std::string::npos) << messages[1];
  EXPECT_TRUE(fs::exists(documents() / "plain.pvnj")) << "the default extension";
  // Just export.pvnj and plain.pvnj may remain.
  EXPECT_EQ(std::distance(fs::directory_iterator(documents()), fs::directory_iterator()), 2)
      << "no temporary files left";
}

TEST_F(CustomGaugeManager, EscapeClosesTheManager) {
  int refreshes = 0;
  ModalScript script;
  script.then<CustomGaugeManDlg>([](CustomGaugeManDlg& manager) {
    manager.Raise();
    // Gives the list the keyboard focus, so the key starts at a child control and has to reach the
    // dialog's key hook.
    clickAt(manager.gaugeList(), wxPoint(5, 5));
    // The step does not end the dialog itself; Escape has to, or openCustomGaugeManager would not
    // return.
    pressKey(WXK_ESCAPE);
  });
  openCustomGaugeManager(prompts, [&] { ++refreshes; });
  EXPECT_EQ(refreshes, 1);
}

}  // namespace
}  // namespace Pelorvane

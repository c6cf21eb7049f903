#include "shell/document/CPelorvaneQuaysetDoc.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <wx/filedlg.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "controllers/DocumentControls.h"
#include "controls/testing/ModalScript.h"
#include "datamodel/GridLogger.h"
#include "datamodel/uiclients/IUiClient.h"
#include "shell/document/ConfigFileText.h"
#include "shell/document/NewConfigWizard.h"
#include "shell/testing/DocumentFixture.h"

namespace Pelorvane::Quayset {
namespace {

namespace fs = std::filesystem;
using Pelorvane::Testing::ModalScript;
using Pelorvane::Testing::readFile;
using Pelorvane::Testing::runPendingEvents;
using Pelorvane::Testing::writeFile;

constexpr const char* kGatewayJson = R"({"base_model_id":1,"translate_type":3})";

// Far deeper than any stack holds when walked level by level.
std::string deepNesting() { return std::string(200000, '[') + std::string(200000, ']'); }

std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

class DocumentTest : public Testing::DocumentFixture {
 protected:
  fs::path put(const std::string& name, const std::string& content) {
    const fs::path path = folder() / name;
    writeFile(path, content);
    return path;
  }
  // What a folder holds, by name, in order.
  static std::vector<std::string> namesIn(const fs::path& where) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(where)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  // A combo box client of the document with a second item to choose.
  IUiClient* choosableClient(DocumentControls& controls) {
    for (IUiClient* client : controls.registeredControls()) {
      if (client->itemCount() > 1 && client->isVisible()) return client;
    }
    return nullptr;
  }
};

TEST_F(DocumentTest, EveryFramingOfAFileOpensTheSameConfiguration) {
  const std::string text = kGatewayJson;
  const uint8_t length = static_cast<uint8_t>(text.size());
  struct Case {
    const char* name;
    std::string content;
  } cases[] = {
      {"mark", "\xEF\xBB\xBF" + text},
      {"bare", text},
      {"short", bytes({0xFF, length, 0}) + text},
      {"long", bytes({0xFF, 0xFF, 0xFF, length, 0, 0, 0}) + text},
  };
  for (const Case& c : cases) {
    CPelorvaneQuaysetDoc* document = openFile(put(std::string(c.name) + ".pvnc", c.content));
    ASSERT_NE(document, nullptr) << c.name;
    EXPECT_EQ(document->getConfigJson(), text) << c.name;
    EXPECT_EQ(document->title(), std::string(c.name) + " (Offline)");
    ASSERT_TRUE(document->getDocumentControls());
    EXPECT_EQ(document->getDocumentControls()->getBaseModelId(), 1) << c.name;
    EXPECT_EQ(document->getDocumentControls()->getTranslateType(), 3) << c.name;
    EXPECT_FALSE(document->IsModified());
  }
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(documentCount(), 4u);
}

TEST_F(DocumentTest, ModelKeysOfAFileDecideTheDocumentOrRefuseIt) {
  struct Case {
    const char* json;
    int baseModelId;  // -1: refused with "Open document"
    int translateType;
  } cases[] = {
      {R"({"base_model_id":1,"translate_type":0})", 1, defaultDbBuilderTypeForFamily(1)},
      {R"({"base_model_id":1,"translate_type":1})", 1, defaultDbBuilderTypeForFamily(1)},
      {R"({"base_model_id":1,"translate_type":"9"})", 1, 9},
      {R"({"base_model_id":"3"})", 3, 9},
      {R"({"base_model_id":65539})", -1, 0},
      {R"({"base_model_id":"-1"})", -1, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    boxes.shown.clear();
    CPelorvaneQuaysetDoc* document = openFile(put("keys" + std::to_string(n++) + ".pvnc", c.json));
    if (c.baseModelId < 0) {
      EXPECT_EQ(document, nullptr) << c.json;
      ASSERT_EQ(boxes.shown.size(), 1u) << c.json;
      EXPECT_EQ(boxes.shown[0].caption, "Open document");
      continue;
    }
    ASSERT_NE(document, nullptr) << c.json;
    EXPECT_EQ(document->getDocumentControls()->getBaseModelId(), c.baseModelId) << c.json;
    EXPECT_EQ(document->getDocumentControls()->getTranslateType(), c.translateType) << c.json;
  }
}

// Each refusal names the file and says why; nothing of the file stays open.
TEST_F(DocumentTest, ABrokenFileIsRefusedByNameAndLeavesNothing) {
  std::string random;
  for (int i = 0; i < 256; ++i) random.push_back(static_cast<char>((i * 167 + 13) & 0xFF));
  struct Case {
    const char* name;
    std::string content;
    const char* why;  // a part of the box's text after the file's name
  } cases[] = {
      {"empty", "", "holds no configuration"},
      {"mark", "\xEF\xBB\xBF", "holds no configuration"},
      {"truncated", R"({"base_model_id":1,"translate_ty)", "is not a configuration file"},
      {"random", random, "is not a configuration file"},
      // A length past any file's: the bytes that are no UTF-8 go, what is left is still no JSON.
      {"huge", bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}) + "x" + kGatewayJson,
       "is not a configuration file"},
      {"two", bytes({0xFF, 0x41}), "holds no configuration"},
      {"junk", "x" + std::string(kGatewayJson), "is not a configuration file"},
      {"type", R"({"base_model_id":1,"translate_type":99})", "\"translate_type\" 99"},
      {"model", R"({"base_model_id":"abc"})", "\"base_model_id\" \"abc\""},
      {"deep", deepNesting(), "its arrays and objects nest deeper than 256 levels (at byte 257)"},
      {"deepkey", R"({"base_model_id":1,"translate_type":)" + deepNesting() + "}",
       "its arrays and objects nest deeper than 256 levels"},
  };
  for (const Case& c : cases) {
    boxes.shown.clear();
    const fs::path file = put(std::string(c.name) + ".pvnc", c.content);
    EXPECT_EQ(openFile(file), nullptr) << c.name;
    ASSERT_EQ(boxes.shown.size(), 1u) << c.name;
    EXPECT_EQ(boxes.shown[0].caption, "Open document");
    const std::string& text = boxes.shown[0].text;
    EXPECT_TRUE(text.starts_with("'" + file.string() + "' cannot be opened: ")) << text;
    EXPECT_NE(text.find(c.why), std::string::npos) << c.name << ": " << text;
    // Text the window system can show: a file's raw bytes quoted in it would leave the box empty.
    EXPECT_TRUE(wxString::FromUTF8(text).utf8_string() == text) << c.name;
    EXPECT_FALSE(controller->hasDocument(std::string(c.name) + " (Offline)"));
  }
  EXPECT_EQ(documentCount(), 0u);
  EXPECT_EQ(frame->GetNotebook()->GetPageCount(), 0u);
}

TEST_F(DocumentTest, ASecondFileOfTheSameNameIsRefusedByName) {
  ASSERT_NE(openFile(put("Boat.pvnc", kGatewayJson)), nullptr);
  fs::create_directories(folder() / "other");
  const fs::path second = put("other/Boat.pvnc", kGatewayJson);
  EXPECT_EQ(openFile(second), nullptr);
  runPendingEvents();
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].caption, "Open document");
  EXPECT_EQ(boxes.shown[0].text, "'" + second.string() +
                                     "' cannot be opened: a configuration named 'Boat' is already "
                                     "open. Close it first to open this file.");
  EXPECT_EQ(documentCount(), 1u);
  // The refused second leaves the first's controls in place.
  EXPECT_NO_THROW(controller->getDocDescription("Boat (Offline)"));
}

// A byte that is no UTF-8 inside a text of the file is dropped, as applying the file drops it:
// the file opens, and its view applies it without a word.
TEST_F(DocumentTest, BytesThatAreNoUtf8InATextAreDroppedAndTheFileOpens) {
  struct Case {
    const char* name;
    const char* bytes;
  } cases[] = {
      {"stray", "\xFF"},   {"continuation", "\x80"},       {"overlong", "\xC0\xAF"},
      {"cut", "\xE2\x82"}, {"beyond", "\xF5\x80\x80\x80"},
  };
  for (const Case& c : cases) {
    boxes.shown.clear();
    const std::string text = std::string(R"({"_generator":"Pelorvane )") + c.bytes +
                             R"( Quayset","base_model_id":1,"translate_type":3})";
    CPelorvaneQuaysetDoc* document = openFile(put(std::string(c.name) + ".pvnc", text));
    runPendingEvents();
    ASSERT_NE(document, nullptr) << c.name << ": " << boxes.lastText();
    EXPECT_TRUE(boxes.shown.empty()) << c.name << ": " << boxes.lastText();
    EXPECT_EQ(document->getDocumentControls()->getBaseModelId(), 1) << c.name;
    EXPECT_EQ(document->getDocumentControls()->getTranslateType(), 3) << c.name;
  }
  EXPECT_EQ(documentCount(), std::size(cases));
  // A length prefix that does not fit the file is no UTF-8 either: what follows it opens.
  CPelorvaneQuaysetDoc* prefixed = openFile(
      put("prefixed.pvnc", bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}) + kGatewayJson));
  ASSERT_NE(prefixed, nullptr) << boxes.lastText();
  EXPECT_EQ(prefixed->getDocumentControls()->getTranslateType(), 3);
}

// The page of a closed document goes when the window system is next idle; its name is free at
// once, so the same file opens again straight away.
TEST_F(DocumentTest, AClosedFileOpensAgainAtOnce) {
  const auto path = put("Boat.pvnc", kGatewayJson);
  CPelorvaneQuaysetDoc* first = openFile(path);
  ASSERT_NE(first, nullptr);
  runPendingEvents();
  ASSERT_TRUE(documents->CloseDocument(first));
  EXPECT_NE(openFile(path), nullptr);
  runPendingEvents();
  EXPECT_EQ(documentCount(), 1u);
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(DocumentTest, TheFirstFileNamedOnTheCommandLineIsOpened) {
  const fs::path file = put("Start.pvnc", kGatewayJson);
  fs::create_directories(folder() / "dir.pvnc");
  // A name that is no file the program can open is said, not passed over.
  const std::string dir = (folder() / "dir.pvnc").string();
  EXPECT_FALSE(documents->openCommandLineFile({"--serial-port", "/dev/null", dir, file.string()}));
  EXPECT_EQ(documentCount(), 0u);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "'" + dir + "' cannot be opened: it is a folder, not a file.");
  boxes.shown.clear();
  EXPECT_TRUE(documents->openCommandLineFile({"--serial-port", "/dev/null", file.string()}));
  EXPECT_TRUE(boxes.shown.empty()) << boxes.lastText();
  ASSERT_EQ(documentCount(), 1u);
  EXPECT_EQ(ui->getCurrentCommand(), 10003);
  EXPECT_EQ(activeTabText(), "Start (Offline)");
  EXPECT_FALSE(documents->openCommandLineFile({put("Bad.pvnc", "{").string()}));
}

// Chosen in the open prompt over an open document, or named on the command line, a file nested
// far too deep is refused in a box naming it and opens nothing; the open document stays as it
// was, and a file nested no deeper than a person would write opens.
TEST_F(DocumentTest, ADeeplyNestedFileIsRefusedByNameAndTheOpenDocumentStays) {
  CPelorvaneQuaysetDoc* open = openFile(put("Open.pvnc", kGatewayJson));
  ASSERT_NE(open, nullptr);
  runPendingEvents();
  const std::string openText = open->getConfigJson();
  const fs::path top = put("Top.pvnc", deepNesting());
  // The object is the first level: its 256th bracket is one too many.
  const fs::path underKey =
      put("Key.pvnc", R"({"base_model_id":1,"translate_type":)" + deepNesting() + "}");
  for (const fs::path& file : {top, underKey}) {
    boxes.shown.clear();
    nextPath = file.string();
    ui->setCurrentCommand(10003);
    EXPECT_EQ(documents->CreateDocument(wxString(), 0), nullptr) << file;
    ASSERT_EQ(boxes.shown.size(), 1u) << file;
    EXPECT_EQ(boxes.shown[0].text, "'" + file.string() + "' cannot be opened: its arrays and "
                                    "objects nest deeper than 256 levels (at byte " +
                                        std::to_string(file == top ? 257 : 292) + ")");
    boxes.shown.clear();
    EXPECT_FALSE(documents->openCommandLineFile({"--serial-port", "/dev/null", file.string()}));
    ASSERT_EQ(boxes.shown.size(), 1u) << file;
    EXPECT_TRUE(boxes.shown[0].text.starts_with("'" + file.string() + "' cannot be opened: "));
    EXPECT_EQ(documentCount(), 1u);
    EXPECT_EQ(open->getConfigJson(), openText);
  }
  boxes.shown.clear();
  EXPECT_NE(openFile(put("Shallow.pvnc",
                         R"({"base_model_id":1,"translate_type":3,"note":[[{"a":[[1]]}]]})")),
            nullptr);
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(documentCount(), 2u);
}

TEST_F(DocumentTest, SavingToAnotherFileKeepsTheFirstAndOpensTheSecond) {
  const fs::path a = put("A.pvnc", kGatewayJson);
  CPelorvaneQuaysetDoc* first = openFile(a);
  ASSERT_NE(first, nullptr);
  nextPath = (folder() / "B.pvnc").string();
  EXPECT_TRUE(first->onFileSaveCommand());
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_FALSE(prompts[0].open);
  // A save may name a new file and asks before overwriting one.
  EXPECT_NE(prompts[0].style & wxFD_OVERWRITE_PROMPT, 0);
  EXPECT_EQ(prompts[0].style & wxFD_FILE_MUST_EXIST, 0);
  EXPECT_EQ(prompts[0].initialPath, a.string());
  ASSERT_EQ(documentCount(), 2u);
  EXPECT_EQ(first->title(), "A (Offline)");
  EXPECT_EQ(first->GetFilename(), a.string());
  EXPECT_TRUE(controller->hasDocument("B (Offline)"));

  const std::string written = readFile(folder() / "B.pvnc");
  EXPECT_EQ(written.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_EQ(configFileText(written), first->getConfigJson());
  // The prompt starts in the folder of the last confirmed choice.
  EXPECT_EQ(documents->documentsFolder(), folder().string() + "/");

  // Saving to its own file again opens nothing new.
  nextPath = a.string();
  EXPECT_TRUE(first->onFileSaveCommand());
  EXPECT_EQ(documentCount(), 2u);
}

TEST_F(DocumentTest, TheOpenPromptStartsInTheDocumentsFolderThenWhereTheLastChoiceWas) {
  fs::create_directories(folder() / "boats");
  const fs::path file = put("boats/Yawl.pvnc", kGatewayJson);
  nextPath = file.string();
  ui->setCurrentCommand(10003);
  ASSERT_NE(documents->CreateDocument(wxString(), 0), nullptr);
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_TRUE(prompts[0].open);
  EXPECT_EQ(prompts[0].initialPath, folder().string() + "/");
  EXPECT_NE(prompts[0].style & wxFD_FILE_MUST_EXIST, 0);
  EXPECT_EQ(documents->documentsFolder(), (folder() / "boats").string() + "/");

  // A cancelled prompt opens nothing and keeps the folder.
  nextPath.clear();
  EXPECT_EQ(documents->CreateDocument(wxString(), 0), nullptr);
  ASSERT_EQ(prompts.size(), 2u);
  EXPECT_EQ(prompts[1].initialPath, (folder() / "boats").string() + "/");
  EXPECT_EQ(documentCount(), 1u);
}

TEST_F(DocumentTest, ASaveWithoutDataFailsAndLeavesTheFileAsItWas) {
  const fs::path a = put("Keep.pvnc", kGatewayJson);
  CPelorvaneQuaysetDoc* document = openFile(a);
  ASSERT_NE(document, nullptr);
  // The controller no longer knows the document, so it answers with nothing to save.
  controller->closeDoc(document->title());
  EXPECT_FALSE(document->DoSave(a.string()));
  EXPECT_EQ(readFile(a), kGatewayJson);
  EXPECT_EQ(namesIn(folder()), std::vector<std::string>{"Keep.pvnc"});
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].caption, "Save configuration");
  EXPECT_EQ(boxes.shown[0].text, "The configuration could not be saved to '" + a.string() +
                                     "': document name:Keep (Offline) not found");
}

// Every way a file cannot be written: the box names the file and says why in the system's words,
// the document stays changed, and nothing half written is left, nor replaces the old file.
TEST_F(DocumentTest, ASaveThatCannotBeWrittenSaysWhyAndTheDocumentStaysChanged) {
  const fs::path kept = put("Kept.pvnc", kGatewayJson);
  writeFile(folder() / "Plain", "a file, not a folder");
  fs::create_directories(folder() / "Taken.pvnc");
  struct Case {
    fs::path target;
    const char* why;
  } cases[] = {
      {folder() / "Gone" / "Lost.pvnc", "No such file or directory."},
      {folder() / "Plain" / "Lost.pvnc", "Not a directory."},
      {folder() / "Taken.pvnc", "Is a directory."},
  };
  CPelorvaneQuaysetDoc* document = openFile(kept);
  ASSERT_NE(document, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target.string());
    boxes.shown.clear();
    document->Modify(true);
    nextPath = c.target.string();
    EXPECT_FALSE(document->onFileSaveCommand());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].caption, "Save configuration");
    EXPECT_EQ(boxes.shown[0].text, "The configuration could not be saved to '" +
                                       c.target.string() + "': " + c.why);
    EXPECT_TRUE(document->IsModified());
  }
  EXPECT_EQ(namesIn(folder()), (std::vector<std::string>{"Kept.pvnc", "Plain", "Taken.pvnc"}));
  EXPECT_TRUE(fs::is_empty(folder() / "Taken.pvnc"));
  EXPECT_EQ(readFile(kept), kGatewayJson);
  EXPECT_EQ(documentCount(), 1u);
}

TEST_F(DocumentTest, WarningsStopTheSaveCommands) {
  CPelorvaneQuaysetDoc* document = openFile(put("Warned.pvnc", kGatewayJson));
  ASSERT_NE(document, nullptr);
  document->setHasWarnings(true);
  nextPath = (folder() / "Out.pvnc").string();
  EXPECT_FALSE(document->onFileSaveCommand());
  EXPECT_TRUE(prompts.empty());
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].caption, "Save configuration");
  EXPECT_EQ(boxes.shown[0].text,
            "Please fix warnings in active configuration first ('Warned (Offline)')");
}

TEST_F(DocumentTest, AChangedValueMarksTheDocumentModifiedAndTheOldValueClearsIt) {
  CPelorvaneQuaysetDoc* document = openFile(put("Engine.pvnc", R"({"base_model_id":3})"));
  ASSERT_NE(document, nullptr);
  const std::string title = document->title();
  controller->publishControlsData(title);  // the first data is the reference
  IUiClient* client = choosableClient(*document->getDocumentControls());
  ASSERT_NE(client, nullptr);
  const std::string before = client->getValue();
  const std::string other = client->itemText(0) == before ? client->itemText(1) : client->itemText(0);

  controller->changeControlValue(title, client->getControlName(), other);
  EXPECT_TRUE(document->IsModified());
  controller->changeControlValue(title, client->getControlName(), before);
  EXPECT_FALSE(document->IsModified());

  // Messages for another document change nothing here.
  controller->docUpdateSignal.emit("Other (Offline)", R"({"type":"selected_data"})");
  controller->docErrorSignal.emit("Other (Offline)", R"({"error_caption":"x","error_description":"y"})");
  EXPECT_TRUE(boxes.shown.empty());
  controller->docErrorSignal.emit(title, R"({"error_caption":"Caption","error_description":"Text"})");
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].caption, "Caption");
  EXPECT_EQ(boxes.shown[0].text, "Text");
}

TEST_F(DocumentTest, ABrokenMessageIsShownAndLeavesTheDocument) {
  CPelorvaneQuaysetDoc* document = openFile(put("Msg.pvnc", kGatewayJson));
  ASSERT_NE(document, nullptr);
  controller->docUpdateSignal.emit(document->title(), "{not json");
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].caption, "CPelorvaneQuaysetDoc::onUpdateData");
  EXPECT_EQ(boxes.shown[0].text.rfind("invalid JSON with Error:'", 0), 0u);
}

class NewDocumentTest : public DocumentTest {
 protected:
  // Runs New Config with the wizard acting as given.
  CPelorvaneQuaysetDoc* newConfig(std::function<void(NewConfigWizard&)> act) {
    ui->setCurrentCommand(10000);
    ui->setNewConfigName("");
    ModalScript script;
    script.then<NewConfigWizard>(std::move(act));
    return dynamic_cast<CPelorvaneQuaysetDoc*>(documents->CreateNewDocument());
  }
  static void choose(NewConfigWizard& wizard, const std::string& type, const std::string& name) {
    DeviceConfigPage& page = *wizard.page();
    for (unsigned i = 0; i < page.typeList()->GetCount(); ++i) {
      if (page.typeList()->GetString(i).utf8_string() == type) page.typeList()->SetSelection(i);
    }
    wxCommandEvent changed(wxEVT_CHOICE, DeviceConfigPage::kTypeId);
    page.typeList()->ProcessWindowEvent(changed);
    page.nameBox()->SetValue(wxString::FromUTF8(name));
    wizard.onOk();
  }
  std::string typeName(int family) {
    for (const auto& group : ui->getBaseConfigurationGroups()) {
      if (group.presetNumber == family) return group.text;
    }
    return {};
  }
};

TEST_F(NewDocumentTest, TheWizardMakesAnOfflineDocumentInATabOfItsName) {
  std::vector<std::string> types;
  CPelorvaneQuaysetDoc* document = newConfig([&](NewConfigWizard& wizard) {
    DeviceConfigPage& page = *wizard.page();
    EXPECT_TRUE(page.typeList()->IsEnabled());
    EXPECT_TRUE(page.startList()->IsEnabled());
    EXPECT_TRUE(page.nameBox()->IsEnabled());
    for (unsigned i = 0; i < page.typeList()->GetCount(); ++i) {
      types.push_back(page.typeList()->GetString(i).utf8_string());
    }
    EXPECT_EQ(page.infoText()->GetLabel().Left(24), "New device configuration");
    choose(wizard, typeName(1), "Mast");
    // The current configuration is offered only where there is one.
    for (unsigned i = 0; i < page.startList()->GetCount(); ++i) {
      EXPECT_NE(page.startList()->GetString(i), " Current device configuration");
    }
  });
  EXPECT_TRUE(std::is_sorted(types.begin(), types.end()));
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(document->title(), "Mast (Offline)");
  EXPECT_EQ(activeTabText(), "Mast (Offline)");
  EXPECT_EQ(viewOf(document)->frame()->GetTitle(), "Mast (Offline)");
  EXPECT_EQ(document->getDocumentControls()->getBaseModelId(), 1);
  EXPECT_TRUE(controller->hasDocument("Mast (Offline)"));
  EXPECT_EQ(ui->getNewConfigName(), "Mast");

  // Closing the tab takes the document out of the controller.
  viewOf(document)->frame()->Close();
  runPendingEvents();
  EXPECT_FALSE(controller->hasDocument("Mast (Offline)"));
  EXPECT_EQ(documentCount(), 0u);
}

TEST_F(NewDocumentTest, TheWizardRefusesAnEmptyOpenOrUnusableNameAndCancelMakesNothing) {
  ASSERT_NE(newConfig([&](NewConfigWizard& wizard) { choose(wizard, typeName(1), "Mast"); }), nullptr);
  boxes.shown.clear();
  CPelorvaneQuaysetDoc* second = newConfig([&](NewConfigWizard& wizard) {
    choose(wizard, typeName(1), "");
    choose(wizard, typeName(1), "Test boat/1");
    choose(wizard, typeName(1), "Deck: <aft>");
    choose(wizard, typeName(3), "Mast");
    EXPECT_EQ(wizard.page()->nameBox()->GetValue(), "Mast");
    // Thirty characters at most.
    wizard.page()->nameBox()->SetValue(std::string(31, 'x'));
    wizard.page()->nameBox()->ChangeValue(wxString());
    wizard.EndModal(wxID_CANCEL);
  });
  EXPECT_EQ(second, nullptr);
  ASSERT_EQ(boxes.shown.size(), 4u);
  for (const MessageBoxRequest& box : boxes.shown) EXPECT_EQ(box.caption, "Config wizard");
  EXPECT_EQ(boxes.shown[0].text, "Please enter valid name");
  EXPECT_EQ(boxes.shown[1].text,
            "A configuration name cannot contain '/', as it becomes the file name. Please choose "
            "another name");
  EXPECT_EQ(boxes.shown[2].text,
            "A configuration name cannot contain ':', '<' and '>', as it becomes the file name. "
            "Please choose another name");
  EXPECT_EQ(boxes.shown[3].text, "The config: 'Mast' is already opened");
  EXPECT_EQ(documentCount(), 1u);
}

TEST_F(NewDocumentTest, EditModeOffersTheCurrentConfigurationOnlyForADatabaseThatIsNotBlank) {
  CPelorvaneQuaysetDoc* document =
      newConfig([&](NewConfigWizard& wizard) { choose(wizard, typeName(1), "Edited"); });
  ASSERT_NE(document, nullptr);
  for (bool blank : {true, false}) {
    std::vector<std::string> starts;
    ModalScript script;
    script.then<NewConfigWizard>([&](NewConfigWizard& wizard) {
      DeviceConfigPage& page = *wizard.page();
      EXPECT_FALSE(page.typeList()->IsEnabled());
      EXPECT_FALSE(page.nameBox()->IsEnabled());
      EXPECT_TRUE(page.startList()->IsEnabled());
      EXPECT_EQ(page.nameBox()->GetValue(), "Edited");
      for (unsigned i = 0; i < page.startList()->GetCount(); ++i) {
        starts.push_back(page.startList()->GetString(i).utf8_string());
      }
      wizard.onOk();
    });
    int base = 1;
    int type = 0;
    EXPECT_EQ(document->runConfigWizard(nullptr, "Edit Device Configuration", false, true, blank,
                                        base, type),
              wxID_OK);
    const bool offersCurrent =
        std::find(starts.begin(), starts.end(), " Current device configuration") != starts.end();
    EXPECT_EQ(offersCurrent, !blank);
  }
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(NewDocumentTest, ClosingTheMainWindowAsksForAModifiedDocumentAndCancelKeepsItRunning) {
  CPelorvaneQuaysetDoc* document =
      newConfig([&](NewConfigWizard& wizard) { choose(wizard, typeName(1), "Asked"); });
  ASSERT_NE(document, nullptr);
  document->Modify(true);
  boxes.answerWith(kIdCancel);
  EXPECT_FALSE(frame->Close());
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "Save changes to Asked (Offline)?");
  EXPECT_EQ(boxes.shown[0].style, kMbYesNoCancel | kMbIconQuestion);
  runPendingEvents();
  EXPECT_TRUE(frame->IsShown());
  EXPECT_EQ(documentCount(), 1u);
  EXPECT_TRUE(controller->hasDocument("Asked (Offline)"));

  // Yes saves through the prompt, proposing the configuration's name in the documents folder.
  boxes.answerWith(kIdYes);
  nextPath = (folder() / "Asked.pvnc").string();
  EXPECT_TRUE(documents->CloseDocuments(false));
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts[0].initialPath, (folder() / "Asked.pvnc").string());
  EXPECT_TRUE(fs::exists(folder() / "Asked.pvnc"));
  EXPECT_EQ(documentCount(), 0u);
}

// Yes to "Save changes" with a save that fails keeps the program, the document and the question's
// answer honest: the box says why, and nothing closes.
TEST_F(NewDocumentTest, ClosingWithASaveThatFailsSaysWhyAndKeepsTheDocument) {
  CPelorvaneQuaysetDoc* document =
      newConfig([&](NewConfigWizard& wizard) { choose(wizard, typeName(1), "Unsaved"); });
  ASSERT_NE(document, nullptr);
  document->Modify(true);
  boxes.answerWith(kIdYes);
  nextPath = (folder() / "Gone" / "Unsaved.pvnc").string();
  EXPECT_FALSE(frame->Close());
  ASSERT_EQ(boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.shown[0].text, "Save changes to Unsaved (Offline)?");
  EXPECT_EQ(boxes.shown[1].text, "The configuration could not be saved to '" + nextPath +
                                     "': No such file or directory.");
  runPendingEvents();
  EXPECT_TRUE(frame->IsShown());
  EXPECT_EQ(documentCount(), 1u);
  EXPECT_TRUE(document->IsModified());
  EXPECT_TRUE(controller->hasDocument("Unsaved (Offline)"));
  boxes.answerWith(kIdNo);
}

// A document test whose output pane shows the program's message log.
class LoggedDocumentTest : public DocumentTest {
 protected:
  void SetUp() override {
    messageLog = std::make_shared<GridLogger>();
    DocumentTest::SetUp();
  }
  // What the program saves for a document of the kind opened from `text`: its view has drawn its
  // controls and lists, so the file holds every row and setting.
  std::string savedAs(const std::string& name, const std::string& text) {
    CPelorvaneQuaysetDoc* document = openFile(put(name + ".pvnc", text));
    if (document == nullptr) return {};
    controller->getSelectedDataForDoc(document->title());
    std::string saved = document->getConfigJson();
    documents->CloseDocument(document);
    runPendingEvents();
    return saved;
  }
};

// A file the program saved, one value then changed by hand to the wrong kind or beyond its range,
// opens no document: the box names the file and the key and says what is wrong, the output pane
// shows the same as a failed line, and the controller holds nothing of it. The file as saved
// opens.
TEST_F(LoggedDocumentTest, AFileThatCannotBeAppliedWholeOpensNoDocumentAndSaysWhy) {
  const nlohmann::json gateway = nlohmann::json::parse(savedAs("Gateway", kGatewayJson));
  const nlohmann::json engine = nlohmann::json::parse(savedAs("Engine", R"({"base_model_id":3})"));
  ASSERT_EQ(gateway["controls_selected_data"].size(), 2u) << "the view showed both lists";
  ASSERT_FALSE(engine["controls_selected_data"].empty());
  ASSERT_EQ(documentCount(), 0u);
  runPendingEvents();
  const size_t pages = frame->GetNotebook()->GetPageCount();
  struct Case {
    const char* name;
    const nlohmann::json& saved;
    std::function<void(nlohmann::json&)> change;
    const char* why;  // a part of the box's text after the file's name
  } cases[] = {
      {"Lists", gateway, [](nlohmann::json& f) { f["controls_selected_data"] = "abc"; },
       R"("controls_selected_data" "abc" is not a list of tables)"},
      {"Rate", gateway,
       [](nlohmann::json& f) {
         f["controls_selected_data"][0]["rows"][0]["tx_rate"] = 1000000000000;
       },
       R"("tx_rate" 1000000000000 is not a transmit period from 0 to 65535 ms)"},
      {"Baud", gateway, [](nlohmann::json& f) { f["serial_baud_rate"] = "banana"; },
       R"("serial_baud_rate" "banana" is not one of its choices)"},
      {"Entries", engine, [](nlohmann::json& f) { f["controls_selected_data"] = "abc"; },
       R"("controls_selected_data" "abc" is not a list of controls)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.shown.clear();
    const uint64_t linesBefore = messageLog->getRowCount();
    nlohmann::json file = c.saved;
    c.change(file);
    const fs::path path = put(std::string(c.name) + ".pvnc", configFileBytes(file.dump()));
    EXPECT_EQ(openFile(path), nullptr);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].caption, "Open document");
    const std::string& text = boxes.shown[0].text;
    EXPECT_TRUE(text.starts_with("'" + path.string() + "' cannot be opened: ")) << text;
    EXPECT_NE(text.find(c.why), std::string::npos) << text;
    uint64_t line = linesBefore;
    while (line < messageLog->getRowCount() && messageLog->getCellText(line, "Result") != text) {
      ++line;
    }
    ASSERT_LT(line, messageLog->getRowCount()) << "the output pane says it too";
    EXPECT_EQ(messageLog->getRowBackground(line), LogGridTable::rowColour(-1)) << "a failed line";
    EXPECT_FALSE(controller->hasDocument(std::string(c.name) + " (Offline)"));
    EXPECT_EQ(documentCount(), 0u);
    EXPECT_EQ(frame->GetNotebook()->GetPageCount(), pages);
  }
  boxes.shown.clear();
  EXPECT_NE(openFile(put("Whole.pvnc", configFileBytes(gateway.dump()))), nullptr);
  EXPECT_NE(openFile(put("Kept.pvnc", configFileBytes(engine.dump()))), nullptr);
  EXPECT_TRUE(boxes.shown.empty()) << boxes.lastText();
  EXPECT_EQ(documentCount(), 2u);
}

// A file that cannot be had at all is refused in the system's words, with the file's name, in a
// box and as a failed line of the output pane; the document already open stays as it was.
TEST_F(LoggedDocumentTest, AFileThatCannotBeReadIsRefusedWithTheSystemsReason) {
  CPelorvaneQuaysetDoc* open = openFile(put("Open.pvnc", kGatewayJson));
  ASSERT_NE(open, nullptr);
  runPendingEvents();
  const std::string openJson = open->getConfigJson();
  writeFile(folder() / "Plain", "a file, not a folder");
  fs::create_directories(folder() / "Folder.pvnc");
  fs::create_symlink("Loop.pvnc", folder() / "Loop.pvnc");
  ASSERT_EQ(::mkfifo((folder() / "Pipe.pvnc").c_str(), 0600), 0);
  struct Case {
    fs::path path;
    const char* why;
  } cases[] = {
      {folder() / "Missing.pvnc", "it cannot be read: No such file or directory."},
      {folder() / "Plain" / "Under.pvnc", "it cannot be read: Not a directory."},
      {folder() / "Loop.pvnc", "it cannot be read: Too many levels of symbolic links."},
      {folder() / (std::string(300, 'n') + ".pvnc"), "it cannot be read: File name too long."},
      {folder() / "Folder.pvnc", "it is a folder, not a file."},
      {folder() / "Pipe.pvnc", "it is not a plain file."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    boxes.shown.clear();
    const uint64_t linesBefore = messageLog->getRowCount();
    EXPECT_EQ(openFile(c.path), nullptr);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].caption, "Open document");
    const std::string expected = "'" + c.path.string() + "' cannot be opened: " + c.why;
    EXPECT_EQ(boxes.shown[0].text, expected);
    uint64_t line = linesBefore;
    while (line < messageLog->getRowCount() &&
           messageLog->getCellText(line, "Result") != expected) {
      ++line;
    }
    ASSERT_LT(line, messageLog->getRowCount()) << "the output pane says it too";
    EXPECT_EQ(messageLog->getRowBackground(line), LogGridTable::rowColour(-1)) << "a failed line";
    EXPECT_EQ(documentCount(), 1u);
    EXPECT_EQ(open->getConfigJson(), openJson);
    EXPECT_FALSE(open->IsModified());
    EXPECT_EQ(activeTabText(), "Open (Offline)");
  }
}

}  // namespace
}  // namespace Pelorvane::Quayset

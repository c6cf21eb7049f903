/*
 * Runs the facade against a real ConfigController, with a recorder taking the message boxes so
 * that a test can read their captions and texts. The tests cover an open document, a name that no
 * document has, the parsing of a send result and a facade without a controller. The recorder is
 * shared by all steps of a test, so its list also proves which calls stayed silent.
 */
#include "shell/app/ConfigFacade.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "controllers/ConfigController.h"
#include "foundation/testing/TempHome.h"
#include "shell/testing/MessageBoxRecorder.h"

namespace Pelorvane::Quayset {
namespace {

using ::testing::IsEmpty;

// The two constants belong together: the expected text quotes the name, so a change to one needs
// the same change in the other.
constexpr const char* kMissing = "Nowhere (Offline)";
constexpr const char* kMissingText = "document name:Nowhere (Offline) not found";

class ConfigFacadeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The empty weak_ptr means that no route handler stands behind the controller; these tests
    // need none.
    controller = std::make_shared<ConfigController>(nullptr, std::weak_ptr<RouteHandler>());
    facade.setController(controller);
  }
  void TearDown() override { facade.setController(nullptr); }

  // Captions in the order the boxes were shown, so a comparison checks order and count as well.
  std::vector<std::string> captions() const {
    std::vector<std::string> out;
    for (const MessageBoxRequest& box : boxes.shown) out.push_back(box.caption);
    return out;
  }

  Pelorvane::Testing::TempHome home;
  Testing::MessageBoxRecorder boxes;
  std::shared_ptr<ConfigController> controller;
  ConfigFacade facade;
};

TEST_F(ConfigFacadeTest, AnOpenDocumentIsServed) {
  // Created as "Engine" without a device, the document is addressed as "Engine (Offline)" from
  // here on, while the uniqueness check takes the bare name.
  controller->createDocument("Engine", nullptr, 7, 10, false);
  const std::string name = "Engine (Offline)";
  EXPECT_FALSE(facade.isNewConfigNameUnique("Engine", nullptr));
  EXPECT_TRUE(facade.isNewConfigNameUnique("Other", nullptr));
  // This false is the controller's answer and not a failure, since the test ends with no box
  // shown.
  EXPECT_FALSE(facade.isDocSync(name));
  // The old text shows that both strings were really replaced.
  std::string description = "stale", sync = "stale";
  facade.getDocDescription(name, description, sync);
  EXPECT_NE(description, "stale");
  EXPECT_NE(sync, "stale");
  facade.changeGrid(name);
  EXPECT_TRUE(facade.closeDoc(name));
  EXPECT_FALSE(controller->hasDocument(name));
  EXPECT_THAT(boxes.shown, IsEmpty());
}

// Each failure is shown once, captioned with its operation, with the controller's own text,
// and answers neutrally; a lost focus edit stays silent.
TEST_F(ConfigFacadeTest, FailuresAreShownWithTheOperationAndGiveNeutralResults) {
  std::string description = "stale", sync = "stale";
  facade.getDocDescription(kMissing, description, sync);
  EXPECT_EQ(description, "");
  EXPECT_EQ(sync, "");
  EXPECT_FALSE(facade.isDocSync(kMissing));
  EXPECT_FALSE(facade.changeControlValue(kMissing, "serial_baud_rate", "38400"));
  facade.changeGrid(kMissing);
  EXPECT_FALSE(facade.applyControlSelection(kMissing, "serial_baud_rate", "38400"));
  // Five calls failed but four captions are expected: applyControlSelection is the silent one.
  EXPECT_EQ(captions(), (std::vector<std::string>{"getDocDescription", "isDocSync",
                                                  "changeControlValue", "changeGrid"}));
  for (const MessageBoxRequest& box : boxes.shown) EXPECT_EQ(box.text, kMissingText);
}

TEST_F(ConfigFacadeTest, NewDocumentNameIsTakenFromTheSendResult) {
  struct Case {
    const char* json;
    const char* name;
    bool shown;
  };
  const Case cases[] = {
      {R"j({"new_doc_name":"Engine (SID 12345)"})j", "Engine (SID 12345)", false},
      {R"({"other":1})", "", true},
      {R"({"new_doc_name":7})", "", true},
      {R"({"new_doc_name":"A"} // note)", "", true},
      {"not json", "", true},
  };
  for (const Case& c : cases) {
    // Cleared for each case, or the count below would include the boxes of earlier cases.
    boxes.shown.clear();
    EXPECT_EQ(facade.extractNewDocName(c.json), c.name) << c.json;
    // Has to stop the test on a mismatch, because the next check reads the first box.
    ASSERT_EQ(boxes.shown.size(), c.shown ? 1u : 0u) << c.json;
    if (c.shown) {
      EXPECT_EQ(boxes.shown[0].caption, "extractNewDocName");
    }
  }
}

TEST_F(ConfigFacadeTest, WithoutAControllerEveryOperationFailsWithABox) {
  facade.setController(nullptr);
  EXPECT_FALSE(facade.closeDoc("Engine (Offline)"));
  EXPECT_FALSE(facade.isNewConfigNameUnique("Engine", nullptr));
  // Silent without a controller too, so it adds no caption below.
  EXPECT_FALSE(facade.applyControlSelection("Engine (Offline)", "a", "b"));
  EXPECT_EQ(captions(), (std::vector<std::string>{"closeDoc", "isNewConfigNameUnique"}));
}

}  // namespace
}  // namespace Pelorvane::Quayset

#include "shell/document/DocumentSnapshot.h"

#include <gtest/gtest.h>

#include "controllers/HRBDocumentControls.h"
#include "datamodel/uiclients/IUiClient.h"
#include "foundation/testing/TempHome.h"

namespace Pelorvane::Quayset {
namespace {

TEST(DocumentSnapshotTest, AnUnchangedDocumentMatchesAndAListLongerThanTheReferenceDiffers) {
  Pelorvane::Testing::TempHome home;
  HRBDocumentControls controls("Deck", "Deck (Offline)", nullptr, false, 3);
  nlohmann::json description = nlohmann::json::array();
  controls.createGlobalControls(description);
  ASSERT_FALSE(controls.registeredControls().empty());

  DocumentSnapshot snapshot;
  snapshot.take(controls);
  EXPECT_EQ(snapshot.controlValues().size(), controls.registeredControls().size());
  EXPECT_FALSE(snapshot.differs(controls));

  // A reference taken before the controls were registered is shorter: that counts as changed,
  // never as a read past its end.
  DocumentSnapshot empty;
  EXPECT_TRUE(empty.differs(controls));
  snapshot.clear();
  EXPECT_TRUE(snapshot.differs(controls));
}

}  // namespace
}  // namespace Pelorvane::Quayset

/*
 * Checks the texts and codes that DesktopErr carries, and the record of the operation a thread is
 * in. The second group runs on threads of its own, each joined before its test ends, so the texts
 * it enters are set and read on one fresh thread.
 */
#include "foundation/DesktopErr.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "foundation/GuardedOperation.h"
#include "foundation/ZVRErrorCode.h"

namespace Pelorvane {

TEST(DesktopErr, CodeOnlyHasEmptyWhatAndPrefixedMessage) {
  DesktopErr err(ZVR_DEVICE_NOT_FOUND);
  EXPECT_EQ(err.code(), -4499);
  EXPECT_STREQ(err.what(), "");
  EXPECT_EQ(err.message(), "DesktopErr: ");
  EXPECT_EQ(err.source(), "");
  EXPECT_EQ(err.externalError(), 0);
}

// The copy is thrown and caught as std::runtime_error, so what() must survive through the base
// class as well.
TEST(DesktopErr, KeepsGivenTextsAndSurvivesCopy) {
  DesktopErr err(-3, "x", "IntelHexParser::parseLine", 5);
  DesktopErr copy(err);
  EXPECT_STREQ(copy.what(), "x");
  EXPECT_EQ(copy.message(), "x");
  EXPECT_EQ(copy.source(), "IntelHexParser::parseLine");
  EXPECT_EQ(copy.externalError(), 5);
  try {
    throw copy;
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "x");
  }
}

TEST(GuardedOperation, LongTextIsCutAt127) {
  std::thread([] {
    std::string longText(200, 'a');
    enterGuardedOperation(longText.c_str());
    EXPECT_EQ(std::string(currentGuardedOperation()), std::string(127, 'a'));
    enterGuardedOperation(nullptr);
    EXPECT_STREQ(currentGuardedOperation(), "");
  }).join();
}

TEST(GuardedOperation, RestoreBringsBackThreadTextButKeepsProcessText) {
  std::thread([] {
    enterGuardedOperation("A");
    // Entering returns the text it replaces, and restoring needs that value. Afterwards the
    // current text is A again, while the last one entered stays B.
    GuardedOperationText_s prev = enterGuardedOperation("B");
    EXPECT_STREQ(prev.text, "A");
    restoreGuardedOperation(prev);
    EXPECT_STREQ(currentGuardedOperation(), "A");
    EXPECT_STREQ(lastGuardedOperation(), "B");
  }).join();
}

}  // namespace Pelorvane

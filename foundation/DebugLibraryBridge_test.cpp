/*
 * Drives the debug hook end to end, through the bridge to standard error and to a recording
 * logger, and directly with a callback of its own. The hook is process-wide, so each test
 * uninstalls it before it ends; otherwise the next one could miss its announcement or receive
 * foreign lines.
 */
#include "foundation/DebugLibraryBridge.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "foundation/testing/RecordingLogger.h"

namespace Pelorvane {
namespace {

using ::testing::MatchesRegex;

TEST(DebugLibraryBridge, MirrorAnnouncesOnceAndDetachRemovesTheHook) {
  ::testing::internal::CaptureStderr();
  DebugLibraryBridge::attach(nullptr, true);
  DebugLibraryBridge::attach(nullptr, true);  // same settings: not installed again
  debugPrintf(0, "value %d", 5);
  DebugLibraryBridge::attach(nullptr, false);
  debugPrintf(0, "after detach");
  std::string out = ::testing::internal::GetCapturedStderr();
  // The pattern must match the whole capture, so a second announcement or the line printed after
  // detaching would fail it.
  EXPECT_THAT(out, MatchesRegex("\\[TID:[0-9A-F]{4,}\\]\\[ *[0-9]+\\] PDbg>  Callback Installed "
                                "and Ready \\(0x[0-9A-F]{8}\\)\n"
                                "\\[TID:[0-9A-F]{4,}\\]\\[ *[0-9]+\\] value 5\n"));
}

TEST(DebugLibraryBridge, LoggerGetsNegativeLevelsWithPrefix) {
  auto logger = std::make_shared<Testing::RecordingLogger>();
  DebugLibraryBridge::attach(logger, false);
  debugPrintf(-3, "bad %s", "crc");
  debugPrintf(0, "plain");
  DebugLibraryBridge::attach(nullptr, false);
  debugPrintf(-1, "gone");

  auto entries = logger->entries();
  // The announcement is entry 0, which is why the checks start at 1. "gone" comes after detaching
  // and must not be counted.
  ASSERT_EQ(entries.size(), 3u);  // installation, bad crc, plain
  EXPECT_EQ(entries[1].code, -3);
  EXPECT_THAT(entries[1].text,
              MatchesRegex(">> err -3 >> \\[TID:[0-9A-F]+\\]\\[ *[0-9]+\\] bad crc"));
  EXPECT_THAT(entries[2].text, MatchesRegex("\\[TID:[0-9A-F]+\\]\\[ *[0-9]+\\] plain"));
}

TEST(DebugLibraryBridge, HookCutsTextsToItsSize) {
  // Static, so that the lambda can use it without a capture and still convert to a plain function
  // pointer.
  static std::string seen;
  installDebugCallback([](int, const char* line) { seen = line; }, 16);
  debugPrintf(0, "%s", "0123456789abcdefghij");
  EXPECT_THAT(seen, ::testing::EndsWith("] 0123456789abcde"));
  installDebugCallback(nullptr, 0);
  seen.clear();
  debugPrintf(0, "none");
  EXPECT_EQ(seen, "");
}

}  // namespace
}  // namespace Pelorvane

#include "foundation/FileVersion.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "BuildVersion.h"

namespace Pelorvane {

TEST(FileVersion, OwnProgramCarriesTheBuildConstants) {
  FileVersion v;
  ASSERT_TRUE(v.readOwnModule());
  EXPECT_EQ(v.fileVersion(), QUAYSET_VERSION_TEXT);
  EXPECT_EQ(v.fileVersion(),
            fmt::format("{}.{}.{}.{}", QUAYSET_VERSION_MAJOR, QUAYSET_VERSION_MINOR,
                        QUAYSET_VERSION_PATCH, QUAYSET_BUILD_NUMBER));
  EXPECT_EQ(v.productVersion(), QUAYSET_VERSION_TEXT);
  EXPECT_EQ(v.specialBuild(), QUAYSET_BUILD_TEXT);
  EXPECT_EQ(v.productName(), "Pelorvane Quayset");
  EXPECT_EQ(v.originalFileName(), "foundation_tests");
  EXPECT_TRUE(v.comments().empty());
  const auto& parts = v.fileVersionParts();
  EXPECT_EQ(parts[3], QUAYSET_VERSION_MAJOR);
  EXPECT_EQ(parts[2], QUAYSET_VERSION_MINOR);
  EXPECT_EQ(parts[1], QUAYSET_VERSION_PATCH);
  EXPECT_EQ(parts[0], static_cast<uint16_t>(QUAYSET_BUILD_NUMBER));

  ASSERT_TRUE(v.read("/proc/self/exe"));
  EXPECT_EQ(v.fileVersion(), QUAYSET_VERSION_TEXT);
}

TEST(FileVersion, OtherFilesHaveNoVersion) {
  FileVersion v;
  ASSERT_TRUE(v.readOwnModule());
  EXPECT_FALSE(v.read("/bin/sh"));
  EXPECT_TRUE(v.fileVersion().empty()) << "cleared first";
  EXPECT_TRUE(v.companyName().empty());
  EXPECT_EQ(v.fileVersionParts()[3], 0);
  EXPECT_FALSE(v.read("/no/such/file"));
  EXPECT_FALSE(v.read(""));
  int moduleStandIn = 0;
  EXPECT_FALSE(v.readOwnModule(&moduleStandIn));
}

}  // namespace Pelorvane

#include <gtest/gtest.h>

#include "shell/menus/AppCommands.h"

namespace Pelorvane::Quayset {
namespace {

TEST(FirmwareVersionFromFileName, TakesTheNumberAroundTheFirstPointToTheNearestThousandth) {
  struct Case {
    const char* path;
    std::optional<uint32_t> version;
  };
  const Case cases[] = {
      {"/home/u/image_2.100.zip", 2100},
      {"fw2.1.zip", 2100},
      {"C:\\fw\\x_1.009.zip", 1009},  // the product falls just below 1009 in binary
      {"x_1.001.zip", 1001},
      {"9.999.zip", 9999},
      {"release.zip", std::nullopt},
      {".zip", std::nullopt},
      {"/a.b/firmware", std::nullopt},  // only the file name counts
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(versionFromFileName(c.path), c.version);
  }
}

}  // namespace
}  // namespace Pelorvane::Quayset

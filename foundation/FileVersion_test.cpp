#include "foundation/FileVersion.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

namespace Pelorvane {
namespace {

namespace fs = std::filesystem;

// "a.b.c.d" as its four numbers, least significant first like the fixed information; false for
// any other form.
bool parseVersion(const std::string& text, std::array<uint16_t, 4>& parts) {
  unsigned a, b, c, d;
  char end;
  if (std::sscanf(text.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &end) != 4) return false;
  parts = {static_cast<uint16_t>(d), static_cast<uint16_t>(c), static_cast<uint16_t>(b),
           static_cast<uint16_t>(a)};
  return true;
}

// The running program reads as the one program with a version: its texts and numbers agree with
// each other and with what the system says about the file and the machine.
TEST(FileVersion, OwnProgramTextsAndNumbersAgree) {
  FileVersion v;
  ASSERT_TRUE(v.readOwnModule());
  std::array<uint16_t, 4> parts{};
  ASSERT_TRUE(parseVersion(v.fileVersion(), parts)) << v.fileVersion();
  EXPECT_EQ(v.fileVersionParts(), parts);
  EXPECT_EQ(v.productVersion(), v.fileVersion());
  EXPECT_EQ(v.productVersionParts(), parts);
  EXPECT_EQ(v.originalFileName(), program_invocation_short_name);
  EXPECT_EQ(v.productName(), "Pelorvane Quayset");
  EXPECT_EQ(v.companyName(), "Pelorvane");
  EXPECT_TRUE(v.comments().empty()) << "no comments entry: empty, and still read";

  // The special build names the build type and the processor it was built for.
  utsname machine{};
  ASSERT_EQ(uname(&machine), 0);
  const std::string build = v.specialBuild();
  EXPECT_TRUE(build.ends_with(machine.machine)) << build;
#ifdef NDEBUG
  EXPECT_FALSE(build.starts_with("Debug ")) << build;
#else
  EXPECT_TRUE(build.starts_with("Debug ") || build == machine.machine) << build;  // or no type
#endif
  // The private build is the commit it was built from, when there was one.
  EXPECT_EQ(v.privateBuild().find_first_not_of("0123456789abcdef"), std::string::npos)
      << v.privateBuild();
}

// Any path to the running program's file reads its version; another file has none, and a failed
// read leaves no text or version of the previous one.
TEST(FileVersion, OnlyTheProgramsOwnFileHasAVersion) {
  FileVersion own;
  ASSERT_TRUE(own.readOwnModule());
  const fs::path folder = fs::temp_directory_path() / ("fileversion_" + std::to_string(getpid()));
  fs::create_directories(folder);
  const fs::path exe = fs::read_symlink("/proc/self/exe");
  fs::create_symlink(exe, folder / "link");

  for (const fs::path& path : {fs::path("/proc/self/exe"), exe, folder / "link"}) {
    FileVersion v;
    EXPECT_TRUE(v.read(path.string())) << path;
    EXPECT_EQ(v.fileVersion(), own.fileVersion()) << path;
    EXPECT_EQ(v.fileVersionParts(), own.fileVersionParts()) << path;
  }
  for (const fs::path& path : {fs::path("/bin/sh"), folder, folder / "none", fs::path("")}) {
    FileVersion v;
    ASSERT_TRUE(v.readOwnModule());
    EXPECT_FALSE(v.read(path.string())) << path;
    EXPECT_TRUE(v.fileVersion().empty()) << path;
    EXPECT_TRUE(v.companyName().empty()) << path;
    EXPECT_TRUE(v.specialBuild().empty()) << path;
    EXPECT_EQ(v.fileVersionParts(), (std::array<uint16_t, 4>{})) << path;
    EXPECT_EQ(v.productVersionParts(), (std::array<uint16_t, 4>{})) << path;
  }
  fs::remove_all(folder);

  // A module other than the program's own has no version either.
  int moduleStandIn = 0;
  EXPECT_FALSE(own.readOwnModule(&moduleStandIn));
  EXPECT_TRUE(own.fileVersion().empty());
}

}  // namespace
}  // namespace Pelorvane

/*
 * Runs the file copy against real files and checks the content, the error text and that no
 * temporary file remains. Each copy test gets its own new folder, filled through put and inspected
 * through read and entries. The name test needs no files, since it works on path text alone.
 */
#include "gauges/ui/GaugeFileCopy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace Pelorvane {
namespace {

namespace fs = std::filesystem;

// Owns a unique folder for one test; it is removed with its content afterwards.
class GaugeFileCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so the pattern must be a writable string.
    std::string pattern = (fs::temp_directory_path() / "gaugecopy-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override { fs::remove_all(dir); }
  void put(const fs::path& path, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the text is in the file before a
    // copy starts.
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Counts what lies directly in the folder, where a leftover temporary file would show up as one
  // more.
  size_t entries() const {
    return static_cast<size_t>(
        std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
  }
  fs::path dir;
};

TEST_F(GaugeFileCopyTest, ACopyReplacesTheTargetWhole) {
  put(dir / "Oil.pvnj", "{\"rdt\": 31}");
  // The old text is longer, so writing over it without truncation would leave its tail behind.
  put(dir / "export.pvnj", "old content, longer than the new one");
  EXPECT_EQ(copyFileOver((dir / "Oil.pvnj").string(), (dir / "export.pvnj").string()), "");
  EXPECT_EQ(read(dir / "export.pvnj"), "{\"rdt\": 31}");
  EXPECT_EQ(entries(), 2u) << "no temporary file left";
  struct stat info {};
  ASSERT_EQ(::stat((dir / "export.pvnj").c_str(), &info), 0);
  // With a umask of 022, mode 0666 becomes 0644; a file created with 0600 would fail here.
  EXPECT_NE(info.st_mode & S_IRGRP, 0u) << "readable as any new file";
}

// An export to the longest name the file system takes: the temporary's name is short.
TEST_F(GaugeFileCopyTest, ACopyToTheLongestNameIsWhole) {
  if (::pathconf(dir.c_str(), _PC_NAME_MAX) < 255) GTEST_SKIP() << "names here are shorter";
  put(dir / "Oil.pvnj", "{\"rdt\": 31}");
  // 250 letters and the five of ".pvnj" make 255 bytes, so a temporary name built by lengthening
  // this one could not be created.
  const fs::path target = dir / (std::string(250, 'g') + ".pvnj");
  EXPECT_EQ(copyFileOver((dir / "Oil.pvnj").string(), target.string()), "");
  EXPECT_EQ(read(target), "{\"rdt\": 31}");
  EXPECT_EQ(entries(), 2u) << "no temporary file left";
}

TEST_F(GaugeFileCopyTest, AFailedCopyLeavesTheOldTargetAndSaysWhy) {
  put(dir / "export.pvnj", "old");
  // The source fails to open before the target is touched.
  const std::string missing =
      copyFileOver((dir / "gone.pvnj").string(), (dir / "export.pvnj").string());
  EXPECT_NE(missing.find("Cannot read"), std::string::npos) << missing;
  EXPECT_NE(missing.find("gone.pvnj"), std::string::npos) << missing;
  EXPECT_EQ(read(dir / "export.pvnj"), "old");

  put(dir / "Oil.pvnj", "new");
  // The target's folder does not exist, so creating the temporary file already fails.
  const std::string noFolder =
      copyFileOver((dir / "Oil.pvnj").string(), (dir / "no" / "such" / "x.pvnj").string());
  EXPECT_NE(noFolder.find("Cannot write"), std::string::npos) << noFolder;
  // A folder in the target's place cannot be replaced by a file.
  fs::create_directory(dir / "taken.pvnj");
  // Here the temporary file is written completely and only the rename fails, which tests the
  // removal after it.
  EXPECT_NE(copyFileOver((dir / "Oil.pvnj").string(), (dir / "taken.pvnj").string()), "");
  // The three are export.pvnj, Oil.pvnj and the folder taken.pvnj.
  EXPECT_EQ(entries(), 3u) << "no temporary file left";
}

TEST(GaugeFileNames, ImportedFilesTakeTheGaugeExtension) {
  struct Case {
    const char* chosen;
    const char* name;
  };
  for (const Case c : {Case{"/home/u/Boost.json", "Boost.pvnj"}, Case{"/tmp/Boost", "Boost.pvnj"},
                       Case{"Boost.PVNJ", "Boost.pvnj"}, Case{"/a/Oil.pvnj", "Oil.pvnj"},
                       Case{"/a/v1.2.gauge", "v1.2.pvnj"}, Case{"/a/.hidden", ".hidden.pvnj"}}) {
    EXPECT_EQ(importedGaugeFileName(c.chosen), c.name) << c.chosen;
  }
}

}  // namespace
}  // namespace Pelorvane

/*
 * Runs the folder, path, file and program-launching functions against a temporary home and checks
 * their return codes, their output arguments and what they leave on disk. Tests that need folders
 * or a desktop program share a fixture, which owns the home and can make a small shell script the
 * one program on PATH. Such a script reports by writing a record file that the test then reads, so
 * no real desktop takes part. The log folder override belongs to the whole process, so the fixture
 * clears it after each test.
 */
#include "foundation/AppFolders.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "foundation/ZVRErrorCode.h"
#include "foundation/testing/FileSizeLimit.h"
#include "foundation/testing/TempHome.h"

namespace Pelorvane {
namespace {

namespace fs = std::filesystem;
using Testing::readFile;
using Testing::writeFile;

class AppFoldersTest : public ::testing::Test {
 protected:
  // The override outlives the fixture: a path left set here would change what getLogFolder() gives
  // the next test.
  void TearDown() override { setLogFolderOverride(""); }

  // A stand-in program in a folder that becomes the whole PATH.
  fs::path fakeProgram(const std::string& name, const std::string& script) {
    fs::path bin = home_.root() / "bin";
    writeFile(bin / name, "#!/bin/sh\n" + script);
    // The program is started by name through PATH, which needs the execute permission that writing
    // a file does not give.
    fs::permissions(bin / name, fs::perms::owner_all);
    // Nothing else is on PATH from here on: shell built-ins such as printf and echo still work in
    // a script, but another program has to be named by its full path.
    home_.setEnv("PATH", bin.string());
    return bin;
  }

  Testing::TempHome home_;
};

TEST_F(AppFoldersTest, FoldersFollowXdgDataHomeAndHome) {
  std::string data = home_.dataHome().string() + "/";
  EXPECT_EQ(getCommonAppDataFolder(), data);
  EXPECT_EQ(getDefaultLogFolder(), data + "Pelorvane/Quayset/Logs/");
  // With no override set, the log folder is the default one.
  EXPECT_EQ(getLogFolder(), getDefaultLogFolder());
  EXPECT_EQ(getSharedFolder(), data + "Pelorvane/Shared/");
  EXPECT_EQ(getFirmwareFolder(), data + "Pelorvane/Shared/pvnp/");
  EXPECT_EQ(getCustomGaugesFolder(), data + "Pelorvane/Shared/custom/gauges/");

  // A relative XDG value does not count; the home's default takes its place.
  home_.setEnv("XDG_DATA_HOME", "relative/data");
  EXPECT_EQ(getCommonAppDataFolder(), (home_.root() / "home/.local/share/").string());
}

TEST_F(AppFoldersTest, LogFolderOverrideGetsSeparatorAndEmptyRestoresDefault) {
  // A separator is added only when it is missing: "/mnt/logs" gains one, while "/mnt/other/" does
  // not get a second.
  setLogFolderOverride("/mnt/logs");
  EXPECT_EQ(getLogFolder(), "/mnt/logs/");
  setLogFolderOverride("/mnt/other/");
  EXPECT_EQ(getLogFolder(), "/mnt/other/");
  setLogFolderOverride("");
  EXPECT_EQ(getLogFolder(), getDefaultLogFolder());
}

// The accepted cases differ in letter case, in the kind of separator and in how many separators
// end the path. The refused ones show that the match must reach the end of the path
// (".../Logs/old" goes deeper) and must start at a separator ("documents/..." has none before it).
TEST(AppFolders, RetiredLogPath) {
  struct Case {
    const char* path;
    bool retired;
  } cases[] = {
      {"/home/u/Documents/Pelorvane/Quayset/Logs//", true},
      {"C:\\Users\\u\\documents\\PELORVANE\\quayset\\logs\\\\", true},
      {"/documents/pelorvane/quayset/logs", true},
      {"/home/u/Documents/Pelorvane/Quayset/Logs/old", false},
      {"documents/pelorvane/quayset/logs", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isRetiredLogPath(c.path), c.retired) << c.path;
}

TEST_F(AppFoldersTest, PrepareFolderNormalisesChecksAndCreates) {
  std::string out;
  // Trailing separators are dropped from other paths, but the root has to keep its only one, or it
  // would become an empty path.
  EXPECT_EQ(prepareFolder("/", false, out), 0);
  EXPECT_EQ(out, "/");
  // Text that is blank after trimming counts as no argument, even when the folder may be created.
  EXPECT_EQ(prepareFolder(" \t ", true, out), ZVR_EMPTY_ARGUMENT);

  std::string target = (home_.root() / "a/b").string();
  // The cleaned path is handed out even though the call fails: blanks, line end and both trailing
  // slashes are gone from it.
  EXPECT_EQ(prepareFolder("  " + target + "//\r\n", false, out), ZVR_FILE_MISSING);
  EXPECT_EQ(out, target);
  EXPECT_EQ(prepareFolder(target + "/", true, out), 0);
  EXPECT_TRUE(fs::is_directory(target));
  // A tree that already exists is a success, so callers need not check first.
  EXPECT_EQ(createDirectoryTree(target), 0);

  writeFile(home_.root() / "file", "x");
  // A plain file in the middle of the path blocks the tree, and prepareFolder passes the same code
  // on.
  EXPECT_EQ(createDirectoryTree((home_.root() / "file/sub").string()), ZVR_FOLDER_CREATE_FAILED);
  EXPECT_EQ(prepareFolder((home_.root() / "file/sub").string(), true, out),
            ZVR_FOLDER_CREATE_FAILED);
  // ensureDirectory makes the last level only, unlike createDirectoryTree: "x/y" fails while "x"
  // is absent, and "x" alone then succeeds.
  EXPECT_FALSE(ensureDirectory((home_.root() / "x/y").string(), true));  // parent missing
  EXPECT_TRUE(ensureDirectory((home_.root() / "x").string(), true));
}

TEST(AppFolders, TextAndPathHelpers) {
  EXPECT_EQ(trimWhitespace(" \t a b \r\n"), "a b");
  EXPECT_EQ(trimWhitespace(" \r\n"), "");
  // The old text shows that the folder argument is overwritten, and is emptied when the path has
  // no folder part.
  std::string folder = "stale";
  EXPECT_EQ(fileNameFromPath("/logs/a.vor", folder), "a.vor");
  EXPECT_EQ(folder, "/logs");
  EXPECT_EQ(fileNameFromPath("a.vor", folder), "a.vor");
  EXPECT_EQ(folder, "");
  EXPECT_EQ(fileNameFromPath("", folder), "");
  std::string text = "x";
  ensureTrailingSeparator(text);
  EXPECT_EQ(text, "x/");
  // Empty text stays empty, since a separator added to it would turn "no folder" into the root
  // folder.
  text.clear();
  ensureTrailingSeparator(text);
  EXPECT_EQ(text, "");
}

TEST_F(AppFoldersTest, ReadTextFileKeepsBytesAndReportsMissing) {
  std::string text = "keep";
  EXPECT_EQ(readTextFile((home_.root() / "none").string(), text), ZVR_FILE_MISSING);
  // A folder given in place of a file is reported as missing too, and neither failure touches the
  // caller's text.
  EXPECT_EQ(readTextFile(home_.root().string(), text), ZVR_FILE_MISSING);
  EXPECT_EQ(text, "keep");

  // The length is given because the text holds a zero byte, at which the constructor without a
  // length would stop.
  std::string bytes("a\r\nb\0c", 6);
  writeFile(home_.root() / "f.bin", bytes);
  EXPECT_EQ(readTextFile((home_.root() / "f.bin").string(), text), 0);
  EXPECT_EQ(text, bytes);

  std::FILE* f = std::fopen((home_.root() / "f.bin").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  // Moves the position to 1, so the 0 found below shows that fileSize leaves the file at its start
  // and does not restore the earlier position.
  std::fgetc(f);
  EXPECT_EQ(fileSize(f), 6);
  EXPECT_EQ(std::ftell(f), 0);
  std::fclose(f);
  EXPECT_EQ(fileSize(nullptr), 0);
}

// A disk that fills part way through the new file: the old file stays whole, nothing is left
// beside it, and the caller hears why.
TEST_F(AppFoldersTest, AReplacementCutShortByAFullDiskLeavesTheOldFileAndFails) {
  const fs::path folder = home_.root() / "saved";
  const fs::path file = folder / "Engine.pvnc";
  const std::string old = "{\"the old configuration\":\"whole\"}";
  writeFile(file, old);
  // The size limit applies to a whole process, so it is set in a child, which sends the result
  // back as text. The 200 bytes to be saved run past the limit of 16 and the write fails with
  // EFBIG.
  const std::string told = Testing::inChildWithFileSizeLimit(16, [&] {
    return std::to_string(replaceFileAtomically(file.string(), std::string(200, 'n'), 0644));
  });
  EXPECT_EQ(told, std::to_string(EFBIG)) << "the error of the write that failed";
  EXPECT_EQ(readFile(file), old);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  EXPECT_THAT(names, ::testing::ElementsAre("Engine.pvnc"));
}

// The longest name the file system takes is saved as any other, new and over itself: the
// temporary beside it has a short name of its own. Two-byte characters are cut whole.
TEST_F(AppFoldersTest, TheLongestFileNameIsSavedAndReadBackWithNothingLeftBeside) {
  const fs::path folder = home_.root() / "saved";
  fs::create_directories(folder);
  if (::pathconf(folder.c_str(), _PC_NAME_MAX) < 255) GTEST_SKIP() << "names here are shorter";
  // One single-byte character and 127 two-byte ones make exactly 255 bytes; an even start could
  // not reach that length.
  std::string accented = "x";
  while (accented.size() < 255) accented += "\xC3\xA9";  // é
  for (const std::string& name : {std::string(250, 'n') + ".pvnc", accented}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(name.size(), 255u);
    const fs::path file = folder / name;
    // The first round creates the file and the second replaces it, so both ways of saving meet the
    // long name.
    for (const char* content : {"{\"first\":1}", "{\"second\":2}"}) {
      ASSERT_EQ(replaceFileAtomically(file.string(), content, 0644), 0);
      EXPECT_EQ(readFile(file), content);
    }
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
      names.push_back(entry.path().filename());
    }
    EXPECT_THAT(names, ::testing::ElementsAre(name)) << "only the file, no temporary";
    // Removed so that the listing for the next name holds that name alone.
    fs::remove(file);
  }
}

TEST_F(AppFoldersTest, FirmwareFolderInfoTextIsNamedAfterTheProgram) {
  // The name comes from the running test program, so renaming that program changes the expected
  // text.
  EXPECT_EQ(programTextFileName(), "foundation_tests.txt");
  // A missing info file gives empty text, not an error.
  EXPECT_EQ(readFirmwareFolderInfoText(), "");
  writeFile(getFirmwareFolder() + programTextFileName(), "Build notes\n");
  EXPECT_EQ(readFirmwareFolderInfoText(), "Build notes\n");
}

TEST_F(AppFoldersTest, DocumentsFolderAsksXdgUserDirThenFallsBack) {
  // The script answers only when its first argument is DOCUMENTS, so the expected folder also
  // proves what was asked. The line end that echo adds is removed, the blank inside the name
  // stays, and a separator is added.
  fakeProgram("xdg-user-dir", "[ \"$1\" = DOCUMENTS ] && echo /srv/my docs\n");
  EXPECT_EQ(getDocumentsFolder(), "/srv/my docs/");
  fakeProgram("xdg-user-dir", "exit 1\n");
  EXPECT_EQ(getDocumentsFolder(), (home_.root() / "home/Documents/").string());
}

TEST_F(AppFoldersTest, OpenFolderPassesThePathAsOneArgumentWithoutAShell) {
  fs::path record = home_.root() / "args.txt";
  // The record is written under another name and then renamed, because the wait below ends as soon
  // as the record exists and could otherwise read half of it. The script calls /bin/mv by its full
  // path since PATH holds only the script's own folder.
  fakeProgram("xdg-open", "printf '%s|%s' \"$#\" \"$1\" > \"" + record.string() +
                              ".tmp\" && /bin/mv \"" + record.string() + ".tmp\" \"" +
                              record.string() + "\"\n");
  // Quote, blanks, command substitution, semicolon and ampersand would each be split or
  // interpreted if a shell saw this name.
  std::string odd = (home_.root() / "it's a $(touch pwned); `x` & y").string();

  EXPECT_EQ(openFolderInExplorer(odd, false), ZVR_FILE_MISSING);
  // The folder is created by this call, and the trailing slash is dropped before the path is
  // passed on.
  ASSERT_EQ(openFolderInExplorer(odd + "/", true), 0);

  // The program runs detached and tells nobody: wait for its record (bounded, so a failure
  // cannot hang).
  for (int i = 0; i < 6000 && !fs::exists(record); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The number before the bar is the script's argument count, so "1|" shows that the path was not
  // split.
  EXPECT_EQ(readFile(record), "1|" + odd);
  EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));

  // The folder exists by now, so what fails is finding xdg-open, and the caller hears of it
  // although a started program runs detached.
  home_.setEnv("PATH", (home_.root() / "nowhere").string());
  EXPECT_EQ(openFolderInExplorer(odd, false), ZVR_SHELL_FAILED);
}

// A device or a settings file can supply the text: one that xdg-open would take as an option is
// never handed to it.
TEST_F(AppFoldersTest, OpenUrlRefusesWhatXdgOpenWouldReadAsAnOption) {
  fs::path record = home_.root() / "ran.txt";
  fakeProgram("xdg-open", "touch \"" + record.string() + "\"\n");
  for (const char* target : {"", "-n", "--manual"}) {
    SCOPED_TRACE(target);
    EXPECT_EQ(openUrlWithDefaultHandler(target), ZVR_SHELL_FAILED);
  }
  // With no xdg-open to be found, an ordinary address fails with the same code as a refused one.
  home_.setEnv("PATH", (home_.root() / "nowhere").string());
  EXPECT_EQ(openUrlWithDefaultHandler("http://192.168.1.20"), ZVR_SHELL_FAILED);
  EXPECT_FALSE(fs::exists(record));
}

// The desktop's handler is watched, not waited for: once its descriptor says it ended, how it
// ended is read. xdg-open ends with 3 when it finds no browser and 4 when the browser fails.
TEST_F(AppFoldersTest, AWatchedUrlHandlerTellsHowItEnded) {
  const fs::path record = home_.root() / "args.txt";
  struct Case {
    const char* end;
    int status;
  } cases[] = {{"exit 0", 0}, {"exit 3", 3}, {"kill -9 $$", -1}};
  // A program ended by a signal has no exit status, which is why the case that kills itself
  // expects -1.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.end);
    // Without this, the record of the round before could satisfy the check at the end of this one.
    fs::remove(record);
    // No rename is needed here: the record is read only after the program is known to have ended.
    fakeProgram("xdg-open",
                "printf '%s|%s' \"$#\" \"$1\" > \"" + record.string() + "\"\n" + c.end + "\n");
    WatchedProgram watch;
    ASSERT_EQ(openUrlWatched("http://127.0.0.1:8080/?a=1 b", watch), 0);
    ASSERT_GE(watch.ended, 0) << "this system cannot watch a process";
    // The descriptor becomes readable when the program ends, so poll gives 1 then and 0 if the 60
    // seconds run out first.
    pollfd ended{watch.ended, POLLIN, 0};
    ASSERT_EQ(::poll(&ended, 1, 60000), 1) << "a limit against a hang only";
    EXPECT_EQ(endOfWatchedProgram(watch), c.status);
    // Reading the end also finishes the watch: the descriptor is back at -1 and must not be polled
    // again.
    EXPECT_EQ(watch.ended, -1);
    EXPECT_EQ(readFile(record), "1|http://127.0.0.1:8080/?a=1 b");
  }
  WatchedProgram watch;
  EXPECT_EQ(openUrlWatched("--manual", watch), ZVR_SHELL_FAILED);
  home_.setEnv("PATH", (home_.root() / "nowhere").string());
  EXPECT_EQ(openUrlWatched("http://127.0.0.1:8080/", watch), ZVR_SHELL_FAILED);
  // Neither failed start leaves a descriptor behind, so there is nothing to wait for or to
  // collect.
  EXPECT_EQ(watch.ended, -1);
}

}  // namespace
}  // namespace Pelorvane

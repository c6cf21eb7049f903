/*
 * Checks the settings file by its effect on disk: most cases write through one SettingsFile and
 * read through a second one on the same path, which stands for a restart or another writer. The
 * fixture gives each test a temporary home and points the process-wide trace log into it. The
 * cases cover the exact bytes of values, files that cannot be parsed or read, failed writes and
 * their report, values held in memory until a write succeeds, and writers working at the same
 * time.
 */
#include "foundation/SettingsFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "foundation/TraceLogFile.h"
#include "foundation/testing/FileSizeLimit.h"
#include "foundation/testing/TempHome.h"

namespace Pelorvane {
namespace {

namespace fs = std::filesystem;
using Testing::readFile;
using Testing::writeFile;

class SettingsFileTest : public ::testing::Test {
 protected:
  // Level 0 is set before the log gets its folder, so a warning about a bad file is held back
  // until a test raises the level. home_ exists by now, so defaultPath already leads into it.
  void SetUp() override {
    path_ = SettingsFile::defaultPath();
    TraceLogFile::instance().setLevel(0);
    TraceLogFile::instance().configure((home_.root() / "logs").string(), "Test");
  }
  // The trace log outlives the test, so it must let go of the folder before home_ is destroyed,
  // which happens after TearDown.
  void TearDown() override {
    TraceLogFile::instance().setLevel(0);
    TraceLogFile::instance().configure("", "");
  }

  std::string traced() {
    std::string path = TraceLogFile::instance().currentPath();
    return path.empty() ? std::string() : readFile(path);
  }

  Testing::TempHome home_;
  std::string path_;
};

TEST_F(SettingsFileTest, PathFollowsXdgConfigHome) {
  EXPECT_EQ(path_, (home_.configHome() / "Pelorvane/Quayset/settings.ini").string());
}

TEST_F(SettingsFileTest, ValuesSurviveARestartByteForByte) {
  // Holds what a line-based format could damage: a leading space, a tab, a newline, the separators
  // and comment signs, and the byte 0x7f. The backslash followed by x41 is plain text and must not
  // come back as the letter A.
  const std::string odd = std::string(" C:\\x41 tab\there\nline2 = [x] ; # ") + '\x7f';
  {
    SettingsFile file(path_);
    EXPECT_EQ(file.readText("app_settings", "com_port"), std::nullopt);
    EXPECT_TRUE(file.writeText("app_settings", "com_port", "/dev/ttyUSB0"));
    EXPECT_TRUE(file.writeText("app_settings", "odd", odd));
    EXPECT_TRUE(file.writeInt("app_settings", "trace_level", -7));
    EXPECT_TRUE(file.writeText("Workspace", "layout", "x"));
  }
  SettingsFile again(path_);
  // Writing a value that is already stored leaves the file alone; a new value replaces it.
  auto inode = [this] {
    // A rename puts a new inode at the path, so an unchanged number shows that the file was not
    // replaced.
    struct stat st {};
    ::stat(path_.c_str(), &st);
    return st.st_ino;
  };
  ino_t before = inode();
  EXPECT_TRUE(again.writeText("app_settings", "com_port", "/dev/ttyUSB0"));
  EXPECT_EQ(inode(), before);
  EXPECT_TRUE(again.writeText("app_settings", "com_port", "/dev/ttyUSB1"));
  // Compared after a single replacement: the old file still exists while the new one is written,
  // so the two numbers must differ. After a second replacement the first number could be in use
  // again.
  EXPECT_NE(inode(), before);
  EXPECT_TRUE(again.writeText("app_settings", "com_port", "/dev/ttyUSB0"));
  EXPECT_EQ(again.readText("app_settings", "com_port"), "/dev/ttyUSB0");
  EXPECT_EQ(again.readText("app_settings", "odd"), odd);
  EXPECT_EQ(again.readInt("app_settings", "trace_level", 1), -7);
  EXPECT_EQ(again.readText("Workspace", "layout"), "x");
  EXPECT_EQ(fs::status(path_).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  // No temporary files are left behind.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(fs::path(path_).parent_path())) {
    names.push_back(e.path().filename());
  }
  // The lock file is meant to stay beside the settings; only temporary files must be gone.
  EXPECT_THAT(names, ::testing::UnorderedElementsAre("settings.ini", "settings.ini.lock"));
}

TEST_F(SettingsFileTest, ReadsHandWrittenFilesAndIntegerRules) {
  // Covers CRLF line ends, both comment signs, blank lines, and spaces around the key and the
  // value.
  writeFile(path_,
            "; comment\r\n# another\r\n\r\n[app_settings]\r\n  trace_level = 4 \r\n"
            "web_server_port=abc\r\nbig=99999999999\r\nvor_logging_path = C:\\logs\r\n");
  SettingsFile file(path_);
  EXPECT_EQ(file.readInt("app_settings", "trace_level", 1), 4);
  EXPECT_EQ(file.readInt("app_settings", "web_server_port", 8765), 8765);
  // 99999999999 is above the int32_t maximum of 2147483647, so it counts as non-numeric and gives
  // the default instead of a cut-off number.
  EXPECT_EQ(file.readInt("app_settings", "big", 3), 3);
  EXPECT_EQ(file.readInt("app_settings", "missing", 5), 5);
  EXPECT_EQ(file.readText("app_settings", "vor_logging_path"), "C:\\logs");
}

TEST_F(SettingsFileTest, BadFileGivesDefaultsOneWarningAndIsKeptAside) {
  // The Binary case passes its length because a plain C string would end before the NUL: 15 bytes
  // of header line, 9 of "com_port=" and the NUL itself make 25.
  struct Case {
    const char* name;
    std::string content;
  } cases[] = {
      {"NoSection", "com_port=/dev/ttyS0\n"},
      {"NotKeyValue", "[app_settings]\njust words\n"},
      {"BrokenHeader", "[app_settings\ncom_port=x\n"},
      {"Binary", std::string("[app_settings]\ncom_port=\0x\n", 25)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the previous case left; its ".bad.2" would otherwise already hold the name this
    // case expects.
    fs::remove_all(fs::path(path_).parent_path());
    writeFile(path_, c.content);
    // An occupied ".bad" forces the next free name, ".bad.2", and must itself stay as it is.
    writeFile(path_ + ".bad", "older bad file");
    // A log folder for each case, so that traced() starts out empty.
    TraceLogFile::instance().configure((home_.root() / c.name).string(), "Test");

    SettingsFile file(path_);
    EXPECT_EQ(file.readText("app_settings", "com_port"), std::nullopt);
    EXPECT_FALSE(fs::exists(path_));
    EXPECT_EQ(readFile(path_ + ".bad"), "older bad file");
    EXPECT_EQ(readFile(path_ + ".bad.2"), c.content);

    // The file was read before the trace log had a level: the warning waits for it, once.
    EXPECT_EQ(traced(), "");
    TraceLogFile::instance().setLevel(1);
    file.traceLoadWarning();
    file.traceLoadWarning();
    std::string log = traced();
    EXPECT_THAT(log, ::testing::HasSubstr("[ERROR] [Settings] settings file '" + path_));
    // The first and the last match are the same one, so the second traceLoadWarning wrote nothing.
    // The check above rules out that both are simply not found.
    EXPECT_EQ(log.find("[Settings]"), log.rfind("[Settings]"));
    // Back to 0, so that the next case's warning is held back as well.
    TraceLogFile::instance().setLevel(0);

    EXPECT_TRUE(file.writeText("app_settings", "adapter", "eth0"));
    EXPECT_EQ(SettingsFile(path_).readText("app_settings", "adapter"), "eth0");
    EXPECT_EQ(readFile(path_ + ".bad.2"), c.content);
  }
}

TEST_F(SettingsFileTest, UnreadableFileIsKeptAsideToo) {
  fs::create_directories(path_);  // a folder where the file should be
  SettingsFile file(path_);
  EXPECT_EQ(file.readText("app_settings", "x"), std::nullopt);
  // The folder is renamed as a whole, which also frees the path: a rename cannot put a file over a
  // directory.
  EXPECT_TRUE(fs::is_directory(path_ + ".bad"));
  EXPECT_TRUE(file.writeText("app_settings", "x", "1"));
  EXPECT_EQ(SettingsFile(path_).readText("app_settings", "x"), "1");
}

TEST_F(SettingsFileTest, AWriteThatFailsIsToldOnceUntilOneSucceeds) {
  std::vector<std::string> told;
  SettingsFile::setWriteFailureReporter([&](const std::string& text) { told.push_back(text); });
  // A file where the settings' folder should be: nothing can be written there.
  const fs::path folder = fs::path(path_).parent_path();
  fs::create_directories(folder.parent_path());
  writeFile(folder, "not a folder");
  // Each write uses a new object, so the "already told" state has to be shared by the process and
  // not kept in the object.
  EXPECT_FALSE(SettingsFile(path_).writeText("app_settings", "a", "1"));
  EXPECT_FALSE(SettingsFile(path_).writeText("app_settings", "b", "2"));
  ASSERT_EQ(told.size(), 1u) << "told once, whichever settings object wrote";
  EXPECT_THAT(told[0], ::testing::HasSubstr("'" + path_ + "'"));
  EXPECT_THAT(told[0], ::testing::HasSubstr("Not a directory"));

  fs::remove(folder);
  EXPECT_TRUE(SettingsFile(path_).writeText("app_settings", "c", "3"));
  // The success itself tells nothing; it only makes the next failure worth telling again.
  EXPECT_EQ(told.size(), 1u);
  fs::remove_all(folder);
  writeFile(folder, "not a folder");
  EXPECT_FALSE(SettingsFile(path_).writeText("app_settings", "d", "4"));
  EXPECT_EQ(told.size(), 2u) << "a new failure after a success is told again";
  // The reporter is static and refers to the local vector, so it must be removed before the vector
  // goes away.
  SettingsFile::setWriteFailureReporter(nullptr);
}

// A full disk under a file that still reads: each value that could not be stored reads back as
// written, the latest one of a key winning, through later writes that read the file again, and
// all of them reach the file once a write succeeds.
TEST_F(SettingsFileTest, ValuesThatCouldNotBeStoredLastUntilAWriteSucceeds) {
  // These lines take 48 bytes and every change writes the file whole, so no write fits under the
  // limit of 16 while reads go on working.
  writeFile(path_, "[app_settings]\ncom_port=/dev/ttyS0\nadapter=eth0\n");
  const std::string told = Testing::inChildWithFileSizeLimit(16, [&] {
    SettingsFile file(path_);
    std::string steps;
    // The lambdas only collect text, and the expectations are checked on the returned string.
    // "kept" stands for a false result, "?" for a missing key.
    const auto write = [&](const char* section, const char* key, const char* value) {
      steps += std::string(key) + (file.writeText(section, key, value) ? " stored; " : " kept; ");
    };
    const auto read = [&](const char* key) {
      steps += std::string(key) + "=" + file.readText("app_settings", key).value_or("?") + "; ";
    };
    write("app_settings", "com_port", "/dev/pts/7");
    write("app_settings", "com_port_friendly", "/dev/pts/7");
    read("com_port");
    read("com_port_friendly");
    // Never written here, so it must still come from the file, next to the two values that exist
    // in memory only.
    read("adapter");
    write("app_settings", "com_port", "/dev/ttyUSB1");
    read("com_port");
    Testing::liftFileSizeLimit();
    // Writes a different key on purpose: the kept values have to go to the file along with it.
    write("Workspace", "layout", "x");
    return steps;
  });
  EXPECT_EQ(told,
            "com_port kept; com_port_friendly kept; com_port=/dev/pts/7; "
            "com_port_friendly=/dev/pts/7; adapter=eth0; com_port kept; com_port=/dev/ttyUSB1; "
            "layout stored; ");
  // A new object has no values in memory, so these reads show what really reached the file.
  SettingsFile again(path_);
  EXPECT_EQ(again.readText("app_settings", "com_port"), "/dev/ttyUSB1");
  EXPECT_EQ(again.readText("app_settings", "com_port_friendly"), "/dev/pts/7");
  EXPECT_EQ(again.readText("app_settings", "adapter"), "eth0");
  EXPECT_EQ(again.readText("Workspace", "layout"), "x");
}

// Once a value that could not be stored has reached the file, it is the file's like any other: a
// later change of it by another writer stays, through this object's later writes of other keys.
// It reaches the file by a write that replaces the file, or is found there already (another
// writer stored the same), when the write costs nothing.
TEST_F(SettingsFileTest, AValueStoredAtLastIsNoLongerHeldApart) {
  struct Case {
    const char* what;
    bool storedElsewhereFirst;
  };
  for (const Case c : {Case{"the write replaces the file", false},
                       Case{"the file holds it already", true}}) {
    SCOPED_TRACE(c.what);
    writeFile(path_, "[app_settings]\ncom_port=/dev/ttyS0\n");
    const std::string told = Testing::inChildWithFileSizeLimit(16, [&] {
      SettingsFile file(path_);
      std::string steps = file.writeText("app_settings", "com_port", "/dev/ttyUSB1")
                              ? "stored while full; "
                              : "kept; ";
      Testing::liftFileSizeLimit();
      if (c.storedElsewhereFirst) {
        // Another object stores the same value first, so the next write finds nothing to change.
        // It must still stop holding the value apart.
        SettingsFile(path_).writeText("app_settings", "com_port", "/dev/ttyUSB1");
        steps += file.writeText("app_settings", "com_port", "/dev/ttyUSB1") ? "stored; " : "?; ";
      } else {
        steps += file.writeText("Workspace", "layout", "x") ? "stored; " : "?; ";
      }
      // Another writer of the file: the program's other settings object, or a second program.
      SettingsFile(path_).writeText("app_settings", "com_port", "/dev/ttyACM0");
      // The step that matters: this write reads the file again, and a com_port still held as
      // unsaved would put /dev/ttyUSB1 back over the other writer's /dev/ttyACM0.
      steps += file.writeText("Workspace", "zoom", "2") ? "stored; " : "?; ";
      return steps;
    });
    EXPECT_EQ(told, "kept; stored; stored; ");
    SettingsFile again(path_);
    EXPECT_EQ(again.readText("app_settings", "com_port"), "/dev/ttyACM0");
    EXPECT_EQ(again.readText("Workspace", "zoom"), "2");
  }
}

// Five writers store 25 keys each: two processes, two threads sharing one object, and this thread
// with its own. All 125 keys must be there at the end.
TEST_F(SettingsFileTest, ConcurrentWritersLoseNoKeys) {
  constexpr int kKeys = 25;
  auto writeKeys = [this](const std::string& prefix) {
    SettingsFile file(path_);  // each writer has its own view, as another process would
    for (int i = 0; i < kKeys; ++i) file.writeText("app_settings", prefix + std::to_string(i), "v");
  };
  // Other processes first, while this one has a single thread.
  std::vector<pid_t> children;
  for (const char* prefix : {"p1_", "p2_"}) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      writeKeys(prefix);
      // Ends the child at once; returning from the test body would run the fixture's teardown in
      // the child too, on the home that the others still use.
      _exit(0);
    }
    children.push_back(pid);
  }
  // One object for both threads, so they meet at its mutex, while the other writers meet them only
  // at the file.
  SettingsFile shared(path_);
  std::thread t1([&] {
    for (int i = 0; i < kKeys; ++i)
      shared.writeText("app_settings", "t1_" + std::to_string(i), "v");
  });
  std::thread t2([&] {
    for (int i = 0; i < kKeys; ++i)
      shared.writeText("app_settings", "t2_" + std::to_string(i), "v");
  });
  writeKeys("own_");
  t1.join();
  t2.join();
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // WIFEXITED is false for a child ended by a signal, so a crash fails here as well.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  // Reads through a new object, since shared could answer from its own memory.
  SettingsFile check(path_);
  for (const char* prefix : {"t1_", "t2_", "p1_", "p2_", "own_"}) {
    for (int i = 0; i < kKeys; ++i) {
      EXPECT_EQ(check.readText("app_settings", prefix + std::to_string(i)), "v") << prefix << i;
    }
  }
}

}  // namespace
}  // namespace Pelorvane

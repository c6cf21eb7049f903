/*
 * Checks the settings store and the in-memory model together over a real settings file in a
 * temporary home. A test usually writes the file, loads a model, changes it and then reads the
 * result through a new store, the raw file text or the trace log. A new store or model plays the
 * part of a restarted program. The trace log and the log folder override are shared by the whole
 * process, so the fixture resets them around each test.
 */
#include "foundation/AppSettingsModel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/AppFolders.h"
#include "foundation/FileAppSettings.h"
#include "foundation/TraceLogFile.h"
#include "foundation/testing/TempHome.h"

namespace Pelorvane {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using Testing::readFile;
using Testing::writeFile;

class AppSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The trace log is one object for the whole process, so level and mirror could still be those
    // of an earlier test.
    TraceLogFile::instance().setLevel(0);
    TraceLogFile::instance().setMirrorDebugger(false);
  }
  void TearDown() override {
    setLogFolderOverride("");
    TraceLogFile::instance().setLevel(0);
    TraceLogFile::instance().setMirrorDebugger(false);
    // Takes the trace log away from this test's folder, so that later lines are not aimed at a
    // home that is gone.
    TraceLogFile::instance().configure("", "");
  }

  // Writes the settings file as a user or an older version left it.
  void storeFile(const std::string& lines) {
    writeFile(SettingsFile::defaultPath(), "[app_settings]\n" + lines);
  }
  std::string traced() {
    std::string path = TraceLogFile::instance().currentPath();
    // An empty path means there is no log file to read, which counts as no text.
    return path.empty() ? std::string() : readFile(path);
  }

  Testing::TempHome home_;
};

TEST_F(AppSettingsTest, FreshHomeGivesEveryDefault) {
  FileAppSettings store;
  EXPECT_TRUE(store.getVorLoggingEnabled());
  EXPECT_EQ(store.getVorLoggingPath(), "");
  EXPECT_EQ(store.getComPort(), "");
  EXPECT_EQ(store.getComPortFriendly(), "");
  // The store reports the missing rate as empty; the model, further down, puts the store's default
  // of 115200 in its place.
  EXPECT_EQ(store.getBaudRate(), "");
  EXPECT_EQ(store.getAdapter(), "");
  EXPECT_FALSE(store.getUnlockAdvanced());
  EXPECT_FALSE(store.getFirstRunComplete());
  EXPECT_EQ(store.getLogFolder(), "");
  EXPECT_EQ(store.getTraceLevel(), 1);
  EXPECT_FALSE(store.getTraceMirrorDebugger());
  EXPECT_EQ(store.getWebServerPort(), 8765);
  EXPECT_FALSE(store.getWebServerLanEnabled());
  EXPECT_EQ(store.defaultBaudRate(), "115200");
  EXPECT_FALSE(store.isVariantPEBNEnabled());
  EXPECT_FALSE(store.isVariantUW1Enabled());
  EXPECT_TRUE(store.dataPanesAvailable());
  EXPECT_FALSE(store.applicationVersion().empty());

  AppSettingsModel model;
  model.loadFromRegistry();
  EXPECT_TRUE(model.vorLoggingEnabled());
  EXPECT_EQ(model.vorLogPath(), getDefaultLogFolder());
  EXPECT_TRUE(fs::is_directory(getDefaultLogFolder()));
  EXPECT_EQ(model.logFolder(), home_.dataHome().string() + "/Pelorvane/Quayset/Logs/");
  EXPECT_EQ(model.baudRate(), "115200");
  EXPECT_EQ(model.traceLevel(), 1);
  EXPECT_FALSE(model.traceMirrorDebugger());
  EXPECT_FALSE(model.isAdvancedUnlocked());
  EXPECT_TRUE(model.dataPanesAvailable());
  EXPECT_EQ(TraceLogFile::instance().level(), 1);
  // Even the values filled in with defaults stay in memory until a save or a setter that writes at
  // once.
  EXPECT_FALSE(fs::exists(SettingsFile::defaultPath())) << "loading writes nothing";
}

TEST_F(AppSettingsTest, FlagAndNumberRules) {
  // VOR logging is on for the exact text "true" or when the key is absent; "True", "1" and an
  // empty value turn it off. The port falls back to 8765 for 0, 65536 and -1, while 80 and the
  // upper limit 65535 are taken. The LAN switch is read as a number, so 7 turns it on just as 1
  // does.
  struct Case {
    const char* lines;
    bool vorLogging;
    uint16_t port;
    bool lan;
  } cases[] = {
      {"vor_logging_enabled=True\nweb_server_port=0\n", false, 8765, false},
      {"vor_logging_enabled=1\nweb_server_port=65536\nweb_server_lan_enabled=7\n", false, 8765,
       true},
      {"vor_logging_enabled=true\nweb_server_port=-1\n", true, 8765, false},
      {"vor_logging_enabled=\nweb_server_port=65535\nweb_server_lan_enabled=1\n", false, 65535,
       true},
      {"web_server_port=80\n", true, 80, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    storeFile(c.lines);
    // Each round opens the file through a SettingsFile of its own, so it sees the lines just
    // written and not those of the round before.
    FileAppSettings store(std::make_shared<SettingsFile>(SettingsFile::defaultPath()));
    EXPECT_EQ(store.getVorLoggingEnabled(), c.vorLogging);
    EXPECT_EQ(store.getWebServerPort(), c.port);
    EXPECT_EQ(store.getWebServerLanEnabled(), c.lan);
  }
}

TEST_F(AppSettingsTest, ValuesSurviveARestartInTheirStoredForm) {
  {
    // The inner scope ends the first store before the file is looked at, as the end of a program
    // would.
    FileAppSettings store;
    store.setUnlockAdvanced(true);
    store.setFirstRunComplete(false);
    store.setWebServerPort(9000);
    store.setWebServerLanEnabled(true);
    store.setComPort("/dev/ttyUSB0");
    store.setTraceLevel(4);
  }
  std::string text = readFile(SettingsFile::defaultPath());
  // Two stored forms are in use: these flags are written as words, the LAN switch as a number.
  // Changing either form would make existing files read differently.
  EXPECT_THAT(text, HasSubstr("unlock_advanced=true\n"));
  EXPECT_THAT(text, HasSubstr("first_run_complete=false\n"));
  EXPECT_THAT(text, HasSubstr("web_server_lan_enabled=1\n"));
  FileAppSettings again;
  EXPECT_TRUE(again.getUnlockAdvanced());
  EXPECT_EQ(again.getWebServerPort(), 9000);
  EXPECT_EQ(again.getComPort(), "/dev/ttyUSB0");
  EXPECT_EQ(again.getTraceLevel(), 4);
}

TEST_F(AppSettingsTest, TraceLevelIsKeptUnclampedButTheLogClamps) {
  storeFile("trace_level=9\ntrace_mirror_debugger=true\n");
  AppSettingsModel model;
  ::testing::internal::CaptureStderr();
  model.loadFromRegistry();
  // The file turns the mirror on, so it is switched off again while standard error is still
  // captured, which keeps mirrored lines out of the test output.
  model.setTraceMirrorDebugger(false);
  ::testing::internal::GetCapturedStderr();
  // The number from the file is kept as it is in the model; only the log brings it down to its
  // highest level, 5.
  EXPECT_EQ(model.traceLevel(), 9);
  EXPECT_EQ(TraceLogFile::instance().level(), 5);
  model.setTraceLevel(3);
  // No saveToRegistry was called: the two trace setters have already written their values.
  EXPECT_EQ(FileAppSettings().getTraceLevel(), 3);
  EXPECT_FALSE(FileAppSettings().getTraceMirrorDebugger());
}

TEST_F(AppSettingsTest, RetiredVorPathIsClearedAtLoad) {
  // The message looked for below is a warning, so the file raises the trace level from its default
  // of 1 to 2.
  storeFile("trace_level=2\nvor_logging_path=/home/u/Documents/Pelorvane/Quayset/Logs//\n");
  AppSettingsModel model;
  model.loadFromRegistry();
  // Loading alone cleared the stored path; nothing has been saved here.
  EXPECT_EQ(FileAppSettings().getVorLoggingPath(), "");
  EXPECT_EQ(model.vorLogPath(), getLogFolder());
  EXPECT_THAT(traced(), HasSubstr("[WARN ] [Settings] loadFromRegistry: migrating retired VOR log "
                                  "path '/home/u/Documents/Pelorvane/Quayset/Logs//'"));
}

TEST_F(AppSettingsTest, VorFolderThatCannotBeCreatedFallsBackForThisRunOnly) {
  // A plain file where a folder is needed makes the creation fail whatever rights the test runs
  // with.
  writeFile(home_.root() / "blocker", "file");
  std::string wanted = (home_.root() / "blocker/vor").string();
  storeFile("vor_logging_path=" + wanted + "\n");
  AppSettingsModel model;
  model.loadFromRegistry();
  EXPECT_EQ(model.vorLogPath(), getLogFolder());
  // The message shows the folder with the separator the model added, hence the extra slash,
  // whereas the path stored again below has none.
  EXPECT_THAT(traced(), HasSubstr("[ERROR] [Settings] loadFromRegistry: VOR log path '" + wanted +
                                  "/' cannot be created ("));
  model.saveToRegistry();
  // The fallback folder served this run only: the save wrote back the configured path, so a later
  // start tries it again.
  EXPECT_EQ(FileAppSettings().getVorLoggingPath(), wanted);
}

TEST_F(AppSettingsTest, SaveStoresTheLogFolderAsEmptyAndKeepsOtherFolders) {
  AppSettingsModel model;
  model.loadFromRegistry();
  std::string logFolder = getLogFolder();
  // The model adds the separator again, so the save finds the same folder as the log folder and
  // stores empty text.
  model.setVorLogPath(logFolder.substr(0, logFolder.size() - 1));  // no trailing separator
  model.setComPort("/dev/ttyACM0", "Gateway KDF-1");
  model.setBaudRate("");
  // Logging is on by default, so one toggle makes it the false expected below.
  model.toggleVorLogging();
  model.saveToRegistry();
  FileAppSettings store;
  EXPECT_EQ(store.getVorLoggingPath(), "");
  EXPECT_EQ(store.getComPortFriendly(), "Gateway KDF-1");
  EXPECT_EQ(store.getBaudRate(), "115200");
  EXPECT_FALSE(store.getVorLoggingEnabled());

  // Another letter case is another folder here.
  std::string other = home_.dataHome().string() + "/Pelorvane/Quayset/LOGS/";
  model.setVorLogPath(other);
  model.saveToRegistry();
  // This store was built before the second save and still gives the new value, so it does not hold
  // on to what it first read.
  EXPECT_EQ(store.getVorLoggingPath(), other);
}

TEST_F(AppSettingsTest, SetLogFolderStoresEmptyForTheDefaultAndMovesTheTraceLog) {
  AppSettingsModel model;
  model.loadFromRegistry();
  std::string custom = (home_.root() / "mylogs").string();
  model.setLogFolder(custom);
  EXPECT_EQ(FileAppSettings().getLogFolder(), custom + "/");
  EXPECT_EQ(model.logFolder(), custom + "/");
  // A line is written first so that the log has a current file in the new folder; level 1 is let
  // through by the default level.
  TraceLogFile::instance().write(1, "App", "moved");
  // The parent path carries no trailing separator, so it is compared with the folder as first
  // given.
  EXPECT_EQ(fs::path(TraceLogFile::instance().currentPath()).parent_path(), custom);

  // Choosing the default folder removes the custom one from the store and does not record the
  // default path itself.
  model.setLogFolder(getDefaultLogFolder());
  EXPECT_EQ(FileAppSettings().getLogFolder(), "");
  EXPECT_EQ(model.logFolder(), getDefaultLogFolder());

  // A stored folder is used at the next start.
  model.setLogFolder(custom);
  AppSettingsModel restarted;
  // The override would survive from the first model and let the check pass without the stored
  // folder being read; a new process starts without it.
  setLogFolderOverride("");
  restarted.loadFromRegistry();
  EXPECT_EQ(restarted.logFolder(), custom + "/");
}

TEST_F(AppSettingsTest, MalformedFileGivesDefaultsAndOneTracedWarning) {
  storeFile("trace_level=4\nthis is not a setting\n");
  std::string bad = readFile(SettingsFile::defaultPath());
  AppSettingsModel model;
  model.loadFromRegistry();
  // One bad line rejects the whole file: the valid level 4 before it is not used either, and the
  // default 1 applies.
  EXPECT_EQ(model.traceLevel(), 1);
  EXPECT_EQ(readFile(SettingsFile::defaultPath() + ".bad"), bad);
  std::string log = traced();
  EXPECT_THAT(log, HasSubstr("[Settings] settings file '" + SettingsFile::defaultPath() +
                             "' cannot be used (line 3 is not a key=value in a section)"));
  // The first and the last match being at the same place means the warning was written once; the
  // check above has already shown that it is there.
  EXPECT_EQ(log.find("settings file"), log.rfind("settings file"));

  model.setTraceLevel(2);  // the next write starts a fresh file beside the kept one
  EXPECT_EQ(readFile(SettingsFile::defaultPath() + ".bad"), bad);
  EXPECT_EQ(FileAppSettings().getTraceLevel(), 2);
}

}  // namespace
}  // namespace Pelorvane

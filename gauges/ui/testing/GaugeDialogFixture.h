// Test support for the gauge dialogs: a private custom gauge folder and settings folder, message
// boxes answered from the test (every one recorded as "caption: text"), file dialogs answered
// with paths the test sets, gauge files written from points, and a script for modal dialogs.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>
#include <wx/msgdlg.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "controls/testing/GuiTest.h"
#include "controls/testing/ModalScript.h"
#include "gauges/custom/CustomGauge.h"
#include "gauges/testing/GaugeHome.h"
#include "gauges/ui/GaugePrompts.h"

namespace Pelorvane::Testing {

class GaugeDialogFixture : public ::testing::Test {
 protected:
  // ShowModal's answer when a script step ended a dialog that was meant to stay open.
  static constexpr int kStayedOpen = 4242;

  void SetUp() override {
    std::filesystem::create_directories(configHome);
    if (const char* old = ::getenv("XDG_CONFIG_HOME")) savedConfigHome = old;
    ::setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
    prompts.message = [this](const std::string& text, const std::string& caption, long style) {
      messages.push_back(caption + ": " + text);
      if (!answers.empty()) {
        const int answer = answers.front();
        answers.pop_front();
        return answer;
      }
      return (style & wxYES_NO) ? wxYES : wxOK;
    };
    prompts.savePath = [this](wxWindow*, const std::string& name, const std::string&) {
      savedDefaultName = name;
      return savePath;
    };
    prompts.openPath = [this](wxWindow*, const std::string&) { return openPath; };
  }
  void TearDown() override {
    runPendingEvents();
    if (savedConfigHome.empty()) {
      ::unsetenv("XDG_CONFIG_HOME");
    } else {
      ::setenv("XDG_CONFIG_HOME", savedConfigHome.c_str(), 1);
    }
    std::filesystem::remove_all(configHome);
  }

  // Writes a gauge file of that name, data type and points (input, output).
  void storeGauge(const std::string& name, int32_t rdt,
                  std::vector<std::pair<double, double>> points) {
    home.createFolder();
    CustomGauge gauge(rdt);
    gauge.setName(name);
    for (const auto& [in, out] : points) gauge.getTable().addPoint(in, out);
    ASSERT_EQ(gauge.writeFile(), 0) << name;
  }
  // A file where the gauge folder should be: no gauge can be written.
  void blockGaugeFolder() const {
    std::string folder = home.folder().string();
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    std::filesystem::remove_all(folder);
    std::ofstream(folder) << "in the way";
  }
  bool stored(const std::string& name) const {
    return std::filesystem::exists(home.folder() / (name + ".pvnj"));
  }

  GaugeHome home;
  std::string configHome =
      (std::filesystem::temp_directory_path() / ("gaugeui-config-" + std::to_string(::getpid())))
          .string();
  std::string savedConfigHome;
  GaugePrompts prompts;
  std::vector<std::string> messages;
  std::deque<int> answers;
  std::string savePath;
  std::string savedDefaultName;
  std::string openPath;
};

}  // namespace Pelorvane::Testing

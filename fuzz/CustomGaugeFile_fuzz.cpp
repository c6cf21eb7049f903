// Arbitrary bytes as a custom gauge: the first line is the gauge's name, the rest its file text.
// A name never yields a path outside the gauge folder; text that reads is written again and reads
// back the same, bit for bit; any gauge read gives a device record or none, never a crash.
#include <stdlib.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "foundation/AppFolders.h"
#include "gauges/custom/CustomGauge.h"
#include "gauges/custom/CustomGaugeFile.h"

namespace {

using Pelorvane::Fuzz::require;

namespace fs = std::filesystem;

// A data home of its own with the gauge folder in it.
class Home {
 public:
  Home() { fs::create_directories(Pelorvane::getCustomGaugesFolder()); }

 private:
  Pelorvane::Fuzz::TempDataHome home_;
};

bool samePoints(const Pelorvane::InterpolationTable& a, const Pelorvane::InterpolationTable& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::bit_cast<uint64_t>(a.getPoint(i).getX()) !=
            std::bit_cast<uint64_t>(b.getPoint(i).getX()) ||
        std::bit_cast<uint64_t>(a.getPoint(i).getY()) !=
            std::bit_cast<uint64_t>(b.getPoint(i).getY())) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Home home;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t newline = input.find('\n');
  const std::string name = input.substr(0, newline);
  const std::string text = newline == std::string::npos ? std::string() : input.substr(newline + 1);

  Pelorvane::CustomGauge gauge;
  gauge.setName(name);
  const std::string path = gauge.filePath();
  if (!path.empty()) {
    const fs::path folder = fs::path(Pelorvane::getCustomGaugesFolder()).parent_path();
    require(fs::path(path).parent_path() == folder, "path leaves the gauge folder");
    require(fs::path(path).filename() == name + ".pvnj", "path is not the gauge's own file");
  }

  Pelorvane::CustomGaugeContent content;
  if (Pelorvane::parseCustomGaugeText(text, content) != 0) return 0;
  const auto written =
      Pelorvane::formatCustomGaugeText(content.rdt, content.inputType, content.points);
  require(written.has_value(), "a gauge that was read cannot be written");
  Pelorvane::CustomGaugeContent again;
  require(Pelorvane::parseCustomGaugeText(*written, again) == 0, "written text does not read");
  require(again.rdt == content.rdt && again.inputType == content.inputType,
          "data type or input type changed");
  require(samePoints(again.points, content.points), "points changed");

  gauge.setRdt(content.rdt);
  for (const auto& p : content.points.points()) gauge.getTable().addPoint(p);
  uint32_t length = 0;
  const auto record = gauge.toDeviceRecord(name, length);
  require(!record || length == 24 + 16 * content.points.size() + name.size(),
          "record length disagrees with its content");
  return 0;
}

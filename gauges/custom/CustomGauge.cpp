/*
 * Holds a user's gauge in memory and moves it to and from its file. The path is worked out anew
 * from the name on every read, write and delete, so the name must be set first, and renaming a
 * gauge in memory does not move its file. The text format and the replacing of the file are left
 * to the CustomGaugeFile functions, whose codes are passed on to the caller.
 */
#include "gauges/custom/CustomGauge.h"

#include <cstdio>
#include <filesystem>

#include "foundation/AppFolders.h"
#include "gauges/catalogue/GaugeDeviceRecord.h"
#include "gauges/custom/CustomGaugeFile.h"
#include "nmea/nmea2000/ReposDataType.h"

namespace Pelorvane {
namespace {

// Types of one kind can replace one another: five pressures, three temperatures, or fluid level
// alone. A type without its own case, such as RD_EngineTiltTrim, is offered all ten.
std::vector<int32_t> compatibleRdts(int32_t rdt) {
  switch (rdt) {
    case RD_EngineBoostPressure:
    case RD_EngineCoolantPressure:
    case RD_EngineFuelPressure:
    case RD_EngineOilPressure:
    case RD_TransmissionOilPressure:
      return {RD_EngineBoostPressure, RD_EngineCoolantPressure, RD_EngineOilPressure,
              RD_EngineFuelPressure, RD_TransmissionOilPressure};
    case RD_EngineOilTemp:
    case RD_EngineTemp:
    case RD_TransmissionOilTemp:
      return {RD_EngineOilTemp, RD_EngineTemp, RD_TransmissionOilTemp};
    case RD_FluidLevel:
      return {RD_FluidLevel};
    default:
      return {RD_FluidLevel,
              RD_EngineBoostPressure,
              RD_EngineTiltTrim,
              RD_EngineCoolantPressure,
              RD_EngineOilPressure,
              RD_EngineFuelPressure,
              RD_TransmissionOilPressure,
              RD_EngineOilTemp,
              RD_EngineTemp,
              RD_TransmissionOilTemp};
  }
}

// A name is the file's base name: it must not reach another folder.
bool isFileName(const std::string& name) {
  // A NUL would end the path early once it is passed on as a C string. A name of ".." is accepted,
  // since the extension turns it into the plain file name "...pvnj".
  return !name.empty() && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

}  // namespace

CustomGauge::CustomGauge(int32_t rdt) { setRdt(rdt); }

void CustomGauge::setRdt(int32_t rdt) {
  rdt_ = rdt;
  compatible_ = compatibleRdts(rdt);
}

std::unique_ptr<uint8_t[]> CustomGauge::toDeviceRecord(const std::string& name,
                                                       uint32_t& length) const {
  return buildGaugeDeviceRecord(GaugeEquationPart{}, points_, name, length);
}

std::string CustomGauge::inputColumnTitle() const {
  return inputType_ == 1 ? "Input (\xCE\xA9)" : "Input (V)";
}

std::string CustomGauge::filePath() const {
  const std::string folder = getCustomGaugesFolder();
  std::error_code ec;
  // With `ec` passed, a folder that cannot be examined counts as no directory instead of throwing.
  // The join below adds no separator, so the folder text must already end with one.
  if (!isFileName(name_) || !std::filesystem::is_directory(folder, ec)) return {};
  return folder + name_ + std::string(kGaugeFileExtension);
}

int32_t CustomGauge::readFile(std::string* why) {
  std::string text;
  const int32_t read = readTextFile(filePath(), text);
  if (read != 0) {
    if (why != nullptr) *why = "it cannot be read";
    return read;
  }
  CustomGaugeContent content;
  const int32_t parsed = parseCustomGaugeText(text, content, why);
  if (parsed != kGaugeFileOk) return parsed;
  // Goes through the setter so that the list of compatible types changes together with the data
  // type.
  setRdt(content.rdt);
  inputType_ = content.inputType;
  // Refills the existing table, so references handed out by `getTable` stay valid.
  points_.clear();
  for (const InterpolationPoint& p : content.points.points()) points_.addPoint(p);
  return kGaugeFileOk;
}

int32_t CustomGauge::writeFile() const {
  const std::string path = filePath();
  // Checked before the points, so a gauge with neither a path nor finite points reports -172.
  if (path.empty()) return kGaugeFileCannotWrite;
  const auto text = formatCustomGaugeText(rdt_, inputType_, points_);
  if (!text) return kGaugeFileInvalid;
  return replaceGaugeFile(path, *text);
}

int32_t CustomGauge::deleteFile() const {
  const std::string path = filePath();
  // A file that is already gone also gives -172, because `std::remove` fails on it.
  if (path.empty() || std::remove(path.c_str()) != 0) return kGaugeFileCannotWrite;
  return kGaugeFileOk;
}

}  // namespace Pelorvane

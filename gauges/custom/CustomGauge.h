// A gauge the user defines: a name (also its file's base name and its key in configurations), a
// data type, an input type (volts or ohms) and a table of points from input to output in the data
// type's SI unit. It lives in memory apart from its file, which `writeFile` replaces and
// `readFile` reads into it. Held through shared pointers; used from its owner's thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gauges/catalogue/IGauge.h"
#include "gauges/catalogue/InterpolationTable.h"

namespace Pelorvane {

class CustomGauge final : public IGauge {
 public:
  explicit CustomGauge(int32_t rdt = 0);

  // Coefficients 0, marker 0, flag 0 and the gauge's own points; null when the name passed is
  // over 255 bytes, there are over 255 points or a point does not fit the record.
  std::unique_ptr<uint8_t[]> toDeviceRecord(const std::string& name,
                                            uint32_t& length) const override;
  bool isCustom() const override { return true; }
  std::string getDisplayName() const override { return name_; }
  int32_t getRdt() const override { return rdt_; }

  // Stores the data type and the data types the gauge may be switched to, in the order offered.
  void setRdt(int32_t rdt);
  void setName(std::string name) { name_ = std::move(name); }
  void setInputType(uint8_t inputType) { inputType_ = inputType; }
  const std::string& getName() const { return name_; }
  uint8_t getInputType() const { return inputType_; }
  const std::vector<int32_t>& getCompatibleRdts() const { return compatible_; }
  InterpolationTable& getTable() { return points_; }
  const InterpolationTable& getTable() const { return points_; }
  // "Input (Ω)" (UTF-8) for input type 1, else "Input (V)".
  std::string inputColumnTitle() const;

  // The custom gauge folder + name + ".pvnj"; empty when the folder is not a directory or the
  // name could not stay inside it as one file name (empty, or holding "/" or a NUL byte).
  std::string filePath() const;
  // 0; -198 when there is no such file (or no path); -32700, leaving the gauge as it was, when the
  // file is not a valid gauge file or holds more points than a device takes. `why`, when given,
  // then says what is wrong.
  int32_t readFile(std::string* why = nullptr);
  // 0; -172 when the file cannot be created or replaced (no path included); -32700 when writing
  // fails or a point is not a finite number. A failed write leaves any old file whole.
  int32_t writeFile() const;
  // 0, or -172 when the file cannot be removed.
  int32_t deleteFile() const;

 private:
  int32_t rdt_ = 0;
  std::string name_;
  uint8_t inputType_ = 0;
  InterpolationTable points_{"custom"};
  std::vector<int32_t> compatible_;
};

}  // namespace Pelorvane

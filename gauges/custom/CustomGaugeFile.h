// The custom gauge file (".pvnj"): one JSON object per gauge, written with 4-blank indents, keys
// in byte order, inputs and outputs as floating numbers ("0.0"), no trailing newline:
//   {"file type": "Custom Gauge", "input_type": 0|1, "points": [{"in": x, "out": y}, ...],
//    "rdt": id, "rdt description": "..."}
// The gauge's name is the file's base name. The reader is strict JSON and takes only "rdt",
// "input_type" and "points"; it never trusts the text (any bytes give a code, never a crash).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/ZVRErrorCode.h"
#include "gauges/catalogue/InterpolationTable.h"

namespace Pelorvane {

// Results of the gauge file operations.
inline constexpr int32_t kGaugeFileOk = 0;
inline constexpr int32_t kGaugeFileCannotWrite = -172;  // cannot be created, replaced or removed
inline constexpr int32_t kGaugeFileMissing = ZVR_FILE_MISSING;
inline constexpr int32_t kGaugeFileInvalid = -32700;  // not JSON, wrong content, failed write
inline constexpr std::string_view kGaugeFileExtension = ".pvnj";

struct CustomGaugeContent {
  int32_t rdt = 0;
  uint8_t inputType = 0;  // 0 volts, 1 ohms
  InterpolationTable points{"custom"};
};

// Reads file text. "rdt" must be a number or boolean (floating numbers truncated toward zero,
// true 1); "input_type" likewise when present, else 0; "points" absent or null for none, an
// array, or an object whose values are taken in key order, every element an object with numeric
// "in" and "out". Whole numbers keep their low 32 (data type) or 8 (input type) bits; a floating
// number that no 64-bit integer holds fails, and so do more points than a gauge device record
// holds (255). 0, or -32700 with `out` unchanged and `why` (when given) saying what is wrong.
int32_t parseCustomGaugeText(std::string_view text, CustomGaugeContent& out,
                             std::string* why = nullptr);

// The file text; empty when a point is not a finite number (it would be written as null and the
// file could not be read back).
std::optional<std::string> formatCustomGaugeText(int32_t rdt, uint8_t inputType,
                                                 const InterpolationTable& points);

// Replaces the file at `path` with `text` through a temporary file in the same folder, flushed
// to disk and renamed over it, so a failure leaves the old file whole: 0; -172 when the
// temporary file cannot be created or cannot replace the file; -32700 when writing or flushing
// it fails.
int32_t replaceGaugeFile(const std::string& path, const std::string& text);

}  // namespace Pelorvane

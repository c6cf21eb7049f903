/*
 * Converts between a custom gauge and its JSON text, and puts such text on disk. Reading parses
 * the text, fills a local content object and hands it over only once everything has been accepted;
 * writing builds the complete text in memory before a file is touched. Problems found in the text
 * are passed along as a phrase, where an empty one means success, and become a code only in
 * `parseCustomGaugeText`.
 */
#include "gauges/custom/CustomGaugeFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>

#include "foundation/AppFolders.h"
#include "foundation/BoundedJson.h"
#include "gauges/catalogue/GaugeDeviceRecord.h"
#include "nmea/nmea2000/N2kDictionary.h"

namespace Pelorvane {
namespace {

using Json = nlohmann::json;

// A number or boolean as a whole number; empty for any other type and for a floating number
// that no 64-bit integer holds (converting that would be undefined).
std::optional<int64_t> wholeNumber(const Json& value) {
  // The parser stores whole numbers without a minus sign as unsigned and those with one as signed,
  // so both cases are needed.
  switch (value.type()) {
    case Json::value_t::number_integer:
      return value.get<int64_t>();
    case Json::value_t::number_unsigned:
      // Values from 2^63 up wrap to negative numbers but keep their low bits, which are the ones
      // the callers use.
      return static_cast<int64_t>(value.get<uint64_t>());
    case Json::value_t::number_float: {
      const double truncated = std::trunc(value.get<double>());
      // Written as a negated range test so that NaN is refused too. The upper bound is excluded
      // because 2^63 is one more than the largest int64_t, whereas -2^63 still fits.
      if (!(truncated >= -0x1p63 && truncated < 0x1p63)) return std::nullopt;
      return static_cast<int64_t>(truncated);
    }
    case Json::value_t::boolean:
      return value.get<bool>() ? 1 : 0;
    default:
      return std::nullopt;
  }
}

std::optional<double> realNumber(const Json& object, const char* key) {
  auto it = object.find(key);
  // A JSON boolean is not a number here, so "in": true is refused although "rdt": true is
  // accepted.
  if (it == object.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

bool readPoint(const Json& element, InterpolationTable& points) {
  if (!element.is_object()) return false;
  const auto out = realNumber(element, "out");
  const auto in = realNumber(element, "in");
  if (!out || !in) return false;
  points.addPoint(*in, *out);
  return true;
}

// What is wrong with the content; empty when it reads.
std::string readContent(const Json& top, CustomGaugeContent& content) {
  if (!top.is_object()) return "it is not a JSON object";
  auto rdt = top.find("rdt");
  const auto type = rdt == top.end() ? std::nullopt : wholeNumber(*rdt);
  if (!type) return "\"rdt\" is missing or not a number";
  // The cast keeps the low 32 bits: 4294967327 is 2^32 + 31 and becomes 31.
  content.rdt = static_cast<int32_t>(*type);
  if (auto input = top.find("input_type"); input != top.end()) {
    const auto value = wholeNumber(*input);
    if (!value) return "\"input_type\" is not a number";
    content.inputType = static_cast<uint8_t>(*value);
  }
  auto points = top.find("points");
  if (points == top.end() || points->is_null()) return {};
  if (!points->is_array() && !points->is_object()) return "\"points\" is not a list";
  size_t number = 0;
  for (const Json& element : *points) {  // an object's values, in key order
    // Counted before the element is read, so messages number the points from 1.
    ++number;
    if (!readPoint(element, content.points)) {
      return "point " + std::to_string(number) + " has no numbers \"in\" and \"out\"";
    }
  }
  // The device could not be given such a gauge: listing it would offer what cannot be sent.
  if (content.points.size() > kMaxGaugeRecordPoints) {
    // The limit is tested after the loop, so the message can give the file's full number of
    // points.
    return "it has " + std::to_string(content.points.size()) + " points, more than the " +
           std::to_string(kMaxGaugeRecordPoints) + " a gauge in a device holds";
  }
  return {};
}

}  // namespace

int32_t parseCustomGaugeText(std::string_view text, CustomGaugeContent& out, std::string* why) {
  std::string wrong;
  try {
    const Json top = parseBoundedJson(text);
    // Starts from the defaults and not from `out`, so a file without "input_type" gives 0 whatever
    // `out` held before.
    CustomGaugeContent content;
    wrong = readContent(top, content);
    if (wrong.empty()) {
      out = std::move(content);
      return kGaugeFileOk;
    }
  } catch (const JsonTooDeep& error) {
    // Handlers are tried in order, so this one stands before the general one, which would add "it
    // is not JSON" to the message.
    wrong = error.what();
  } catch (const std::exception& error) {
    wrong = std::string("it is not JSON (") + error.what() + ")";
  }
  if (why != nullptr) *why = std::move(wrong);
  return kGaugeFileInvalid;
}

std::optional<std::string> formatCustomGaugeText(int32_t rdt, uint8_t inputType,
                                                 const InterpolationTable& points) {
  Json list = Json::array();
  for (const InterpolationPoint& p : points.points()) {
    if (!std::isfinite(p.getX()) || !std::isfinite(p.getY())) return std::nullopt;
    // A braced list of pairs that each begin with a string becomes a JSON object; its keys are
    // kept sorted, whatever order they are given in here.
    list.push_back(Json{{"in", p.getX()}, {"out", p.getY()}});
  }
  const Json top = {{"file type", "Custom Gauge"},
                    {"input_type", inputType},
                    {"points", std::move(list)},
                    {"rdt", rdt},
                    {"rdt description", repositoryDataTypeName(static_cast<uint32_t>(rdt))}};
  return top.dump(4);
}

int32_t replaceGaugeFile(const std::string& path, const std::string& text) {
  if (path.empty()) return kGaugeFileCannotWrite;
  const std::filesystem::path target(path);
  // A hidden name whose extension is not the gauge extension, so a left-over is never loaded.
  std::random_device random;
  std::string temp;
  int fd = -1;
  // O_EXCL makes `open` fail on a name that is taken, and only then is another random number worth
  // trying, up to 16 times. Other errors would come back for a new name too, so they end the loop.
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temp = (target.parent_path() / (".pvnj-" + std::to_string(random()))).string();
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return kGaugeFileCannotWrite;
  // Flushed before the rename; otherwise a power cut could leave the final name on a file whose
  // data never reached the disk.
  bool ok = writeFully(fd, text.data(), text.size()) && ::fsync(fd) == 0;
  // `close` stands on the left of && so that it runs even after a failed write; its own failure
  // counts as a failed write as well.
  ok = ::close(fd) == 0 && ok;
  if (!ok) {
    ::unlink(temp.c_str());
    return kGaugeFileInvalid;
  }
  // Both names lie in one folder and so on one file system, where the rename swaps the files in a
  // single step: a reader opens either the old file or the new one.
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    return kGaugeFileCannotWrite;
  }
  // Flushing the folder makes the rename itself last through a power cut. The new file is already
  // in place by now, so a failure here does not alter the result.
  int folder = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return kGaugeFileOk;
}

}  // namespace Pelorvane

/*
 * Cuts the meta block out of a programming file's content and turns its tags into typed fields.
 * parse resets the object, copies the block into rawXml_ and runs parseTags, which looks up each
 * tag by plain text search and converts it with the lenient number readers below. A missing tag
 * mostly becomes a default value; the few fatal cases go through invalidate, either directly or by
 * a DesktopErr that parse catches. The getters and report then work on the stored fields, whether
 * or not the block was valid.
 */
#include "programming/files/MetaPvnp.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <set>

#include "foundation/CalendarTime.h"
#include "foundation/DesktopErr.h"
#include "foundation/ILogger.h"
#include "nmea/nmea2000/VersionText.h"
#include "programming/files/NameTables.h"

namespace Pelorvane {
namespace {

constexpr std::string_view kBlanks = " \t\n\v\f\r";

std::string_view skipBlanks(std::string_view text) {
  const size_t first = text.find_first_not_of(kBlanks);
  return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

// The leading decimal digits; false when there are none. Values past 64 bits saturate.
bool leadingUnsigned(std::string_view text, uint64_t& value) {
  // A sign is not a digit, so "-4" counts as having no number.
  text = skipBlanks(text);
  value = 0;
  size_t i = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Once the value exceeds 32 bits, further digits are skipped, so the multiplication cannot
    // overflow: 99999999999 stays at 9999999999, still too large for the callers' range checks.
    value = value > UINT32_MAX ? value : value * 10 + static_cast<uint64_t>(text[i] - '0');
  }
  return i > 0;
}

// Hexadecimal in either case after optional blanks and "0x"; 0xFFFFFFFF when there are no digits
// or more than 32 bits.
uint32_t hexValue(std::string_view text) {
  text = skipBlanks(text);
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    text.remove_prefix(2);
  uint64_t value = 0;
  size_t digits = 0;
  for (char c : text) {
    int d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      d = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      d = c - 'A' + 10;
    } else {
      // Ends at the first other character: "12 34" gives 0x12.
      break;
    }
    value = value * 16 + static_cast<uint64_t>(d);
    // Tested after each digit, so value never grows beyond 36 bits. The result equals that of a
    // valid "ffffffff"; callers cannot tell the two apart.
    if (value > UINT32_MAX) return 0xFFFFFFFF;
    ++digits;
  }
  return digits == 0 ? 0xFFFFFFFF : static_cast<uint32_t>(value);
}

// from_chars ignores the locale, so the decimal separator is always a point. It stops at the first
// character that does not fit (" 1.5b" gives 1.5); text without a number, or out of range, gives
// 0.
double leadingDouble(std::string_view text) {
  text = skipBlanks(text);
  double value = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  return r.ec == std::errc() ? value : 0;
}

bool contains(const std::vector<uint16_t>& list, uint16_t id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

}  // namespace

// Fields already parsed stay as they are, so report can still show them.
void MetaPvnp::invalidate(int32_t code) {
  valid_ = false;
  errorCode_ = code;
}

void MetaPvnp::parse(const char* content) {
  *this = MetaPvnp();
  // Set before parsing because parseTags only ever withdraws it; on success errorCode_ keeps its
  // initial -1.
  valid_ = true;
  // strstr needs a terminated pattern; kClosingTag.data() is one because the view covers a whole
  // string literal. The search ends at the first zero byte of the content.
  const char* close = content == nullptr ? nullptr : std::strstr(content, kClosingTag.data());
  if (close == nullptr) {
    invalidate(content == nullptr ? -582 : -583);
    return;
  }
  // Counts the closing tag, so this is also the offset of the first byte after the block:
  // "<pvnpmeta></pvnpmeta>" gives 10 + 11 = 21.
  metaLength_ = static_cast<uint32_t>(close - content + kClosingTag.size());
  rawXml_.assign(content, metaLength_);
  try {
    parseTags();
  } catch (const DesktopErr& e) {
    // A list value that names no model, sub-model or platform must not match any.
    modelIds_.clear();
    subModelIds_.clear();
    platformIds_.clear();
    // Tags that come after the failing one in parseTags keep their initial values: crc32Id is then
    // 0, while a merely missing crc32_id gives 0xFFFFFFFF.
    invalidate(e.code());
  }
}

// The order matters: ovrlysz decides whether encrypt_id is required, and an error stops the
// reading of later tags.
void MetaPvnp::parseTags() {
  ovrlyszRaw_ = getTag("ovrlysz");
  const bool overlay = !ovrlyszRaw_.empty();
  uint64_t number = 0;
  fileType_ = overlay ? "Overlay" : "Standard";
  overlayCount_ = overlay && leadingUnsigned(ovrlyszRaw_, number)
                      ? static_cast<uint32_t>(std::min<uint64_t>(number, UINT32_MAX))
                      : 0;

  encryptIdRaw_ = getTag("encrypt_id");
  if (!overlay && encryptIdRaw_.empty()) {
    invalidate(-581);
    return;
  }
  firmwareVersionRaw_ = getTag("firmware_version");
  firmwareVersion_ = firmwareVersionRaw_.empty() ? 0 : parseVersionFloat(firmwareVersionRaw_);
  // Keeps the low 8 bits: 261 becomes 5.
  encryptId_ = leadingUnsigned(encryptIdRaw_, number) ? static_cast<uint8_t>(number) : 0;

  deviceName_ = getTag("device_name");
  modelIds_ = getTagNumbers("model_id");
  subModelIds_ = getTagNumbers("sub_model_id");

  bootloaderMinRaw_ = getTag("bootloader_min");
  bootloaderMin_ = leadingDouble(bootloaderMinRaw_);

  platformIds_ = getTagNumbers("platform_id");
  platformNames_ = getTagAll("platform_name");
  // Leaves at least one name, an empty one when the tag is missing, so the fallback below yields
  // at least one platform id.
  if (platformNames_.empty()) platformNames_.push_back(getTag("platform_name"));
  if (platformIds_.empty()) {
    // Unlike getTagNumbers, this keeps file order and repeats, so ids and names match by index.
    for (const std::string& name : platformNames_) platformIds_.push_back(platformIdFromName(name));
  }

  architectureRaw_ = getTag("architecture_name");
  microArchitectureId_ = architectureIdFromName(architectureRaw_);

  firmwareFormat_ = getTag("firmware_format");
  if (overlay && firmwareFormat_.empty()) firmwareFormat_ = "binary";

  crc32IdRaw_ = getTag("crc32_id");
  crc32Id_ = hexValue(crc32IdRaw_);
  firmwareCrcRaw_ = getTag("firmware_crc");
  firmwareCrc_ = hexValue(firmwareCrcRaw_);
  creationDateRaw_ = getTag("creation_date");
  creationDate_ = hexValue(creationDateRaw_);
  creationTimeRaw_ = getTag("creation_time");
  creationTime_ = hexValue(creationTimeRaw_);
}

// The angle brackets are part of the search, so "model_id" does not match inside "<sub_model_id>",
// and a tag with attributes is not found.
std::string MetaPvnp::getTag(std::string_view name) const {
  const std::string open = fmt::format("<{}>", name);
  const std::string close = fmt::format("</{}>", name);
  const size_t p = rawXml_.find(open);
  if (p == std::string::npos) return {};
  const size_t q = rawXml_.find(close, p + open.size());
  if (q == std::string::npos) return {};
  return rawXml_.substr(p + open.size(), q - p - open.size());
}

std::vector<std::string> MetaPvnp::getTagAll(std::string_view name) const {
  const std::string open = fmt::format("<{}>", name);
  const std::string close = fmt::format("</{}>", name);
  std::vector<std::string> values;
  size_t from = 0;
  for (;;) {
    const size_t p = rawXml_.find(open, from);
    if (p == std::string::npos) break;
    const size_t q = rawXml_.find(close, p + open.size());
    if (q == std::string::npos) break;
    values.push_back(rawXml_.substr(p + open.size(), q - p - open.size()));
    // Resuming at the closing tag cannot find the same opening tag again. An opening tag inside a
    // value is passed over as part of that value.
    from = q;
  }
  return values;
}

std::vector<uint16_t> MetaPvnp::getTagNumbers(std::string_view name) const {
  const std::vector<std::string> all = getTagAll(name);
  // Sorts and removes repeats by text, not by number: "12" comes before "5", and "5" and " 5" both
  // remain and give 5 twice.
  const std::set<std::string> texts(all.begin(), all.end());
  std::vector<uint16_t> numbers;
  for (const std::string& text : texts) {
    uint64_t value = 0;
    if (!leadingUnsigned(text, value)) {
      throw DesktopErr(-193, fmt::format("Meta data {} value '{}' is not a number", name, text),
                       "MetaPvnp::getTagNumbers");
    }
    // Cut to 16 bits, a value would name another model.
    if (value > 0xFFFF) {
      throw DesktopErr(-193, fmt::format("Meta data {} value '{}' is above 65535", name, text),
                       "MetaPvnp::getTagNumbers");
    }
    numbers.push_back(static_cast<uint16_t>(value));
  }
  return numbers;
}

bool MetaPvnp::hasPlatformId(uint16_t id) const { return contains(platformIds_, id); }

bool MetaPvnp::hasModelId(uint16_t id) const { return contains(modelIds_, id); }

bool MetaPvnp::hasSubModelId(uint16_t id) const { return contains(subModelIds_, id); }

int32_t MetaPvnp::firmwareVersionInt() const {
  // The cast cuts off the fraction instead of rounding: a version slightly below 2.015 would give
  // 2014, so the exact value from parseVersionFloat matters.
  return static_cast<int32_t>(firmwareVersion_ * 1000.0);
}

void MetaPvnp::report(const std::shared_ptr<ILogger>& logger) const {
  if (!logger) return;
  ILogger& log = *logger;
  if (valid_) {
    log.log("Meta data status shows valid XML meta data is present");
  } else {
    log.log("Meta data status shows INVALID meta data");
    log.log("Following items may be missing, blank, or incorrect");
  }
  log.logBlank();
  log.log("Raw XML data:");
  log.log(rawXml_);
  log.logBlank();
  log.log("Pvnp XML File Type = " + fileType_);
  if (fileType_ == "Overlay") {
    log.logf(0, "overlaySize (Number of overlays in file) = %d", static_cast<int>(overlayCount_));
  }
  log.logf(0, "Encrypt ID = 0x%X", encryptId_);
  log.logf(0, "Bootloader Min. Version = %f", bootloaderMin_);
  log.logf(0, "Device Name = %s", deviceName_.c_str());
  for (uint16_t id : modelIds_) log.logf(0, "Model ID = %d", id);
  for (uint16_t id : subModelIds_) log.logf(0, "Sub Model ID = %d", id);
  for (uint16_t id : platformIds_) log.logf(0, "Platform ID = %d", id);
  for (const std::string& name : platformNames_) log.logf(0, "Platform Name = %s", name.c_str());
  log.logf(0, "Micro Architecture ID = %d", microArchitectureId_);
  log.logf(0, "Firmware Format = %s", firmwareFormat_.c_str());
  log.logf(0, "CRC32 ID = 0x%08X", crc32Id_);
  log.logf(0, "Firmware version = %.3f", firmwareVersion_);
  CalendarDate date{};
  // The date is a day count and the time below is seconds since midnight: 0xB0A7 = 45223 is
  // 24/10/2023, and 0xC5C1 = 50625 is 14:03:45.
  dayCountToDate(creationDate_, date);
  log.logf(0, "Creation Date = 0x%04X (%02u/%02u/%02u)", creationDate_,
           static_cast<unsigned>(date.day), static_cast<unsigned>(date.month),
           static_cast<unsigned>(date.year));
  TimeOfDay time{};
  secondsToTime(creationTime_, time);
  log.logf(0, "Creation Time = 0x%04X (%02u:%02u:%02u)", creationTime_,
           static_cast<unsigned>(time.hours), static_cast<unsigned>(time.minutes),
           static_cast<unsigned>(time.seconds));
  log.logBlank();
}

}  // namespace Pelorvane

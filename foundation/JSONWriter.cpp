/*
 * Builds compact JSON by appending to a shared string, with one flag deciding whether the next
 * value needs a comma in front. A value written through beginMember gets its comma and key first,
 * then its text, and endMember raises the flag and may pass the text on. Opening a container or
 * writing a bare key lowers the flag, while closing a container raises it. Nesting is not
 * verified, so callers must pair the begin and end calls themselves. With a sink, the string holds
 * only what has not been handed over yet.
 */
#include "foundation/JSONWriter.h"

#include <fmt/format.h>

#include <cmath>
#include <cstring>

#include "foundation/PeloBufFunctions.h"
#include "foundation/Utf8Text.h"

namespace Pelorvane {
namespace {

constexpr char kInvalid[] = "Invalid";
// For an exponent within int8_t the longest number is a sign, 19 digits and 127 zeros, 147
// characters, so it fits.
constexpr size_t kScaledTextSize = 150;
constexpr char kHexDigits[] = "0123456789ABCDEF";

}  // namespace

// The output must not be null, because the writes dereference it unchecked. An empty sink leaves
// the whole text in the output.
JSONWriter::JSONWriter(std::shared_ptr<std::string> output, Sink sink)
    : output_(std::move(output)), sink_(std::move(sink)) {}

void JSONWriter::separate() {
  if (separator_) *output_ += ',';
}

// The flag stays as it was here; endMember raises it once the value is in place.
void JSONWriter::beginMember(const char* key) {
  separate();
  if (key != nullptr) {
    writeQuotedSafe(key);
    *output_ += ':';
  }
}

int JSONWriter::endMember() {
  separator_ = true;
  flushIfFull();
  return 0;
}

void JSONWriter::writeSafeText(const char* text) {
  // strnlen stops at the limit, so an overlong text is not scanned to its end: 4,095 bytes can
  // pass, 4,096 cannot.
  const size_t length = text != nullptr ? strnlen(text, kMaxSafeText) : 0;
  if (text == nullptr || length >= kMaxSafeText || !isJsonSafeText(text, length)) {
    *output_ += kInvalid;
  } else {
    output_->append(text, length);
  }
}

void JSONWriter::writeQuotedSafe(const char* text) {
  *output_ += '"';
  writeSafeText(text);
  *output_ += '"';
}

int JSONWriter::flushIfFull() {
  // The size is tested after an append, so a piece can exceed 1,024 bytes and may end in the
  // middle of the document. A receiver has to join the pieces before parsing.
  if (!sink_ || output_->size() < kFlushThreshold) return 0;
  const int result = sink_(*output_);
  output_->clear();
  return result;
}

// Raw text leaves the comma flag alone, so the caller supplies the separators around it.
int JSONWriter::writeRaw(const char* text, size_t length) {
  if (text != nullptr) output_->append(text, length);
  flushIfFull();
  return 0;
}

int JSONWriter::writeRawText(const char* text) {
  if (text != nullptr) *output_ += text;
  flushIfFull();
  return 0;
}

int JSONWriter::beginObject() {
  separate();
  *output_ += '{';
  separator_ = false;
  // Only objects are counted. An object directly inside an outermost array is therefore at depth 0
  // again when it closes.
  ++depth_;
  flushIfFull();
  return 0;
}

int JSONWriter::endObject() {
  *output_ += '}';
  --depth_;
  // The closed object is itself a value, so whatever follows it in the parent needs a comma.
  separator_ = true;
  if (depth_ == 0 && sink_) {
    const int result = sink_(*output_);
    output_->clear();
    return result;
  }
  return 0;
}

int JSONWriter::beginArray() {
  // An array that follows a member or element needs its comma like any other value.
  separate();
  *output_ += '[';
  separator_ = false;
  flushIfFull();
  return 0;
}

int JSONWriter::endArray() {
  *output_ += ']';
  separator_ = true;
  flushIfFull();
  return 0;
}

// Unlike beginMember, a null key is still written here, as "Invalid".
int JSONWriter::writeKey(const char* key) {
  separate();
  writeQuotedSafe(key);
  *output_ += ':';
  // Without this the value that follows would put a comma right after the colon.
  separator_ = false;
  flushIfFull();
  return 0;
}

int JSONWriter::writeScaled(const char* key, const ReposValue_s* value, int8_t exponent) {
  // Formatted before anything is written, so a failure leaves no dangling key.
  uint8_t memory[kScaledTextSize];
  PeloBuf_s text{};
  peloBufAttachEmpty(&text, memory, sizeof(memory));
  const int32_t result = peloBufPutScaledDecimal(&text, value, exponent);
  // The key and comma are not out yet, so the caller can simply go on with the next member.
  if (result != ZVR_OK) return result;
  beginMember(key);
  output_->append(reinterpret_cast<const char*>(memory), text.length);
  return endMember();
}

int JSONWriter::writeText(const char* key, const char* text) {
  beginMember(key);
  writeQuotedSafe(text);
  return endMember();
}

// The length comes from the string itself, so the 4,096-byte limit of writeSafeText does not
// apply.
int JSONWriter::writeString(const char* key, const std::string& text) {
  beginMember(key);
  *output_ += '"';
  *output_ += isJsonSafeText(text.data(), text.size()) ? text : std::string(kInvalid);
  *output_ += '"';
  return endMember();
}

int JSONWriter::writeFloat(const char* key, float value, int decimals) {
  beginMember(key);
  const int places = decimals >= 0 && decimals <= 3 ? decimals : 4;
  // JSON has no NaN or infinity.
  *output_ += std::isfinite(value) ? fmt::format("{:.{}f}", static_cast<double>(value), places)
                                   : std::string("null");
  return endMember();
}

int JSONWriter::writeUnsigned(const char* key, uint64_t value) {
  beginMember(key);
  *output_ += fmt::format("{}", value);
  return endMember();
}

int JSONWriter::writeSigned(const char* key, int64_t value) {
  beginMember(key);
  *output_ += fmt::format("{}", value);
  return endMember();
}

int JSONWriter::writeBool(const char* key, bool value) {
  beginMember(key);
  *output_ += value ? "true" : "false";
  return endMember();
}

int JSONWriter::writeNull(const char* key) {
  beginMember(key);
  *output_ += "null";
  return endMember();
}

int JSONWriter::writeHexBytes(const char* key, const uint8_t* bytes, size_t count) {
  beginMember(key);
  *output_ += '"';
  // Null bytes give an empty quoted text whatever the count; the byte 0x0A gives 0A, high digit
  // first.
  for (size_t i = 0; bytes != nullptr && i < count; ++i) {
    *output_ += kHexDigits[bytes[i] >> 4];
    *output_ += kHexDigits[bytes[i] & 0x0F];
  }
  *output_ += '"';
  return endMember();
}

int JSONWriter::writeHexBuffer(const char* key, const PeloBuf_s& buffer) {
  return writeHexBytes(key, buffer.data, buffer.length);
}

int JSONWriter::writeJsonString(const char* key, const char* text, size_t length) {
  beginMember(key);
  *output_ += '"';
  if (isJsonStringBody(text, length)) {
    if (length > 0) output_->append(text, length);
  } else {
    *output_ += kInvalid;
  }
  *output_ += '"';
  return endMember();
}

// The key is written as a text value here, so a null key reads "Invalid" instead of turning the
// pair into an element.
int JSONWriter::writeKeyValueText(const char* key, const char* value) {
  beginObject();
  writeText("key", key);
  writeText("value", value);
  return endObject();
}

int JSONWriter::writeKeyValueUnsigned(const char* key, uint64_t value) {
  beginObject();
  writeText("key", key);
  writeUnsigned("value", value);
  return endObject();
}

int JSONWriter::writeKeyValueSigned(const char* key, int64_t value) {
  beginObject();
  writeText("key", key);
  writeSigned("value", value);
  return endObject();
}

int JSONWriter::writeSignedElement(int64_t value) {
  separate();
  *output_ += fmt::format("{}", value);
  separator_ = true;
  return 0;
}

int JSONWriter::writeStringElement(const char* text, size_t length) {
  separate();
  *output_ += '"';
  if (isJsonSafeText(text, length)) {
    if (length > 0) output_->append(text, length);
  } else {
    *output_ += kInvalid;
  }
  *output_ += '"';
  return endMember();
}

// The null key makes writeText leave out the key and colon, giving a plain array element.
int JSONWriter::writeTextElement(const char* text) { return writeText(nullptr, text); }

int JSONWriter::writeFirmwareAndModel(uint16_t firmwareVersion, uint16_t modelId) {
  const int first = writeUnsigned("fw_version", firmwareVersion);
  const int second = writeUnsigned("model_id", modelId);
  return first != 0 ? first : second;
}

int JSONWriter::clear() {
  output_->clear();
  // A flag left over from the old text would put a comma at the front of the new one.
  separator_ = false;
  return 0;
}

}  // namespace Pelorvane

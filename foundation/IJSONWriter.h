// A streaming writer of compact JSON text that never escapes: a text that would need escaping is
// written as "Invalid". Operations with a key write a member (comma when needed, "key":, value);
// a null key writes an element instead. Every operation returns 0 unless stated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/PeloBuf.h"
#include "foundation/ReposValue.h"

namespace Pelorvane {

class IJSONWriter {
 public:
  virtual ~IJSONWriter() = default;
  virtual int writeRaw(const char* text, size_t length) = 0;
  virtual int writeRawText(const char* text) = 0;
  virtual int beginObject() = 0;
  // At depth 0 with a sink, hands the text to it and returns the sink's result.
  virtual int endObject() = 0;
  virtual int beginArray() = 0;
  virtual int endArray() = 0;
  // The key and colon of a member whose value or container follows.
  virtual int writeKey(const char* key) = 0;
  // The value as an unquoted decimal at `exponent`; when it cannot be formatted nothing is
  // written and the buffer code is returned.
  virtual int writeScaled(const char* key, const ReposValue_s* value, int8_t exponent) = 0;
  virtual int writeText(const char* key, const char* text) = 0;
  virtual int writeString(const char* key, const std::string& text) = 0;
  // Decimals 0 to 3, any other count gives 4; a value that is not finite is written as null.
  virtual int writeFloat(const char* key, float value, int decimals) = 0;
  virtual int writeUnsigned(const char* key, uint64_t value) = 0;
  virtual int writeSigned(const char* key, int64_t value) = 0;
  virtual int writeU32(const char* key, uint32_t value) = 0;
  virtual int writeI32(const char* key, int32_t value) = 0;
  virtual int writeU16(const char* key, uint16_t value) = 0;
  virtual int writeI16(const char* key, int16_t value) = 0;
  virtual int writeU8(const char* key, uint8_t value) = 0;
  virtual int writeI8(const char* key, int8_t value) = 0;
  virtual int writeBool(const char* key, bool value) = 0;
  virtual int writeNull(const char* key) = 0;
  // Two upper-case hex digits per byte, quoted.
  virtual int writeHexBytes(const char* key, const uint8_t* bytes, size_t count) = 0;
  virtual int writeHexBuffer(const char* key, const PeloBuf_s& buffer) = 0;
  // A JSON string body written as given (escapes allowed), or "Invalid".
  virtual int writeJsonString(const char* key, const char* text, size_t length) = 0;
  // {"key":..,"value":..}
  virtual int writeKeyValueText(const char* key, const char* value) = 0;
  virtual int writeKeyValueUnsigned(const char* key, uint64_t value) = 0;
  virtual int writeKeyValueSigned(const char* key, int64_t value) = 0;
  virtual int writeSignedElement(int64_t value) = 0;
  virtual int writeStringElement(const char* text, size_t length) = 0;
  virtual int writeTextElement(const char* text) = 0;
  // Members "fw_version" and "model_id".
  virtual int writeFirmwareAndModel(uint16_t firmwareVersion, uint16_t modelId) = 0;
  // Empties the output and clears the separator.
  virtual int clear() = 0;
};

}  // namespace Pelorvane

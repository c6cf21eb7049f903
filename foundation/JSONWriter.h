// The IJSONWriter that appends to a shared output text, optionally handing the text to a sink
// whenever it reaches the flush threshold and when the outermost object closes. One thread at a
// time.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "foundation/IJSONWriter.h"

namespace Pelorvane {

class JSONWriter : public IJSONWriter {
 public:
  // Takes the text and returns a code; the text is emptied after each hand-over.
  using Sink = std::function<int(const std::string&)>;
  static constexpr size_t kFlushThreshold = 1024;
  static constexpr size_t kMaxSafeText = 4096;

  explicit JSONWriter(std::shared_ptr<std::string> output, Sink sink = {});

  int writeRaw(const char* text, size_t length) override;
  int writeRawText(const char* text) override;
  int beginObject() override;
  int endObject() override;
  int beginArray() override;
  int endArray() override;
  int writeKey(const char* key) override;
  int writeScaled(const char* key, const ReposValue_s* value, int8_t exponent) override;
  int writeText(const char* key, const char* text) override;
  int writeString(const char* key, const std::string& text) override;
  int writeFloat(const char* key, float value, int decimals) override;
  int writeUnsigned(const char* key, uint64_t value) override;
  int writeSigned(const char* key, int64_t value) override;
  int writeU32(const char* key, uint32_t value) override { return writeUnsigned(key, value); }
  int writeI32(const char* key, int32_t value) override { return writeSigned(key, value); }
  int writeU16(const char* key, uint16_t value) override { return writeUnsigned(key, value); }
  int writeI16(const char* key, int16_t value) override { return writeSigned(key, value); }
  int writeU8(const char* key, uint8_t value) override { return writeUnsigned(key, value); }
  int writeI8(const char* key, int8_t value) override { return writeSigned(key, value); }
  int writeBool(const char* key, bool value) override;
  int writeNull(const char* key) override;
  int writeHexBytes(const char* key, const uint8_t* bytes, size_t count) override;
  int writeHexBuffer(const char* key, const PeloBuf_s& buffer) override;
  int writeJsonString(const char* key, const char* text, size_t length) override;
  int writeKeyValueText(const char* key, const char* value) override;
  int writeKeyValueUnsigned(const char* key, uint64_t value) override;
  int writeKeyValueSigned(const char* key, int64_t value) override;
  int writeSignedElement(int64_t value) override;
  int writeStringElement(const char* text, size_t length) override;
  int writeTextElement(const char* text) override;
  int writeFirmwareAndModel(uint16_t firmwareVersion, uint16_t modelId) override;
  int clear() override;

  // The text unquoted when it is JSON-safe and shorter than 4,096 bytes, else Invalid.
  void writeSafeText(const char* text);
  // Hands the text to the sink once it has reached the threshold.
  int flushIfFull();

  int depth() const { return depth_; }

 private:
  void separate();
  // Comma when needed and, for a non-null key, the quoted key and a colon.
  void beginMember(const char* key);
  // Sets the separator and flushes when full.
  int endMember();
  void writeQuotedSafe(const char* text);

  std::shared_ptr<std::string> output_;
  Sink sink_;
  bool separator_ = false;
  int depth_ = 0;
};

}  // namespace Pelorvane

// Intel HEX payloads into a memory image: records of ':' and upper-case hex digit pairs (count,
// address, type, data, checksum), up to two characters such as CR LF between records. Every data
// record becomes a block of its own; the caller coalesces. Errors are DesktopErr: -193 no
// end-of-file record, wrong record length, unsupported or unknown record type; -91 bad checksum;
// -197 record longer than 261 bytes. Reads never pass the payload's length. One thread at a time.
#pragma once

#include <cstdint>

namespace Pelorvane {

class IMemBlock;

class IntelHexParser {
 public:
  static constexpr uint32_t kRecordCapacity = 261;

  // Empties the image, then applies records until the end-of-file record.
  void parse(const uint8_t* payload, uint64_t length, IMemBlock& image);
  // The bytes of the next record into `record`; returns how many.
  uint32_t getNextLine(uint8_t* record, uint32_t capacity);
  // Applies one checked record of `count` bytes.
  void parseLine(const uint8_t* record, uint32_t count, IMemBlock& image);

  uint32_t lineCount() const { return lines_; }

 private:
  const uint8_t* payload_ = nullptr;
  uint64_t length_ = 0;
  uint64_t position_ = 0;
  uint32_t upperAddress_ = 0;
  bool endOfFile_ = false;
  uint32_t lines_ = 0;
};

}  // namespace Pelorvane

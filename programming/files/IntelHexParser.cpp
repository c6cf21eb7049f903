/*
 * Reads Intel HEX text record by record into a memory image. parse() alternates between
 * getNextLine(), which decodes one record and checks its sum and length, and parseLine(), which
 * applies it. The two share the read position, the upper address half and the end flag, all reset
 * at the start of each parse. Blocks added before an error stay in the image.
 */
#include "programming/files/IntelHexParser.h"

#include "foundation/DesktopErr.h"
#include "programming/files/IMemBlock.h"

namespace Pelorvane {
namespace {

constexpr const char* kNoEof = "Bad Intel Hex File - no EOF found";

// Lower-case letters give -1 too, which ends the record just as a line end does.
int upperHexValue(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

void IntelHexParser::parse(const uint8_t* payload, uint64_t length, IMemBlock& image) {
  // Null leaves the image alone, whereas a non-null payload of length 0 empties it and then throws
  // for the missing end record.
  if (payload == nullptr) return;
  image.clear();
  payload_ = payload;
  length_ = length;
  position_ = 0;
  upperAddress_ = 0;
  endOfFile_ = false;
  lines_ = 0;
  uint8_t record[kRecordCapacity];
  // Stops at the end-of-file record; whatever follows it is not read.
  while (!endOfFile_ && position_ < length_) {
    const uint32_t count = getNextLine(record, kRecordCapacity);
    parseLine(record, count, image);
  }
  if (!endOfFile_) throw DesktopErr(-193, kNoEof, "IntelHexParser::parse");
}

uint32_t IntelHexParser::getNextLine(uint8_t* record, uint32_t capacity) {
  constexpr const char* kOrigin = "IntelHexParser::getNextLine";
  // Counted before reading, so after an error lineCount() is the 1-based number of the failing
  // record.
  ++lines_;
  // Up to two characters (a line end) may stand before the ':'; after three the record is read
  // as if the ':' had been seen.
  bool colon = false;
  for (int i = 0; i < 3 && position_ < length_ && !colon; ++i) colon = payload_[position_++] == ':';
  if (!colon && position_ >= length_) throw DesktopErr(-193, kNoEof, kOrigin);

  uint32_t count = 0;
  uint8_t sum = 0;
  int high = -1;
  while (position_ < length_) {
    const int digit = upperHexValue(payload_[position_++]);
    // The character that ends the record is consumed here. After CR LF, only the LF is left for
    // the next call to skip.
    if (digit < 0) break;
    if (high < 0) {
      high = digit;
      continue;
    }
    if (count >= capacity) {
      throw DesktopErr(-197, "Bad Intel Hex File - line too long", kOrigin);
    }
    record[count] = static_cast<uint8_t>(high << 4 | digit);
    sum = static_cast<uint8_t>(sum + record[count]);
    ++count;
    high = -1;
  }
  // The sum includes the checksum byte and must be 0 modulo 256: 00 00 00 01 FF adds up to 0x100.
  if (sum != 0) throw DesktopErr(-91, "Intel Hex File has bad checksum", kOrigin);
  // The 5 covers the count, two address bytes, type and checksum. An empty record has sum 0 and
  // passes the test above, so it is caught here before record[0] is read.
  if (count == 0 || count != uint32_t{record[0]} + 5) {
    throw DesktopErr(-193, "Intel Hex File has wrong file length", kOrigin);
  }
  return count;
}

// Relies on getNextLine() having matched the count byte to the record's length; it makes no such
// check itself.
void IntelHexParser::parseLine(const uint8_t* record, uint32_t count, IMemBlock& image) {
  constexpr const char* kOrigin = "IntelHexParser::parseLine";
  const uint8_t dataCount = record[0];
  const uint32_t address = static_cast<uint32_t>(record[1]) << 8 | record[2];
  const uint8_t* data = record + 4;
  (void)count;
  switch (record[3]) {
    case 0:
      image.addBlock(upperAddress_ + address, dataCount, data);
      break;
    case 1:
      endOfFile_ = true;
      break;
    case 2:
      throw DesktopErr(-193, "Intel Hex Extended Segment Address Record not supported", kOrigin);
    case 3:
      throw DesktopErr(-193, "Intel Hex Start Segment Address Record not supported", kOrigin);
    case 4:
      // Its two data bytes are the address; a shorter record would leave them to the checksum.
      if (dataCount != 2) {
        throw DesktopErr(-193, "Intel Hex Extended Linear Address Record must hold 2 bytes",
                         kOrigin);
      }
      // Stays in force for later data records until the next type 4: bytes 08 00 give 0x08000000,
      // and a record at 0x4000 then lands at 0x08004000.
      upperAddress_ = (static_cast<uint32_t>(data[0]) << 8 | data[1]) << 16;
      break;
    case 5:
      // A start address describes execution, not memory contents, so it adds nothing to the image.
      break;
    default:
      throw DesktopErr(-193, "Bad Intel Hex File - Unrecognised Record Type", kOrigin);
  }
}

}  // namespace Pelorvane

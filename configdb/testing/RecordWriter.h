// Test support: configuration images written byte by byte from the record tables, apart from
// DBMemImage and the elements, so that a test compares what they write with an independent
// reading of the format. Little-endian throughout; every record block is padded to 4 bytes
// with 0xFF and the image to its capacity.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Pelorvane::Testing {

using Bytes = std::vector<uint8_t>;

void putU16(Bytes& out, uint16_t v);
void putU32(Bytes& out, uint32_t v);
Bytes operator+(Bytes a, const Bytes& b);

// A 16-byte header.
Bytes header(uint32_t key, uint32_t length, uint32_t count, uint32_t flags);
// A child block of the top record: its header, the offset table when asked (one u16 per record,
// the distance from the first, padded with 0xFFFF to an even count), then the records. Its
// length covers it all, padded to 4.
Bytes block(uint32_t key, const std::vector<Bytes>& records, bool offsetTable = false);
// The name record: the characters, NUL, 0xFF to a multiple of 4.
Bytes nameRecord(const std::string& name);
// The version record: time stamp, then 1174, the structure version, 1174, 4100.
Bytes versionRecord(uint64_t timestamp, uint32_t structureVersion = 30030);

// A top record of the kind holding the name, version and blocks, 0xFF up to `capacity`.
Bytes image(uint32_t kind, const std::string& name, const std::vector<Bytes>& blocks,
            size_t capacity = 8192, uint64_t timestamp = 0x01DA000000000000);

struct PgnRecordSpec {
  uint32_t pgn;
  int16_t firstField;
  uint8_t fieldCount;
  uint8_t size;
  uint8_t tupleIndex = 0xFF;
  uint8_t tupleSize = 0;
  uint8_t tupleBits = 0;
  uint8_t countItem = 0;
  uint8_t position = 0;
  uint8_t flags = 0;  // bit 7 transmit, bit 6 receive, bits 0-2 priority
  uint16_t period = 1000;
};
Bytes pgnRecord(const PgnRecordSpec& r);

struct PgnFieldSpec {
  uint16_t ddIndex;
  uint8_t flags;  // bit 0 critical, 1 counted, 2 null check, 3 reference, 4 instance
  uint16_t bitOffset;
  uint16_t bits;
  uint8_t number;
  uint8_t item;  // repository data type, or the reference type of a reference field
};
Bytes pgnFieldRecord(const PgnFieldSpec& f);

struct SentenceRecordSpec {
  const char* formatter;
  const char* talker;
  int16_t firstField;
  uint8_t fieldCount;
  uint8_t flags;  // bit 7 transmit, 6 receive, 5 dedicated, 2 armoured, 1-0 multi-part
  uint8_t tupleField = 0xFF;
  uint8_t tupleSize = 0;
  uint8_t tupleRepository = 0;
  uint8_t tupleMaximum = 0xFF;
  uint8_t tupleFieldIndex = 0xFF;
  uint8_t groupId = 0;
  uint16_t period = 1000;
};
Bytes sentenceRecord(const SentenceRecordSpec& r);

struct SentenceFieldSpec {
  uint8_t number;
  uint8_t dataType;
  uint8_t unitType;
  uint8_t unitField = 0xFF;
  uint8_t item = 0;
  int8_t decimals = -1;
  uint8_t validityField = 0xFF;
  uint8_t flags = 0x40;  // bit 7 critical, 6 counted, 5 alternative units, 0-2 validity kind
};
Bytes sentenceFieldRecord(const SentenceFieldSpec& f);

// An analogue channel record: id, id byte (id + 8 from 12, else 0xFF), current feed, first
// parameter record (0xFF none).
Bytes channelRecord(uint8_t id, uint8_t feed, uint8_t firstParameter);
// An analogue parameter record: header, then the type's data.
Bytes parameterRecord(uint8_t parameterId, uint8_t instance, uint8_t reference, uint32_t type,
                      const Bytes& data = {});

// Parses hexadecimal byte pairs; blanks, line ends and '#' comment lines are skipped.
Bytes fromHex(const std::string& text);
// 16 bytes per line, upper case, separated by blanks.
std::string toHex(const Bytes& bytes);

}  // namespace Pelorvane::Testing

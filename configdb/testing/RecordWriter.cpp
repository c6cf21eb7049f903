/*
 * Builds configuration images as plain byte vectors and converts bytes to and from hex text. The
 * record functions return small pieces, block joins such pieces behind a header and an optional
 * offset table, and image puts the name, the version and the blocks under one top header. Lengths
 * are worked out from the finished pieces, so a parent is written after its children.
 */
#include "configdb/testing/RecordWriter.h"

#include <cctype>
#include <cstdio>
#include <stdexcept>

namespace Pelorvane::Testing {
namespace {

void padTo4(Bytes& out) {
  while (out.size() % 4 != 0) out.push_back(0xFF);
}

}  // namespace

void putU16(Bytes& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void putU32(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The left side is taken by value, so the caller's vector stays unchanged while a temporary can be
// extended in place.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes header(uint32_t key, uint32_t length, uint32_t count, uint32_t flags) {
  Bytes out;
  putU32(out, key);
  putU32(out, length);
  putU32(out, count);
  putU32(out, flags);
  return out;
}

Bytes block(uint32_t key, const std::vector<Bytes>& records, bool offsetTable) {
  Bytes body;
  std::vector<uint16_t> starts;
  for (const Bytes& r : records) {
    // Taken before the record is appended and after the previous one was padded, so it is a
    // multiple of 4. Being 16 bits wide, it can address records that start below 65536.
    starts.push_back(static_cast<uint16_t>(body.size()));
    body.insert(body.end(), r.begin(), r.end());
    padTo4(body);
  }
  Bytes table;
  // An empty block gets neither table nor flag 2, even when a table was asked for.
  const bool withTable = offsetTable && !records.empty();
  if (withTable) {
    for (uint16_t s : starts) putU16(table, s);
    if (starts.size() % 2 != 0) putU16(table, 0xFFFF);
  }
  // Three 12-byte records with a table: starts 0, 12 and 24 plus the filler take 8 bytes, the
  // records 36, so the length is 16 + 8 + 36 = 60.
  const auto length = static_cast<uint32_t>(16 + table.size() + body.size());
  return header(key, length, static_cast<uint32_t>(records.size()), withTable ? 2 : 0) + table +
         body;
}

Bytes nameRecord(const std::string& name) {
  Bytes body(name.begin(), name.end());
  body.push_back(0);
  padTo4(body);
  // The length includes the padding: "ABCD" becomes 5 bytes with its NUL, 8 after padding, so 24
  // with the header.
  return header(0x10200, static_cast<uint32_t>(16 + body.size()), 1, 0) + body;
}

Bytes versionRecord(uint64_t timestamp, uint32_t structureVersion) {
  Bytes body;
  putU32(body, static_cast<uint32_t>(timestamp));
  putU32(body, static_cast<uint32_t>(timestamp >> 32));
  putU32(body, 1174);
  putU32(body, structureVersion);
  putU32(body, 1174);
  putU32(body, 4100);
  // 40 is the 16-byte header plus six 32-bit words; it must change with the number of words above.
  return header(0x10100, 40, 1, 0) + body;
}

Bytes image(uint32_t kind, const std::string& name, const std::vector<Bytes>& blocks,
            size_t capacity, uint64_t timestamp) {
  Bytes children = nameRecord(name) + versionRecord(timestamp);
  for (const Bytes& b : blocks) children = children + b;
  // The top length stops at the last child; the 0xFF fill up to the capacity is not counted.
  Bytes out = header(kind, static_cast<uint32_t>(16 + children.size()), 1, 0) + children;
  if (out.size() > capacity) throw std::length_error("image larger than its capacity");
  out.resize(capacity, 0xFF);
  return out;
}

Bytes pgnRecord(const PgnRecordSpec& r) {
  Bytes out;
  putU32(out, r.pgn);
  // A negative index keeps its bit pattern, so -1 is written as FF FF.
  putU16(out, static_cast<uint16_t>(r.firstField));
  out.insert(out.end(), {r.fieldCount, r.size, r.tupleIndex, r.tupleSize, r.tupleBits, r.countItem,
                         r.position, r.flags});
  putU16(out, r.period);
  return out;
}

Bytes pgnFieldRecord(const PgnFieldSpec& f) {
  Bytes out;
  // The index sits above six low bits, of which bit 5 stays 0. Index 5 with flag 1 gives 5 * 64 +
  // 1 = 0x0141, written 41 01. An index above 1023 would lose its top bits.
  putU16(out, static_cast<uint16_t>(f.ddIndex << 6 | (f.flags & 0x1F)));
  putU16(out, f.bitOffset);
  putU16(out, f.bits);
  out.push_back(f.number);
  out.push_back(f.item);
  return out;
}

Bytes sentenceRecord(const SentenceRecordSpec& r) {
  // The formatter is stored backwards after a zero byte: "RMC" becomes 0, 'C', 'M', 'R'. It needs
  // at least three characters, and the talker two.
  Bytes out = {0, static_cast<uint8_t>(r.formatter[2]), static_cast<uint8_t>(r.formatter[1]),
               static_cast<uint8_t>(r.formatter[0])};
  for (int twice = 0; twice < 2; ++twice) {
    out.push_back(static_cast<uint8_t>(r.talker[0]));
    out.push_back(static_cast<uint8_t>(r.talker[1]));
  }
  putU16(out, static_cast<uint16_t>(r.firstField));
  out.insert(out.end(), {r.fieldCount, r.flags, r.tupleField, r.tupleSize, r.tupleRepository,
                         r.tupleMaximum, r.tupleFieldIndex, r.groupId});
  putU16(out, r.period);
  return out;
}

Bytes sentenceFieldRecord(const SentenceFieldSpec& f) {
  return {f.number,        f.dataType, f.unitType,
          f.unitField,     f.item,     static_cast<uint8_t>(f.decimals),
          f.validityField, f.flags};
}

Bytes channelRecord(uint8_t id, uint8_t feed, uint8_t firstParameter) {
  return {id,   static_cast<uint8_t>(id >= 12 ? id + 8 : 0xFF),
          0xFF, 0xFF,
          0xFF, feed,
          0xFF, firstParameter};
}

Bytes parameterRecord(uint8_t parameterId, uint8_t instance, uint8_t reference, uint32_t type,
                      const Bytes& data) {
  Bytes out = {0xFF, parameterId, instance, reference};
  putU32(out, type);
  return out + data;
}

Bytes fromHex(const std::string& text) {
  Bytes out;
  // -1 means that no first digit is waiting. The state survives blanks and comments, so "4 1"
  // still gives the byte 0x41.
  int high = -1;
  bool comment = false;
  for (char c : text) {
    if (c == '\n') comment = false;
    if (comment) continue;
    if (c == '#') {
      comment = true;
      continue;
    }
    // The cast matters because the character functions are undefined for negative char values.
    if (std::isspace(static_cast<unsigned char>(c))) continue;
    if (!std::isxdigit(static_cast<unsigned char>(c))) throw std::invalid_argument("not hex");
    const int digit = std::isdigit(static_cast<unsigned char>(c))
                          ? c - '0'
                          : std::toupper(static_cast<unsigned char>(c)) - 'A' + 10;
    if (high < 0) {
      high = digit;
    } else {
      out.push_back(static_cast<uint8_t>(high << 4 | digit));
      high = -1;
    }
  }
  if (high >= 0) throw std::invalid_argument("odd number of hex digits");
  return out;
}

std::string toHex(const Bytes& bytes) {
  std::string out;
  char pair[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(pair, sizeof pair, "%02X", bytes[i]);
    out += pair;
    // The last byte ends its line as well, so non-empty output closes with a line end; 17 bytes
    // give two lines.
    out += (i % 16 == 15 || i + 1 == bytes.size()) ? '\n' : ' ';
  }
  return out;
}

}  // namespace Pelorvane::Testing

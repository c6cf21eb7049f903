/*
 * Turns a device's database bytes into maps and derives comparisons and PGN lists from them.
 * readHeldDatabase first walks the child headers, then collects the field records, and only then
 * fills the PGN, sentence and block maps, because list entries refer to field records by index.
 * heldEntries flattens the result into text lines, blanking bytes that depend on neighbouring
 * entries. pgnListsOf looks up each catalogue PGN in the map and sorts its position into lists by
 * the record's flags.
 */
#include "simulator/HeldDatabase.h"

#include <cstdio>

namespace Pelorvane::Simulator {
namespace {

constexpr uint32_t kHeaderBytes = 16;
constexpr uint32_t kOffsetTableFlag = 2;
constexpr uint32_t kNameKey = 0x10200;
constexpr uint32_t kVersionKey = 0x10100;
constexpr uint32_t kSentencesKey = 0x10502;
constexpr uint32_t kSentenceFieldsKey = 0x10503;
constexpr uint32_t kPgnsKey = 0x10702;
constexpr uint32_t kPgnFieldsKey = 0x10703;
constexpr size_t kPgnBytes = 16;
constexpr size_t kSentenceBytes = 20;
constexpr size_t kFieldBytes = 8;

// The caller makes sure that four bytes exist at `at`. The top byte is widened first, since 0x80
// or more shifted by 24 does not fit a signed int.
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t le16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

struct Child {
  uint32_t key = 0;
  size_t start = 0;  // its header
  size_t length = 0;
  uint32_t count = 0;
  uint32_t flags = 0;
  // Where its elements begin: after the header and any offset table.
  size_t data() const {
    // The offset table has two bytes per element, padded to an even count: count 3 takes 2 * 4 = 8
    // bytes, so the elements begin at start + 24.
    return start + kHeaderBytes + ((flags & kOffsetTableFlag) != 0 ? 2 * ((count + 1) & ~1u) : 0);
  }
};

std::vector<uint8_t> slice(const std::vector<uint8_t>& b, size_t from, size_t n) {
  // Subtracts instead of testing from + n, which could wrap round and pass. A range outside the
  // bytes gives an empty vector.
  if (from > b.size() || n > b.size() - from) return {};
  return {b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(from + n)};
}

// The field records an entry names by its first index and count; none when they run past.
std::vector<uint8_t> fieldsOf(const std::vector<uint8_t>& fields, int16_t first, uint8_t count) {
  // A negative index means no fields. Otherwise first 3 with count 2 takes bytes 24 to 39.
  if (first < 0) return {};
  return slice(fields, static_cast<size_t>(first) * kFieldBytes, size_t{count} * kFieldBytes);
}

std::string hex(const std::vector<uint8_t>& bytes) {
  std::string text;
  char two[4];
  for (uint8_t b : bytes) {
    std::snprintf(two, sizeof two, "%02X", b);
    text += two;
  }
  return text;
}

// A record with the bytes at `moving` (positions that follow other entries) blanked.
std::string steady(std::vector<uint8_t> record, std::initializer_list<size_t> moving) {
  for (size_t at : moving) {
    if (at < record.size()) record[at] = 0;
  }
  return hex(record);
}

}  // namespace

std::optional<HeldDatabase> readHeldDatabase(const std::vector<uint8_t>& bytes) {
  if (bytes.size() < kHeaderBytes) return std::nullopt;
  HeldDatabase db;
  db.kind = le32(bytes, 0);
  if (db.kind < 0x10001 || db.kind > 0x10003) return std::nullopt;
  const size_t end = le32(bytes, 4);
  if (end > bytes.size()) return std::nullopt;
  std::vector<Child> children;
  for (size_t at = kHeaderBytes; at + kHeaderBytes <= end;) {
    Child c{le32(bytes, at), at, le32(bytes, at + 4), le32(bytes, at + 8), le32(bytes, at + 12)};
    // A length below 16 would stall or misalign the walk, and one past the end would reach outside
    // the database.
    if (c.length < kHeaderBytes || c.length > end - at) return std::nullopt;
    children.push_back(c);
    at += c.length;
  }
  std::vector<uint8_t> pgnFields, sentenceFields;
  // Field records get a pass of their own, so their child may stand before or after the list that
  // refers to it.
  for (const Child& c : children) {
    if (c.key == kPgnFieldsKey) pgnFields = slice(bytes, c.data(), c.count * kFieldBytes);
    if (c.key == kSentenceFieldsKey) sentenceFields = slice(bytes, c.data(), c.count * kFieldBytes);
  }
  for (const Child& c : children) {
    switch (c.key) {
      case kNameKey:
        for (size_t i = c.data(); i < c.start + c.length && bytes[i] != 0; ++i) {
          db.name += static_cast<char>(bytes[i]);
        }
        break;
      case kVersionKey:
        // The layout is the fourth word of the data, hence the 16 bytes; a shorter record leaves
        // n2kVersion at 0.
        if (c.length >= kHeaderBytes + 16) db.n2kVersion = le32(bytes, c.data() + 12);
        break;
      case kPgnsKey:
        for (uint32_t i = 0; i < c.count; ++i) {
          std::vector<uint8_t> r = slice(bytes, c.data() + i * kPgnBytes, kPgnBytes);
          // A short slice means the list runs past the bytes, and the whole database is refused
          // rather than returned in part.
          if (r.size() != kPgnBytes) return std::nullopt;
          HeldPgn& p = db.pgns[le32(r, 0)];
          p.flags = r[13];
          p.periodMs = le16(r, 14);
          // The index is read as signed: 0xFFFF becomes -1, which fieldsOf turns into no fields.
          p.fields = fieldsOf(pgnFields, static_cast<int16_t>(le16(r, 4)), r[6]);
          // Moved last, because the lines above still read r. A PGN that occurs twice keeps its
          // later record.
          p.record = std::move(r);
        }
        break;
      case kSentencesKey:
        for (uint32_t i = 0; i < c.count; ++i) {
          std::vector<uint8_t> r = slice(bytes, c.data() + i * kSentenceBytes, kSentenceBytes);
          if (r.size() != kSentenceBytes) return std::nullopt;
          // The formatter's characters stand in reverse order in the record's first word.
          const std::string formatter{static_cast<char>(r[3]), static_cast<char>(r[2]),
                                      static_cast<char>(r[1])};
          HeldSentence& s = db.sentences[formatter];
          s.fields = fieldsOf(sentenceFields, static_cast<int16_t>(le16(r, 8)), r[10]);
          s.record = std::move(r);
        }
        break;
      // Already collected above; listed here so that they do not land in blocks.
      case kPgnFieldsKey:
      case kSentenceFieldsKey:
        break;
      default:
        // Kept with its header, because heldEntries reads count and flags from bytes 8 and 12.
        db.blocks[c.key] = slice(bytes, c.start, c.length);
    }
  }
  return db;
}

std::map<std::string, std::string> heldEntries(const HeldDatabase& database) {
  std::map<std::string, std::string> entries;
  entries["name"] = database.name;
  entries["layout"] = std::to_string(database.n2kVersion);
  for (const auto& [pgn, p] : database.pgns) {
    // Bytes 4-5: the first field's index; byte 12: the PGN's place in its list.
    entries["PGN " + std::to_string(pgn)] = steady(p.record, {4, 5, 12}) + " " + hex(p.fields);
  }
  for (const auto& [formatter, s] : database.sentences) {
    // Bytes 8-9: the first field's index; byte 17: the sentence's place in its list.
    entries["sentence " + formatter] = steady(s.record, {8, 9, 17}) + " " + hex(s.fields);
  }
  for (const auto& [key, block] : database.blocks) {
    char name[24];
    std::snprintf(name, sizeof name, "block 0x%05X", key);
    const uint32_t count = le32(block, 8);
    if ((le32(block, 12) & kOffsetTableFlag) == 0 || count == 0) {
      entries[name] = hex(block);
      continue;
    }
    // Elements of their own sizes, each found through the offset table.
    const size_t first = kHeaderBytes + 2 * ((count + 1) & ~1u);
    // Offsets count from the end of the table. With two elements at offsets 0 and 6 the table ends
    // at 16 + 4 = 20, so element 0 is bytes 20 to 25 and element 1 runs from 26 to the block's
    // end. Offsets that go backwards give "?".
    for (uint32_t i = 0; i < count; ++i) {
      const size_t from = first + le16(block, kHeaderBytes + 2 * i);
      const size_t to =
          i + 1 < count ? first + le16(block, kHeaderBytes + 2 * (i + 1)) : block.size();
      entries[std::string(name) + " #" + std::to_string(i)] =
          to >= from ? hex(slice(block, from, to - from)) : "?";
    }
  }
  return entries;
}

const std::vector<uint32_t>& translatingGatewayPgns() {
  static const std::vector<uint32_t> pgns = {
      59392,  59904,  60928,  126208, 126464, 126720, 126992, 126996, 127237, 127245,
      127250, 127251, 127257, 127258, 127488, 127489, 127493, 127497, 127498, 127505,
      127508, 128259, 128267, 128275, 129025, 129026, 129029, 129033, 129038, 129039,
      129040, 129041, 129044, 129283, 129284, 129291, 129539, 129540, 129547, 129793,
      129794, 129795, 129797, 129798, 129801, 129802, 129808, 129809, 129810, 129811,
      129812, 130306, 130310, 130311, 130312, 130577, 130578};
  return pgns;
}

PgnLists pgnListsOf(const std::vector<uint32_t>& catalogue, const HeldDatabase& database) {
  PgnLists lists;
  // Stops at 255 entries so that the index fits one byte; the highest one used is 254.
  for (size_t i = 0; i < catalogue.size() && i < 255; ++i) {
    const auto index = static_cast<uint8_t>(i);
    lists.supported.emplace_back(index, catalogue[i]);
    const auto held = database.pgns.find(catalogue[i]);
    if (held == database.pgns.end()) continue;
    const HeldPgn& p = held->second;
    // Flags 0xC3 put the PGN in both lists, with transmit priority 3.
    if ((p.flags & 0x40) != 0) lists.rx.emplace_back(index, 0);
    if ((p.flags & 0x80) != 0) {
      lists.tx.push_back(
          {.index = index, .priority = static_cast<uint8_t>(p.flags & 0x07), .rateMs = p.periodMs});
    }
  }
  return lists;
}

}  // namespace Pelorvane::Simulator

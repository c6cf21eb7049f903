/*
 * Looks up NMEA 2000 messages, their fields and the names of codes in constant tables, and decodes
 * field values out of raw payload bytes. A PGN is first resolved to a table row and held in a
 * PgnRef, which may also carry a layout chosen from the payload. Field refs and then field
 * descriptors are derived from that PgnRef, and the decode functions turn bits into a mantissa
 * with scaling and a status. Most lookups are binary searches, so they depend on the row order of
 * the tables. The instance row cached in a PgnRef is filled by getPgnFieldRef, so the instance and
 * reference tests give false before that call.
 */
#include "nmea/nmea2000/N2kDictionary.h"

#include <algorithm>
#include <vector>

#include "foundation/Tick.h"
#include "nmea/nmea2000/ScaledValue.h"

namespace Pelorvane {
namespace {

// Widths are added to an entry's first PGN and are inclusive: 0 covers a single PGN, 255 covers
// 256 of them.
constexpr uint32_t kRangeWidth[4] = {0, 255, 4095, 65535};
// Indexed by the low six bits of PgnEntry::timing; the top two bits of that byte select
// kRangeWidth instead. A timing of 0x46 therefore means width 255 and a period of 1000 ms.
constexpr uint32_t kPeriodsMs[20] = {0,    50,   100,  200,  250,  500,  1000, 1500,  2000,  2500,
                                     3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000, 60000, 65535};
constexpr uint32_t kMaxNameMatches = 20;
constexpr uint32_t kGroupFunctionPgn = 126208;
// Bit length that marks a field whose real size is found in the message itself.
constexpr uint32_t kVariableBits = 65535;
// Selector of the layout row used when no row matches the function code.
constexpr uint32_t kAnyOtherCode = 255;
constexpr uint32_t kInfoStateMaxAgeMs = 30000;

uint32_t rangeWidth(const PgnEntry& e) {
  // These two cover the J1939 PGNs around the ISO block, not a power-of-two range.
  if (e.pgn == 2) return 59389;
  // Reaches from 61440 through 65239, so the block at 65280 stays outside.
  if (e.pgn == 61440) return 3799;
  return kRangeWidth[e.timing >> 6];
}

// Unknown PGNs in the windows reserved for fast-packet messages are decoded as fast-packet.
uint8_t catchAllFor(uint32_t pgn) {
  // These two windows are tested first and give row 0; the fast-packet windows below give row 1.
  // Each window is 27 PGNs long, for example 130048 through 130074.
  if ((pgn >= 128000 && pgn <= 128026) || (pgn >= 128768 && pgn <= 128794)) return 0;
  static const uint32_t kFastStarts[] = {126976, 127232, 127488, 127744, 128256, 128512, 129024,
                                         129280, 129536, 129792, 130048, 130304, 130560};
  for (uint32_t start : kFastStarts) {
    if (pgn >= start && pgn <= start + 26) return 1;
  }
  return 0;
}

// The manufacturer's own messages, whose group-function field reads and writes carry the
// manufacturer's code.
bool isProprietaryPgn(uint32_t pgn) {
  // Comparing the first PGN of the matched row lets one test cover a whole range: when the row
  // starting at 65280 has width 255, PGN 65300 resolves to it as well.
  const uint32_t first = findPgnEntry(pgn)->pgn;
  return first == 61184 || first == 65280 || first == 126720 || first == 130816;
}

// Little-endian bytes from byteIndex on, at most 8 and never at or past `size`.
uint64_t readLe(const uint8_t* data, uint32_t byteIndex, uint32_t n, uint32_t size) {
  uint64_t word = 0;
  for (uint32_t i = 0; i < n && i < 8; ++i) {
    // Bytes past the end count as zero, so a short message yields a truncated value rather than an
    // error. Callers that need to tell the difference call beyondData first.
    if (byteIndex + i >= size) break;
    word |= static_cast<uint64_t>(data[byteIndex + i]) << (8 * i);
  }
  return word;
}

// A size of UINT32_MAX means the length is not known and turns the check off. The sum is done in
// 64 bits so that a large offset cannot wrap round and pass.
bool beyondData(uint32_t bitOffset, uint32_t bitLength, uint32_t size) {
  return size != UINT32_MAX &&
         static_cast<uint64_t>(bitOffset) + bitLength > static_cast<uint64_t>(size) * 8;
}

// A candidate name for one device. The release is an index as returned by databaseVersionIndex,
// not a version number such as 2100.
struct ReleaseRow {
  const char* name;
  uint8_t release;
};

// The newest name the device's database already knows; older devices get the last row.
const char* chooseByRelease(const ReleaseRow* rows, uint32_t count, uint16_t databaseVersion,
                            const char* none) {
  if (count == 0) return none;
  const uint32_t device = databaseVersionIndex(databaseVersion);
  const ReleaseRow* result = &rows[count - 1];
  for (uint32_t i = 0; i < count; ++i) {
    // The last row is the starting point, so it wins unless a row the device knows has a higher
    // release. With releases 20, 10 and 0 and device index 12, row 20 is skipped and row 10
    // replaces row 0. On equal releases the row found first stays.
    if (rows[i].release <= device && rows[i].release > result->release) result = &rows[i];
  }
  return result->name;
}

// Binary search of a table sorted by key; null when the key is absent.
template <typename Row, typename KeyOf>
const Row* findSorted(const Row* rows, uint32_t count, uint32_t key, KeyOf keyOf) {
  const Row* end = rows + count;
  // lower_bound gives the first row whose key is not below the wanted one, so the equality test
  // afterwards is what detects an absent key. An empty range gives null.
  const Row* it =
      std::lower_bound(rows, end, key, [&](const Row& row, uint32_t k) { return keyOf(row) < k; });
  return (it != end && keyOf(*it) == key) ? it : nullptr;
}

}  // namespace

// Binary search over ranges instead of single keys: a row matches when the PGN lies between its
// first PGN and that plus rangeWidth. Rows must be sorted by first PGN, and the index must fit in
// 8 bits. A PGN that falls in a gap between ranges gets catch-all row 0 or 1.
[[gnu::hot]] uint8_t findPgnIndex(uint32_t pgn) {
  uint32_t lo = 0;
  uint32_t hi = kPgnEntryCount;
  while (true) {
    const uint32_t mid = (lo + hi) / 2;
    // The signed difference shows on which side of the row the PGN lies. A positive value that
    // reaches the branch below is beyond the row's range, so the search goes up.
    const int32_t diff = static_cast<int32_t>(pgn - kPgnTable[mid].pgn);
    if (diff >= 0 && static_cast<uint32_t>(diff) <= rangeWidth(kPgnTable[mid])) {
      return static_cast<uint8_t>(mid);
    }
    if (diff > 0) {
      // With lo and hi adjacent, mid equals lo and the interval can no longer shrink; without this
      // exit the loop would not end.
      if (lo == mid) break;
      lo = mid;
    } else {
      if (hi == mid) break;
      hi = mid;
    }
    if (lo == hi) break;
  }
  return catchAllFor(pgn);
}

// The result points into the table even for an unknown PGN, because the search falls back to a
// catch-all row. Use isKnownPgn on a PgnRef to tell the cases apart, not a null test.
const PgnEntry* findPgnEntry(uint32_t pgn) { return &kPgnTable[findPgnIndex(pgn)]; }

// Here a bad index gives null, unlike LibN2K_impl::getPgnEntryAt, which gives row 0.
const PgnEntry* getPgnEntryByIndex(uint32_t index) {
  return index < kPgnEntryCount ? &kPgnTable[index] : nullptr;
}

const char* getPgnEntryName(uint32_t pgn) { return findPgnEntry(pgn)->name; }

const char* getPgnNameByNumber(uint32_t pgn) {
  const PgnEntry* e = findPgnEntry(pgn);
  return e ? e->name : "";
}

// Bit 3 of the frame byte marks single-frame messages, while the upper four bits hold the default
// priority: 0x68 is single-frame with priority 6. A null entry gives false.
bool isEntrySingleFrame(const PgnEntry* entry) { return entry && (entry->frame & 0x08) != 0; }

uint32_t getTxPeriodMs(const PgnEntry* entry) {
  const uint32_t index = entry->timing & 0x3F;
  // Six bits can hold up to 63 but the table has 20 periods, so higher indexes give 65535, the
  // same value as the last period.
  return index > 19 ? 65535 : kPeriodsMs[index];
}

std::span<const uint32_t, 20> txPeriodTable() { return kPeriodsMs; }

uint8_t getDefaultPriority(const PgnEntry* entry) { return entry->frame >> 4; }

uint32_t getLibraryPgnCount() { return kPgnEntryCount; }

uint8_t getMaxInstance(uint32_t parameterId) { return parameterId == 45 ? 15 : 252; }

[[gnu::hot]] void initPgnRef(PgnRef* ref) {
  *ref = PgnRef{&kPgnTable[0], 0, nullptr, false, nullptr};
}

void makePgnRef(PgnRef* ref, uint32_t pgn) {
  *ref = PgnRef{findPgnEntry(pgn), pgn, nullptr, false, nullptr};
}

// The layout depends on the payload, so a ref made here describes this one message. makePgnRef
// alone leaves the layout null and the plain field list in use.
[[gnu::hot]] void makeMessagePgnRef(PgnRef* ref, uint32_t pgn, const uint8_t* data,
                                    uint32_t length) {
  makePgnRef(ref, pgn);
  ref->layout = findPgnLayout(pgn, data, length);
}

// Keeps the layout but drops the cached instance row; getPgnFieldRef looks that up again from the
// PGN when the copy is first used.
void copyPgnRef(PgnRef* dst, const PgnRef* src) {
  *dst = PgnRef{src->entry, src->pgn, nullptr, false, src->layout};
}

// Rows 0 and 1 are the catch-all rows returned by catchAllFor, so they must stay at the front of
// the table.
bool isKnownPgn(const PgnRef* ref) {
  return ref->entry != &kPgnTable[0] && ref->entry != &kPgnTable[1];
}

bool isSingleFramePgn(const PgnRef* ref) { return isEntrySingleFrame(ref->entry); }

const char* getPgnRefName(const PgnRef* ref) {
  return isKnownPgn(ref) ? ref->entry->name : "Unknown PGN";
}

[[gnu::hot]] uint32_t getPgnFieldCount(const PgnRef* ref) {
  if (!isKnownPgn(ref)) return 0;
  if (ref->layout != nullptr) return ref->layout->fieldCount;
  // The fields of all PGNs lie one after another in table order, so a PGN's count is the distance
  // to the next row's first field. With first fields 40 and 52 the count is 12. The last row is
  // closed by the total field count.
  const uint32_t next = ref->entry->index + 1 < kPgnEntryCount
                            ? kPgnTable[ref->entry->index + 1].firstField
                            : kPgnFieldCount;
  return next - ref->entry->firstField;
}

// The returned ref keeps a pointer to the PgnRef, which must outlive it. The index is zero-based
// and stored in 8 bits. An index that cannot be resolved gives field 0 with the last member false,
// so the field pointer can still be followed.
[[gnu::hot]] PgnFieldRef getPgnFieldRef(PgnRef* ref, uint32_t index) {
  // A separate flag is needed because null is also a valid result of the lookup; it stops PGNs
  // without an instance row from being searched for again at each field.
  if (!ref->instanceLooked) {
    ref->instanceRow = findPgnInstanceField(ref->pgn);
    ref->instanceLooked = true;
  }
  if (ref->layout != nullptr) {
    if (index < ref->layout->fieldCount) {
      return PgnFieldRef{ref, &kPgnLayoutFields[ref->layout->firstField + index],
                         static_cast<uint8_t>(index), true};
    }
    return PgnFieldRef{ref, &kPgnFields[0], static_cast<uint8_t>(index), false};
  }
  const uint32_t record = ref->entry->firstField + index;
  // This bound is the end of the whole field table, not of this PGN. Keep index below
  // getPgnFieldCount, or the ref lands on a field of a following PGN.
  if (record < kPgnFieldCount) {
    return PgnFieldRef{ref, &kPgnFields[record], static_cast<uint8_t>(index), true};
  }
  return PgnFieldRef{ref, &kPgnFields[0], static_cast<uint8_t>(index), false};
}

// Compares the zero-based field index with the row cached by getPgnFieldRef. A field ref without a
// PgnRef, or a PGN without an instance row, gives false.
bool isInstanceField(const PgnFieldRef* f) {
  const PgnInstanceFieldEntry* row = f->pgnRef ? f->pgnRef->instanceRow : nullptr;
  return row != nullptr && row->instanceField == f->index;
}

bool isReferenceField(const PgnFieldRef* f) {
  const PgnInstanceFieldEntry* row = f->pgnRef ? f->pgnRef->instanceRow : nullptr;
  return row != nullptr && row->referenceField == f->index;
}

uint32_t getFieldBitLength(const PgnFieldRef* f) { return f->field->bits; }

const char* getFieldName(const PgnFieldRef* f) { return f->field->name; }

const DataDictionaryEntry* getDictionaryEntry(uint32_t index) {
  return index < kDataDictionaryCount ? &kDataDictionary[index] : nullptr;
}

// An out-of-range dictionary index or data type falls back to element 0, so both pointers can be
// followed. The descriptor still carries the index as it stood in the field table.
[[gnu::hot]] FieldDescriptor makeFieldDescriptor(const PgnFieldRef* f) {
  const uint16_t index = f->field->dictionaryIndex;
  const DataDictionaryEntry* entry = getDictionaryEntry(index);
  if (entry == nullptr) entry = &kDataDictionary[0];
  const uint32_t type = entry->dataType < kN2kDataTypeCount ? entry->dataType : 0;
  return FieldDescriptor{index, entry, &kN2kDataTypes[type]};
}

uint16_t getDictionaryIndex(const FieldDescriptor* d) { return d->dictionaryIndex; }

// Returns the type number as stored in the entry, without the fallback to type 0 that
// makeFieldDescriptor applies to its type pointer.
uint32_t getDescriptorDataType(const FieldDescriptor* d) { return d->entry->dataType; }

// Matches the field's own number, which need not be its position in the list.
const PgnFieldEntry* findPgnField(const PgnEntry* entry, uint32_t fieldNumber) {
  if (entry == nullptr) return nullptr;
  for (uint32_t i = 0; i < entry->fieldCount; ++i) {
    const PgnFieldEntry& f = kPgnFields[entry->firstField + i];
    if (f.number == fieldNumber) return &f;
  }
  return nullptr;
}

// With a layout, its fields replace those of the entry; the two lists are not merged.
const PgnFieldEntry* findPgnRefField(const PgnRef* ref, uint32_t fieldNumber) {
  if (ref->layout == nullptr) return findPgnField(ref->entry, fieldNumber);
  for (uint32_t i = 0; i < ref->layout->fieldCount; ++i) {
    const PgnFieldEntry& f = kPgnLayoutFields[ref->layout->firstField + i];
    if (f.number == fieldNumber) return &f;
  }
  return nullptr;
}

// Finds the first field that opens a group and adds up the bits of one repetition. Three fields of
// 8, 16 and 16 bits give 40. Without a group, the result is 0 and first is null.
uint32_t getRepeatingFieldGroup(uint32_t pgn, const PgnFieldEntry** first) {
  *first = nullptr;
  PgnRef ref;
  makePgnRef(&ref, pgn);
  const uint32_t count = getPgnFieldCount(&ref);
  for (uint32_t i = 0; i < count; ++i) {
    const PgnFieldEntry& f = kPgnFields[ref.entry->firstField + i];
    if (f.groupSize == 0) continue;
    uint32_t bits = 0;
    // The second condition keeps a group size that runs past the PGN's last field from adding bits
    // of the next PGN.
    for (uint32_t j = i; j < i + f.groupSize && j < count; ++j) {
      bits += kPgnFields[ref.entry->firstField + j].bits;
    }
    *first = &f;
    // Capped at 255, so a group holding a variable-length field, stored as 65535 bits, also gives
    // 255.
    return bits >= 256 ? 255 : bits;
  }
  return 0;
}

bool isRepeatingField(uint32_t pgn, uint32_t fieldNumber) {
  PgnRef ref;
  makePgnRef(&ref, pgn);
  const uint32_t count = getPgnFieldCount(&ref);
  for (uint32_t i = 0; i < count; ++i) {
    const PgnFieldEntry& f = kPgnFields[ref.entry->firstField + i];
    // Relies on fields being ordered by number: once past the wanted one, no later field can open
    // a group that contains it.
    if (f.number > fieldNumber) return false;
    // A group covers its first number up to that number plus size minus 1. Size 3 at field 4
    // covers 4, 5 and 6; for field 7 the test 7 > 7 fails.
    if (f.groupSize != 0 && f.number + f.groupSize > fieldNumber) return true;
  }
  return false;
}

const PgnInstanceFieldEntry* findPgnInstanceField(uint32_t pgn) {
  return findSorted(kPgnInstanceFields, kPgnInstanceFieldCount, pgn,
                    [](const PgnInstanceFieldEntry& row) { return row.pgn; });
}

// Picks the layout of a group function message from its function code in byte 0 and from whether
// the commanded PGN is proprietary. Other PGNs, empty data and function code 0 give null, which
// leaves the plain field list in use.
[[gnu::hot]] const PgnLayoutEntry* findPgnLayout(uint32_t pgn, const uint8_t* data,
                                                 uint32_t length) {
  if (pgn != kGroupFunctionPgn || data == nullptr || length == 0 || data[0] == 0) return nullptr;
  // Bytes 1 to 3 hold the commanded PGN, low byte first: 00 EF 01 is 0x1EF00, or 126720. With
  // fewer than four bytes the PGN is incomplete, so the message counts as not proprietary.
  const uint32_t commanded = static_cast<uint32_t>(readLe(data, 1, 3, length));
  const bool proprietary = length >= 4 && isProprietaryPgn(commanded);
  const PgnLayoutEntry* plain = nullptr;
  const PgnLayoutEntry* other = nullptr;
  for (uint32_t i = 0; i < kPgnLayoutCount; ++i) {
    const PgnLayoutEntry& row = kPgnLayouts[i];
    if (row.pgn != pgn) continue;
    if (row.selector == data[0]) {
      // An exact match on both code and proprietary flag ends the search. Otherwise the plain row
      // for the code is preferred over the row for any other code, wherever they stand in the
      // table.
      if ((row.proprietary != 0) == proprietary) return &row;
      if (row.proprietary == 0) plain = &row;
    } else if (row.selector == kAnyOtherCode) {
      other = &row;
    }
  }
  return plain != nullptr ? plain : other;
}

// Gives the size in bits of a value inside a group function message, by looking up the field of
// the commanded PGN that the value belongs to. Zero means the size could not be determined.
uint32_t groupFunctionValueBits(const uint8_t* data, uint32_t length, uint32_t bitPosition) {
  const uint32_t byte = bitPosition / 8;
  // The value follows its field number, which follows at least the code and the PGN.
  if (data == nullptr || bitPosition % 8 != 0 || byte < 5 || byte >= length) return 0;
  PgnRef commanded;
  makePgnRef(&commanded, static_cast<uint32_t>(readLe(data, 1, 3, length)));
  const uint32_t number = data[byte - 1];
  if (number == 0 || !isKnownPgn(&commanded)) return 0;
  // Field numbers in the message start at 1 and those in the table at 0, hence the subtraction and
  // the rejection of 0 above.
  const PgnFieldEntry* field = findPgnField(commanded.entry, number - 1);
  if (field == nullptr) return 0;
  // Values take up whole bytes here, so the size is rounded up: a 4-bit field gives 8 and a 12-bit
  // field gives 16.
  if (field->bits != kVariableBits) return (field->bits + 7u) / 8u * 8u;
  const DataDictionaryEntry* entry = getDictionaryEntry(field->dictionaryIndex);
  // A text whose first byte is its length.
  return (entry != nullptr && entry->dataType == 1) ? data[byte] * 8u : 0;
}

[[gnu::hot]] const DdEnumValueEntry* findEnumValue(uint32_t dictionaryNumber, uint32_t value) {
  // The rows of each dictionary number, found once: most fields (plain numbers) have none, and
  // every decoded number asks.
  struct Rows {
    uint32_t first = 0;
    uint32_t count = 0;
  };
  static const std::vector<Rows> kRowsByNumber = [] {
    std::vector<Rows> rows;
    for (uint32_t i = 0; i < kEnumValueCount; ++i) {
      const uint32_t number = kEnumValues[i].dictionaryNumber;
      // The vector grows to the highest dictionary number seen. Numbers in between without rows
      // keep a count of 0, and searching them gives null.
      if (number >= rows.size()) rows.resize(number + 1);
      // Storing only a start and a count requires the rows of one dictionary number to be
      // adjacent, and sorted by value for the binary search below.
      if (rows[number].count == 0) rows[number].first = i;
      ++rows[number].count;
    }
    return rows;
  }();
  // Rows hold 8-bit values; a wider value must not borrow the name of its low byte.
  if (value > 0xFF || dictionaryNumber >= kRowsByNumber.size()) return nullptr;
  const Rows& rows = kRowsByNumber[dictionaryNumber];
  return findSorted(kEnumValues + rows.first, rows.count, value,
                    [](const DdEnumValueEntry& row) { return static_cast<uint32_t>(row.value); });
}

[[gnu::hot]] const FieldRepositoryLinkEntry* findFieldRepositoryLink(uint32_t pgn,
                                                                     uint32_t fieldNumber) {
  // Rows are sorted by PGN, then field number; PGNs have 18 bits, so the pair fits one key.
  if (pgn > 0x3FFFF || fieldNumber > 0xFF) return nullptr;
  return findSorted(
      kFieldRepositoryLinks, kFieldRepositoryLinkCount, pgn << 8 | fieldNumber,
      [](const FieldRepositoryLinkEntry& row) { return row.pgn << 8 | row.fieldNumber; });
}

const ReposDataTypeEntry* getRepositoryDataType(uint32_t number) {
  return number < kReposDataTypeCount ? &kReposDataTypes[number] : nullptr;
}

const char* repositoryDataTypeName(uint32_t number) {
  const ReposDataTypeEntry* row = getRepositoryDataType(number);
  return row ? row->description : "";
}

uint32_t reposDictionaryIndex(const ReposDataTypeEntry* row) {
  if (row == nullptr) return kReposNoDictionaryEntry;
  // The index sits above the low six bits of the word: 0x0085 gives 2. An index outside the
  // dictionary is reported like a null row.
  const uint32_t index = row->dictionaryWord >> 6;
  return index < kDataDictionaryCount ? index : kReposNoDictionaryEntry;
}

const DataDictionaryEntry* reposDictionaryEntry(const ReposDataTypeEntry* row) {
  const uint32_t index = reposDictionaryIndex(row);
  return index == kReposNoDictionaryEntry ? nullptr : &kDataDictionary[index];
}

const char* findManufacturerName(uint32_t code) {
  const ManufacturerCodeEntry* row =
      findSorted(kManufacturers, kManufacturerCount, code,
                 [](const ManufacturerCodeEntry& r) { return static_cast<uint32_t>(r.code); });
  return row ? row->name : "Undefined Manufacturer";
}

const char* getIndustryGroupName(uint32_t group) {
  return group > 7 ? "Illegal Industry Group" : kIndustryGroupNames[group];
}

uint32_t databaseVersionIndex(uint16_t version) {
  static const uint16_t kVersions[31] = {0,    1000, 1001, 1002, 1003, 1004, 1005, 1100,
                                         1101, 1111, 1111, 1111, 1200, 1200, 1200, 1200,
                                         1200, 1210, 1300, 1300, 0,    1301, 1301, 1301,
                                         1400, 2000, 2100, 2100, 2100, 3000, 3003};
  // 0xFFFF is treated as the newest database, index 30.
  if (version == 0xFFFF) return 30;
  // Searching from the top makes repeated versions give their highest index: 2100 gives 28, not
  // 26. Index 20 is a placeholder that version 0 must not match. Version 0 and unlisted versions
  // give 1.
  for (uint32_t i = 30; i >= 1; --i) {
    if (i != 20 && kVersions[i] == version) return i;
  }
  return 1;
}

const char* getDeviceClassName(uint8_t deviceClass, uint16_t databaseVersion) {
  ReleaseRow rows[kMaxNameMatches];
  uint32_t count = 0;
  // Matches are collected in table order, which chooseByRelease depends on for its fallback to the
  // last one. The count limit protects the fixed array.
  for (uint32_t i = 0; i < kDeviceClassNameCount && count < kMaxNameMatches; ++i) {
    if (kDeviceClassNames[i].deviceClass == deviceClass) {
      rows[count++] = ReleaseRow{kDeviceClassNames[i].name, kDeviceClassNames[i].release};
    }
  }
  return chooseByRelease(rows, count, databaseVersion, "Undefined Class");
}

const char* getDeviceFunctionName(uint8_t deviceClass, uint8_t deviceFunction,
                                  uint16_t databaseVersion) {
  ReleaseRow rows[kMaxNameMatches];
  uint32_t count = 0;
  for (uint32_t i = 0; i < kDeviceFunctionNameCount && count < kMaxNameMatches; ++i) {
    const DeviceFunctionNameEntry& row = kDeviceFunctionNames[i];
    if (row.deviceClass == deviceClass && row.deviceFunction == deviceFunction) {
      rows[count++] = ReleaseRow{row.name, row.release};
    }
  }
  return chooseByRelease(rows, count, databaseVersion, "Undefined Function");
}

// Extracts up to 32 bits, numbered from the low bit of each byte. For bytes 34 12 (hex), offset 4
// and length 12, the word 0x1234 is shifted right by 4 to give 0x123. Bytes past size read as
// zero.
uint32_t extractBitField(const uint8_t* data, uint32_t bitOffset, uint32_t bitLength,
                         uint32_t size) {
  // Read into a 64-bit word so a 32-bit field at any bit position fits whole.
  const uint32_t shift = bitOffset % 8;
  uint32_t n = (bitLength + shift + 7) / 8;
  if (n > 8) n = 8;
  const uint64_t word = readLe(data, bitOffset / 8, n, size) >> shift;
  if (bitLength == 0 || bitLength >= 32) return static_cast<uint32_t>(word);
  return static_cast<uint32_t>(word & ((1ULL << bitLength) - 1));
}

uint64_t extractBitFieldMsbFirst(const uint8_t* data, uint32_t bitOffset, uint32_t bitLength,
                                 uint32_t size) {
  // Up to 7 unused bits can precede the field, so 56 is the longest length that fits a 64-bit word
  // at every offset. Longer fields give their first 56 bits.
  const uint32_t w = bitLength < 56 ? bitLength : 56;
  if (w == 0) return 0;
  // Number of unused bits after the field in its last byte. For bytes 12 34 (hex), offset 4 and
  // length 8, it is 4: 0x1234 becomes 0x123, and the mask removes the leading 1 to leave 0x23.
  const uint32_t tail = (8 - (bitOffset + w) % 8) % 8;
  const uint32_t n = (w + tail + 7) / 8;
  const uint32_t first = bitOffset / 8;
  uint64_t word = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t b = (first + i < size) ? data[first + i] : 0;
    word = (word << 8) | b;
  }
  return (word >> tail) & ((1ULL << w) - 1);
}

[[gnu::hot]] void decodeRawField(ReposValue_s* value, uint32_t bitLength, const uint8_t* data,
                                 uint32_t bitOffset, bool checkReserved, uint32_t size) {
  *value = ReposValue_s{0, 0, 1, kStatusValid};
  // 56 bits plus a shift of up to 7 still fit the 8 bytes readLe can deliver; a longer field could
  // lose its top bits.
  if (bitLength > 56 || beyondData(bitOffset, bitLength, size)) {
    value->status = kStatusNotAvailable;
    return;
  }
  const uint32_t shift = bitOffset % 8;
  const uint64_t mask = (1ULL << bitLength) - 1;
  const uint64_t raw =
      (readLe(data, bitOffset / 8, (bitLength + shift + 7) / 8, size) >> shift) & mask;
  value->mantissa = static_cast<int64_t>(raw);
  // A single bit has no spare code: both of its values are data.
  if (checkReserved && bitLength >= 2) {
    // The highest code means no data and the one below it out of range: in 4 bits, 15 and 14,
    // leaving 0 to 13 as data. The mantissa keeps the raw code, so callers must look at the
    // status.
    if (raw == mask) value->status = kStatusNotAvailable;
    if (raw == mask - 1) value->status = kStatusOutOfRange;
  }
}

// Decodes a number of whole bytes and attaches the scaling of its dictionary entry without
// applying it. The field must start on a byte boundary, because the offset within the byte is
// ignored, and leftover bits of the length are dropped. Fewer than 8 bits, a null entry or too
// little data gives not available.
[[gnu::hot]] void decodeIntegerField(ReposValue_s* value, uint32_t dictionaryIndex,
                                     const DataDictionaryEntry* entry, const uint8_t* data,
                                     uint32_t bitLength, uint32_t bitOffset, uint32_t size) {
  // Only the status is written on this path; the other members keep what the caller had in them.
  if (bitLength > 71) {
    value->status = kStatusNotAvailable;
    return;
  }
  *value = ReposValue_s{0, 0, 1, kStatusValid};
  uint32_t bytes = bitLength / 8;
  if (bytes > 8) bytes = 8;
  if (bytes == 0 || entry == nullptr || beyondData(bitOffset, bytes * 8, size)) {
    value->status = kStatusNotAvailable;
    return;
  }
  const bool isSigned =
      entry->dataType < kN2kDataTypeCount && kN2kDataTypes[entry->dataType].kind == 4;
  uint64_t raw = readLe(data, bitOffset / 8, bytes, size);
  // Extends the sign to 64 bits, so that FE FF in two bytes becomes -2. Eight bytes need no
  // extension, and shifting by 64 would be undefined.
  if (isSigned && bytes < 8 && (raw >> (8 * bytes - 1)) & 1) {
    raw |= ~0ULL << (8 * bytes);
  }
  uint64_t noData = bytes < 8 ? (1ULL << (8 * bytes)) - 1 : ~0ULL;
  // Signed fields reserve the top of their positive range: two bytes use 32767, 32766 and 32765
  // where unsigned ones use 65535, 65534 and 65533.
  if (isSigned) noData >>= 1;
  const int64_t v = static_cast<int64_t>(raw);
  const int64_t nd = static_cast<int64_t>(noData);
  // The comparison uses the number as sent, before any offset is added to the mantissa further
  // down.
  if (v == nd) {
    value->status = kStatusNotAvailable;
  } else if (v == nd - 1) {
    value->status = kStatusOutOfRange;
  } else if (v == nd - 2) {
    value->status = kStatusReserved;
  }
  value->mantissa = v;
  value->multiplier = static_cast<int8_t>(entry->multiplier);
  value->exponent = entry->exponent;
  // Peukert exponents are sent as offset from 1.000.
  if (dictionaryIndex == kDdPeukertExponent) value->mantissa += 500;
}

void clearInfoState(InfoState* s) { *s = InfoState{0, 0}; }

// Takes a fresh time stamp for every state, while setInfoState does so only for states of 5 and
// up.
void copyInfoState(InfoState* dst, uint8_t state) { *dst = InfoState{state, getTickMs()}; }

void setInfoState(InfoState* s, uint8_t state) {
  // Lower states leave the old stamp in place, since getInfoState checks the age only from 5 up.
  if (state >= 5) s->stamp = getTickMs();
  s->state = state;
}

void markInfoStateValid(InfoState* s) { *s = InfoState{5, getTickMs()}; }

// Also updates the state: one of 5 or more drops to 3 once its stamp is over 30000 ms old, and
// stays there until it is set again.
uint8_t getInfoState(InfoState* s) {
  if (s->state >= 5 && getTickMs() - s->stamp > kInfoStateMaxAgeMs) s->state = 3;
  return s->state;
}

// Looks at the stored state only. Expiry takes effect in getInfoState, so call that first when age
// matters.
bool isInfoStateValid(const InfoState* s) { return s->state > 4; }

void clearStateByte(uint8_t* state) { *state = 0; }

const char* LibN2K_impl::getName() const { return "Pelorvane NMEA 2000 Library"; }

uint32_t LibN2K_impl::getPgnCount() const { return kPgnEntryCount; }

const PgnEntry* LibN2K_impl::findPgnEntry(uint32_t pgn) const {
  // The qualifier is needed: the plain name would find this member function and call itself
  // without end.
  return Pelorvane::findPgnEntry(pgn);
}

const PgnEntry* LibN2K_impl::getPgnEntryAt(uint32_t index) const {
  return index < getPgnCount() ? &kPgnTable[index] : &kPgnTable[0];
}

}  // namespace Pelorvane

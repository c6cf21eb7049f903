// Lookups over the constant NMEA 2000 dictionary (N2kTables.h): PGN ranges, fields, enumerations,
// manufacturer, industry, class and function names, and the bit-field and integer decoding of
// field values. Plain reentrant functions; no lookup fails loudly (unknown PGNs map to a
// catch-all entry, unknown codes to a fixed text).
#pragma once

#include <cstdint>
#include <span>

#include "foundation/ReposValue.h"
#include "nmea/nmea2000/N2kTables.h"

namespace Pelorvane {

// Dictionary indexes with a fixed role in the decoding.
inline constexpr uint16_t kDdReservedField = 1;
inline constexpr uint16_t kDdDscAddress = 12;
inline constexpr uint16_t kDdDscSymbolString = 15;
inline constexpr uint16_t kDdSequenceId = 56;
inline constexpr uint16_t kDdBinaryBitField = 142;
inline constexpr uint16_t kDdManufacturerCode = 172;
inline constexpr uint16_t kDdPeukertExponent = 283;
inline constexpr uint16_t kDdAisSpare = 308;

// ---- PGN table
// Index of the entry covering the PGN; a miss gives 1 in the fast-packet windows, else 0.
uint8_t findPgnIndex(uint32_t pgn);
// Never null.
const PgnEntry* findPgnEntry(uint32_t pgn);
const PgnEntry* getPgnEntryByIndex(uint32_t index);  // null for 200 and above
const char* getPgnEntryName(uint32_t pgn);
const char* getPgnNameByNumber(uint32_t pgn);  // "" when no entry
bool isEntrySingleFrame(const PgnEntry* entry);
uint32_t getTxPeriodMs(const PgnEntry* entry);
// The 20 transmit periods a PGN entry selects from, in ms: 0 ("Off") up to 65535 (not periodic).
std::span<const uint32_t, 20> txPeriodTable();
uint8_t getDefaultPriority(const PgnEntry* entry);
uint32_t getLibraryPgnCount();
uint8_t getMaxInstance(uint32_t parameterId);

// ---- references held by messages and fields
struct PgnRef {
  const PgnEntry* entry;
  uint32_t pgn;
  const PgnInstanceFieldEntry* instanceRow;  // cached on the first getPgnFieldRef
  bool instanceLooked;
  const PgnLayoutEntry* layout;  // the fields a message's data selected; null: the entry's own
};

struct PgnFieldRef {
  const PgnRef* pgnRef;
  const PgnFieldEntry* field;
  uint8_t index;
  bool valid;
};

struct FieldDescriptor {
  uint16_t dictionaryIndex;
  const DataDictionaryEntry* entry;
  const N2kDataTypeEntry* dataType;
};

void initPgnRef(PgnRef* ref);
void makePgnRef(PgnRef* ref, uint32_t pgn);
// The reference of one message: its fields are those its data selects (findPgnLayout).
void makeMessagePgnRef(PgnRef* ref, uint32_t pgn, const uint8_t* data, uint32_t length);
void copyPgnRef(PgnRef* dst, const PgnRef* src);
bool isKnownPgn(const PgnRef* ref);
bool isSingleFramePgn(const PgnRef* ref);
const char* getPgnRefName(const PgnRef* ref);  // "Unknown PGN" for the catch-alls
uint32_t getPgnFieldCount(const PgnRef* ref);
// Field `index` (from 0); field record 0 and valid false beyond the table (or the layout).
PgnFieldRef getPgnFieldRef(PgnRef* ref, uint32_t index);
// The field record of that number among the reference's fields; null when absent.
const PgnFieldEntry* findPgnRefField(const PgnRef* ref, uint32_t fieldNumber);
bool isInstanceField(const PgnFieldRef* fieldRef);
bool isReferenceField(const PgnFieldRef* fieldRef);
uint32_t getFieldBitLength(const PgnFieldRef* fieldRef);
const char* getFieldName(const PgnFieldRef* fieldRef);
FieldDescriptor makeFieldDescriptor(const PgnFieldRef* fieldRef);
uint16_t getDictionaryIndex(const FieldDescriptor* descriptor);
uint32_t getDescriptorDataType(const FieldDescriptor* descriptor);
const DataDictionaryEntry* getDictionaryEntry(uint32_t index);  // null beyond the table

const PgnFieldEntry* findPgnField(const PgnEntry* entry, uint32_t fieldNumber);
// Bits of the PGN's first repeating group (255 from 256 on) and its first field; 0 and null
// when it has none.
uint32_t getRepeatingFieldGroup(uint32_t pgn, const PgnFieldEntry** first);
bool isRepeatingField(uint32_t pgn, uint32_t fieldNumber);
const PgnInstanceFieldEntry* findPgnInstanceField(uint32_t pgn);

// ---- group functions (PGN 126208)
// The layout a message's data selects: a group function by its code (byte 0) and, for a field
// read or write, by whether the commanded PGN (bytes 1-3) is proprietary. Null for any other
// PGN and for a Request, which the PGN entry's own fields describe.
const PgnLayoutEntry* findPgnLayout(uint32_t pgn, const uint8_t* data, uint32_t length);
// Bits of the parameter value that starts at `bitPosition` of a group function, sized as the
// commanded field that the byte before it numbers (from 1): whole bytes, a text by its length
// byte. 0 when the commanded PGN or field is unknown or has no fixed size.
uint32_t groupFunctionValueBits(const uint8_t* data, uint32_t length, uint32_t bitPosition);

// ---- other tables
const DdEnumValueEntry* findEnumValue(uint32_t dictionaryNumber, uint32_t value);
// The repository data type a PGN field feeds; null when the (PGN, field) has no link.
const FieldRepositoryLinkEntry* findFieldRepositoryLink(uint32_t pgn, uint32_t fieldNumber);
// Row `number` of the repository data-type table (ReposDataType.h); null above 254.
const ReposDataTypeEntry* getRepositoryDataType(uint32_t number);
// The row's description ("Engine Boost Pressure"); "" above 254.
const char* repositoryDataTypeName(uint32_t number);
// The dictionary entry whose scale the type's values are kept in: its index, or
// kReposNoDictionaryEntry when the row names none (all ten bits set, or beyond the dictionary).
uint32_t reposDictionaryIndex(const ReposDataTypeEntry* row);
const DataDictionaryEntry* reposDictionaryEntry(const ReposDataTypeEntry* row);
const char* findManufacturerName(uint32_t code);
const char* getIndustryGroupName(uint32_t group);
// Release index 1..30 of an NMEA 2000 database version; 0xFFFF is the newest.
uint32_t databaseVersionIndex(uint16_t version);
const char* getDeviceClassName(uint8_t deviceClass, uint16_t databaseVersion);
const char* getDeviceFunctionName(uint8_t deviceClass, uint8_t deviceFunction,
                                  uint16_t databaseVersion);

// ---- field extraction and decoding. `size` is the number of data bytes the caller holds;
// bytes beyond it read as 0.
uint32_t extractBitField(const uint8_t* data, uint32_t bitOffset, uint32_t bitLength,
                         uint32_t size = UINT32_MAX);
uint64_t extractBitFieldMsbFirst(const uint8_t* data, uint32_t bitOffset, uint32_t bitLength,
                                 uint32_t size = UINT32_MAX);
void decodeRawField(ReposValue_s* value, uint32_t bitLength, const uint8_t* data,
                    uint32_t bitOffset, bool checkReserved, uint32_t size = UINT32_MAX);
void decodeIntegerField(ReposValue_s* value, uint32_t dictionaryIndex,
                        const DataDictionaryEntry* entry, const uint8_t* data, uint32_t bitLength,
                        uint32_t bitOffset, uint32_t size = UINT32_MAX);

// ---- state of one fetched item of a device record
struct InfoState {
  uint8_t state;   // 0 unknown, 2 failed, 3 stale, 4 requested, 5 valid, 7 not applicable
  uint32_t stamp;  // getTickMs at the last valid state
};
void clearInfoState(InfoState* s);
void copyInfoState(InfoState* dst, uint8_t state);
void setInfoState(InfoState* s, uint8_t state);
void markInfoStateValid(InfoState* s);
// A valid state older than 30000 ms turns into 3 (stale).
uint8_t getInfoState(InfoState* s);
bool isInfoStateValid(const InfoState* s);
void clearStateByte(uint8_t* state);

// ---- the PGN table as an interface
class ILibN2K {
 public:
  virtual ~ILibN2K() = default;
  virtual const char* getName() const = 0;
  virtual uint32_t getPgnCount() const = 0;
  virtual const PgnEntry* findPgnEntry(uint32_t pgn) const = 0;
  virtual const PgnEntry* getPgnEntryAt(uint32_t index) const = 0;
};

class LibN2K_impl : public ILibN2K {
 public:
  const char* getName() const override;
  uint32_t getPgnCount() const override;
  const PgnEntry* findPgnEntry(uint32_t pgn) const override;
  const PgnEntry* getPgnEntryAt(uint32_t index) const override;  // entry 0 beyond the count
};

}  // namespace Pelorvane

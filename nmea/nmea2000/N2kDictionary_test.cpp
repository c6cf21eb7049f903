/*
 * Checks the NMEA 2000 dictionary in three ways: lookups against rows whose contents are stated
 * here, field decoders against small hand-made byte arrays, and whole tables against the rules of
 * order, uniqueness and cross-reference that their rows must keep. The whole-table passes walk the
 * constant arrays directly and compare what a lookup returns with the row itself, so a table edit
 * that breaks an ordering or a link shows up here. The tables are constant and the tests build
 * their own references and buffers. Only the ageing test needs time, which it sets through the
 * tick clock instead of waiting.
 */
#include "nmea/nmea2000/N2kDictionary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "foundation/Tick.h"
#include "nmea/nmea2000/ReposDataType.h"
#include "nmea/nmea2000/ScaledValue.h"

namespace Pelorvane {
namespace {

// The cases sit on both sides of range edges. 59392 (0xE800) to 59647 (0xE8FF) differ only in the
// low byte, which carries a destination address, so they share one entry, while 59648 is outside
// it. A number that no entry covers must still get a name, and which catch-all it gets depends on
// where it lies: 127000 is taken as fast-packet, 128010 as single-frame.
TEST(PgnLookup, RangeSearchFindsCoveringEntriesAndCatchAlls) {
  const struct {
    uint32_t pgn;
    const char* name;
  } cases[] = {
      {59392, "ISO Acknowledgment"},
      {59647, "ISO Acknowledgment"},
      {59648, "Undefined Single-Frame PGN"},
      {126720, "Manu. Proprietary Fast-Packet addressed"},
      {126975, "Manu. Proprietary Fast-Packet addressed"},
      {126989, "Undefined Fast-Packet PGN"},
      {127000, "Undefined Fast-Packet PGN"},
      {128010, "Undefined Single-Frame PGN"},
      {130816, "Manu. Proprietary Fast-Packet non-addressed"},
      {131071, "Manu. Proprietary Fast-Packet non-addressed"},
      {131072, "Undefined Single-Frame PGN"},
      {65240, "ISO Commanded Address"},
      {65241, "Undefined Single-Frame PGN"},
      {2, "J1939 'Catch All Control'"},
      {59391, "J1939 'Catch All Control'"},
      {61440, "J1939 'Catch All Data'"},
      {65239, "J1939 'Catch All Data'"},
      {65535, "Manu. Proprietary Single-Frame non-addressed"},
      {127488, "Engine Parameters (Rapid Update)"},
      {0, "Undefined Single-Frame PGN"},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(getPgnEntryName(c.pgn), c.name) << c.pgn;
  }
  EXPECT_EQ(findPgnIndex(126989), 1);
  EXPECT_EQ(findPgnIndex(128010), 0);
  // The catch-all keeps its own number, 1, so a caller must not read the requested PGN back from
  // the entry it was given.
  EXPECT_EQ(findPgnEntry(126989)->pgn, 1u);
}

TEST(PgnLookup, TableHoldsTwoHundredSortedEntriesAndStatedRows) {
  ASSERT_EQ(getLibraryPgnCount(), 200u);
  // Starting at 1 lets each row be compared with the one before it. The strict comparison rules
  // out duplicates as well as disorder, and the stored index must equal the row's position, so
  // inserting a row means renumbering those after it.
  for (uint32_t i = 1; i < 200; ++i) {
    EXPECT_LT(getPgnEntryByIndex(i - 1)->pgn, getPgnEntryByIndex(i)->pgn);
    EXPECT_EQ(getPgnEntryByIndex(i)->index, i);
  }
  EXPECT_EQ(getPgnEntryByIndex(200), nullptr);
  LibN2K_impl lib;
  EXPECT_STREQ(lib.getName(), "Pelorvane NMEA 2000 Library");
  // The two ways in differ past the end: the free function gives null for 200, while the interface
  // falls back to entry 0, so its callers cannot detect the end by a null test.
  EXPECT_EQ(lib.getPgnEntryAt(200), getPgnEntryByIndex(0));
  EXPECT_EQ(lib.findPgnEntry(127250)->pgn, 127250u);
  EXPECT_EQ(kN2kLibraryHeader.pgnCount, 200u);
  EXPECT_STREQ(kN2kLibraryVersionText, "MG_VERSION:1.0.0");

  const PgnEntry* ack = findPgnEntry(59392);
  EXPECT_TRUE(isEntrySingleFrame(ack));
  EXPECT_EQ(getDefaultPriority(ack), 6);
  EXPECT_EQ(ack->length, 8u);
  EXPECT_EQ(ack->fieldCount, 4u);
  EXPECT_EQ(ack->timing >> 6, 1);
  EXPECT_EQ(findPgnEntry(60928)->instanceOffset, 7);
  const PgnEntry* product = findPgnEntry(126996);
  EXPECT_FALSE(isEntrySingleFrame(product));
  EXPECT_EQ(product->length, 134u);
  EXPECT_EQ(product->fieldCount, 8u);
  const PgnEntry* rudder = findPgnEntry(127245);
  EXPECT_TRUE(isEntrySingleFrame(rudder));
  EXPECT_EQ(getDefaultPriority(rudder), 2);
  EXPECT_EQ(getTxPeriodMs(rudder), 100u);
  EXPECT_EQ(rudder->instanceOffset, 0);
  EXPECT_EQ(getTxPeriodMs(findPgnEntry(127250)), 100u);
  EXPECT_EQ(findPgnEntry(127250)->sidOffset, 0);
  const PgnEntry* alert = findPgnEntry(126983);
  EXPECT_FALSE(isEntrySingleFrame(alert));
  EXPECT_EQ(getDefaultPriority(alert), 2);
  EXPECT_EQ(getTxPeriodMs(alert), 1000u);
  EXPECT_EQ(alert->length, 28u);
  EXPECT_EQ(alert->instanceOffset, 13);
  // Offsets count bytes from 0. Battery status carries its instance in the first byte and its
  // sequence id in the last of eight, hence 0 and 7.
  EXPECT_EQ(findPgnEntry(127508)->sidOffset, 7);
  EXPECT_EQ(findPgnEntry(127508)->instanceOffset, 0);
  EXPECT_EQ(findPgnEntry(129038)->sidOffset, 27);
  EXPECT_EQ(getTxPeriodMs(findPgnEntry(126993)), 60000u);
  EXPECT_EQ(getTxPeriodMs(findPgnEntry(130564)), 0u);
}

TEST(PgnFields, StatedFieldRowsAndGroups) {
  // Field numbers count from 0 here. Field 4 opens a group of seven fields, and field 3, just
  // before it, holds the number of repetitions.
  const PgnEntry* sats = findPgnEntry(129540);
  const PgnFieldEntry* prn = findPgnField(sats, 4);
  ASSERT_NE(prn, nullptr);
  EXPECT_STREQ(prn->name, "PRN (Sat ID)");
  EXPECT_EQ(prn->groupSize, 7u);
  EXPECT_EQ(prn->countField, 3u);
  EXPECT_EQ(findPgnField(sats, 99), nullptr);
  const PgnFieldEntry* dest = findPgnField(findPgnEntry(129796), 6);
  EXPECT_STREQ(dest->name, "Destination ID");
  EXPECT_EQ(dest->groupSize, 3u);
  EXPECT_EQ(dest->countField, 255u);
  const PgnFieldEntry* wpid = findPgnField(findPgnEntry(129285), 9);
  EXPECT_STREQ(wpid->name, "WPID");
  EXPECT_EQ(wpid->bitOffset, 65535);
  EXPECT_EQ(findPgnField(findPgnEntry(126987), 13)->bits, 0);
  EXPECT_EQ(findPgnField(findPgnEntry(126208), 6)->fromData, 1u);

  const PgnFieldEntry* first = nullptr;
  EXPECT_EQ(getRepeatingFieldGroup(129540, &first), 96u);
  EXPECT_EQ(first, prn);
  // The pointer still holds the satellite field from the call before, so this proves that a PGN
  // without a group resets it to null rather than leaving the old value.
  EXPECT_EQ(getRepeatingFieldGroup(127488, &first), 0u);
  EXPECT_EQ(first, nullptr);
  // The group starts at field 4 and has seven members, so it ends at field 10. Field 3, the count,
  // comes once per message and is outside.
  EXPECT_TRUE(isRepeatingField(129540, 10));
  EXPECT_FALSE(isRepeatingField(129540, 3));
  EXPECT_FALSE(isRepeatingField(127488, 1));
}

TEST(PgnFields, RefsCacheTheInstanceRowAndCatchAllsHaveNoFields) {
  PgnRef ref;
  makePgnRef(&ref, 127505);
  EXPECT_TRUE(isKnownPgn(&ref));
  EXPECT_EQ(getPgnFieldCount(&ref), 5u);
  // Asking for a field also caches the instance row in the reference, which is why the reference
  // is passed as non-const and is shared by both calls.
  PgnFieldRef instance = getPgnFieldRef(&ref, 0);
  PgnFieldRef type = getPgnFieldRef(&ref, 1);
  EXPECT_TRUE(instance.valid);
  EXPECT_TRUE(isInstanceField(&instance));
  EXPECT_TRUE(isReferenceField(&type));
  EXPECT_FALSE(isInstanceField(&type));
  EXPECT_STREQ(getFieldName(&type), "Type");
  EXPECT_FALSE(getPgnFieldRef(&ref, 100000).valid);

  PgnRef unknown;
  makePgnRef(&unknown, 126989);
  EXPECT_FALSE(isKnownPgn(&unknown));
  // A catch-all entry describes no fields, so a loop over the field count does nothing for an
  // unknown PGN and needs no special case.
  EXPECT_EQ(getPgnFieldCount(&unknown), 0u);
  EXPECT_STREQ(getPgnRefName(&unknown), "Unknown PGN");
  PgnRef copy;
  copyPgnRef(&copy, &ref);
  EXPECT_EQ(copy.entry, ref.entry);
  // The source has already looked up its instance row by now, yet the copy starts with the flag
  // clear and has to do its own lookup on first use.
  EXPECT_FALSE(copy.instanceLooked);
  initPgnRef(&copy);
  EXPECT_EQ(copy.entry, getPgnEntryByIndex(0));
}

TEST(DictionaryEntries, FixedRolesSitAtTheirIndexes) {
  const struct {
    uint32_t index;
    const char* name;
  } cases[] = {{1, "Reserved field"},     {12, "DSC Address or Geographic Area"},
               {15, "DSC Symbol String"}, {56, "Sequence ID"},
               {142, "Binary Bit Field"}, {172, "NMEA Manufacturer Code"},
               {283, "Peukert Exponent"}, {308, "AIS Spare Field"},
               {433, "Altitude Sensor"}};
  for (const auto& c : cases) EXPECT_STREQ(getDictionaryEntry(c.index)->name, c.name);
  // A row's index and its dictionary number are different things: index 433 carries number 439.
  // Fixed roles and getDictionaryEntry use the index, whereas the enumeration lookup takes the
  // number, so the two must not be exchanged.
  EXPECT_EQ(getDictionaryEntry(433)->dictionaryNumber, 439u);
  EXPECT_EQ(getDictionaryEntry(kDataDictionaryCount), nullptr);
  for (uint32_t i = 0; i < kDataDictionaryCount; ++i) EXPECT_EQ(kDataDictionary[i].index, i);
  EXPECT_STREQ(kN2kDataTypes[15].name, "uint16");
  EXPECT_EQ(kN2kDataTypes[10].kind, 4u);
}

TEST(NameTables, ManufacturerIndustryAndEnumerations) {
  EXPECT_STREQ(findManufacturerName(273), "Pelorvane");
  // 2047 is the largest value of the 11-bit manufacturer code. A code without a row gives a fixed
  // text, never null, so the result can be printed directly.
  EXPECT_STREQ(findManufacturerName(2047), "Undefined Manufacturer");
  EXPECT_STREQ(getIndustryGroupName(4), "Marine");
  EXPECT_STREQ(getIndustryGroupName(8), "Illegal Industry Group");
  EXPECT_STREQ(findEnumValue(2, 1)->displayName, "Yes,On,Enabled,Set,'1'");
  EXPECT_STREQ(findEnumValue(2, 3)->displayName, "Null, Unavailable, Unknown");
  EXPECT_STREQ(findEnumValue(11, 100)->displayName, "Category: Routine / NoD: Fire, Explosion");
  // A wider value must not take the name of its low byte.
  EXPECT_EQ(findEnumValue(2, 257), nullptr);
  EXPECT_EQ(findEnumValue(9999, 1), nullptr);
}

// The plain reading of the table that the fast lookup must agree with.
const DdEnumValueEntry* scanEnumValue(uint32_t dictionaryNumber, uint32_t value) {
  // Both keys are compared at full width and the first match wins, with no reliance on the order
  // of the rows.
  for (uint32_t i = 0; i < kEnumValueCount; ++i) {
    if (kEnumValues[i].dictionaryNumber == dictionaryNumber && kEnumValues[i].value == value) {
      return &kEnumValues[i];
    }
  }
  return nullptr;
}

TEST(NameTables, EnumerationLookupFindsWhatAScanOfEveryRowFinds) {
  // The two seeds above 16 bits catch a lookup that narrows its key: 0x10002 has the low half 2, a
  // number that does have rows. The loop below adds each number in use and the one after it, which
  // probes the gaps. The set drops repeats, so each number is tried once and the final count stays
  // exact.
  std::set<uint32_t> numbers = {0, 0xFFFF, 0x10000, 0x10002};
  for (uint32_t i = 0; i < kEnumValueCount; ++i) {
    numbers.insert(kEnumValues[i].dictionaryNumber);
    numbers.insert(kEnumValues[i].dictionaryNumber + 1u);
  }
  uint32_t found = 0;
  for (uint32_t number : numbers) {
    // Running on to 0x102 covers values that share a low byte with 0, 1 and 2 but must not be
    // confused with them.
    for (uint32_t value = 0; value <= 0x102; ++value) {
      const DdEnumValueEntry* row = findEnumValue(number, value);
      // The row addresses are compared, not the contents, so finding a different row with the same
      // text would still fail.
      ASSERT_EQ(row, scanEnumValue(number, value)) << number << " " << value;
      found += row != nullptr;
    }
  }
  // Each pair of number and value was tried once and adds at most one. Equality with the row count
  // therefore means that no two rows share a pair and that no row has a value above 0x102, which
  // the loop would not reach.
  EXPECT_EQ(found, kEnumValueCount);
}

// The index does not follow the size of the version number: 1301 gives 23 but the larger 2001
// gives 1. Versions have to be turned into an index before they are compared by age. 1000 and 3003
// land on the two ends, 1 and 30.
TEST(NameTables, DatabaseVersionIndex) {
  EXPECT_EQ(databaseVersionIndex(1111), 11u);
  EXPECT_EQ(databaseVersionIndex(1301), 23u);
  EXPECT_EQ(databaseVersionIndex(2001), 1u);
  EXPECT_EQ(databaseVersionIndex(0xFFFF), 30u);
  EXPECT_EQ(databaseVersionIndex(1000), 1u);
  EXPECT_EQ(databaseVersionIndex(3003), 30u);
}

// The same code can have different names in different releases, so the version of the device's
// database has to go with the code. Class 40 is "Steering Systems" at 1005 and has its longer name
// at 1111; function 130 of class 25 is "Gateway" at 1100 and "PC Gateway" in the newest.
TEST(NameTables, ClassAndFunctionNamesFollowTheDatabaseRelease) {
  EXPECT_STREQ(getDeviceClassName(40, 1111), "Steering and Control Surfaces");
  EXPECT_STREQ(getDeviceClassName(40, 1005), "Steering Systems");
  EXPECT_STREQ(getDeviceClassName(40, 1000), "Steering Systems");
  EXPECT_STREQ(getDeviceClassName(41, 0xFFFF), "Undefined Class");
  EXPECT_STREQ(getDeviceFunctionName(25, 130, 0xFFFF), "PC Gateway");
  EXPECT_STREQ(getDeviceFunctionName(25, 130, 1100), "Gateway");
  EXPECT_STREQ(getDeviceFunctionName(25, 139, 1111), "Modbus to NMEA 2000");
  EXPECT_STREQ(getDeviceFunctionName(25, 139, 0xFFFF), "Modbus to NMEA 2000");
  EXPECT_STREQ(getDeviceFunctionName(25, 254, 0xFFFF), "Undefined Function");
}

// Builds an entry that leaves the raw number unscaled: multiplier 1 and, through the clearing,
// exponent 0. The data type alone then decides the sign and the special codes.
DataDictionaryEntry integerEntry(uint32_t dataType) {
  DataDictionaryEntry e;
  std::memset(&e, 0, sizeof e);
  e.multiplier = 1;
  e.dataType = dataType;
  return e;
}

// Bytes are little-endian, so "FEFF" is 0xFFFE. For an unsigned 16-bit field the top three codes
// give status 4 (no data), 2 (out of range) and 10 (reserved), and 0xFFFC is the first ordinary
// value. Signed fields count down from the largest positive number instead: 0x7FFF is no data,
// while 0x8000 is plain -32768. The mantissa keeps the raw code even when the status says it is
// not data.
TEST(FieldDecoding, IntegerNoDataOutOfRangeAndReservedCodes) {
  const struct {
    uint32_t dataType;
    uint32_t bits;
    const char* hex;
    int64_t value;
    uint32_t status;
  } cases[] = {
      {15, 16, "FFFF", 0xFFFF, 4},     {15, 16, "FEFF", 0xFFFE, 2},    {15, 16, "FDFF", 0xFFFD, 10},
      {15, 16, "FCFF", 0xFFFC, 0},     {10, 16, "FF7F", 0x7FFF, 4},    {10, 16, "0080", -32768, 0},
      {16, 24, "FFFFFF", 0xFFFFFF, 4}, {16, 24, "FFFF7F", 8388607, 0}, {9, 8, "7F", 127, 4},
  };
  for (const auto& c : cases) {
    uint8_t data[8] = {};
    // Stops at the string's terminator, which it tests only at even positions, so each hex text
    // needs an even number of digits and at most eight bytes.
    for (int i = 0; c.hex[2 * i]; ++i)
      data[i] = std::stoul(std::string(c.hex + 2 * i, 2), nullptr, 16);
    const DataDictionaryEntry e = integerEntry(c.dataType);
    ReposValue_s v{};
    // Index 0 keeps out the special offset that the Peukert index receives in the next test.
    decodeIntegerField(&v, 0, &e, data, c.bits, 0);
    EXPECT_EQ(v.mantissa, c.value) << c.hex;
    EXPECT_EQ(v.status, c.status) << c.hex;
  }
}

TEST(FieldDecoding, PeukertExponentReadsFromOne) {
  const uint8_t data[1] = {0};
  ReposValue_s v{};
  decodeIntegerField(&v, kDdPeukertExponent, getDictionaryEntry(kDdPeukertExponent), data, 8, 0);
  // A raw 0 comes out as 500 steps of 2 x 10^-3, which is 1.000, so the offset is already in the
  // mantissa and a caller must not add it again.
  EXPECT_EQ(v.mantissa, 500);
  EXPECT_EQ(v.multiplier, 2);
  EXPECT_EQ(v.exponent, -3);
}

TEST(FieldDecoding, BitFieldsCheckReservedCodesOnlyWhenAsked) {
  // 0x0C is 00001100 in binary, so the two bits from bit 2 are both set and read as 3. That is the
  // all-ones code of a 2-bit field: data when unchecked, not available when the check is asked
  // for.
  const uint8_t data[1] = {0x0C};
  ReposValue_s v;
  decodeRawField(&v, 2, data, 2, false);
  EXPECT_EQ(v.mantissa, 3);
  EXPECT_EQ(v.status, 0u);
  decodeRawField(&v, 2, data, 2, true);
  EXPECT_EQ(v.status, 4u);
  // A single bit has no spare code: its 1 is data.
  decodeRawField(&v, 1, data, 2, true);
  EXPECT_EQ(v.mantissa, 1);
  EXPECT_EQ(v.status, 0u);
  // A width of 57 bits is refused with status 4 even though the reserved check is off.
  decodeRawField(&v, 57, data, 0, false);
  EXPECT_EQ(v.status, 4u);
  // A field reaching past the data is not available.
  decodeRawField(&v, 8, data, 4, false, 1);
  // Eight bits from bit 4 end at bit 12, but one byte holds only 8 bits. The status reports this,
  // since a bare extraction would fill the lacking bits with zeros.
  EXPECT_EQ(v.status, 4u);
}

TEST(FieldDecoding, ExtractBitFieldKeepsAWholeUnalignedWordAndStaysInTheData) {
  const uint8_t data[6] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA};
  // The 32 bits start in the middle of a byte and so touch five bytes: 0x9876543210 shifted right
  // by 4 is 0x987654321, whose low 32 bits are 0x87654321. Working in a 32-bit word would lose the
  // top digit.
  EXPECT_EQ(extractBitField(data, 4, 32), 0x87654321u);
  EXPECT_EQ(extractBitField(data, 0, 0), 0u);
  EXPECT_EQ(extractBitField(data, 8, 12), 0x432u);
  // With only four bytes held, the fifth reads as 0 and the top digit 8 becomes 0.
  EXPECT_EQ(extractBitField(data, 4, 32, 4), 0x07654321u);
  EXPECT_EQ(extractBitFieldMsbFirst(data, 0, 8), 0x10u);
  // Here bit 0 is the top bit of the first byte. Bits 4 to 11 are the low half of 0x10 and the
  // high half of 0x32, giving 0x03, where the little-endian reading of the same place would give
  // 0x21.
  EXPECT_EQ(extractBitFieldMsbFirst(data, 4, 8), 0x03u);
  EXPECT_EQ(extractBitFieldMsbFirst(data, 6, 6), 0x03u);
  EXPECT_EQ(extractBitFieldMsbFirst(data, 0, 0), 0u);
  EXPECT_EQ(extractBitFieldMsbFirst(data, 8, 16), 0x3254u);
}

TEST(InfoStateAgeing, ValidTurnsStaleAfterThirtySeconds) {
  setTickMs(1000);
  InfoState s;
  markInfoStateValid(&s);
  EXPECT_TRUE(isInfoStateValid(&s));
  // The mark was set at 1000, so the age is now exactly 30000 ms and still counts as valid; one
  // millisecond more makes it stale.
  setTickMs(31000);
  EXPECT_EQ(getInfoState(&s), 5);
  setTickMs(31001);
  EXPECT_EQ(getInfoState(&s), 3);
  setInfoState(&s, 4);
  setTickMs(90000);
  // Only a valid state ages. A requested one stays as it is however late it is read, so a request
  // that gets no answer has to be ended by the caller.
  EXPECT_EQ(getInfoState(&s), 4);
  clearInfoState(&s);
  EXPECT_EQ(s.state, 0);
  EXPECT_EQ(getMaxInstance(45), 15);
  EXPECT_EQ(getMaxInstance(46), 252);
}


TEST(RepositoryTypes, RowsCarryTheirIdsFlagsSlotsAndScales) {
  const struct {
    uint32_t id;
    const char* name;
    uint32_t size, minSlots, valueSet, countType, flags;
    int multiplier, exponent;  // of the dictionary entry the values are kept in
  } cases[] = {
      {RD_COG, "RD_COG", 2, 1, 1, 0, 0, 1, -4},
      {RD_EngineSpeedRPM, "RD_EngineSpeedRPM", 2, 3, 0, 0, 0, -4, 0},
      {RD_FluidLevel, "RD_FluidLevel", 2, 1, 2, 0, 0, 4, -3},
      {RD_RateOfTurn, "RD_RateOfTurn", 4, 1, 0, 0, 0, -32, -6},
      {RD_LatitudeWGS84, "RD_LatitudeWGS84", 8, 1, 0, 0, 0, 1, -16},
      {RD_Temperature, "RD_Temperature", 2, 1, 4, 0, 0, 1, -2},
      {RD_GNSSNumSVsInView, "RD_GNSSNumSVsInView", 1, 1, 0, 0, kReposFlagStaging, 1, 0},
      {RD_GNSS_SatAzimuth, "RD_GNSS_SatAzimuth", 2, 18, 0, 51, kReposFlagStaging, 1, -4},
      {RD_GNSS_DiffRefStationAge, "RD_GNSS_DiffRefStationAge", 2, 4, 0, 49, 0, 1, -2},
      {RD_EngineDiscreteStatus1, "RD_EngineDiscreteStatus1", 2, 3, 0, 0, kReposFlagBitFlags, 1,
       0},
      {RD_RudderAngle, "RD_RudderAngle", 2, 2, 0, 0, 0, 1, -4},
      {RD_AIS_MessagePartNum, "RD_AIS_MessagePartNum", 1, 1, 0, 0,
       kReposFlagNotStored | kReposFlagBitFlags, 1, 0},
      {RD_AIS_LatitudeWGS84, "RD_AIS_LatitudeWGS84", 4, 1, 0, 0, kReposFlagNotStored, 1, -7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ReposDataTypeEntry* row = getRepositoryDataType(c.id);
    // A fatal check, because the row is dereferenced right below; SCOPED_TRACE adds the type's
    // name to any failure in this pass.
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->id, c.id);
    EXPECT_STREQ(row->name, c.name);
    EXPECT_EQ(row->size, c.size);
    EXPECT_EQ(row->minSlots, c.minSlots);
    EXPECT_EQ(row->valueSet, c.valueSet);
    EXPECT_EQ(row->countType, c.countType);
    // The flags share their word with the dictionary index, so the low six bits have to be masked
    // out before comparing.
    EXPECT_EQ(row->dictionaryWord & 0x3F, c.flags);
    const DataDictionaryEntry* entry = reposDictionaryEntry(row);
    ASSERT_NE(entry, nullptr);
    // Read as a signed byte because a negative multiplier means division: -4 with exponent 0 keeps
    // engine speed in steps of 1/4 rpm.
    EXPECT_EQ(static_cast<int8_t>(entry->multiplier), c.multiplier);
    EXPECT_EQ(entry->exponent, c.exponent);
  }
  EXPECT_STREQ(repositoryDataTypeName(RD_EngineBoostPressure), "Engine Boost Pressure");
  // Descriptions users read that are not just the name's words.
  EXPECT_STREQ(repositoryDataTypeName(RD_NONE), "Default - no datatype specified");
  EXPECT_STREQ(repositoryDataTypeName(RD_EngineSpeedRPM), "Engine Speed, RPM");
  EXPECT_STREQ(repositoryDataTypeName(RD_EngineTemp), "Engine Temperature");
  EXPECT_STREQ(repositoryDataTypeName(RD_EngineOilTemp), "Engine Oil Temperature");
  EXPECT_STREQ(repositoryDataTypeName(RD_EngineTiltTrim), "Engine Tilt/Trim");
  EXPECT_STREQ(repositoryDataTypeName(RD_TransmissionOilTemp), "Transmission Oil Temperature");
  EXPECT_STREQ(getRepositoryDataType(RD_GNSS_SatPRN)->countTypeName, "RD_GNSSNumSVsInView");
  EXPECT_EQ(getRepositoryDataType(255), nullptr);
  EXPECT_STREQ(repositoryDataTypeName(255), "");
  // The unused rows and RD_NONE have no dictionary entry.
  EXPECT_EQ(reposDictionaryEntry(getRepositoryDataType(RD_NONE)), nullptr);
  EXPECT_EQ(reposDictionaryIndex(getRepositoryDataType(130)), kReposNoDictionaryEntry);
  for (uint32_t id = 0; id < kReposDataTypeCount; ++id) {
    // The stored types fill the positions from 0 without a gap and the others follow, so the flag
    // and the position must agree. A new stored type cannot simply be appended at the end.
    const bool stored = id < kReposStoredPositions;
    EXPECT_EQ((kReposDataTypes[id].dictionaryWord & kReposFlagNotStored) == 0, stored) << id;
    // Every stored type but RD_NONE has a scale to keep its values in.
    if (stored && id != 0) {
      EXPECT_NE(reposDictionaryEntry(&kReposDataTypes[id]), nullptr) << id;
    }
  }
}

TEST(RepositoryTypes, ValueSetsAreRunsOfTheValueTable) {
  const uint32_t counts[kReposValueSetCount] = {1, 2, 7, 3, 15, 5};
  for (uint32_t set = 0; set < kReposValueSetCount; ++set) {
    const ReposValueSetRange& range = kReposValueSets[set];
    EXPECT_EQ(range.count, counts[set]) << set;
    for (uint32_t i = 0; i < range.count; ++i) {
      // Each row names its set, so a range with a wrong start or length would run into a
      // neighbour's rows and fail here.
      EXPECT_EQ(kReposValueSetRows[range.first + i].setId, set);
    }
  }
  EXPECT_EQ(kReposValueSetRows[kReposValueSets[0].first].value, 255u);
  EXPECT_STREQ(kReposValueSetRows[kReposValueSets[2].first + 5].name, "Black Water (Sewage)");
}

// The link data holds field numbers of the same PGN: for 127505 the level in field 2 takes its
// fluid type from field 1 and its instance from field 0.
TEST(RepositoryLinks, FieldsFeedTheirTypesWithTheirReferenceAndInstanceFields) {
  const struct {
    uint32_t pgn, field, type, modifier, instance;
  } cases[] = {
      {127488, 1, RD_EngineSpeedRPM, 255, 0},   {127250, 1, RD_HeadingSensor, 4, 255},
      {127250, 3, RD_MagneticVariation, 255, 255}, {129026, 3, RD_COG, 1, 255},
      {127505, 2, RD_FluidLevel, 1, 0},          {130312, 3, RD_Temperature, 2, 1},
      {130310, 1, RD_Temperature, 255, 255},     {130306, 2, RD_WindDirection, 3, 255},
      {129540, 4, RD_GNSS_SatPRN, 255, 255},     {129038, 0, RD_AIS_MessageID, 255, 255},
      {129808, 7, RD_DSC_TelephoneNumber, 255, 255},
  };
  for (const auto& c : cases) {
    const FieldRepositoryLinkEntry* link = findFieldRepositoryLink(c.pgn, c.field);
    ASSERT_NE(link, nullptr) << c.pgn << "/" << c.field;
    EXPECT_EQ(link->repositoryDataType, c.type) << c.pgn << "/" << c.field;
    EXPECT_EQ(link->linkData[0], c.modifier) << c.pgn << "/" << c.field;
    EXPECT_EQ(link->linkData[1], c.instance) << c.pgn << "/" << c.field;
  }
  // A stored bit field's top codes are no data; an AIS sequence number of 3 is data.
  EXPECT_EQ(findFieldRepositoryLink(129029, 7)->reservedCheck, 1);
  EXPECT_EQ(findFieldRepositoryLink(129795, 5)->reservedCheck, 0);
  EXPECT_EQ(findFieldRepositoryLink(127488, 0), nullptr);  // the instance itself feeds nothing
  EXPECT_EQ(findFieldRepositoryLink(127488, 200), nullptr);
  // A PGN has 18 bits and 0x40000 needs a nineteenth, so no row can match.
  EXPECT_EQ(findFieldRepositoryLink(0x40000, 1), nullptr);
  // Every linked field exists, and the table is sorted for the search.
  for (uint32_t i = 0; i < kFieldRepositoryLinkCount; ++i) {
    const FieldRepositoryLinkEntry& row = kFieldRepositoryLinks[i];
    // An unknown PGN yields a catch-all entry instead of null, but catch-alls have no fields, so a
    // link to a PGN that is not in the table fails here too.
    EXPECT_NE(findPgnField(findPgnEntry(row.pgn), row.fieldNumber), nullptr) << row.pgn;
    // Getting back this very row also proves that no other row has the same PGN and field.
    EXPECT_EQ(findFieldRepositoryLink(row.pgn, row.fieldNumber), &row);
  }
}

// What the gateway presets enable must translate: each enabled PGN that carries data the engine
// converts has its fields linked.
TEST(RepositoryLinks, EveryPresetPgnOfTheTranslationHasLinks) {
  // The list is written out by hand and nothing here ties it to the presets, so a PGN newly
  // enabled there has to be added here to be covered.
  const uint32_t pgns[] = {126992, 127237, 127245, 127250, 127251, 127257, 127258, 127488,
                           127489, 127493, 127497, 127498, 127505, 127508, 128259, 128267,
                           128275, 129025, 129026, 129029, 129033, 129044, 129283, 129284,
                           129291, 129539, 129540, 129547, 129038, 129039, 129040, 129041,
                           129793, 129794, 129795, 129797, 129798, 129801, 129802, 129808,
                           129809, 129810, 130306, 130310, 130311, 130312, 130316, 130577,
                           130578};
  for (uint32_t pgn : pgns) {
    uint32_t links = 0;
    for (uint32_t i = 0; i < kFieldRepositoryLinkCount; ++i) {
      links += kFieldRepositoryLinks[i].pgn == pgn;
    }
    EXPECT_GT(links, 0u) << pgn;
  }
}

}  // namespace
}  // namespace Pelorvane

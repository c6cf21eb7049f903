// The compiled-in NMEA 0183 tables: standard sentences with their field definitions, data types,
// manufacturer mnemonics and the proprietary and non-standard sentences. Constant data; every
// lookup is a lock-free function that any thread may call and returns null or "" when not found.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace Pelorvane {

// NMEA 0183 data types of a field definition; the message object formats some of them itself.
enum N183DataType_e : uint32_t {
  DT0183_NoDef = 0,
  DT0183_Status = 1,
  DT0183_Latitude = 2,
  DT0183_Longitude = 3,
  DT0183_Time = 4,
  DT0183_TimeAndTalkerID = 5,
  DT0183_VariableNumber = 6,
  DT0183_FixedHex = 7,
  DT0183_FixedSixBit = 8,
  DT0183_VarHex = 9,
  DT0183_FixedNumber = 10,
  DT0183_HeadingCorrection = 11,
  DT0183_N2KAutoCommand = 12,
  DT0183_Date = 13,
  DT0183_TimeOffset = 14,
  DT0183_XTE = 15,
  DT0183_PosModeIndicator = 16,
  DT0183_WaypointID = 17,
  DT0183_AngleLR = 18,
  DT0183_WindRef = 19,
  DT0183_DateDDMMYY = 20,
  DT0183_HeadingRef = 21,
  DT0183_GNSSStatus = 22,
  DT0183_GNSSPosModeIndicator = 23,
  DT0183_HeadingModeIndicator = 24,
  DT0183_GNSSOpMode = 25,
  DT0183_GNSSSetMode = 26,
  DT0183_GNSSIntegrity = 27,
  DT0183_GNSSModeQualityIndicator = 28,
  DT0183_SentTotal = 29,
  DT0183_SentNum = 30,
  DT0183_SeqMessageID = 31,
  DT0183_Enc_ITURM1371 = 32,
  DT0183_AISChannel = 33,
  DT0183_Enc_FillBits = 34,
  DT0183_LatitudeDelta = 35,
  DT0183_LongitudeDelta = 36,
  DT0183_EngineInstance = 37,
  DT0183_DSC_Acknowledgement = 38,
  DT0183_DSC_Symbol = 39,
  DT0183_DSC_ExpansionIndicator = 40,
  DT0183_DSE_ExpansionSymbol = 41,
  DT0183_DSC_QueryReplyFlag = 42,
  DT0183_FixedAlpha = 43,
  DT0183_FixedText = 44,
  DT0183_VarText = 45,
  DT0183_DatumLocalSubCode = 46,
  DT0183_DSC_MessageAddress = 47,
  DT0183_DSC_TimeOrTelephoneNumber = 48,
  DT0183_DSC_PositionOrChannelFrequency = 49,
  DT0183_DSE_ExpansionData = 50,
  DT0183_VN_SatRangeResidual = 51,
  DT0183_VN_SatInSolution = 52,
  DT0183_VN_Altitude = 53,
  DT0183_LR = 54,
  DT0183_TypeOfAcquisition = 55,
};

// Unit kinds of a field definition; each selects the unit text that follows a value.
enum N183UnitKind_e : uint32_t {
  N183U_None = 0,
  N183U_Degrees = 1,
  N183U_DegreesMagnetic = 2,
  N183U_DegreesTrueOrMagnetic = 3,  // by the letter in the next field
  N183U_Celsius = 4,
  N183U_CelsiusDewPoint = 5,
  N183U_CelsiusOutside = 6,
  N183U_CelsiusSea = 7,
  N183U_DegreesPerMinute = 8,
  N183U_Fathoms = 10,
  N183U_Feet = 11,
  N183U_Inches = 12,
  N183U_Metres = 13,
  N183U_NauticalMiles = 14,
  N183U_RevsPerMinute = 16,
  N183U_Bar = 18,
  N183U_InchesHg = 19,
  N183U_Pascals = 20,
  N183U_Knots = 21,
  N183U_KnotsTrue = 22,
  N183U_Kph = 23,
  N183U_MetresPerSec = 24,
  N183U_MetresPerSecTrue = 25,
  N183U_Mph = 26,
  N183U_WindReference = 27,  // relative or true by the letter in the next field
  N183U_DegreesMagnetic2 = 28,
  N183U_Undefined = 29,
  N183U_DegreesTrueOrMagnetic2 = 30,
  N183U_KnotsMagnetic = 31,
  N183U_KnotsRelative = 32,
  N183U_KphRelative = 33,
  N183U_MetresPerSecRelative = 34,
  N183U_MetresPerSecMagnetic = 35,
};

struct N183FieldDefEntry {
  uint32_t position;     // first data field of the definition (0 = first after the address)
  uint32_t dataType;     // N183DataType_e
  uint32_t unitKind;     // 0 none; selects the unit text of the value
  uint32_t reposType;    // repository data type the value converts to, 0 none
  int8_t unitField;      // field holding the unit letter or modifier, -1 none
  int8_t scale;          // carried for the converters
  uint8_t groupSize;     // definitions in a repeated group starting here, 0 none
  uint8_t groupRepeats;  // most repetitions of that group
  uint8_t countType;     // repository data type counting the group
  uint8_t spare1[3];
  int8_t referenceField;  // reference or mode field, -1 none
  uint8_t spare2[3];
  uint32_t referenceKind;  // carried for the converters
  uint8_t flags[16];       // carried for the converters
  const char* name;
  const char* description;
  const char* notes;
};

struct N183SentenceEntry {
  char talker[2];
  char formatter[4];
  uint8_t start;  // '$', or '!' for the encapsulated sentences
  uint8_t fieldDefCount;
  const N183FieldDefEntry* defs;  // first definition (the dummy one when there are none)
  uint32_t firstDef;
  uint32_t period;  // default transmit period in ms
  uint32_t flags;
  uint32_t index;
  const char* name;
  const char* description;
  const char* notes;
  const char* category;
  uint64_t edition;
};

struct N183SentenceTableHeader {
  uint32_t magic;    // 1174
  uint32_t version;  // 4100
  uint32_t rowCount;
  uint32_t reserved;
  const N183SentenceEntry* rows;
};

struct N183DataTypeEntry {
  uint64_t span;  // sentence fields the type covers
  const char* description;
  const char* notes;
  uint64_t id;
  const char* name;
};

struct N183ManufacturerEntry {
  const char* mnemonic;
  const char* company;
};

enum N183SpecialFieldKind_e : uint32_t {
  N183SF_Plain = 0,
  N183SF_HexPgn = 1,
  N183SF_HexData = 2,
};

struct N183SpecialFieldEntry {
  uint64_t index;  // data field index, 0 = first after the address
  const char* name;
  const char* unit;
  uint32_t kind;  // N183SpecialFieldKind_e
};

struct N183SpecialSentenceEntry {
  uint8_t kind;       // 0: proprietary, keyed by mnemonic; 1: talker with a non-standard formatter
  char key[4];        // mnemonic or talker
  char suffix[11];    // rest of the address after the key
  const char* subId;  // when set, the first data field must equal it
  const char* name;
  const char* description;
  uint64_t fieldCount;
  const N183SpecialFieldEntry* fields;
};

// The class of the library itself; it carries nothing.
class CN183Lib {
 public:
  virtual ~CN183Lib() = default;
};

inline constexpr size_t kN183SentenceCount = 193;
inline constexpr size_t kN183DataTypeCount = 56;
inline constexpr size_t kN183SpecialSentenceCount = 34;

std::span<const N183SentenceEntry> n183SentenceTable();
const N183SentenceTableHeader& n183SentenceTableHeader();
std::span<const N183FieldDefEntry> n183FieldDefTable();
std::span<const N183DataTypeEntry> n183DataTypeTable();
// The registry's mnemonics and the maker's own, sorted in byte order.
std::span<const N183ManufacturerEntry> n183ManufacturerTable();
std::span<const N183SpecialSentenceEntry> n183SpecialSentenceTable();

// Binary search by formatter (up to three characters); null when absent.
const N183SentenceEntry* findN183Sentence(std::string_view formatter);
// Formatter packed with its characters in bits 24-31, 16-23 and 8-15.
const N183SentenceEntry* findN183SentenceByCode(uint32_t code);
// The row's name, "" when absent.
const char* getN183SentenceName(uint32_t code);
// Company name of a three-character mnemonic, null when unknown.
const char* findN183Manufacturer(const char* mnemonic, size_t length);

}  // namespace Pelorvane

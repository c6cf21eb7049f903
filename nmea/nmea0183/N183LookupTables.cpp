// The NMEA 0183 data types and proprietary and non-standard sentences, and the lookup of the
// manufacturer mnemonics (generated into N183Manufacturers.cpp from the registry list).
#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "nmea/nmea0183/N183Tables.h"

namespace Pelorvane {
namespace {

// Lets a row be written with its id and name first, while the entry itself starts with span and
// description. A change to the member order of N183DataTypeEntry has to be followed here, because
// the braces fill the members by position.
constexpr N183DataTypeEntry T(uint64_t id, const char* name, uint64_t span,
                              const char* description) {
  return {span, description, "", id, name};
}

// The ids run from 0 without gaps, so each equals its row's position: DT0183_Date is id 13 in row
// 13. Keep it so by adding a new type at the end, with id 56. The span column is separate from
// n183FieldSpan, which works out its result from a sentence's field definition and never reads
// this table.
constexpr N183DataTypeEntry kDataTypes[] = {
    T(0, "DT0183_NoDef", 1, "No conversion"),
    T(1, "DT0183_Status", 1, "Single status letter"),
    T(2, "DT0183_Latitude", 2, "Latitude ddmm.mmm and N/S"),
    T(3, "DT0183_Longitude", 2, "Longitude dddmm.mmm and E/W"),
    T(4, "DT0183_Time", 1, "Time hhmmss.ss"),
    T(5, "DT0183_TimeAndTalkerID", 1, "UTC hhmmss.ss; the talker gives the time source"),
    T(6, "DT0183_VariableNumber", 1, "Number of variable length"),
    T(7, "DT0183_FixedHex", 1, "Hexadecimal number of fixed length"),
    T(8, "DT0183_FixedSixBit", 1, "Six-bit armoured data of fixed length"),
    T(9, "DT0183_VarHex", 1, "Hexadecimal number of variable length"),
    T(10, "DT0183_FixedNumber", 1, "Number of fixed length"),
    T(11, "DT0183_HeadingCorrection", 2, "Degrees and E/W"),
    T(12, "DT0183_N2KAutoCommand", 0, "Conversion only, no sentence field"),
    T(13, "DT0183_Date", 3, "Date in form dd,mm,yyyy"),
    T(14, "DT0183_TimeOffset", 2, "Local zone hours and minutes"),
    T(15, "DT0183_XTE", 2, "Cross-track error and L/R"),
    T(16, "DT0183_PosModeIndicator", 1, "Positioning mode letter"),
    T(17, "DT0183_WaypointID", 1, "Waypoint identifier"),
    T(18, "DT0183_AngleLR", 2, "Angle 0-180 and L/R"),
    T(19, "DT0183_WindRef", 1, "Wind reference R/T"),
    T(20, "DT0183_DateDDMMYY", 1, "Date in form ddmmyy"),
    T(21, "DT0183_HeadingRef", 1, "Heading reference T/M"),
    T(22, "DT0183_GNSSStatus", 1, "GNSS quality indicator"),
    T(23, "DT0183_GNSSPosModeIndicator", 1, "GNSS positioning mode letter"),
    T(24, "DT0183_HeadingModeIndicator", 1, "Heading mode letter"),
    T(25, "DT0183_GNSSOpMode", 1, "GNSS operating mode M/A"),
    T(26, "DT0183_GNSSSetMode", 2, "GNSS fix mode 1/2/3"),
    T(27, "DT0183_GNSSIntegrity", 1, "GNSS integrity letter"),
    T(28, "DT0183_GNSSModeQualityIndicator", 1, "One mode letter per GNSS system"),
    T(29, "DT0183_SentTotal", 1, "Total number of sentences"),
    T(30, "DT0183_SentNum", 1, "Sentence number"),
    T(31, "DT0183_SeqMessageID", 1, "Sequential message identifier"),
    T(32, "DT0183_Enc_ITURM1371", 1, "Six-bit encapsulated ITU-R M.1371 message"),
    T(33, "DT0183_AISChannel", 1, "AIS channel A/B"),
    T(34, "DT0183_Enc_FillBits", 1, "Number of fill bits"),
    T(35, "DT0183_LatitudeDelta", 2, "Latitude offset in minutes and N/S"),
    T(36, "DT0183_LongitudeDelta", 2, "Longitude offset in minutes and E/W"),
    T(37, "DT0183_EngineInstance", 1, "Engine or shaft number"),
    T(38, "DT0183_DSC_Acknowledgement", 1, "DSC acknowledgement letter"),
    T(39, "DT0183_DSC_Symbol", 1, "DSC symbol"),
    T(40, "DT0183_DSC_ExpansionIndicator", 1, "DSC expansion indicator"),
    T(41, "DT0183_DSE_ExpansionSymbol", 1, "DSE expansion symbol"),
    T(42, "DT0183_DSC_QueryReplyFlag", 1, "DSC query or reply flag"),
    T(43, "DT0183_FixedAlpha", 9, "Letters of fixed length"),
    T(44, "DT0183_FixedText", 9, "Text of fixed length"),
    T(45, "DT0183_VarText", 9, "Text of variable length"),
    T(46, "DT0183_DatumLocalSubCode", 9, "Local datum subdivision code"),
    T(47, "DT0183_DSC_MessageAddress", 9, "DSC address"),
    T(48, "DT0183_DSC_TimeOrTelephoneNumber", 9, "DSC time or telephone number"),
    T(49, "DT0183_DSC_PositionOrChannelFrequency", 9, "DSC position or channel frequency"),
    T(50, "DT0183_DSE_ExpansionData", 9, "DSE expansion data"),
    T(51, "DT0183_VN_SatRangeResidual", 1, "Satellite range residual"),
    T(52, "DT0183_VN_SatInSolution", 1, "Satellite used in the solution"),
    T(53, "DT0183_VN_Altitude", 1, "Altitude"),
    T(54, "DT0183_LR", 1, "L/R"),
    T(55, "DT0183_TypeOfAcquisition", 1, "Target acquisition letter"),
};
// Adding or dropping a row without changing kN183DataTypeCount stops the build here. Only the
// number of rows is checked, so a wrong id or a swapped row would still compile.
static_assert(std::size(kDataTypes) == kN183DataTypeCount);

using F = N183SpecialFieldEntry;
// The one kind that N183FieldInfo::formatSpecial treats differently: the field is read as a
// hexadecimal number and shown with its decimal value and PGN name.
constexpr auto HEX_PGN = N183SF_HexPgn;
// Marks a hexadecimal payload. N183FieldInfo::formatSpecial shows it unchanged, just like a field
// of kind 0.
constexpr auto HEX_DATA = N183SF_HexData;

// In these field arrays a row holds a number counted from 0, the name, the unit and the kind. The
// numbers follow the array order, whereas N183FieldInfo counts its fields from 1, so the PGN here
// is number 0 in the table and field 1 for the user. Timestamp and source address have kind 0 and
// are shown as sent, without conversion.
constexpr F kPCDIN[] = {{0, "PGN", "", HEX_PGN},
                        {1, "Timestamp", "ms", 0},
                        {2, "Source address", "", 0},
                        {3, "Data", "", HEX_DATA}};
// The attribute word is one field of kind 0, so it is shown whole and not split into its parts.
constexpr F kMXPGN[] = {
    {0, "PGN", "", HEX_PGN}, {1, "Attribute word", "", 0}, {2, "Data", "", HEX_DATA}};
// Values and their unit letters are separate fields and alternate: 15.0,M,45.0,M,25.0,M fills the
// six rows in order. The unit in a row goes to getUnit alone; formatSpecial does not append it, so
// the first value reads 15.0 and its M appears in the next field.
constexpr F kGRME[] = {{0, "Estimated horizontal position error", "", 0},
                       {1, "Horizontal error units", "M", 0},
                       {2, "Estimated vertical position error", "", 0},
                       {3, "Vertical error units", "M", 0},
                       {4, "Estimated position error", "", 0},
                       {5, "Position error units", "M", 0}};
constexpr F kGRMZ[] = {
    {0, "Altitude", "", 0}, {1, "Altitude units", "f", 0}, {2, "Position fix dimensions", "", 0}};
constexpr F kGRMM[] = {{0, "Map datum", "", 0}};
// This sentence has no unit fields, so the m/s in the table is the only place from which a user
// learns the unit.
constexpr F kGRMV[] = {{0, "True east velocity", "m/s", 0},
                       {1, "True north velocity", "m/s", 0},
                       {2, "Up velocity", "m/s", 0}};
constexpr F kGRMT[] = {{0, "Product, model and software version", "", 0},
                       {1, "ROM checksum test", "", 0},
                       {2, "Receiver failure discrete", "", 0},
                       {3, "Stored data lost", "", 0},
                       {4, "Real time clock lost", "", 0},
                       {5, "Oscillator drift discrete", "", 0},
                       {6, "Data collection discrete", "", 0},
                       {7, "Board temperature", "C", 0},
                       {8, "Board configuration data", "", 0}};
// Latitude and N/S, and longitude and E/W, are rows of their own. Unlike a standard latitude,
// which formatAngle joins with its hemisphere, "4807.0380" and "N" stay two fields here and the
// digits are not split into degrees and minutes.
constexpr F kGRMF[] = {{0, "GPS week number", "", 0},
                       {1, "GPS seconds", "s", 0},
                       {2, "Date, ddmmyy", "", 0},
                       {3, "Time, hhmmss", "", 0},
                       {4, "GPS leap second count", "", 0},
                       {5, "Latitude", "", 0},
                       {6, "N/S", "", 0},
                       {7, "Longitude", "", 0},
                       {8, "E/W", "", 0},
                       {9, "Mode, M or A", "", 0},
                       {10, "Fix type", "", 0},
                       {11, "Speed over ground", "km/h", 0},
                       {12, "Course over ground", "deg", 0},
                       {13, "PDOP", "", 0},
                       {14, "TDOP", "", 0}};
// Row 0 is the command word itself, the one that kSpecials gives as subId, so the command's
// argument comes in row 1.
constexpr F kAMTBAUD[] = {{0, "Command", "", 0}, {1, "Baud rate", "", 0}};
// The interval counts tenths of a second: 10 asks for one sentence per second, 50 for one every
// five seconds.
constexpr F kAMTEN[] = {{0, "Command", "", 0},
                        {1, "Sentence", "", 0},
                        {2, "Enable", "", 0},
                        {3, "Interval", "0.1 s", 0}};
// Shared by the QV, POST and ERST commands, which have no arguments. A row added here would appear
// in all three.
constexpr F kAMTCommand[] = {{0, "Command", "", 0}};
// Pitch comes before roll in this sentence, but after it in kASHR. The rows must keep the order of
// the sentence, since a field finds its name by position.
constexpr F kFECatt[] = {{0, "Sentence ID", "", 0},
                         {1, "Heading", "deg", 0},
                         {2, "Pitch", "deg", 0},
                         {3, "Roll", "deg", 0}};
constexpr F kFEChve[] = {{0, "Sentence ID", "", 0}, {1, "Heave", "m", 0}, {2, "Status", "", 0}};
// The reserved row has to stay although it tells the user nothing: without it, "Dead reckoning
// used" would move from 19 to 18 and label the wrong field.
constexpr F kUBX00[] = {{0, "Message ID", "", 0},
                        {1, "UTC time", "", 0},
                        {2, "Latitude", "", 0},
                        {3, "N/S", "", 0},
                        {4, "Longitude", "", 0},
                        {5, "E/W", "", 0},
                        {6, "Altitude above ellipsoid", "m", 0},
                        {7, "Navigation status", "", 0},
                        {8, "Horizontal accuracy", "m", 0},
                        {9, "Vertical accuracy", "m", 0},
                        {10, "Speed over ground", "km/h", 0},
                        {11, "Course over ground", "deg", 0},
                        {12, "Vertical velocity", "m/s", 0},
                        {13, "Age of differential corrections", "s", 0},
                        {14, "HDOP", "", 0},
                        {15, "VDOP", "", 0},
                        {16, "TDOP", "", 0},
                        {17, "Satellites used", "", 0},
                        {18, "Reserved", "", 0},
                        {19, "Dead reckoning used", "", 0}};
// Only the fixed start of the sentence is described. The values for the single satellites follow
// the count, and their number changes with it, so a fixed array cannot give them rows. A field
// without an entry gets the name "-" and its raw text from N183FieldInfo.
constexpr F kUBX03[] = {{0, "Message ID", "", 0}, {1, "Satellites tracked", "", 0}};
constexpr F kUBX04[] = {{0, "Message ID", "", 0},
                        {1, "UTC time", "", 0},
                        {2, "UTC date", "", 0},
                        {3, "UTC time of week", "s", 0},
                        {4, "UTC week number", "", 0},
                        {5, "Leap seconds", "s", 0},
                        {6, "Clock bias", "ns", 0},
                        {7, "Clock drift", "ns/s", 0},
                        {8, "Time pulse granularity", "ns", 0}};
// The rate has one field per port, so one command sets a sentence's rate on all of them. The
// reserved last field keeps its row because it is still sent.
constexpr F kUBX40[] = {{0, "Message ID", "", 0},      {1, "NMEA message ID", "", 0},
                        {2, "Rate on DDC", "", 0},     {3, "Rate on USART 1", "", 0},
                        {4, "Rate on USART 2", "", 0}, {5, "Rate on USB", "", 0},
                        {6, "Rate on SPI", "", 0},     {7, "Reserved", "", 0}};
constexpr F kUBX41[] = {{0, "Message ID", "", 0},      {1, "Port ID", "", 0},
                        {2, "Input protocols", "", 0}, {3, "Output protocols", "", 0},
                        {4, "Baud rate", "", 0},       {5, "Autobauding", "", 0}};
constexpr F kSRF100[] = {{0, "Protocol", "", 0},
                         {1, "Baud rate", "", 0},
                         {2, "Data bits", "", 0},
                         {3, "Stop bits", "", 0},
                         {4, "Parity", "", 0}};
// The last five rows equal those of kSRF104; only the position differs, here three ECEF
// coordinates in metres instead of latitude, longitude and altitude. A change to the common part
// belongs in both arrays.
constexpr F kSRF101[] = {{0, "ECEF X", "m", 0},       {1, "ECEF Y", "m", 0},
                         {2, "ECEF Z", "m", 0},       {3, "Clock offset", "Hz", 0},
                         {4, "Time of week", "s", 0}, {5, "Week number", "", 0},
                         {6, "Channels", "", 0},      {7, "Reset configuration", "", 0}};
// The rate is given in seconds, so it is really an interval: 5 means one sentence every five
// seconds, and a larger number means fewer sentences.
constexpr F kSRF103[] = {
    {0, "Message", "", 0}, {1, "Mode", "", 0}, {2, "Rate", "s", 0}, {3, "Checksum enable", "", 0}};
constexpr F kSRF104[] = {{0, "Latitude", "deg", 0},   {1, "Longitude", "deg", 0},
                         {2, "Altitude", "m", 0},     {3, "Clock offset", "Hz", 0},
                         {4, "Time of week", "s", 0}, {5, "Week number", "", 0},
                         {6, "Channels", "", 0},      {7, "Reset configuration", "", 0}};
constexpr F kSRF105[] = {{0, "Debug", "", 0}};
constexpr F kSRF106[] = {{0, "Datum", "", 0}};
constexpr F kMTK001[] = {{0, "Command", "", 0}, {1, "Flag", "", 0}};
constexpr F kMTK010[] = {{0, "Message", "", 0}};
constexpr F kMTK011[] = {{0, "Text", "", 0}};
// An interval and not a frequency: 200 ms gives five fixes per second, 1000 ms gives one.
constexpr F kMTK220[] = {{0, "Fix interval", "ms", 0}};
constexpr F kMTK251[] = {{0, "Baud rate", "", 0}};
// The flag between heading and roll is a field of its own, so roll is number 3 here but the
// heading stays at 1. The three accuracies follow the order roll, pitch, heading, which is not the
// order of the values themselves.
constexpr F kASHR[] = {{0, "UTC time", "", 0},
                       {1, "Heading", "deg", 0},
                       {2, "True heading flag", "", 0},
                       {3, "Roll", "deg", 0},
                       {4, "Pitch", "deg", 0},
                       {5, "Heave", "m", 0},
                       {6, "Roll accuracy", "deg", 0},
                       {7, "Pitch accuracy", "deg", 0},
                       {8, "Heading accuracy", "deg", 0},
                       {9, "GPS quality", "", 0},
                       {10, "INS status", "", 0}};
// Date and time are separate fields before the position, so latitude is number 3 and not 2 as in
// kUBX00.
constexpr F kTNLGGK[] = {{0, "Message ID", "", 0},
                         {1, "UTC time", "", 0},
                         {2, "UTC date", "", 0},
                         {3, "Latitude", "", 0},
                         {4, "N/S", "", 0},
                         {5, "Longitude", "", 0},
                         {6, "E/W", "", 0},
                         {7, "GPS quality", "", 0},
                         {8, "Satellites", "", 0},
                         {9, "DOP", "", 0},
                         {10, "Ellipsoidal height", "", 0},
                         {11, "Height units", "M", 0}};
// Each angle is followed by a field with its label, which puts yaw, tilt and roll at 2, 4 and 6.
// The range has no label, so GPS quality follows it directly at 9.
constexpr F kTNLAVR[] = {
    {0, "Message ID", "", 0},  {1, "UTC time", "", 0},   {2, "Yaw", "deg", 0},
    {3, "Yaw label", "", 0},   {4, "Tilt", "deg", 0},    {5, "Tilt label", "", 0},
    {6, "Roll", "deg", 0},     {7, "Roll label", "", 0}, {8, "Range", "m", 0},
    {9, "GPS quality", "", 0}, {10, "PDOP", "", 0},      {11, "Satellites", "", 0}};

// Builds one row of the special-sentence table at compile time. The field array is taken by
// reference, so its length N is deduced and `fieldCount` cannot differ from the array that
// `fields` points to. The entry keeps pointers to the array and the texts instead of copies, so
// both must be constants that live as long as the program.
template <size_t N>
constexpr N183SpecialSentenceEntry S(uint8_t kind, const char* key, const char* suffix,
                                     const char* subId, const char* name, const char* description,
                                     const F (&fields)[N]) {
  // The braces zero the whole entry, which matters for the loops below: they copy characters but
  // write no end mark.
  N183SpecialSentenceEntry e{};
  e.kind = kind;
  // Copies at most three characters: "MX" leaves the third position zero, and "CDI" fills all
  // three. A longer key would be cut without a message.
  for (size_t i = 0; key[i] != 0 && i < 3; ++i) e.key[i] = key[i];
  // The same copy with a limit of ten characters for the rest of the sentence name.
  for (size_t i = 0; suffix[i] != 0 && i < 10; ++i) e.suffix[i] = suffix[i];
  e.subId = subId;
  e.name = name;
  e.description = description;
  e.fieldCount = N;
  e.fields = fields;
  return e;
}

// Key and suffix together make up the sentence name. A row of kind 0 leaves out the leading P of a
// proprietary sentence, so PCDIN is stored as "CDI" and "N"; the MXPGN row, the only one of kind
// 1, has no such P and is split into "MX" and "PGN". Where several rows share key and suffix, as
// the "AMT" and "C" rows do, subId tells them apart; it is null where it is not needed. The rows
// are not sorted by key, so a binary search does not work on them.
constexpr N183SpecialSentenceEntry kSpecials[] = {
    S(0, "CDI", "N", nullptr, "SeaSmart NMEA 2000 message",
      "One whole NMEA 2000 message in hexadecimal", kPCDIN),
    S(1, "MX", "PGN", nullptr, "ShipModul NMEA 2000 message",
      "One NMEA 2000 CAN frame in hexadecimal", kMXPGN),
    S(0, "GRM", "E", nullptr, "Estimated Position Error",
      "Garmin estimated horizontal, vertical and overall position error", kGRME),
    S(0, "GRM", "Z", nullptr, "Altitude", "Garmin altitude in feet and fix dimensions", kGRMZ),
    S(0, "GRM", "M", nullptr, "Map Datum", "Garmin map datum in use", kGRMM),
    S(0, "GRM", "V", nullptr, "3D Velocity", "Garmin east, north and up velocity", kGRMV),
    S(0, "GRM", "T", nullptr, "Sensor Status", "Garmin receiver self-test results", kGRMT),
    S(0, "GRM", "F", nullptr, "Position Fix", "Garmin GPS week, time, position and fix", kGRMF),
    S(0, "AMT", "C", "BAUD", "Set Baud Rate", "Weather station command: set the baud rate",
      kAMTBAUD),
    S(0, "AMT", "C", "EN", "Enable/Disable Sentence",
      "Weather station command: enable or disable a sentence and set its interval", kAMTEN),
    S(0, "AMT", "C", "QV", "Query Version", "Weather station command: report the version",
      kAMTCommand),
    S(0, "AMT", "C", "POST", "Power-On Self Test", "Weather station command: run the self test",
      kAMTCommand),
    S(0, "AMT", "C", "ERST", "Reset", "Weather station command: reset to factory settings",
      kAMTCommand),
    S(0, "FEC", "", "GPatt", "Attitude",
      "True heading, pitch and roll from a Furuno satellite compass", kFECatt),
    S(0, "FEC", "", "GPhve", "Heave", "Heave from a Furuno satellite compass", kFEChve),
    S(0, "UBX", "", "00", "Position", "u-blox position, accuracy, velocity and DOP", kUBX00),
    S(0, "UBX", "", "03", "Satellite Status", "u-blox per-satellite visibility and signal status",
      kUBX03),
    S(0, "UBX", "", "04", "Time of Day and Clock", "u-blox UTC time, date and clock state", kUBX04),
    S(0, "UBX", "", "40", "Set Message Rate",
      "u-blox command: output rate of one sentence per port", kUBX40),
    S(0, "UBX", "", "41", "Set Protocols and Baud Rate",
      "u-blox command: protocols and baud rate of a port", kUBX41),
    S(0, "SRF", "100", nullptr, "Set Serial Port", "SiRF command: serial port settings", kSRF100),
    S(0, "SRF", "101", nullptr, "Navigation Initialisation",
      "SiRF command: initialise from an ECEF position", kSRF101),
    S(0, "SRF", "103", nullptr, "Query/Rate Control",
      "SiRF command: query a sentence or set its rate", kSRF103),
    S(0, "SRF", "104", nullptr, "LLA Navigation Initialisation",
      "SiRF command: initialise from latitude, longitude and altitude", kSRF104),
    S(0, "SRF", "105", nullptr, "Development Data", "SiRF command: debug output on or off",
      kSRF105),
    S(0, "SRF", "106", nullptr, "Select Datum", "SiRF command: select the datum", kSRF106),
    S(0, "MTK", "001", nullptr, "Acknowledge", "MediaTek acknowledgement of a command", kMTK001),
    S(0, "MTK", "010", nullptr, "System Message", "MediaTek system message", kMTK010),
    S(0, "MTK", "011", nullptr, "Text Message", "MediaTek text message", kMTK011),
    S(0, "MTK", "220", nullptr, "Set Position Fix Interval",
      "MediaTek command: position fix interval", kMTK220),
    S(0, "MTK", "251", nullptr, "Set Baud Rate", "MediaTek command: set the baud rate", kMTK251),
    S(0, "ASH", "R", nullptr, "Attitude", "Heading, roll, pitch and heave with their accuracy",
      kASHR),
    S(0, "TNL", "", "GGK", "Time, Position, Position Type and DOP",
      "Trimble time, position, fix quality and DOP", kTNLGGK),
    S(0, "TNL", "", "AVR", "Attitude (Yaw, Tilt, Roll)",
      "Trimble yaw, tilt and roll between two antennas", kTNLAVR),
};
// A new sentence needs its row above and a higher kN183SpecialSentenceCount; with only one of the
// two the build stops here.
static_assert(std::size(kSpecials) == kN183SpecialSentenceCount);

}  // namespace

// The span refers to the constant table itself, so nothing is copied and the result stays valid
// until the program ends.
std::span<const N183DataTypeEntry> n183DataTypeTable() { return kDataTypes; }

std::span<const N183SpecialSentenceEntry> n183SpecialSentenceTable() { return kSpecials; }

// Finds a company by binary search over the generated manufacturer table, and returns null when no
// row has exactly this mnemonic, upper and lower case being different. The length is given, so the
// text needs no terminating zero and may lie in the middle of a sentence. The returned text
// belongs to the table and must not be freed.
const char* findN183Manufacturer(const char* mnemonic, size_t length) {
  // Has to come before the view below is built and its characters are read.
  if (mnemonic == nullptr) return nullptr;
  const std::string_view key(mnemonic, length);
  // Compare the common length; on equality the shorter text is the smaller.
  auto less = [](std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    const int c = a.substr(0, n).compare(b.substr(0, n));
    // "AB" against "ABC" is equal over two characters, so the lengths decide and "AB" is smaller.
    // A prefix therefore never counts as a match for a longer mnemonic.
    return c != 0 ? c < 0 : a.size() < b.size();
  };
  // The rows must be sorted by exactly the order of `less`. If they were not, the half dropped in
  // a step could contain the key, and a listed mnemonic would come back as null.
  const std::span<const N183ManufacturerEntry> rows = n183ManufacturerTable();
  size_t lo = 0;
  size_t hi = rows.size();
  // The rows still possible are those from `lo` up to but not including `hi`. An empty table
  // starts with both at 0 and skips the loop.
  while (lo < hi) {
    // With seven rows the first look is at row 3; if its mnemonic is smaller than the key, `lo`
    // becomes 4 and the next look is at row (4 + 7) / 2 = 5.
    const size_t mid = (lo + hi) / 2;
    const std::string_view m = rows[mid].mnemonic;
    if (less(m, key)) {
      // The row at `mid` is known to be too small, so it is left out. With `lo = mid` a range of
      // one row would never shrink and the loop would not end.
      lo = mid + 1;
    } else if (less(key, m)) {
      // No minus 1 here: `hi` is itself outside the range, so this already leaves out the row at
      // `mid`.
      hi = mid;
    } else {
      // Neither text is smaller than the other, so they are equal in length and characters.
      return rows[mid].company;
    }
  }
  return nullptr;
}

}  // namespace Pelorvane

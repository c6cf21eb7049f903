// The standard sentence table and its field definitions.
//
// Field lists are given only for the sentences whose published layout is certain; every other
// formatter keeps its row with no field list, so its fields show by number without names. The
// transmit period (1000 ms), edition (1) and talker of each row are defaults for the converters;
// flag 0x1 marks the sentences that a converter of its own handles. The repository types name
// what a field converts to for the translated sentences; other fields have none (0).
#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "nmea/nmea0183/N183Tables.h"
#include "nmea/nmea2000/ReposDataType.h"

namespace Pelorvane {
namespace {

using E = N183FieldDefEntry;
using enum N183DataType_e;
using enum N183UnitKind_e;

// Builds one field definition. The position is the zero-based field number within the sentence,
// not the index within the block, so positions skip numbers wherever one entry covers several
// fields. unitField is the position of the field holding the unit letter, or -1 when the sentence
// has no such field; it is narrowed to int8_t, so it must stay below 128. The wrappers that follow
// take an entry by value and return a changed copy, which lets them nest inside a constant
// initialiser.
constexpr E d(uint32_t position, uint32_t type, const char* name, uint32_t unit = N183U_None,
              int unitField = -1) {
  // Value initialisation matters because the tables are constant expressions, which may not read
  // an uninitialised member. It also leaves the group sizes, reference kind and repository type
  // unset until a wrapper fills them in.
  E e{};
  e.position = position;
  e.dataType = type;
  e.unitKind = unit;
  e.unitField = static_cast<int8_t>(unitField);
  // Minus one means that no scale has been given, and for referenceField that there is no such
  // field. Zero would not do for the latter, since position 0 is a real field.
  e.scale = -1;
  e.referenceField = -1;
  e.name = name;
  e.description = "";
  e.notes = "";
  return e;
}

// Marks an entry as the first field of a repeating group. Only this entry carries the marks; the
// entries after it describe the rest of the first occurrence, and later occurrences have no
// entries. Size times repeats gives the number of fields covered: GSA starts at position 2 with
// size 1 and 12 repeats, so it covers 2 to 13 and the next entry sits at 14. Only GSV passes a
// countType other than 0.
constexpr E group(E e, uint8_t size, uint8_t repeats, uint8_t countType = 0) {
  e.groupSize = size;
  e.groupRepeats = repeats;
  e.countType = countType;
  return e;
}

// Ties a field to another field of the same sentence. The field argument is a sentence position,
// like unitField, not an index into the block. The wind angle of MWV at 0 points to the status at
// 4 with kind 2, and the error of XTE at 2 points to the mode indicator at 5 with kind 3. If
// positions in such a block change, these arguments must change with them.
constexpr E ref(E e, int field, uint32_t kind) {
  e.referenceField = static_cast<int8_t>(field);
  e.referenceKind = kind;
  return e;
}

// Replaces the -1 that d() leaves in the scale. The metres depth of DBT is the one entry that uses
// it, with a scale of 2.
constexpr E scaled(E e, int scale) {
  e.scale = static_cast<int8_t>(scale);
  return e;
}

// The repository data type the field's value converts to.
constexpr E rd(E e, ReposDataType_e type) {
  e.reposType = type;
  return e;
}

// Pieces used by many sentences.
constexpr auto V = DT0183_VariableNumber;
constexpr auto FN = DT0183_FixedNumber;
// Used for other code letters as well as valid/invalid flags, for example the unit letter in MWV,
// the route mode in RTE and the transducer type in XDR.
constexpr auto ST = DT0183_Status;
constexpr auto TXT = DT0183_VarText;
constexpr auto WP = DT0183_WaypointID;
// Entries of this unit kind also name a unit field, whose letter goes with the angle. Bearings and
// headings with no such field, as in RMC and THS, use N183U_Degrees instead.
constexpr auto TM = N183U_DegreesTrueOrMagnetic;

// Joins blocks into one array whose length is the sum of the parts, worked out at compile time.
// Entries are copied, so a pointer into the result is unrelated to the source blocks. At least one
// part is needed, because a fold over + has no value for an empty pack.
template <size_t... N>
constexpr auto concat(const std::array<E, N>&... parts) {
  // The array must be fully initialised before the copies, since constant evaluation does not
  // allow indeterminate elements to be read later.
  std::array<E, (N + ...)> out{};
  // Holds the index where the next part starts. The comma fold runs strictly left to right, so
  // each copy sees the sum of the lengths before it: parts of 1, 4 and 5 entries land at 0, 1 and
  // 5.
  size_t at = 0;
  ((std::copy(parts.begin(), parts.end(), out.begin() + at), at += N), ...);
  // By now the offset equals the array length, so no default entry is left at the end.
  return out;
}

// Takes index 0 of the definition table, so real blocks start at 1. Rows without a field list
// point their defs here, which keeps that pointer on a valid entry.
constexpr std::array kDummy{d(0, DT0183_NoDef, "Dummy field definition")};

// The array length is deduced from the list, and that length later becomes the row's field count.
// Four entries describe five sentence fields here: position 3 is the unit letter of the radius at
// 2, so it has no entry and the waypoint follows at 4. Other blocks skip positions for the same
// reason.
constexpr std::array kAAM{
    rd(d(0, ST, "Arrival circle entered"), RD_ArrivalCircleEntered),
    rd(d(1, ST, "Perpendicular passed at waypoint"), RD_PerpendicularCrossed),
    rd(d(2, V, "Arrival circle radius", N183U_NauticalMiles, 3), RD_ArrivalCircleRadius),
    rd(d(4, WP, "Waypoint ID"), RD_WptIDDest),
};
// Each field stands alone, so positions run without gaps. No entry has a repository type, so the
// table names no converted value for this sentence.
constexpr std::array kABK{
    d(0, FN, "MMSI of the addressed AIS unit"), d(1, DT0183_AISChannel, "AIS channel of reception"),
    d(2, FN, "ITU-R M.1371 message ID"),        d(3, FN, "Message sequence number"),
    d(4, FN, "Type of acknowledgement"),
};
// Only the channel has a repository type. The payload at 6 needs the fill bit count at 7 to be
// read properly, because six-bit characters can carry more bits than the message has.
constexpr std::array kABM{
    d(0, DT0183_SentTotal, "Total number of sentences"),
    d(1, DT0183_SentNum, "Sentence number"),
    d(2, DT0183_SeqMessageID, "Sequential message identifier"),
    d(3, FN, "MMSI of the destination AIS unit"),
    rd(d(4, DT0183_AISChannel, "AIS channel for broadcast"), RD_AIS_TransceiverInfo),
    d(5, FN, "ITU-R M.1371 message ID"),
    d(6, DT0183_Enc_ITURM1371, "Encapsulated data"),
    d(7, DT0183_Enc_FillBits, "Number of fill bits"),
};
constexpr std::array kACK{d(0, FN, "Alarm number")};
// From position 4 on, the values are typed as fixed hexadecimal with neither unit nor scale, so
// the table describes them as raw almanac words and not as physical quantities.
constexpr std::array kALM{
    d(0, DT0183_SentTotal, "Total number of sentences"),
    d(1, DT0183_SentNum, "Sentence number"),
    d(2, FN, "Satellite PRN number"),
    d(3, V, "GPS week number"),
    d(4, DT0183_FixedHex, "SV health"),
    d(5, DT0183_FixedHex, "Eccentricity"),
    d(6, DT0183_FixedHex, "Almanac reference time"),
    d(7, DT0183_FixedHex, "Inclination angle"),
    d(8, DT0183_FixedHex, "Rate of right ascension"),
    d(9, DT0183_FixedHex, "Root of semi-major axis"),
    d(10, DT0183_FixedHex, "Argument of perigee"),
    d(11, DT0183_FixedHex, "Longitude of ascension node"),
    d(12, DT0183_FixedHex, "Mean anomaly"),
    d(13, DT0183_FixedHex, "af0 clock parameter"),
    d(14, DT0183_FixedHex, "af1 clock parameter"),
};
// The condition and the acknowledge state are separate status fields, so an alarm can be described
// as active and acknowledged at the same time.
constexpr std::array kALR{
    d(0, DT0183_Time, "Time of alarm condition change"),
    d(1, FN, "Alarm number"),
    d(2, ST, "Alarm condition"),
    d(3, ST, "Alarm acknowledge state"),
    d(4, TXT, "Alarm description text"),
};
// The cross-track error at 2 and the steer direction at 3 both name position 4 as their unit
// field, because the unit letter comes after the pair. That is why position 4 has no entry and the
// list goes on at 5. These eight entries are also the start of APB, so a change here changes both
// sentences.
constexpr std::array kAPA{
    d(0, ST, "Status, data valid"),
    d(1, ST, "Status, cycle lock"),
    rd(d(2, DT0183_XTE, "Cross-track error magnitude", N183U_NauticalMiles, 4), RD_XTE),
    rd(d(3, DT0183_LR, "Direction to steer, L/R", N183U_None, 4), RD_DirectionToSteer),
    rd(d(5, ST, "Arrival circle entered"), RD_ArrivalCircleEntered),
    rd(d(6, ST, "Perpendicular passed at waypoint"), RD_PerpendicularCrossed),
    rd(d(7, V, "Bearing origin to destination", TM, 8), RD_BearingOriginToDestWpt),
    rd(d(9, WP, "Destination waypoint ID"), RD_WptIDDest),
};
// Adds to the APA entries the fields that APB has beyond them. APA ends with the waypoint at
// position 9, so the added positions start at 10 and need no shifting. The result has 8 + 3 = 11
// entries covering positions 0 to 14.
constexpr auto kAPB = concat(
    kAPA, std::array{
              rd(d(10, V, "Bearing, present position to destination", TM, 11), RD_BearingToDestWpt),
              rd(d(12, V, "Heading to steer to destination waypoint", TM, 13), RD_HeadingToSteer),
              rd(d(14, DT0183_PosModeIndicator, "Mode indicator"), RD_XTEPosMode),
          });
// Laid out like ABM without the destination MMSI, so from the channel on every position is one
// lower: the payload is at 5 here and at 6 there.
constexpr std::array kBBM{
    d(0, DT0183_SentTotal, "Total number of sentences"),
    d(1, DT0183_SentNum, "Sentence number"),
    d(2, DT0183_SeqMessageID, "Sequential message identifier"),
    rd(d(3, DT0183_AISChannel, "AIS channel for broadcast"), RD_AIS_TransceiverInfo),
    d(4, FN, "ITU-R M.1371 message ID"),
    d(5, DT0183_Enc_ITURM1371, "Encapsulated data"),
    d(6, DT0183_Enc_FillBits, "Number of fill bits"),
};
// Latitude and longitude each take two fields, the value and its hemisphere letter, and have no
// unit field, since the data type itself covers the letter. Latitude at 1 therefore takes 1 and 2,
// and longitude starts at 3. The true and magnetic bearings share one repository type and differ
// in their unit kind.
constexpr std::array kBEC{
    rd(d(0, DT0183_Time, "UTC of observation"), RD_UTC),
    rd(d(1, DT0183_Latitude, "Waypoint latitude, N/S"), RD_WptDestLatitudeWGS84),
    rd(d(3, DT0183_Longitude, "Waypoint longitude, E/W"), RD_WptDestLongitudeWGS84),
    rd(d(5, V, "Bearing, true", TM, 6), RD_BearingToDestWpt),
    rd(d(7, V, "Bearing, magnetic", N183U_DegreesMagnetic, 8), RD_BearingToDestWpt),
    rd(d(9, V, "Distance", N183U_NauticalMiles, 10), RD_DistanceToDestWpt),
    rd(d(11, WP, "Waypoint ID"), RD_WptIDDest),
};
// Both bearings convert to the same repository type, once as true and once as magnetic, so code
// that reads them must look at the unit to tell them apart.
constexpr std::array kBOD{
    rd(d(0, V, "Bearing origin to destination, true", TM, 1), RD_BearingOriginToDestWpt),
    rd(d(2, V, "Bearing origin to destination, magnetic", N183U_DegreesMagnetic, 3),
       RD_BearingOriginToDestWpt),
    rd(d(4, WP, "Destination waypoint ID"), RD_WptIDDest),
    rd(d(5, WP, "Origin waypoint ID"), RD_WptIDOrigin),
};
// Same as BEC with a mode indicator added at 12, right after the waypoint at 11. An edit to the
// BEC block therefore reaches BWC and BWR too.
constexpr auto kBWC = concat(kBEC, std::array{d(12, DT0183_PosModeIndicator, "Mode indicator")});
// A copy and not an alias: it gets its own entries in the definition table, so BWC and BWR rows
// have different firstDef values even though the contents match.
constexpr auto kBWR = kBWC;
// The bearing between two waypoints has no repository type, unlike the bearings of BOD, so it is
// described for display only.
constexpr std::array kBWW{
    d(0, V, "Bearing, true", TM, 1),
    d(2, V, "Bearing, magnetic", TM, 3),
    d(4, WP, "TO waypoint ID"),
    d(5, WP, "FROM waypoint ID"),
};
// One depth is given in three units, each with its own unit letter in the next field. No entry has
// a repository type, in contrast to DBT.
constexpr std::array kDBK{
    d(0, V, "Depth below keel, feet", N183U_Feet, 1),
    d(2, V, "Depth below keel, metres", N183U_Metres, 3),
    d(4, V, "Depth below keel, fathoms", N183U_Fathoms, 5),
};
constexpr std::array kDBS{
    d(0, V, "Depth below surface, feet", N183U_Feet, 1),
    d(2, V, "Depth below surface, metres", N183U_Metres, 3),
    d(4, V, "Depth below surface, fathoms", N183U_Fathoms, 5),
};
// The same depth appears three times, in feet, metres and fathoms, and all three entries convert
// to the one repository type. Only the metres entry sets a scale.
constexpr std::array kDBT{
    rd(d(0, V, "Depth below transducer, feet", N183U_Feet, 1), RD_WaterDepth),
    rd(scaled(d(2, V, "Depth below transducer, metres", N183U_Metres, 3), 2), RD_WaterDepth),
    rd(d(4, V, "Depth below transducer, fathoms", N183U_Fathoms, 5), RD_WaterDepth),
};
// All values are in metres by definition of the sentence, so no unit field is named and the
// positions run 0, 1, 2. The offset has its own repository type and is not merged into the depth.
constexpr std::array kDPT{
    rd(d(0, V, "Water depth relative to the transducer", N183U_Metres), RD_WaterDepth),
    rd(d(1, V, "Offset from transducer", N183U_Metres), RD_WaterDepthOffset),
    rd(d(2, V, "Maximum range scale in use", N183U_Metres), RD_WaterDepthRange),
};
// What fields 3 to 6 mean depends on the kind of call, which is why their types and names give two
// alternatives, such as a position or a channel/frequency. Choosing between them takes the symbols
// in the other fields; the table does not do it.
constexpr std::array kDSC{
    rd(d(0, DT0183_DSC_Symbol, "Format specifier"), RD_DSC_FormatSymbol),
    rd(d(1, DT0183_DSC_MessageAddress, "Address"), RD_DSC_MessageAddress),
    rd(d(2, DT0183_DSC_Symbol, "Category"), RD_DSC_CategorySymbol),
    rd(d(3, DT0183_DSC_Symbol, "Nature of distress or first telecommand"),
       RD_DSC_NatureOfDistressOrFirstTelecommand),
    rd(d(4, DT0183_DSC_Symbol, "Type of communication or second telecommand"),
       RD_DSC_CommunicationTypeOrSecondTelecommand),
    rd(d(5, DT0183_DSC_PositionOrChannelFrequency, "Position or channel/frequency"),
       RD_DSC_PositionOrChannelFrequency),
    rd(d(6, DT0183_DSC_TimeOrTelephoneNumber, "Time or telephone number"),
       RD_DSC_TimeOrTelephoneNumber),
    rd(d(7, DT0183_DSC_MessageAddress, "MMSI of ship in distress"), RD_DSC_MMSIOfShipInDistress),
    rd(d(8, DT0183_DSC_Symbol, "Nature of distress"), RD_DSC_NatureOfDistress),
    rd(d(9, DT0183_DSC_Acknowledgement, "Acknowledgement"), RD_DSC_EosSymbol),
    rd(d(10, DT0183_DSC_ExpansionIndicator, "Expansion indicator"), RD_DSC_ExpansionEnabled),
};
// Code and data form a pair, so the group has size 2 and 4 repeats. It starts at 4 and covers 4 to
// 11: codes at 4, 6, 8 and 10, data at 5, 7, 9 and 11. Only the first pair has entries.
constexpr std::array kDSE{
    d(0, DT0183_SentTotal, "Total number of sentences"),
    d(1, DT0183_SentNum, "Sentence number"),
    d(2, DT0183_DSC_QueryReplyFlag, "Query/reply flag"),
    rd(d(3, DT0183_DSC_MessageAddress, "Vessel MMSI"), RD_DSC_MessageAddress),
    rd(group(d(4, DT0183_DSE_ExpansionSymbol, "Code field"), 2, 4), RD_DSC_ExpansionFieldSymbol),
    rd(d(5, DT0183_DSE_ExpansionData, "Data field"), RD_DSC_ExpansionFieldData),
};
// The offsets at 2 and 4 each take a second field for the direction letter, which the delta data
// types cover, so the altitude offset is at 6.
constexpr std::array kDTM{
    rd(d(0, TXT, "Local datum"), RD_DatumLocalCode),
    d(1, DT0183_DatumLocalSubCode, "Local datum subdivision code"),
    rd(d(2, DT0183_LatitudeDelta, "Latitude offset, minutes, N/S"), RD_DatumLatitudeDelta),
    rd(d(4, DT0183_LongitudeDelta, "Longitude offset, minutes, E/W"), RD_DatumLongitudeDelta),
    rd(d(6, V, "Altitude offset", N183U_Metres), RD_DatumAltitudeDelta),
    rd(d(7, TXT, "Reference datum"), RD_DatumReferenceCode),
};
constexpr std::array kEVE{
    d(0, DT0183_Time, "Event time"),
    d(1, TXT, "Tag code"),
    d(2, TXT, "Event description"),
};
// None of these fields has a repository type. The errors are in metres with no unit letter in the
// sentence, while the probability has no unit at all.
constexpr std::array kGBS{
    d(0, DT0183_TimeAndTalkerID, "UTC time of the GGA or GNS fix"),
    d(1, V, "Expected error in latitude", N183U_Metres),
    d(2, V, "Expected error in longitude", N183U_Metres),
    d(3, V, "Expected error in altitude", N183U_Metres),
    d(4, FN, "ID number of most likely failed satellite"),
    d(5, V, "Probability of missed detection"),
    d(6, V, "Estimate of bias on most likely failed satellite", N183U_Metres),
    d(7, V, "Standard deviation of bias estimate", N183U_Metres),
};
// Ten entries cover fourteen fields. Latitude and longitude take 1 to 4, and the altitude at 8 and
// the geoidal separation at 10 each have a unit letter after them, so the age of the differential
// data lands at 12.
constexpr std::array kGGA{
    rd(d(0, DT0183_TimeAndTalkerID, "UTC of position"), RD_UTC),
    rd(d(1, DT0183_Latitude, "Latitude, N/S"), RD_LatitudeWGS84),
    rd(d(3, DT0183_Longitude, "Longitude, E/W"), RD_LongitudeWGS84),
    rd(d(5, V, "GPS quality indicator"), RD_GNSSQualityMethod),
    rd(d(6, V, "Number of satellites in use"), RD_GNSSNumSVsInUse),
    rd(d(7, V, "Horizontal dilution of precision"), RD_GNSSHDOP),
    rd(d(8, V, "Antenna altitude above mean sea level", N183U_Metres, 9), RD_AltitudeWGS84),
    rd(d(10, V, "Geoidal separation", N183U_Metres, 11), RD_GNSSGeoidalSeparation),
    rd(d(12, V, "Age of differential GPS data, seconds"), RD_GNSS_DiffRefStationAge),
    rd(d(13, V, "Differential reference station ID"), RD_GNSS_DiffRefStationID),
};
// The position comes before the time here, so latitude is at 0 and the UTC at 4, the reverse of
// GGA. Positions cannot be carried over from one position sentence to another.
constexpr std::array kGLL{
    rd(d(0, DT0183_Latitude, "Latitude, N/S"), RD_LatitudeWGS84),
    rd(d(2, DT0183_Longitude, "Longitude, E/W"), RD_LongitudeWGS84),
    rd(d(4, DT0183_TimeAndTalkerID, "UTC of position"), RD_UTC),
    d(5, ST, "Status"),
    d(6, DT0183_PosModeIndicator, "Mode indicator"),
};
// Unlike GGA, the altitude and separation have no unit letters in the sentence, so they name the
// unit without a unit field and sit next to each other at 8 and 9.
constexpr std::array kGNS{
    rd(d(0, DT0183_TimeAndTalkerID, "UTC of position"), RD_UTC),
    rd(d(1, DT0183_Latitude, "Latitude, N/S"), RD_LatitudeWGS84),
    rd(d(3, DT0183_Longitude, "Longitude, E/W"), RD_LongitudeWGS84),
    rd(d(5, DT0183_GNSSModeQualityIndicator, "Mode indicator"), RD_GNSSQualityMethod),
    rd(d(6, V, "Total number of satellites in use"), RD_GNSSNumSVsInUse),
    rd(d(7, V, "Horizontal dilution of precision"), RD_GNSSHDOP),
    rd(d(8, V, "Antenna altitude above mean sea level", N183U_Metres), RD_AltitudeWGS84),
    rd(d(9, V, "Geoidal separation", N183U_Metres), RD_GNSSGeoidalSeparation),
    rd(d(10, V, "Age of differential data, seconds"), RD_GNSS_DiffRefStationAge),
    rd(d(11, V, "Differential reference station ID"), RD_GNSS_DiffRefStationID),
    d(12, ST, "Navigational status indicator"),
};
// A group of size 1 with 12 repeats starts at 2 and covers 2 to 13, one residual for each
// satellite. Matching them to satellites relies on the order of the IDs in GSA.
constexpr std::array kGRS{
    rd(d(0, DT0183_TimeAndTalkerID, "UTC time of the GGA or GNS fix"), RD_UTC),
    rd(d(1, V, "Mode"), RD_GNSSRangeResidualMode),
    rd(group(d(2, DT0183_VN_SatRangeResidual, "Range residual", N183U_Metres), 1, 12),
       RD_GNSS_SatRangeResidual),
};
// The twelve satellite slots take positions 2 to 13, so the dilution values start at 14. They are
// described by one grouped entry, which is why the block has 7 entries for 18 fields.
constexpr std::array kGSA{
    rd(d(0, DT0183_GNSSSetMode, "Mode, manual or automatic"), RD_GNSSSetMode),
    rd(d(1, DT0183_GNSSOpMode, "Mode, 1 = no fix, 2 = 2D, 3 = 3D"), RD_GNSSOpMode),
    rd(group(d(2, DT0183_VN_SatInSolution, "ID number of satellite used in solution"), 1, 12),
       RD_GNSS_SatSolutionLookup),
    rd(d(14, V, "Position dilution of precision"), RD_GNSSPDOP),
    rd(d(15, V, "Horizontal dilution of precision"), RD_GNSSHDOP),
    rd(d(16, V, "Vertical dilution of precision"), RD_GNSSVDOP),
    d(17, DT0183_FixedHex, "GNSS system ID"),
};
// The standard deviations are in metres and the orientation in degrees, all without unit letters,
// so entry index and position agree throughout the block.
constexpr std::array kGST{
    rd(d(0, DT0183_TimeAndTalkerID, "UTC time of the GGA or GNS fix"), RD_UTC),
    rd(d(1, V, "RMS value of the standard deviation of the range inputs"),
       RD_GNSSPRES_RMSStdDevRange),
    rd(d(2, V, "Standard deviation of semi-major axis of error ellipse", N183U_Metres),
       RD_GNSSPRES_StdDevMajorErrorEllipse),
    rd(d(3, V, "Standard deviation of semi-minor axis of error ellipse", N183U_Metres),
       RD_GNSSPRES_StdDevMinorErrorEllipse),
    rd(d(4, V, "Orientation of semi-major axis of error ellipse", N183U_Degrees),
       RD_GNSSPRES_OrientationErrorEllipse),
    rd(d(5, V, "Standard deviation of latitude error", N183U_Metres),
       RD_GNSSPRES_StdDevLatitudeError),
    rd(d(6, V, "Standard deviation of longitude error", N183U_Metres),
       RD_GNSSPRES_StdDevLongitudeError),
    rd(d(7, V, "Standard deviation of altitude error", N183U_Metres),
       RD_GNSSPRES_StdDevAltitudeError),
};
// The first three fields occur once, then four fields repeat for up to four satellites. With size
// 4 the groups start at 3, 7, 11 and 15, so the fourth azimuth is at 5 + 3 * 4 = 17. This is the
// only group that passes a countType.
constexpr std::array kGSV{
    d(0, DT0183_SentTotal, "Total number of sentences"),
    d(1, DT0183_SentNum, "Sentence number"),
    rd(d(2, V, "Total number of satellites in view"), RD_GNSSNumSVsInView),
    rd(group(d(3, V, "Satellite ID number"), 4, 4, 51), RD_GNSS_SatPRN),
    rd(d(4, V, "Elevation", N183U_Degrees), RD_GNSS_SatElevation),
    rd(d(5, V, "Azimuth, true", N183U_Degrees), RD_GNSS_SatAzimuth),
    rd(d(6, V, "SNR (C/No), dB-Hz"), RD_GNSS_SatSNR),
};
constexpr std::array kHBT{
    d(0, V, "Configured repeat interval, seconds"),
    d(1, ST, "Equipment status"),
    d(2, FN, "Sequential sequence identifier"),
};
// Deviation and variation each take a value and an E/W letter, covered by the heading correction
// type: 1 and 2 for the first, 3 and 4 for the second. The sensor heading is the uncorrected
// reading, so the corrections are not applied to it here.
constexpr std::array kHDG{
    rd(d(0, V, "Magnetic sensor heading", N183U_DegreesMagnetic), RD_HeadingSensor),
    rd(d(1, DT0183_HeadingCorrection, "Magnetic deviation, E/W"), RD_MagneticDeviation),
    rd(d(3, DT0183_HeadingCorrection, "Magnetic variation, E/W"), RD_MagneticVariation),
};
constexpr std::array kHDM{
    rd(d(0, V, "Heading, magnetic", N183U_DegreesMagnetic, 1), RD_HeadingSensor)};
constexpr std::array kHDT{rd(d(0, V, "Heading, true", TM, 1), RD_HeadingSensor)};
// A true and a magnetic command share one repository type and are told apart by their unit kinds.
constexpr std::array kHSC{
    rd(d(0, V, "Commanded heading, true", TM, 1), RD_HeadingToSteer),
    rd(d(2, V, "Commanded heading, magnetic", N183U_DegreesMagnetic, 3), RD_HeadingToSteer),
};
constexpr std::array kHVD{
    rd(d(0, DT0183_HeadingCorrection, "Magnetic variation, automatic, E/W"), RD_MagneticVariation)};
constexpr std::array kHVM{rd(
    d(0, DT0183_HeadingCorrection, "Magnetic variation, manually set, E/W"), RD_MagneticVariation)};
// Pressure, wind direction and wind speed appear twice in different units and share a repository
// type per quantity. The air, water and dew point temperatures also share RD_Temperature; there it
// is the unit kind, such as N183U_CelsiusSea, that keeps the source apart, so it must not be
// replaced by a plain Celsius kind. The humidities at 8 and 9 have no unit letter, so the dew
// point starts at 10.
constexpr std::array kMDA{
    rd(d(0, V, "Barometric pressure, inches of mercury", N183U_InchesHg, 1),
       RD_AtmosphericPressure),
    rd(d(2, V, "Barometric pressure, bars", N183U_Bar, 3), RD_AtmosphericPressure),
    rd(d(4, V, "Air temperature", N183U_CelsiusOutside, 5), RD_Temperature),
    rd(d(6, V, "Water temperature", N183U_CelsiusSea, 7), RD_Temperature),
    rd(d(8, V, "Relative humidity, percent"), RD_Humidity),
    d(9, V, "Absolute humidity, percent"),
    rd(d(10, V, "Dew point", N183U_CelsiusDewPoint, 11), RD_Temperature),
    rd(d(12, V, "Wind direction, true", TM, 13), RD_WindDirection),
    rd(d(14, V, "Wind direction, magnetic", N183U_DegreesMagnetic, 15), RD_WindDirection),
    rd(d(16, V, "Wind speed, knots", N183U_Knots, 17), RD_WindSpeed),
    rd(d(18, V, "Wind speed, metres/second", N183U_MetresPerSec, 19), RD_WindSpeed),
};
// Relative and absolute humidity take one field each, so the dew point is at 2 with its unit
// letter at 3. Only the absolute humidity has no repository type.
constexpr std::array kMHU{
    rd(d(0, V, "Relative humidity, percent"), RD_Humidity),
    d(1, V, "Absolute humidity, percent"),
    rd(d(2, V, "Dew point", N183U_CelsiusDewPoint, 3), RD_Temperature),
};
constexpr std::array kMMB{
    rd(d(0, V, "Barometric pressure, inches of mercury", N183U_InchesHg, 1),
       RD_AtmosphericPressure),
    rd(d(2, V, "Barometric pressure, bars", N183U_Bar, 3), RD_AtmosphericPressure),
};
constexpr std::array kMSK{
    d(0, V, "Beacon frequency, kHz"),
    d(1, ST, "Frequency mode, A/M"),
    d(2, V, "Beacon bit rate"),
    d(3, ST, "Bit rate mode, A/M"),
    d(4, V, "Interval for sending MSS, seconds"),
    d(5, FN, "Channel number"),
    d(6, ST, "Status"),
};
constexpr std::array kMSS{
    d(0, V, "Signal strength, dB re 1 uV/m"),
    d(1, V, "Signal-to-noise ratio, dB"),
    d(2, V, "Beacon frequency, kHz"),
    d(3, V, "Beacon bit rate"),
    d(4, FN, "Channel number"),
};
constexpr std::array kMTA{rd(d(0, V, "Air temperature", N183U_CelsiusOutside, 1), RD_Temperature)};
constexpr std::array kMTW{rd(d(0, V, "Water temperature", N183U_CelsiusSea, 1), RD_Temperature)};
// Two directions and two speeds, each followed by a letter, give value positions 0, 2, 4 and 6.
// Both speeds are the same measurement in different units and convert to the same type.
constexpr std::array kMWD{
    rd(d(0, V, "Wind direction, true", TM, 1), RD_WindDirection),
    rd(d(2, V, "Wind direction, magnetic", N183U_DegreesMagnetic, 3), RD_WindDirection),
    rd(d(4, V, "Wind speed, knots", N183U_Knots, 5), RD_WindSpeed),
    rd(d(6, V, "Wind speed, metres/second", N183U_MetresPerSec, 7), RD_WindSpeed),
};
// The speed's unit letter varies (K, M or N), so it is a field of its own.
constexpr std::array kMWV{
    rd(ref(d(0, V, "Wind angle", N183U_WindReference, 1), 4, 2), RD_WindDirection),
    rd(d(2, V, "Wind speed"), RD_WindSpeed),
    d(3, ST, "Wind speed units, K/M/N"),
    d(4, ST, "Status"),
};
// The speeds at 4 and 7 have no unit kind because the letter at 8 decides it for the sentence. A
// reader has to fetch field 8 before giving either number a meaning.
constexpr std::array kOSD{
    rd(d(0, V, "Heading, true", N183U_Degrees), RD_HeadingSensor),
    d(1, ST, "Heading status"),
    rd(d(2, V, "Vessel course, true", N183U_Degrees), RD_COG),
    d(3, ST, "Course reference"),
    rd(d(4, V, "Vessel speed"), RD_SOG),
    d(5, ST, "Speed reference"),
    rd(d(6, V, "Vessel set, true", N183U_Degrees), RD_SetDriftDir),
    rd(d(7, V, "Vessel drift (speed)"), RD_SetDriftSpeed),
    d(8, ST, "Speed units, K/N/S"),
};
// Speed and course have fixed units and no letters. The variation at 9 includes its E/W letter at
// 10, so the mode indicator is at 11.
constexpr std::array kRMA{
    d(0, ST, "Status"),
    rd(d(1, DT0183_Latitude, "Latitude, N/S"), RD_LatitudeWGS84),
    rd(d(3, DT0183_Longitude, "Longitude, E/W"), RD_LongitudeWGS84),
    d(5, V, "Time difference A, microseconds"),
    d(6, V, "Time difference B, microseconds"),
    rd(d(7, V, "Speed over ground", N183U_Knots), RD_SOG),
    rd(d(8, V, "Course over ground, true", N183U_Degrees), RD_COG),
    rd(d(9, DT0183_HeadingCorrection, "Magnetic variation, E/W"), RD_MagneticVariation),
    d(11, DT0183_PosModeIndicator, "Mode indicator"),
};
// The error is always in nautical miles in this sentence, so no unit field is named, unlike APA
// and XTE. The destination position takes 5 to 8, two fields for each coordinate, and the range
// follows at 9.
constexpr std::array kRMB{
    d(0, ST, "Data status"),
    rd(d(1, DT0183_XTE, "Cross-track error magnitude", N183U_NauticalMiles), RD_XTE),
    rd(d(2, DT0183_LR, "Direction to steer, L/R"), RD_DirectionToSteer),
    rd(d(3, WP, "Origin waypoint ID"), RD_WptIDOrigin),
    rd(d(4, WP, "Destination waypoint ID"), RD_WptIDDest),
    rd(d(5, DT0183_Latitude, "Destination waypoint latitude, N/S"), RD_WptDestLatitudeWGS84),
    rd(d(7, DT0183_Longitude, "Destination waypoint longitude, E/W"), RD_WptDestLongitudeWGS84),
    rd(d(9, V, "Range to destination", N183U_NauticalMiles), RD_DistanceToDestWpt),
    rd(d(10, V, "Bearing to destination, true", N183U_Degrees), RD_BearingToDestWpt),
    rd(d(11, V, "Destination closing velocity", N183U_Knots), RD_WptClosingVelocity),
    rd(d(12, ST, "Arrival status"), RD_ArrivalCircleEntered),
    rd(d(13, DT0183_PosModeIndicator, "Mode indicator"), RD_XTEPosMode),
};
// Time and date are separate entries, at 0 and 8, so a full timestamp needs both. The coordinates
// take 2 to 5 and the variation takes 9 and 10, each with its direction letter. The status at 1
// has no repository type, so it does not reach the converted values through this table.
constexpr std::array kRMC{
    rd(d(0, DT0183_TimeAndTalkerID, "UTC of position fix"), RD_UTC),
    d(1, ST, "Status"),
    rd(d(2, DT0183_Latitude, "Latitude, N/S"), RD_LatitudeWGS84),
    rd(d(4, DT0183_Longitude, "Longitude, E/W"), RD_LongitudeWGS84),
    rd(d(6, V, "Speed over ground", N183U_Knots), RD_SOG),
    rd(d(7, V, "Course over ground, true", N183U_Degrees), RD_COG),
    rd(d(8, DT0183_DateDDMMYY, "Date, ddmmyy"), RD_Date),
    rd(d(9, DT0183_HeadingCorrection, "Magnetic variation, E/W"), RD_MagneticVariation),
    d(11, DT0183_PosModeIndicator, "Mode indicator"),
    d(12, ST, "Navigational status"),
};
constexpr std::array kROR{
    d(0, V, "Starboard (or single) rudder order", N183U_Degrees),
    d(1, ST, "Status"),
    d(2, V, "Port rudder order", N183U_Degrees),
    d(3, ST, "Status"),
    d(4, ST, "Command source location"),
};
constexpr std::array kROT{
    rd(d(0, V, "Rate of turn", N183U_DegreesPerMinute), RD_RateOfTurn),
    d(1, ST, "Status"),
};
// The letter at 0 says whether the number at 1 counts shafts or engines, so the two must be read
// together.
constexpr std::array kRPM{
    d(0, ST, "Source, shaft or engine"),
    d(1, DT0183_EngineInstance, "Engine or shaft number"),
    rd(d(2, V, "Speed", N183U_RevsPerMinute), RD_EngineSpeedRPM),
    d(3, V, "Propeller pitch, percent of maximum"),
    d(4, ST, "Status"),
};
// Both rudders convert to RD_RudderAngle, so the field position is what tells starboard from port.
// Each has its own status in the field after it.
constexpr std::array kRSA{
    rd(d(0, V, "Starboard (or single) rudder sensor", N183U_Degrees), RD_RudderAngle),
    d(1, ST, "Status"),
    rd(d(2, V, "Port rudder sensor", N183U_Degrees), RD_RudderAngle),
    d(3, ST, "Status"),
};
// The group of single waypoints begins at 4 and has 21 repeats, so it covers 4 to 24. Longer
// routes need several sentences, which the total and number in the first two fields put in order.
constexpr std::array kRTE{
    d(0, DT0183_SentTotal, "Total number of sentences"),
    d(1, DT0183_SentNum, "Sentence number"),
    d(2, ST, "Message mode, c = complete route, w = working route"),
    d(3, TXT, "Route identifier"),
    group(d(4, WP, "Waypoint identifier"), 1, 21),
};
constexpr std::array kSSD{
    d(0, TXT, "Ship's call sign"),
    d(1, TXT, "Ship's name"),
    d(2, FN, "Reference point distance A, from bow", N183U_Metres),
    d(3, FN, "Reference point distance B, from stern", N183U_Metres),
    d(4, FN, "Reference point distance C, from port beam", N183U_Metres),
    d(5, FN, "Reference point distance D, from starboard beam", N183U_Metres),
    d(6, ST, "DTE indicator flag"),
    d(7, TXT, "Source identifier"),
};
constexpr std::array kSTN{d(0, FN, "Talker ID number")};
// The heading has no unit letter, so the mode indicator follows directly at 1, where HDT has its
// letter.
constexpr std::array kTHS{
    rd(d(0, V, "Heading, true", N183U_Degrees), RD_HeadingSensor),
    rd(d(1, DT0183_HeadingModeIndicator, "Mode indicator"), RD_HeadingPosMode),
};
// The whole sentence is a repeating pair, with the group marked on its first field. Size 2 and 12
// repeats cover 0 to 23: target numbers at even positions, labels at odd ones.
constexpr std::array kTLB{
    group(d(0, V, "Target number"), 2, 12),
    d(1, TXT, "Label assigned to target"),
};
// The coordinates take 1 to 4 with their letters, so the name is at 5. They describe the target
// and have no repository type, which keeps them apart from the own position of GLL or GGA.
constexpr std::array kTLL{
    d(0, FN, "Target number"),
    d(1, DT0183_Latitude, "Target latitude, N/S"),
    d(3, DT0183_Longitude, "Target longitude, E/W"),
    d(5, TXT, "Target name"),
    d(6, DT0183_Time, "UTC of data"),
    d(7, ST, "Target status"),
    d(8, ST, "Reference target"),
};
// Distances and speeds have no unit kind, because the letter at 9 sets the units for them. In the
// same way the letters at 3 and 6 say whether the bearing at 2 and the course at 5 are true or
// relative.
constexpr std::array kTTM{
    d(0, FN, "Target number"),
    d(1, V, "Target distance from own ship"),
    d(2, V, "Bearing from own ship", N183U_Degrees),
    d(3, ST, "Bearing, true or relative"),
    d(4, V, "Target speed"),
    d(5, V, "Target course", N183U_Degrees),
    d(6, ST, "Course, true or relative"),
    d(7, V, "Distance of closest point of approach"),
    d(8, V, "Time to CPA, minutes"),
    d(9, ST, "Speed and distance units, K/N/S"),
    d(10, TXT, "Target name"),
    d(11, ST, "Target status"),
    d(12, ST, "Reference target"),
    d(13, DT0183_Time, "UTC of data"),
    d(14, DT0183_TypeOfAcquisition, "Type of acquisition"),
};
constexpr std::array kTXT{
    d(0, DT0183_SentTotal, "Total number of sentences"),
    d(1, DT0183_SentNum, "Sentence number"),
    d(2, FN, "Text identifier"),
    d(3, TXT, "Text message"),
};
// Water and ground speeds have separate status fields, at 2 and 5 for the main values and at 7 and
// 9 for the stern. One pair can be valid while the other is not.
constexpr std::array kVBW{
    rd(d(0, V, "Longitudinal water speed", N183U_Knots), RD_SpeedWaterLongitudinal),
    rd(d(1, V, "Transverse water speed", N183U_Knots), RD_SpeedWaterTransverse),
    d(2, ST, "Status, water speed"),
    rd(d(3, V, "Longitudinal ground speed", N183U_Knots), RD_SpeedGroundLongitudinal),
    rd(d(4, V, "Transverse ground speed", N183U_Knots), RD_SpeedGroundTransverse),
    d(5, ST, "Status, ground speed"),
    rd(d(6, V, "Stern transverse water speed", N183U_Knots), RD_SpeedWaterTransverseStern),
    d(7, ST, "Status, stern water speed"),
    rd(d(8, V, "Stern transverse ground speed", N183U_Knots), RD_SpeedGroundTransverseStern),
    d(9, ST, "Status, stern ground speed"),
};
// The encapsulated data is at 4, one lower than in BBM, because there is no message ID field
// before it. A long radio message is spread over several sentences tied together by the fields at
// 0 to 2.
constexpr std::array kVDM{
    d(0, DT0183_SentTotal, "Total number of sentences"),
    d(1, DT0183_SentNum, "Sentence number"),
    d(2, DT0183_SeqMessageID, "Sequential message identifier"),
    rd(d(3, DT0183_AISChannel, "AIS channel"), RD_AIS_TransceiverInfo),
    d(4, DT0183_Enc_ITURM1371, "Encapsulated ITU-R M.1371 radio message"),
    d(5, DT0183_Enc_FillBits, "Number of fill bits"),
};
// Same layout as VDM; the formatter alone says that the report is about the own vessel. The copy
// gives VDO its own entries in the definition table.
constexpr auto kVDO = kVDM;
constexpr std::array kVDR{
    rd(d(0, V, "Direction, true", TM, 1), RD_SetDriftDir),
    rd(d(2, V, "Direction, magnetic", N183U_DegreesMagnetic, 3), RD_SetDriftDir),
    rd(d(4, V, "Current speed", N183U_Knots, 5), RD_SetDriftSpeed),
};
// Each of the four values has a unit letter after it, so values sit at even positions. Headings
// and speeds each come twice in different units and share a repository type per quantity.
constexpr std::array kVHW{
    rd(d(0, V, "Heading, true", TM, 1), RD_HeadingSensor),
    rd(d(2, V, "Heading, magnetic", N183U_DegreesMagnetic, 3), RD_HeadingSensor),
    rd(d(4, V, "Speed through water, knots", N183U_Knots, 5), RD_SpeedWaterReferenced),
    rd(d(6, V, "Speed through water, km/h", N183U_Kph, 7), RD_SpeedWaterReferenced),
};
// Water distances come first, at 0 and 2, then ground distances, at 4 and 6. The four repository
// types are distinct, so totals, trip values and references are not mixed up.
constexpr std::array kVLW{
    rd(d(0, V, "Total cumulative water distance", N183U_NauticalMiles, 1),
       RD_DistanceWaterRefTotal),
    rd(d(2, V, "Water distance since reset", N183U_NauticalMiles, 3),
       RD_DistanceWaterRefSinceReset),
    rd(d(4, V, "Total cumulative ground distance", N183U_NauticalMiles, 5), RD_DistanceTotal),
    rd(d(6, V, "Ground distance since reset", N183U_NauticalMiles, 7), RD_DistanceSinceReset),
};
constexpr std::array kVPW{
    d(0, V, "Speed parallel to wind, knots", N183U_Knots, 1),
    d(2, V, "Speed parallel to wind, metres/second", N183U_MetresPerSec, 3),
};
// The arrival time, day and month are three separate fields, and none of them gives a year.
constexpr std::array kVSD{
    d(0, FN, "Type of ship and cargo category"),
    d(1, V, "Maximum present static draught", N183U_Metres),
    d(2, FN, "Persons on board"),
    d(3, TXT, "Destination"),
    d(4, DT0183_Time, "Estimated UTC of arrival"),
    d(5, FN, "Estimated day of arrival"),
    d(6, FN, "Estimated month of arrival"),
    d(7, FN, "Navigational status"),
    d(8, FN, "Regional application flags"),
};
// Courses and speeds come in pairs that share RD_COG and RD_SOG. After four values with their
// letters, the mode indicator is at 8.
constexpr std::array kVTG{
    rd(d(0, V, "Course over ground, true", TM, 1), RD_COG),
    rd(d(2, V, "Course over ground, magnetic", N183U_DegreesMagnetic, 3), RD_COG),
    rd(d(4, V, "Speed over ground, knots", N183U_Knots, 5), RD_SOG),
    rd(d(6, V, "Speed over ground, km/h", N183U_Kph, 7), RD_SOG),
    d(8, DT0183_PosModeIndicator, "Mode indicator"),
};
// The angle type covers its L/R letter at 1, so the first speed is at 2. The speeds use the
// relative unit kinds, which tell this wind apart from the true wind of VWT, since both convert to
// RD_WindSpeed.
constexpr std::array kVWR{
    rd(d(0, DT0183_AngleLR, "Measured wind angle relative to the vessel, L/R"), RD_WindDirection),
    rd(d(2, V, "Measured wind speed, knots", N183U_KnotsRelative, 3), RD_WindSpeed),
    rd(d(4, V, "Measured wind speed, metres/second", N183U_MetresPerSecRelative, 5), RD_WindSpeed),
    rd(d(6, V, "Measured wind speed, km/h", N183U_KphRelative, 7), RD_WindSpeed),
};
// Same positions as VWR: the angle takes 0 and 1, and the speeds follow at 2, 4 and 6.
constexpr std::array kVWT{
    rd(d(0, DT0183_AngleLR, "True wind angle relative to the vessel, L/R"), RD_WindDirection),
    rd(d(2, V, "True wind speed, knots", N183U_KnotsTrue, 3), RD_WindSpeed),
    rd(d(4, V, "True wind speed, metres/second", N183U_MetresPerSecTrue, 5), RD_WindSpeed),
    rd(d(6, V, "True wind speed, km/h", N183U_Kph, 7), RD_WindSpeed),
};
constexpr std::array kWCV{
    rd(d(0, V, "Velocity component", N183U_Knots, 1), RD_WptClosingVelocity),
    rd(d(2, WP, "Waypoint identifier"), RD_WptIDDest),
    d(3, DT0183_PosModeIndicator, "Mode indicator"),
};
constexpr std::array kWDC{
    rd(d(0, V, "Distance to waypoint", N183U_NauticalMiles, 1), RD_DistanceToDestWpt),
    rd(d(2, WP, "Waypoint identifier"), RD_WptIDDest),
};
// Great circle and rhumb line distances have the same layout and repository types, so once
// converted, the formatter is what tells them apart.
constexpr auto kWDR = kWDC;
// The first distance names its unit letter as a unit field, while the second leaves the unit kind
// empty and lists the letter at 3 as an entry of its own. Hence position 1 has no entry but
// position 3 does.
constexpr std::array kWNC{
    d(0, V, "Distance, nautical miles", N183U_NauticalMiles, 1),
    d(2, V, "Distance, kilometres"),
    d(3, ST, "Units, K"),
    d(4, WP, "TO waypoint identifier"),
    d(5, WP, "FROM waypoint identifier"),
};
constexpr auto kWNR = kWNC;
constexpr std::array kWPL{
    d(0, DT0183_Latitude, "Waypoint latitude, N/S"),
    d(2, DT0183_Longitude, "Waypoint longitude, E/W"),
    d(4, WP, "Waypoint identifier"),
};
// One transducer is four fields: type, value, unit and ID. With 6 repeats the group covers 0 to
// 23, and the second transducer starts at 4. The measurement has no unit kind, since the letter at
// 2 in its group gives it.
constexpr std::array kXDR{
    group(d(0, ST, "Transducer type"), 4, 6),
    d(1, V, "Measurement data"),
    d(2, ST, "Units of measure"),
    d(3, TXT, "Transducer ID"),
};
// The error and the steer direction share the unit letter at 4, as in APA. The error also refers
// to the mode indicator at 5, so that position is used twice: as a reference and as an entry with
// its own type.
constexpr std::array kXTE{
    d(0, ST, "Status, data valid"),
    d(1, ST, "Status, cycle lock"),
    rd(ref(d(2, DT0183_XTE, "Cross-track error magnitude", N183U_NauticalMiles, 4), 5, 3), RD_XTE),
    rd(d(3, DT0183_LR, "Direction to steer, L/R", N183U_None, 4), RD_DirectionToSteer),
    rd(d(5, DT0183_PosModeIndicator, "Mode indicator"), RD_XTEPosMode),
};
// Without the two status fields of XTE everything moves down by two: the error is at 0, the
// direction at 1, and both name the unit letter at 2.
constexpr std::array kXTR{
    rd(d(0, DT0183_XTE, "Cross-track error magnitude", N183U_NauticalMiles, 2), RD_XTE),
    rd(d(1, DT0183_LR, "Direction to steer, L/R", N183U_None, 2), RD_DirectionToSteer),
};
// The date entry at 1 stands for the three fields day, month and year, so the next entry is at 4.
// The zone minutes at 5 have no repository type of their own.
constexpr std::array kZDA{
    rd(d(0, DT0183_TimeAndTalkerID, "UTC"), RD_UTC),
    rd(d(1, DT0183_Date, "Date, day, month, year"), RD_Date),
    rd(d(4, DT0183_TimeOffset, "Local zone hours"), RD_UTCLocalOffset),
    d(5, V, "Local zone minutes"),
};
constexpr std::array kZDL{
    d(0, DT0183_Time, "Time to point"),
    d(1, V, "Distance to point", N183U_NauticalMiles),
    d(2, ST, "Type of point"),
};
// Differs from ZTG in meaning only: the time at 1 counts from the origin here and towards the
// destination there.
constexpr std::array kZFO{
    d(0, DT0183_TimeAndTalkerID, "UTC of observation"),
    d(1, DT0183_Time, "Elapsed time"),
    d(2, WP, "Origin waypoint ID"),
};
constexpr std::array kZTG{
    d(0, DT0183_TimeAndTalkerID, "UTC of observation"),
    d(1, DT0183_Time, "Time to go"),
    d(2, WP, "Destination waypoint ID"),
};
constexpr std::array kZZU{d(0, DT0183_TimeAndTalkerID, "UTC time")};

// The blocks in formatter order; the definition table is their concatenation after the dummy.
// clang-format off
#define N183_DEF_BLOCKS(X) \
  X(AAM) X(ABK) X(ABM) X(ACK) X(ALM) X(ALR) X(APA) X(APB) X(BBM) X(BEC) X(BOD) X(BWC) X(BWR) \
  X(BWW) X(DBK) X(DBS) X(DBT) X(DPT) X(DSC) X(DSE) X(DTM) X(EVE) X(GBS) X(GGA) X(GLL) X(GNS) \
  X(GRS) X(GSA) X(GST) X(GSV) X(HBT) X(HDG) X(HDM) X(HDT) X(HSC) X(HVD) X(HVM) X(MDA) X(MHU) \
  X(MMB) X(MSK) X(MSS) X(MTA) X(MTW) X(MWD) X(MWV) X(OSD) X(RMA) X(RMB) X(RMC) X(ROR) X(ROT) \
  X(RPM) X(RSA) X(RTE) X(SSD) X(STN) X(THS) X(TLB) X(TLL) X(TTM) X(TXT) X(VBW) X(VDM) X(VDO) \
  X(VDR) X(VHW) X(VLW) X(VPW) X(VSD) X(VTG) X(VWR) X(VWT) X(WCV) X(WDC) X(WDR) X(WNC) X(WNR) \
  X(WPL) X(XDR) X(XTE) X(XTR) X(ZDA) X(ZDL) X(ZFO) X(ZTG) X(ZZU)
// clang-format on

#define N183_BLOCK_ARG(F) , k##F
// Expands to kDummy followed by each listed block, since every N183_BLOCK_ARG brings its own
// leading comma. With the dummy at 0, AAM has 4 entries at 1 to 4, ABK starts at 5 with 5 entries
// and ABM at 10. The array must have static storage, because the rows keep pointers into it.
constexpr auto kFieldDefs = concat(kDummy N183_DEF_BLOCKS(N183_BLOCK_ARG));

// Pairs a formatter with the length of its block. No offset is stored, because buildRows gets it
// by adding up the counts before it.
struct Block {
  std::string_view formatter;
  size_t count;
};
#define N183_BLOCK_ROW(F) Block{#F, k##F.size()},
// Made from the same macro list as kFieldDefs, so order and counts cannot drift apart. A new block
// needs its array and one entry in that list; an array left out of the list compiles, but its
// sentence then has no field names.
constexpr Block kBlocks[] = {N183_DEF_BLOCKS(N183_BLOCK_ROW)};

// The part of a row that is written by hand. buildRows adds the start character, field
// definitions, flags and index.
struct RowSpec {
  const char* talker;
  const char* formatter;
  const char* name;
  const char* category;
};
constexpr RowSpec R(const char* talker, const char* formatter, const char* name,
                    const char* category) {
  return {talker, formatter, name, category};
}

// A linear search, used only while the constant table is being built, so it costs nothing at run
// time.
constexpr bool isOneOf(std::string_view f, std::initializer_list<std::string_view> set) {
  return std::find(set.begin(), set.end(), f) != set.end();
}

// Turns the hand-written specs into full rows, in the same order and at compile time. The array is
// taken by reference so that N is deduced from the list. For each row it copies the identifiers,
// searches the blocks for the formatter, then sets the defaults.
template <size_t N>
constexpr std::array<N183SentenceEntry, N> buildRows(const RowSpec (&specs)[N]) {
  std::array<N183SentenceEntry, N> rows{};
  for (size_t i = 0; i < N; ++i) {
    const RowSpec& s = specs[i];
    const std::string_view f = s.formatter;
    N183SentenceEntry& r = rows[i];
    // Exactly two talker characters are copied, with no length check.
    r.talker[0] = s.talker[0];
    r.talker[1] = s.talker[1];
    // Reads three characters whatever the length of the string, so each formatter must have at
    // least three. Any beyond that would be dropped here, although the block search and the flag
    // test still use the whole string.
    for (size_t c = 0; c < 3; ++c) r.formatter[c] = f[c];
    // In NMEA 0183 an exclamation mark opens sentences with encapsulated data and a dollar sign
    // opens ordinary ones. A new encapsulation sentence must be added to this set, or its row gets
    // the dollar sign.
    r.start = isOneOf(f, {"ABM", "BBM", "MEB", "TTD", "VDM", "VDO"}) ? '!' : '$';
    // The default for formatters with no block, such as ACA: defs points to the dummy, and neither
    // the field count nor firstDef is assigned.
    r.defs = kFieldDefs.data();
    // Running offset into kFieldDefs. It starts at 1 to step over the dummy; starting at 0 would
    // make each row begin one entry too early.
    size_t first = 1;
    for (const Block& b : kBlocks) {
      if (b.formatter == f) {
        // Narrowed to eight bits, so a block may have at most 255 entries. The longest now, ALM
        // and TTM, have 15. This counts entries, not sentence fields, which can be more because of
        // unit letters and groups.
        r.fieldDefCount = static_cast<uint8_t>(b.count);
        r.firstDef = static_cast<uint32_t>(first);
        // The address of a namespace-scope constant, so it is allowed in a constant expression and
        // stays valid for the whole program.
        r.defs = kFieldDefs.data() + first;
      }
      // Runs for every block, matching or not, because the offset of a block is the sum of the
      // lengths before it. For ABM that is 1 + 4 + 5 = 10. The loop does not stop at a match, so
      // of two blocks with the same formatter the later would win.
      first += b.count;
    }
    r.period = 1000;
    // Independent of the field lists: DSI and DSR are flagged without having a block, while GGA
    // has a block and no flag.
    r.flags = isOneOf(f, {"ABM", "BBM", "DSC", "DSE", "DSI", "DSR", "GST", "TXT", "VDM", "VDO"})
                  ? 0x1
                  : 0;
    // Equal to the row's place in the sorted table, so inserting a sentence shifts the index of
    // every row after it. Code that stores an index across builds would be affected.
    r.index = static_cast<uint32_t>(i);
    r.name = s.name;
    r.description = "(No description given)";
    r.notes = "";
    r.category = s.category;
    r.edition = 1;
  }
  return rows;
}

// One line for each sentence, in strictly ascending order of formatter, as the binary search
// requires. Order follows character codes, so digits come before letters and LR3 stands before
// LRF. To add a sentence, insert it at its sorted place and raise kN183SentenceCount to match; the
// assertions after the table stop the build otherwise. A row needs no field block, but each block
// needs a row.
constexpr RowSpec kRowSpecs[] = {
    R("GP", "AAM", "Waypoint Arrival Alarm", ""),
    R("AI", "ABK", "AIS Addressed and binary broadcast acknowledgement", "AIS"),
    R("AI", "ABM", "AIS Addressed binary and safety related message", "AIS"),
    R("AI", "ACA", "AIS Regional Channel Assignment Message", "AIS"),
    R("AI", "ACF", "General AtoN Station Configuration Command", "AIS"),
    R("AI", "ACG", "Extended General AtoN Station Configuration Command", "AIS"),
    R("II", "ACK", "Acknowledge Alarm", ""),
    R("AI", "ACM", "AIS Base Station Addressed Channel Management Command", "AIS"),
    R("AI", "ACS", "AIS Channel management information Source", "AIS"),
    R("AI", "ADS", "Automatic Device Status", "AIS"),
    R("AI", "AFB", "AtoN Forced Broadcast Command", "AIS"),
    R("AI", "AGA", "AIS Base Station Broadcast of a Group Assignment Command", "AIS"),
    R("AI", "AID", "AtoN Identification Configuration Command", "AIS"),
    R("AI", "AIR", "AIS Interrogation Request", "AIS"),
    R("II", "AKD", "Acknowledge Detail Alarm Condition", ""),
    R("II", "ALA", "Set Detail Alarm Condition", ""),
    R("GP", "ALM", "GPS Almanac Data", ""),
    R("II", "ALR", "Set Alarm State", ""),
    R("GP", "APA", "Autopilot Sentence 'A'", ""),
    R("GP", "APB", "Heading/Track Controller (Autopilot) Sentence 'B'", ""),
    R("AI", "ASN", "AIS Base Station Broadcast of Assignment Command", "AIS"),
    R("AI", "BBM", "AIS Broadcast Binary Message", "AIS"),
    R("AI", "BCG", "Base Station Configuration, General Command", "AIS"),
    R("AI", "BCL", "Base Station Configuration, Location Command", "AIS"),
    R("GP", "BEC", "Bearing & Distance to Waypoint (Dead Reckoning)", ""),
    R("GP", "BER", "Bearing & Distance to Waypoint, Dead Reckoning, Rhumb Line", ""),
    R("GP", "BOD", "Bearing (Origin to Destination)", ""),
    R("GP", "BPI", "Bearing & Distance to point of Interest", ""),
    R("GP", "BWC", "Bearing & Distance to Waypoint (Great Circle)", ""),
    R("GP", "BWR", "Bearing & Distance to Waypoint (Rhumb Line)", ""),
    R("GP", "BWW", "Bearing (Waypoint to Waypoint)", ""),
    R("AI", "CBR", "Configure Broadcast Rates for AIS AtoN Station Message Command", "AIS"),
    R("AI", "CEK", "Configure Encryption Key Command", "AIS"),
    R("AI", "COP", "Configure the Operational Period, Command", "AIS"),
    R("II", "CUR", "Water Current Layer", ""),
    R("SD", "DBK", "Depth Below Keel", ""),
    R("SD", "DBS", "Depth Below Surface", ""),
    R("SD", "DBT", "Depth Below Transducer", ""),
    R("DE", "DCN", "Decca Position", ""),
    R("II", "DCR", "Device Capability Report", ""),
    R("II", "DDC", "Display Dimming Control", ""),
    R("AI", "DLM", "Data Link Management Slot Allocations for Base Station Command", "AIS"),
    R("II", "DOR", "Door Status Detection", ""),
    R("SD", "DPT", "Depth", ""),
    R("II", "DRU", "Dual Doppler Auxiliary Data", ""),
    R("CD", "DSC", "Digital Selective Calling Information", ""),
    R("CD", "DSE", "Expanded Digital Selective Calling", ""),
    R("CD", "DSI", "DSC Transponder Initialize", ""),
    R("CD", "DSR", "DSC Transponder Response", ""),
    R("GP", "DTM", "Datum Reference", ""),
    R("AI", "ECB", "Configure Broadcast Schedules for Base Station Messages, Command", "AIS"),
    R("II", "ETL", "Engine Telegraph Operation Status", ""),
    R("II", "EVE", "General Event Message", ""),
    R("II", "FIR", "Fire Detection", ""),
    R("II", "FSI", "Frequency Set Information", ""),
    R("AI", "FSR", "Frame Summary of AIS Reception", "AIS"),
    R("GP", "GBS", "GNSS Satellite Fault Detection", ""),
    R("II", "GEN", "Generic Binary Information", ""),
    R("GP", "GFA", "GNSS Fix Accuracy and Integrity", ""),
    R("GP", "GGA", "Global Positioning System Fix Data", ""),
    R("LC", "GLC", "Geographic Position, Loran-C", ""),
    R("GP", "GLL", "Geographic Position Latitude/Longitude", ""),
    R("GP", "GMP", "GNSS Map Projection Fix Data", ""),
    R("GP", "GNS", "GNSS Fix Data", ""),
    R("GP", "GRS", "GNSS Range Residuals", ""),
    R("GP", "GSA", "GNSS DOP and Active Satellites", ""),
    R("GP", "GST", "GNSS Pseudorange Error Statistics", ""),
    R("GP", "GSV", "GNSS Satellites in View", ""),
    R("LC", "GTD", "Geographical Position, Loran-C TDs", ""),
    R("II", "HBT", "Heartbeat Supervision Sentence", ""),
    R("HC", "HCC", "Compass Heading", ""),
    R("HC", "HCD", "Heading and Deviation", ""),
    R("HC", "HDG", "Heading, Deviation & Variation", ""),
    R("HC", "HDM", "Heading, Magnetic", ""),
    R("II", "HDT", "Heading, True", ""),
    R("II", "HMR", "Heading Monitor Receive", ""),
    R("II", "HMS", "Heading Monitor Set", ""),
    R("II", "HSC", "Heading Steering Command", ""),
    R("II", "HSS", "Hull Stress Surveillance Systems", ""),
    R("II", "HTC", "Heading/Track Control Command", ""),
    R("II", "HTD", "Heading/Track Control Data", ""),
    R("II", "HVD", "Magnetic Variation, Automatic", ""),
    R("II", "HVM", "Magnetic Variation, Manually Set", ""),
    R("II", "IMA", "Vessel Identification", ""),
    R("LC", "LCD", "Loran-C Signal Data", ""),
    R("AI", "LR1", "AIS Long Range Reply Sentence 1", "AIS"),
    R("AI", "LR2", "AIS Long Range Reply Sentence 2", "AIS"),
    R("AI", "LR3", "AIS Long Range Reply Sentence 3", "AIS"),
    R("AI", "LRF", "AIS Long-Range Function", "AIS"),
    R("AI", "LRI", "AIS Long Range Interrogation", "AIS"),
    R("WI", "MDA", "Meteorological Composite", ""),
    R("AI", "MEB", "Message Input for Broadcast, Command", "AIS"),
    R("WI", "MHU", "Humidity", ""),
    R("GP", "MLA", "GLONASS Almanac Data", ""),
    R("WI", "MMB", "Barometer", ""),
    R("II", "MSK", "MSK Receiver Interface", ""),
    R("II", "MSS", "MSK Receiver Signal", ""),
    R("WI", "MTA", "Air Temperature", ""),
    R("YX", "MTW", "Water Temperature", ""),
    R("WI", "MWD", "Wind Direction & Speed", ""),
    R("II", "MWH", "Wave Height", ""),
    R("II", "MWS", "Wind & Sea State", ""),
    R("WI", "MWV", "Wind Speed and Angle (Relative/Theoretical)", ""),
    R("II", "NAK", "Negative Acknowledgement", ""),
    R("II", "NRM", "NAVTEX Receiver Mask Command", ""),
    R("II", "NRX", "NAVTEX Received Message", ""),
    R("II", "OSD", "Own Ship Data", ""),
    R("II", "POS", "Device Position and Ship Dimensions Report or Configuration Command", ""),
    R("II", "PRC", "Propulsion Remote Control Status", ""),
    R("LC", "RMA", "Recommended Minimum Specific Loran C Data", ""),
    R("GP", "RMB", "Recommended Minimum Navigation Information", ""),
    R("GP", "RMC", "Recommended Minimum Specific GNSS Data", ""),
    R("II", "ROR", "Rudder Order Status", ""),
    R("TI", "ROT", "Rate Of Turn", ""),
    R("ER", "RPM", "Revolutions", ""),
    R("II", "RSA", "Rudder Sensor Angle", ""),
    R("II", "RSD", "Radar System Data", ""),
    R("II", "RST", "Equipment Reset Command", ""),
    R("GP", "RTE", "Routes", ""),
    R("LC", "SBK", "Loran-C Blink Status", ""),
    R("LC", "SCD", "Loran-C ECDs", ""),
    R("LC", "SCY", "Loran-C Cycle Lock Status", ""),
    R("LC", "SDB", "Loran-C Signal Strength", ""),
    R("II", "SFI", "Scanning Frequency Information", ""),
    R("II", "SGD", "Position Accuracy Estimate", ""),
    R("LC", "SGR", "Loran-C Chain Identifier", ""),
    R("II", "SID", "Set Equipment's Identification and Command", ""),
    R("LC", "SIU", "Loran-C Stations in Use", ""),
    R("LC", "SLC", "Loran-C Status", ""),
    R("II", "SNC", "Navigation Calculation Basis", ""),
    R("LC", "SNU", "Loran-C SNR Status", ""),
    R("AI", "SPO", "Select AIS Device's Processing and Output, Command", "AIS"),
    R("II", "SPS", "Loran-C Predicted Signal Strength", ""),
    R("AI", "SSD", "AIS Ship Static Data", "AIS"),
    R("II", "SSF", "Position Correction Offset", ""),
    R("II", "STC", "Time Constant", ""),
    R("GP", "STN", "Multiple Data ID", ""),
    R("II", "STR", "Tracking Reference", ""),
    R("II", "SYS", "Hybrid System Configuration", ""),
    R("AI", "TFR", "Transmit Feed-Back Report", "AIS"),
    R("II", "THS", "True Heading and Status", ""),
    R("II", "TLB", "Target Label", ""),
    R("II", "TLL", "Target Latitude and Longitude", ""),
    R("AI", "TPC", "Transmit Slot Prohibit, Command", "AIS"),
    R("II", "TRC", "Thruster Control Data", ""),
    R("II", "TRD", "Thruster Response Data", ""),
    R("AI", "TSA", "Transmit Slot Assignment", "AIS"),
    R("AI", "TSP", "Temporary Transmit Slot Prohibit", "AIS"),
    R("AI", "TSR", "Transmit Slot Prohibit Status Report", "AIS"),
    R("II", "TTD", "Tracked Target Data", ""),
    R("II", "TTM", "Tracked Target Message", ""),
    R("II", "TUT", "Transmission of Multi language Text", ""),
    R("II", "TXT", "Text Transmission", ""),
    R("II", "UID", "User Identification Code Transmission", ""),
    R("II", "VBW", "Dual Ground/Water Speed", ""),
    R("II", "VCD", "Current at Selected Depth", ""),
    R("AI", "VDM", "AIS VHF Datalink Message", "AIS"),
    R("AI", "VDO", "AIS VHF Datalink Own vessel report", "AIS"),
    R("II", "VDR", "Set and Drift", ""),
    R("II", "VER", "Version", ""),
    R("II", "VHW", "Water Speed and Heading", ""),
    R("II", "VLW", "Dual Ground/Water Distance", ""),
    R("II", "VPE", "Speed, Dead Reckoned Parallel to True Wind", ""),
    R("II", "VPW", "Speed, Measured Parallel to Wind", ""),
    R("AI", "VSD", "AIS Voyage Static Data", "AIS"),
    R("AI", "VSI", "VDL Signal Information", "AIS"),
    R("II", "VTA", "Actual Track", ""),
    R("GP", "VTG", "Course Over Ground and Ground Speed", ""),
    R("II", "VTI", "Intended Track", ""),
    R("II", "VWE", "Wind Track Efficiency", ""),
    R("WI", "VWR", "Relative (Apparent) Wind Speed and Angle", ""),
    R("II", "VWT", "True Wind Speed and Angle", ""),
    R("II", "WAT", "Water Level Detection", ""),
    R("GP", "WCV", "Waypoint Closure Velocity", ""),
    R("GP", "WDC", "Distance to Waypoint", ""),
    R("GP", "WDR", "Waypoint Distance, Rhumb Line", ""),
    R("II", "WFM", "Route following mode", ""),
    R("GP", "WNC", "Distance, Waypoint to Waypoint", ""),
    R("GP", "WNR", "Waypoint to Waypoint Distance, Rhumb Line", ""),
    R("GP", "WPL", "Waypoint Location", ""),
    R("II", "XDR", "Transducer Measurements", ""),
    R("GP", "XTE", "Cross Track Error, Measured", ""),
    R("GP", "XTR", "CrossTrack Error Dead Reckoning", ""),
    R("II", "YWP", "Water Propagation Speed", ""),
    R("II", "YWS", "Water Profile", ""),
    R("II", "ZCD", "Timer", ""),
    R("GP", "ZDA", "Time & Date", ""),
    R("GP", "ZDL", "Time and Distance to Variable Point", ""),
    R("II", "ZEV", "Event Timer", ""),
    R("GP", "ZFO", "UTC & Time from Origin Waypoint", ""),
    R("II", "ZLZ", "Time of day", ""),
    R("GP", "ZTG", "UTC & Time to Destination Waypoint", ""),
    R("GP", "ZZU", "Time, UTC", ""),
};

// Built entirely at compile time, so there is no start-up work and no initialisation order to mind
// for code that uses the table from other static objects.
constexpr auto kRows = buildRows(kRowSpecs);
// The header structure reports this constant as its row count, so it has to agree with the real
// number of rows.
static_assert(kRows.size() == kN183SentenceCount);

// Compares neighbours only, which is enough for the whole order. Using >= also rejects equal
// neighbours, so a formatter entered twice fails the check, and findN183Sentence has at most one
// match.
constexpr bool rowsSorted() {
  for (size_t i = 1; i < kRows.size(); ++i) {
    if (std::string_view(kRows[i - 1].formatter) >= std::string_view(kRows[i].formatter)) {
      return false;
    }
  }
  return true;
}
static_assert(rowsSorted(), "binary search needs the rows sorted by formatter");

// Catches a block whose name has no sentence, for example after a typing error in the macro list;
// its definitions would otherwise sit in the table with no row pointing to them. The reverse case,
// a row without a block, is allowed and passes.
constexpr bool everyBlockHasARow() {
  for (const Block& b : kBlocks) {
    bool found = false;
    for (const auto& r : kRows) found = found || b.formatter == r.formatter;
    if (!found) return false;
  }
  return true;
}
static_assert(everyBlockHasARow());

// The values are given by position, so their order must follow the members of the struct. The row
// pointer refers to kRows and the count to the constant checked against its size, so a reader can
// walk the rows using this header alone.
constexpr N183SentenceTableHeader kHeader{1174, 4100, kN183SentenceCount, 0, kRows.data()};

}  // namespace

// The span refers to static storage, so callers may keep it or pointers to its rows. Rows come in
// formatter order, not grouped by talker.
std::span<const N183SentenceEntry> n183SentenceTable() { return kRows; }

const N183SentenceTableHeader& n183SentenceTableHeader() { return kHeader; }

// Includes the dummy at index 0, so a row's firstDef can be used as an index into this span
// without adjustment. For AAM, firstDef 1 and a count of 4 select entries 1 to 4.
std::span<const N183FieldDefEntry> n183FieldDefTable() { return kFieldDefs; }

// Finds a row by its three-letter formatter, or returns null. The match is exact and
// case-sensitive, and the talker must be removed first: GPGGA is not found, GGA is. The returned
// pointer refers to the static table, so the caller must not free it.
const N183SentenceEntry* findN183Sentence(std::string_view formatter) {
  // lower_bound gives the first row that is not less than the key, in a logarithmic number of
  // steps. The comparison uses the same string order as rowsSorted, which the search depends on.
  auto it = std::lower_bound(
      kRows.begin(), kRows.end(), formatter,
      [](const N183SentenceEntry& row, std::string_view key) { return row.formatter < key; });
  // An absent key still yields a position, so the row has to be compared: GGB lands on GLC and is
  // rejected. The end test must come first, because a key after ZZU, such as ZZZ, gives an
  // iterator that may not be dereferenced.
  if (it == kRows.end() || std::string_view(it->formatter) != formatter) return nullptr;
  return &*it;
}

// Looks up a formatter packed into an integer, first character in the top byte. GGA is 0x47474100:
// the shifts by 24, 16 and 8 give 0x47, 0x47 and 0x41. The lowest byte is ignored, so codes that
// differ only there find the same row.
const N183SentenceEntry* findN183SentenceByCode(uint32_t code) {
  // Each cast keeps just the low eight bits of the shifted value, so no masking is needed.
  const char text[3] = {static_cast<char>(code >> 24), static_cast<char>(code >> 16),
                        static_cast<char>(code >> 8)};
  // The length is passed explicitly because the array has no terminating zero. The view refers to
  // a local array, which is fine since the search uses it only during the call and returns a
  // pointer into the table.
  return findN183Sentence(std::string_view(text, 3));
}

// Gives an empty string for an unknown code instead of null, so the result can be printed
// directly. Callers that must tell an unknown sentence from a known one should use
// findN183SentenceByCode and test for null.
const char* getN183SentenceName(uint32_t code) {
  const N183SentenceEntry* row = findN183SentenceByCode(code);
  return row ? row->name : "";
}

}  // namespace Pelorvane

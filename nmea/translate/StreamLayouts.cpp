/*
 * Describes AIS messages bit by bit in constant tables and offers the lookups that walk them. A
 * message entry names the first of its layout rows, each layout row names a field type and a
 * repository data type, and the field type gives width and scale. A session starts by finding the
 * message entry, puts it in the sink's cursor and selects its first field; later fields are
 * reached by selecting a higher index on the same cursor. The tables refer to each other by row
 * number, so a row inserted in the middle shifts every reference behind it. A separate width table
 * serves the proprietary message.
 */
#include "nmea/translate/StreamLayouts.h"

#include "nmea/nmea2000/N2kDictionary.h"
#include "nmea/nmea2000/ReposDataType.h"

namespace Pelorvane {

// Messages 2 and 3 share the layout of message 1, 11 that of 4 and 13 that of 7. The two
// references to stern and to port of messages 5, 19, 21 and 24 part B have no data type: the
// converters derive them from the length and beam.
const AisMessageEntry kAisMessages[kAisMessageCount] = {
    {0, 16, 1, 92, 0, "(Class A) Position report (Scheduled)", "!VDM, !VDO", "\xA7 3.1", 1, "", 0, ""},
    {0, 16, 2, 92, 0, "(Class A) Position report (Assigned)", "!VDM, !VDO", "\xA7 3.1", 1, "", 0, ""},
    {0, 16, 3, 92, 0, "(Class A) Position report (When interrogated)", "!VDM, !VDO", "\xA7 3.1", 1, "", 0, ""},
    {16, 12, 4, 117, 1, "Base station report", "!VDM, !VDO", "", 1, "", 0, ""},
    {28, 19, 5, 118, 2, "(Class A) Static and voyage related data", "!VDM, !VDO", "", 1, "", 0, ""},
    {47, 8, 6, 119, 3, "Addressed binary message", "!VDM, !VDO, !ABM (,$ABK)", "", 1, "", 0, ""},
    {55, 12, 7, 120, 4, "Binary acknowledge", "!VDM, !VDO", "", 1, "", 0, ""},
    {67, 5, 8, 121, 5, "Binary broadcast message", "!VDM, !VDO, !BBM", "", 1, "", 0, ""},
    {72, 18, 9, 122, 6, "Standard SAR aircraft position report", "!VDM, !VDO", "", 1, "", 0, ""},
    {0, 0, 10, 124, 7, "UTC and date inquiry", "!VDM, !VDO", "", 1, "", 0, ""},
    {16, 12, 11, 117, 1, "UTC/Date response", "!VDM, !VDO", "", 1, "", 0, ""},
    {90, 8, 12, 125, 8, "Safety related addressed message", "!VDM, !VDO, !ABM (,$ABK)", "", 1, "", 0, ""},
    {55, 12, 13, 120, 4, "Safety related acknowledge", "!VDM, !VDO", "", 1, "", 0, ""},
    {98, 5, 14, 126, 9, "Safety related broadcast message", "!VDM, !VDO, !BBM", "", 1, "", 0, ""},
    {0, 0, 15, 127, 10, "Interrogation", "!VDM, !VDO", "", 1, "", 0, ""},
    {0, 0, 16, 128, 11, "Assigned mode command", "!VDM, !VDO", "", 1, "", 0, ""},
    {0, 0, 17, 116, 12, "DGNSS broadcast binary message", "!VDM, !VDO", "", 1, "", 0, ""},
    {103, 21, 18, 93, 13, "Standard Class B equipment position report", "!VDM, !VDO", "", 1, "", 0, ""},
    {124, 23, 19, 94, 14, "Extended Class B equipment position report", "!VDM, !VDO", "", 1, "", 0, ""},
    {0, 0, 20, 129, 15, "Data link management message", "!VDM, !VDO", "", 1, "", 0, ""},
    {147, 21, 21, 95, 16, "Aids-to-navigation report", "!VDM, !VDO", "", 1, "", 0, ""},
    {0, 0, 22, 130, 17, "Channel management message", "!VDM, !VDO", "", 1, "", 0, ""},
    {0, 0, 23, 131, 18, "Group assignment", "!VDM, !VDO", "", 1, "", 0, ""},
    {168, 5, 24, 133, 19, "Class B 'CS' Static data Part 'A'", "!VDM, !VDO", "", 1, "", 0, ""},
    {173, 12, 24, 134, 20, "Class B 'CS' Static data Part 'B'", "!VDM, !VDO", "", 1, "", 0, ""},
    {185, 8, 25, 135, 21, "Single slot binary message", "!VDM, !VDO, !ABM, !BBM", "", 1, "", 0, ""},
    {193, 11, 26, 136, 22, "Multiple slot binary message with Comms State", "!VDM, !VDO, !ABM, !BBM", "", 1, "", 0, ""},
    {0, 0, 27, 137, 255, "Long range broadcast message", "!VDM, !VDO", "", 1, "", 0, ""},
};

// The rows of one message stand together in the order of its bits, and the first column is a row
// number in kAisFieldTypes. The high byte of the third column repeats the fifth column of the
// message entry and the low byte counts from zero inside the layout, so 0x0D04 is the fifth field
// of message 18. The widths have to add up to the message length: for message 1 they are
// 6+2+30+4+8+10+1+28+27+12+9+6+2+3+1+19 = 168 bits. A field left out or given the wrong type moves
// all the fields after it. The text in the last column is filled where the type's own name, such
// as "3 Bits", says too little.
const AisLayoutEntry kAisLayouts[kAisLayoutCount] = {
    {29, RD_AIS_MessageID, 0x0000, 0, ""},
    {18, RD_AIS_RepeatIndicator, 0x0001, 0, ""},
    {60, RD_AIS_UserID, 0x0002, 0, ""},
    {25, RD_AIS_NavStatus, 0x0003, 0, ""},
    {36, RD_AIS_RateOfTurn, 0x0004, 0, ""},
    {43, RD_AIS_SOG, 0x0005, 0, ""},
    {14, RD_AIS_PositionAccuracy, 0x0006, 0, ""},
    {59, RD_AIS_LongitudeWGS84, 0x0007, 0, ""},
    {58, RD_AIS_LatitudeWGS84, 0x0008, 0, ""},
    {48, RD_AIS_COG, 0x0009, 0, ""},
    {40, RD_AIS_HeadingTrue, 0x000A, 0, ""},
    {32, RD_AIS_TimeStamp, 0x000B, 0, ""},
    {20, RD_AIS_SpecialManoeuvre, 0x000C, 0, ""},
    {22, RD_AIS_SpareBits1, 0x000D, 0, "Spare bits (Should be set to 0)"},
    {15, RD_AIS_RAIMFlag, 0x000E, 0, ""},
    {56, RD_AIS_CommunicationState, 0x000F, 0, ""},
    {29, RD_AIS_MessageID, 0x0100, 0, ""},
    {18, RD_AIS_RepeatIndicator, 0x0101, 0, ""},
    {60, RD_AIS_UserID, 0x0102, 0, ""},
    {57, RD_AIS_PositionDate, 0x0103, 0, ""},
    {55, RD_AIS_PositionTime, 0x0104, 0, ""},
    {14, RD_AIS_PositionAccuracy, 0x0105, 0, ""},
    {59, RD_AIS_LongitudeWGS84, 0x0106, 0, ""},
    {58, RD_AIS_LatitudeWGS84, 0x0107, 0, ""},
    {23, RD_AIS_EPFDeviceType, 0x0108, 0, ""},
    {44, RD_AIS_SpareBits1, 0x0109, 0, "Spare bits (Should be set to 0)"},
    {15, RD_AIS_RAIMFlag, 0x010A, 0, ""},
    {56, RD_AIS_CommunicationState, 0x010B, 0, ""},
    {29, RD_AIS_MessageID, 0x0200, 0, ""},
    {18, RD_AIS_RepeatIndicator, 0x0201, 0, ""},
    {60, RD_AIS_UserID, 0x0202, 0, ""},
    {21, RD_AIS_Version, 0x0203, 0, ""},
    {61, RD_AIS_IMO_ID, 0x0204, 0, ""},
    {63, RD_AIS_CallSign, 0x0205, 0, ""},
    {67, RD_AIS_Name, 0x0206, 0, ""},
    {37, RD_AIS_ShipOrCargoType, 0x0207, 0, ""},
    {41, RD_AIS_PositionRefAft, 0x0208, 0, ""},
    {42, RD_NONE, 0x0209, 0, "Reference to stern"},
    {31, RD_NONE, 0x020A, 0, "Reference to port"},
    {30, RD_AIS_PositionRefStarboard, 0x020B, 0, ""},
    {23, RD_AIS_EPFDeviceType, 0x020C, 0, ""},
    {38, RD_AIS_EstimatedArrivalDate, 0x020D, 0, ""},
    {46, RD_AIS_EstimatedArrivalTime, 0x020E, 0, ""},
    {34, RD_AIS_Draft, 0x020F, 0, ""},
    {66, RD_AIS_Destination, 0x0210, 0, ""},
    {10, RD_AIS_DTE, 0x0211, 0, ""},
    {12, RD_AIS_SpareBits1, 0x0212, 0, "Spare bits (Should be set to 0)"},
    {29, RD_AIS_MessageID, 0x0300, 0, ""},
    {18, RD_AIS_RepeatIndicator, 0x0301, 0, ""},
    {60, RD_AIS_UserID, 0x0302, 0, ""},
    {19, RD_AIS_SequenceNumber, 0x0303, 0, ""},
    {62, RD_AIS_DestID1, 0x0304, 0, ""},
    {12, RD_AIS_RetransmitFlag, 0x0305, 0, ""},
    {12, RD_AIS_SpareBits1, 0x0306, 0, "Spare bits (Should be set to 0)"},
    {3, RD_AIS_BinaryDataField1, 0x0307, 0, ""},
    {29, RD_AIS_MessageID, 0x0400, 0, ""},
    {18, RD_AIS_RepeatIndicator, 0x0401, 0, ""},
    {60, RD_AIS_UserID, 0x0402, 0, ""},
    {16, RD_AIS_SpareBits1, 0x0403, 0, "Spare bits (Should be set to 0)"},
    {62, RD_AIS_DestID1, 0x0404, 0, ""},
    {19, RD_AIS_DestID1_SeqNum, 0x0405, 0, ""},
    {62, RD_AIS_DestID2, 0x0406, 0, ""},
    {19, RD_AIS_DestID2_SeqNum, 0x0407, 0, ""},
    {62, RD_AIS_DestID3, 0x0408, 0, ""},
    {19, RD_AIS_DestID3_SeqNum, 0x0409, 0, ""},
    {62, RD_AIS_DestID4, 0x040A, 0, ""},
    {19, RD_AIS_DestID4_SeqNum, 0x040B, 0, ""},
    {29, RD_AIS_MessageID, 0x0500, 0, ""},
    {18, RD_AIS_RepeatIndicator, 0x0501, 0, ""},
    {60, RD_AIS_UserID, 0x0502, 0, ""},
    {16, RD_AIS_SpareBits2, 0x0503, 0, "Spare bits (Should be set to 0)"},
    {3, RD_AIS_BinaryDataField1, 0x0504, 0, ""},
    {29, RD_AIS_MessageID, 0x0600, 0, ""},
    {18, RD_AIS_RepeatIndicator, 0x0601, 0, ""},
    {60, RD_AIS_UserID, 0x0602, 0, ""},
    {49, RD_AIS_Altitude, 0x0603, 0, ""},
    {45, RD_AIS_SOG, 0x0604, 0, ""},
    {14, RD_AIS_PositionAccuracy, 0x0605, 0, ""},
    {59, RD_AIS_LongitudeWGS84, 0x0606, 0, ""},
    {58, RD_AIS_LatitudeWGS84, 0x0607, 0, ""},
    {48, RD_AIS_COG, 0x0608, 0, ""},
    {32, RD_AIS_TimeStamp, 0x0609, 0, ""},
    {1, RD_AIS_AltitudeSensor, 0x060A, 0, ""},
    {33, RD_AIS_SpareBits1, 0x060B, 0, "Spare bits (Should be set to 0)"},
    {10, RD_AIS_DTE, 0x060C, 0, ""},
    {22, RD_AIS_SpareBits2, 0x060D, 0, "Spare bits (Should be set to 0)"},
    {2, RD_AIS_AssignedModeFlag, 0x060E, 0, ""},
    {15, RD_AIS_RAIMFlag, 0x060F, 0, ""},
    {9, RD_AIS_CommStateSelFlag, 0x0610, 0, ""},
    {56, RD_AIS_CommunicationState, 0x0611, 0, ""},
    {29, RD_AIS_MessageID, 0x0800, 0, ""},
    {18, RD_AIS_RepeatIndicator, 0x0801, 0, ""},
    {60, RD_AIS_UserID, 0x0802, 0, ""},
    {19, RD_AIS_SequenceNumber, 0x0803, 0, ""},
    {62, RD_AIS_DestID1, 0x0804, 0, ""},
    {12, RD_AIS_RetransmitFlag, 0x0805, 0, ""},
    {12, RD_AIS_SpareBits1, 0x0806, 0, "Spare bits (Should be set to 0)"},
    {68, RD_AIS_SafetyRelatedText, 0x0807, 0, ""},
    {29, RD_AIS_MessageID, 0x0900, 0, ""},
    {18, RD_AIS_RepeatIndicator, 0x0901, 0, ""},
    {60, RD_AIS_UserID, 0x0902, 0, ""},
    {16, RD_AIS_SpareBits1, 0x0903, 0, "Spare bits (Should be set to 0)"},
    {68, RD_AIS_SafetyRelatedText, 0x0904, 0, ""},
    {29, RD_AIS_MessageID, 0x0D00, 0, ""},
    {18, RD_AIS_RepeatIndicator, 0x0D01, 0, ""},
    {60, RD_AIS_UserID, 0x0D02, 0, ""},
    {35, RD_AIS_SpareBits1, 0x0D03, 0, "Spare bits (Should be set to 0)"},
    {43, RD_AIS_SOG, 0x0D04, 0, ""},
    {14, RD_AIS_PositionAccuracy, 0x0D05, 0, ""},
    {59, RD_AIS_LongitudeWGS84, 0x0D06, 0, ""},
    {58, RD_AIS_LatitudeWGS84, 0x0D07, 0, ""},
    {48, RD_AIS_COG, 0x0D08, 0, ""},
    {40, RD_AIS_HeadingTrue, 0x0D09, 0, ""},
    {32, RD_AIS_TimeStamp, 0x0D0A, 0, ""},
    {16, RD_AIS_SpareBits2, 0x0D0B, 0, "Spare bits (Should be set to 0)"},
    {8, RD_AIS_ClassBUnitFlag, 0x0D0C, 0, ""},
    {6, RD_AIS_ClassBDisplayFlag, 0x0D0D, 0, ""},
    {5, RD_AIS_ClassBDSCFlag, 0x0D0E, 0, ""},
    {4, RD_AIS_ClassBBandFlag, 0x0D0F, 0, ""},
    {7, RD_AIS_ClassBMsg22Flag, 0x0D10, 0, ""},
    {13, RD_AIS_ModeFlag, 0x0D11, 0, ""},
    {15, RD_AIS_RAIMFlag, 0x0D12, 0, ""},
    {9, RD_AIS_CommStateSelFlag, 0x0D13, 0, ""},
    {56, RD_AIS_CommunicationState, 0x0D14, 0, ""},
    {29, RD_AIS_MessageID, 0x0E00, 0, ""},
    {18, RD_AIS_RepeatIndicator, 0x0E01, 0, ""},
    {60, RD_AIS_UserID, 0x0E02, 0, ""},
    {35, RD_AIS_SpareBits1, 0x0E03, 0, "Spare bits (Should be set to 0)"},
    {43, RD_AIS_SOG, 0x0E04, 0, ""},
    {14, RD_AIS_PositionAccuracy, 0x0E05, 0, ""},
    {59, RD_AIS_LongitudeWGS84, 0x0E06, 0, ""},
    {58, RD_AIS_LatitudeWGS84, 0x0E07, 0, ""},
    {48, RD_AIS_COG, 0x0E08, 0, ""},
    {40, RD_AIS_HeadingTrue, 0x0E09, 0, ""},
    {32, RD_AIS_TimeStamp, 0x0E0A, 0, ""},
    {24, RD_AIS_SpareBits2, 0x0E0B, 0, "Spare bits (Should be set to 0)"},
    {67, RD_AIS_Name, 0x0E0C, 0, ""},
    {37, RD_AIS_ShipOrCargoType, 0x0E0D, 0, ""},
    {41, RD_AIS_PositionRefAft, 0x0E0E, 0, ""},
    {42, RD_NONE, 0x0E0F, 0, "Reference to stern"},
    {31, RD_NONE, 0x0E10, 0, "Reference to port"},
    {30, RD_AIS_PositionRefStarboard, 0x0E11, 0, ""},
    {23, RD_AIS_EPFDeviceType, 0x0E12, 0, ""},
    {15, RD_AIS_RAIMFlag, 0x0E13, 0, ""},
    {10, RD_AIS_DTE, 0x0E14, 0, ""},
    {13, RD_AIS_ModeFlag, 0x0E15, 0, ""},
    {24, RD_AIS_SpareBits3, 0x0E16, 0, "Spare bits (Should be set to 0)"},
    {29, RD_AIS_MessageID, 0x1000, 0, ""},
    {18, RD_AIS_RepeatIndicator, 0x1001, 0, ""},
    {60, RD_AIS_UserID, 0x1002, 0, ""},
    {26, RD_AIS_AToNType, 0x1003, 0, ""},
    {65, RD_AIS_AToNName, 0x1004, 0, ""},
    {14, RD_AIS_PositionAccuracy, 0x1005, 0, ""},
    {59, RD_AIS_LongitudeWGS84, 0x1006, 0, ""},
    {58, RD_AIS_LatitudeWGS84, 0x1007, 0, ""},
    {41, RD_AIS_PositionRefAft, 0x1008, 0, ""},
    {42, RD_NONE, 0x1009, 0, "Reference to stern"},
    {31, RD_NONE, 0x100A, 0, "Reference to port"},
    {30, RD_AIS_PositionRefStarboard, 0x100B, 0, ""},
    {23, RD_AIS_EPFDeviceType, 0x100C, 0, ""},
    {32, RD_AIS_TimeStamp, 0x100D, 0, ""},
    {12, RD_AIS_OffPositionIndicator, 0x100E, 0, ""},
    {35, RD_AIS_AtoNStatus, 0x100F, 0, ""},
    {15, RD_AIS_RAIMFlag, 0x1010, 0, ""},
    {12, RD_AIS_VirtualAtoNFlag, 0x1011, 0, ""},
    {2, RD_AIS_AssignedModeFlag, 0x1012, 0, ""},
    {12, RD_AIS_SpareBits1, 0x1013, 0, "Spare bits (Should be set to 0)"},
    {65, RD_AIS_AToNName, 0x1014, 0, "Name extension"},
    {29, RD_AIS_MessageID, 0x1300, 0, ""},
    {18, RD_AIS_RepeatIndicator, 0x1301, 0, ""},
    {60, RD_AIS_UserID, 0x1302, 0, ""},
    {17, RD_AIS_MessagePartNum, 0x1303, 0, ""},
    {67, RD_AIS_Name, 0x1304, 0, ""},
    {29, RD_AIS_MessageID, 0x1400, 0, ""},
    {18, RD_AIS_RepeatIndicator, 0x1401, 0, ""},
    {60, RD_AIS_UserID, 0x1402, 0, ""},
    {17, RD_AIS_MessagePartNum, 0x1403, 0, ""},
    {37, RD_AIS_ShipOrCargoType, 0x1404, 0, ""},
    {64, RD_AIS_VendorID, 0x1405, 0, ""},
    {63, RD_AIS_CallSign, 0x1406, 0, ""},
    {41, RD_AIS_PositionRefAft, 0x1407, 0, ""},
    {42, RD_NONE, 0x1408, 0, "Reference to stern"},
    {31, RD_NONE, 0x1409, 0, "Reference to port"},
    {30, RD_AIS_PositionRefStarboard, 0x140A, 0, ""},
    {28, RD_AIS_SpareBits1, 0x140B, 0, "Spare bits (Should be set to 0)"},
    {29, RD_AIS_MessageID, 0x1500, 0, ""},
    {18, RD_AIS_RepeatIndicator, 0x1501, 0, ""},
    {60, RD_AIS_UserID, 0x1502, 0, ""},
    {11, RD_AIS_DestinationIndicator, 0x1503, 0, ""},
    {12, RD_AIS_BinaryDataFlag, 0x1504, 0, ""},
    {62, RD_AIS_DestID1, 0x1505, 0, ""},
    {16, RD_AIS_SpareBits1, 0x1506, 0, "Spare bits (Should be set to 0)"},
    {3, RD_AIS_BinaryDataField1, 0x1507, 0, ""},
    {29, RD_AIS_MessageID, 0x1600, 0, ""},
    {18, RD_AIS_RepeatIndicator, 0x1601, 0, ""},
    {60, RD_AIS_UserID, 0x1602, 0, ""},
    {11, RD_AIS_DestinationIndicator, 0x1603, 0, ""},
    {12, RD_AIS_BinaryDataFlag, 0x1604, 0, ""},
    {62, RD_AIS_DestID1, 0x1605, 0, ""},
    {16, RD_AIS_SpareBits1, 0x1606, 0, "Spare bits (Should be set to 0)"},
    {3, RD_AIS_BinaryDataField1, 0x1607, 0, ""},
    {24, RD_AIS_SpareBits2, 0x1608, 0, "Spare bits (Should be set to 0)"},
    {9, RD_AIS_CommStateSelFlag, 0x1609, 0, ""},
    {56, RD_AIS_CommunicationState, 0x160A, 0, ""},
};

// Rows are found by position, and the sixth column repeats that position, so a new type belongs at
// the end. The first column is the width in bits, where 255 marks the two variable-length fields
// and is no real width. The third is a power of ten: draft has -1, so a raw 255 is 25.5 metres.
// Speed has two types, because a raw 100 is 10.0 knots in row 43 but 100 knots in row 45, which
// message 9 uses. Latitude counts 1/10000 minute, so its "not available" value of 91 degrees is 91
// * 60 * 10000 = 54600000, which still fits 27 signed bits. Text takes six bits a character: 120
// bits hold 20.
const AisFieldTypeEntry kAisFieldTypes[kAisFieldTypeCount] = {
    {0, 0, 0, {0, 0, 0}, 0, 0, "", "", 0, "(none)", "Not a real DF"},
    {1, 0, 0, {0, 0, 0}, 3, 1, "", "0-1", 0, "Type of altitude sensor", "0 GNSS, 1 barometric"},
    {1, 0, 0, {0, 0, 0}, 3, 2, "", "0-1", 0, "Assigned mode, flag", "0 autonomous, 1 assigned"},
    {255, 0, 0, {0, 0, 0}, 0, 3, "", "", 0, "Binary Data Field", "Application data, variable length"},
    {1, 0, 0, {0, 0, 0}, 3, 4, "", "0-1", 0, "Class B Band Flag", ""},
    {1, 0, 0, {0, 0, 0}, 3, 5, "", "0-1", 0, "Class B DSC Flag", ""},
    {1, 0, 0, {0, 0, 0}, 3, 6, "", "0-1", 0, "Class B Display Flag", ""},
    {1, 0, 0, {0, 0, 0}, 3, 7, "", "0-1", 0, "Class B Message 22 Flag", ""},
    {1, 0, 0, {0, 0, 0}, 3, 8, "", "0-1", 0, "AIS Class B Unit Flag", ""},
    {1, 0, 0, {0, 0, 0}, 3, 9, "", "0-1", 0, "AIS Comm State Selector Flag", ""},
    {1, 0, 0, {0, 0, 0}, 5, 10, "", "0-1", 0, "Data terminal equipment (DTE) ready", "0 available, 1 not available"},
    {1, 0, 0, {0, 0, 0}, 3, 11, "", "0-1", 0, "Destination Indicator", "0 broadcast, 1 addressed"},
    {1, 0, 0, {0, 0, 0}, 0, 12, "", "", 0, "1 Bit", ""},
    {1, 0, 0, {0, 0, 0}, 3, 13, "", "0-1", 0, "AIS Mode Flag", ""},
    {1, 0, 0, {0, 0, 0}, 3, 14, "", "0-1", 0, "Position Accuracy", "1 high (<10 m), 0 low"},
    {1, 0, 0, {0, 0, 0}, 3, 15, "", "0-1", 0, "RAIM flag", ""},
    {2, 0, 0, {0, 0, 0}, 0, 16, "", "", 0, "2 Bits", ""},
    {2, 0, 0, {0, 0, 0}, 3, 17, "", "0-3", 0, "AIS Message part number", ""},
    {2, 0, 0, {0, 0, 0}, 3, 18, "", "0-3", 0, "Repeat Indicator", ""},
    {2, 0, 0, {0, 0, 0}, 3, 19, "", "0-3", 0, "AIS Message sequence number", ""},
    {2, 0, 0, {0, 0, 0}, 3, 20, "", "0-3", 0, "Special manoeuvre indicator", ""},
    {2, 0, 0, {0, 0, 0}, 3, 21, "", "0-3", 0, "AIS version indicator", ""},
    {3, 0, 0, {0, 0, 0}, 0, 22, "", "", 0, "3 Bits", ""},
    {4, 0, 0, {0, 0, 0}, 3, 23, "", "0-15", 0, "Type of electronic positioning device", ""},
    {4, 0, 0, {0, 0, 0}, 0, 24, "", "", 0, "4 Bits", ""},
    {4, 0, 0, {0, 0, 0}, 12, 25, "", "0-15", 0, "Navigational Status", "15 not defined"},
    {5, 0, 0, {0, 0, 0}, 3, 26, "", "0-31", 0, "Type of Aid to navigation", ""},
    {5, 0, 0, {0, 0, 0}, 0, 27, "", "", 0, "5 Bits", ""},
    {6, 0, 0, {0, 0, 0}, 0, 28, "", "", 0, "6 Bits", ""},
    {6, 0, 0, {0, 0, 0}, 0, 29, "", "1-27", 0, "Message ID", ""},
    {6, 0, 0, {0, 0, 0}, 3, 30, "Metres", "0-63", 0, "Reference of Position starboard of ship's port", ""},
    {6, 0, 0, {0, 0, 0}, 3, 31, "Metres", "0-63", 0, "Reference of Position port of ship's starboard", ""},
    {6, 0, 0, {0, 0, 0}, 15, 32, "Seconds", "0-59", 0, "Time Stamp", "60 not available"},
    {7, 0, 0, {0, 0, 0}, 0, 33, "", "", 0, "7 Bits", ""},
    {8, 0, -1, {0, 0, 0}, 4, 34, "Metres", "0-25.5", 0, "Ships's Draft", ""},
    {8, 0, 0, {0, 0, 0}, 0, 35, "", "", 0, "8 Bits", ""},
    {8, 0, 0, {0, 0, 0}, 13, 36, "Encoded Deg/min", "-127 to +127", 1, "ROT", "-128 not available"},
    {8, 0, 0, {0, 0, 0}, 4, 37, "", "1-255", 0, "Type of ship and cargo type", ""},
    {9, 0, 0, {0, 0, 0}, 0, 38, "", "", 0, "ETA Date (Month, day)", ""},
    {9, 0, 0, {0, 0, 0}, 0, 39, "", "", 0, "9 Bits", ""},
    {9, 1, 0, {0, 0, 0}, 7, 40, "Degrees", "0-359", 0, "True Heading", "511 not available"},
    {9, 0, 0, {0, 0, 0}, 3, 41, "Metres", "0-511", 0, "Reference of Position Aft of ship's bow", ""},
    {9, 0, 0, {0, 0, 0}, 3, 42, "Metres", "0-511", 0, "Reference of Position Fore of ship's stern", ""},
    {10, 12, -1, {0, 0, 0}, 14, 43, "Knots", "0-102.2", 0, "SOG", "1023 not available"},
    {10, 0, 0, {0, 0, 0}, 0, 44, "", "", 0, "10 Bits", ""},
    {10, 12, 0, {0, 0, 0}, 14, 45, "Knots", "0-1022", 0, "SOG", "1-knot steps; 1023 not available"},
    {11, 0, 0, {0, 0, 0}, 6, 46, "", "0-1536", 0, "ETA Time (Hour, Minute)", ""},
    {11, 0, 0, {0, 0, 0}, 0, 47, "", "", 0, "11 Bits", ""},
    {12, 1, -1, {0, 0, 0}, 2, 48, "Degrees", "0-359.9", 0, "COG", "3600 not available"},
    {12, 0, 0, {0, 0, 0}, 1, 49, "Metres", "0-4094", 0, "Altitude (derived from GNSS)", "4095 not available"},
    {12, 0, 0, {0, 0, 0}, 0, 50, "", "", 0, "12 Bits", ""},
    {13, 0, 0, {0, 0, 0}, 0, 51, "", "", 0, "13 Bits", ""},
    {14, 0, 0, {0, 0, 0}, 0, 52, "", "", 0, "14 Bits", ""},
    {15, 0, 0, {0, 0, 0}, 0, 53, "", "", 0, "15 Bits", ""},
    {16, 0, 0, {0, 0, 0}, 0, 54, "", "", 0, "16 Bits", ""},
    {17, 0, 0, {0, 0, 0}, 0, 55, "", "", 0, "UTC Time", ""},
    {19, 0, 0, {0, 0, 0}, 0, 56, "", "", 0, "Communication State", ""},
    {23, 0, 0, {0, 0, 0}, 0, 57, "", "", 0, "UTC Date", ""},
    {27, 2, -4, {0, 0, 0}, 9, 58, "Minutes", "\xB1" "90\xB0", 1, "Latitude", "91 degrees not available"},
    {28, 2, -4, {0, 0, 0}, 10, 59, "Minutes", "\xB1" "180\xB0", 1, "Longitude", "181 degrees not available"},
    {30, 0, 0, {0, 0, 0}, 8, 60, "", "1-999999999", 0, "User ID (MMSI)", ""},
    {30, 0, 0, {0, 0, 0}, 8, 61, "", "1-999999999", 0, "IMO Number", ""},
    {30, 0, 0, {0, 0, 0}, 8, 62, "", "1-999999999", 0, "User ID (MMSI)", "Destination"},
    {42, 0, 0, {0, 0, 0}, 0, 63, "", "7 characters", 0, "Call sign", ""},
    {42, 0, 0, {0, 0, 0}, 0, 64, "", "7 characters", 0, "AIS Vendor ID", ""},
    {120, 0, 0, {0, 0, 0}, 0, 65, "", "20 characters", 0, "Aid to navigation name", ""},
    {120, 0, 0, {0, 0, 0}, 0, 66, "", "20 characters", 0, "Destination", ""},
    {120, 0, 0, {0, 0, 0}, 0, 67, "", "20 characters", 0, "Name", ""},
    {255, 0, 0, {0, 0, 0}, 0, 68, "", "", 0, "Text Field", "Six-bit text, variable length"},
};

// Widths in bits of the consecutive fields of the proprietary message, lowest bit first. They add
// up to 64, the eight data bytes of a single frame, so widening one field means narrowing another.
// The first three (11, 2 and 3 bits) fill the two bytes with which a proprietary NMEA 2000 message
// begins: manufacturer code, reserved bits and industry group. Positions are not stored but summed
// by bitOffsetOfField, so a changed width moves every later field.
const uint8_t kProprietaryFieldBits[kProprietaryFieldCount] = {11, 2, 3, 8, 1, 3, 3,
                                                               1,  3, 3, 2, 3, 10, 11};

// Goes from the message entry through its row in the PGN dictionary to the PGN number. The result
// 0 means that there is none, either because no message was given or because the dictionary has no
// such row. The result of findAisMessage can therefore be passed in without a check.
uint32_t aisMessagePgn(const AisMessageEntry* message) {
  // The null test has to come first, since pgnRow is read from the message itself.
  const PgnEntry* entry = message != nullptr ? getPgnEntryByIndex(message->pgnRow) : nullptr;
  return entry != nullptr ? entry->pgn : 0;
}

// Scans the table from the top and returns the first entry with this ID. Only message 24 has two
// entries, part A directly followed by part B, and the part number chooses between them: (24, 0)
// gives part A and (24, 1) part B. For other messages the part has no effect, so (5, 1) still
// gives message 5. The pointer refers to the constant table and stays valid for the whole run.
const AisMessageEntry* findAisMessage(uint32_t messageId, uint32_t part) {
  for (uint32_t i = 0; i < kAisMessageCount; ++i) {
    if (kAisMessages[i].messageId != messageId) continue;
    // Part B is recognised as the next row with the same ID, so the two rows of message 24 must
    // remain neighbours and in this order. The bound is tested before the next row is read, which
    // matters for message 27 in the last row. Only the value 1 selects part B; a part of 2 or 3
    // falls through to part A.
    if (part == 1 && i + 1 < kAisMessageCount && kAisMessages[i + 1].messageId == messageId) {
      return &kAisMessages[i + 1];
    }
    return &kAisMessages[i];
  }
  // An ID without an entry, such as 28, ends here, and callers have to handle the null.
  return nullptr;
}

// Moves the cursor to the field at this index, counted from zero within its message, and looks up
// everything a converter needs for it: the layout row, the field type and the dictionary entry of
// its data type. The message in the cursor is read but never changed, so the fields can be
// selected in any order. The index is checked against the end of the whole layout table, while the
// number of rows that belong to the message is in its own entry; for message 4, index 11 is the
// last field and index 12 is already row 28, where message 5 begins.
void selectRepositoryItem(AisLayoutCursor* cursor, uint32_t index) {
  // Without a message there is no first row to count from. The cursor is left as it was, including
  // whatever row it pointed to before.
  if (cursor->message == nullptr) return;
  // Message 18 starts at row 103, so its index 4 is row 107, the speed over ground. Messages
  // without a layout of their own, such as 10 or 15, have first row 0 and so count from the rows
  // of message 1.
  const uint32_t row = uint32_t{cursor->message->firstLayoutRow} + index;
  // Past the end of the table all three pointers are cleared together, so that no field of an
  // earlier selection remains. A null row thus tells the caller that nothing is selected.
  if (row >= kAisLayoutCount) {
    cursor->row = nullptr;
    cursor->fieldType = nullptr;
    cursor->entry = nullptr;
    return;
  }
  cursor->row = &kAisLayouts[row];
  // The type number is checked before it is used as an index, so a row with a number outside the
  // type table gets a null type while its row pointer stays set. For row 107 the type is 43: ten
  // bits in steps of 0.1 knot.
  cursor->fieldType = cursor->row->fieldType < kAisFieldTypeCount
                          ? &kAisFieldTypes[cursor->row->fieldType]
                          : nullptr;
  // The layout row holds only the data type's ID. It is turned into a repository data type first
  // and then into the dictionary entry. The references to stern and to port carry RD_NONE here.
  cursor->entry = reposDictionaryEntry(getRepositoryDataType(cursor->row->dataType));
}

// Prepares the sink for one AIS message and opens the converter session in the given slot. The
// message entry, the first field and the binary flag are all in the sink before
// openConverterSession is called. If the message is unknown, the sink is reset and no session is
// opened.
void beginAisSession(FieldEventSink* sink, uint8_t slot, uint32_t messageId, uint32_t part,
                     bool binaryOnly) {
  // ID and part are stored before the lookup, so they are written for an unknown message too, just
  // before the reset. The sink keeps only eight bits of each, but the lookup below uses the full
  // values: an ID of 257 would be stored as 1 and still find no entry.
  sink->ais.messageId = static_cast<uint8_t>(messageId);
  sink->ais.variant = static_cast<uint8_t>(part);
  const AisMessageEntry* message = findAisMessage(messageId, part);
  // This test must come before the cursor is built. With a null message selectRepositoryItem would
  // return without selecting a field, and the session would open on an empty cursor.
  if (message == nullptr) {
    sinkReset(sink);
    return;
  }
  // The whole cursor is replaced, so no row, type or dictionary entry of the previous message is
  // carried over. The message has to be set here because the selection that follows counts from
  // its first row.
  sink->ais.layout = AisLayoutCursor{message, nullptr, nullptr, nullptr};
  // Every layout begins with the message ID, so the cursor starts on that six-bit field.
  selectRepositoryItem(&sink->ais.layout, 0);
  sink->ais.binaryOnly = binaryOnly ? 1 : 0;
  // The stream kind stays what the last end left (AIS).
  openConverterSession(sink, slot, kConverterAis, sink->streamKind);
}

// Returns the position of the first bit of field i in the proprietary message, with fields counted
// from zero. It adds the widths of all the fields before it: field 5 starts at 11+2+3+8+1 = 25 and
// field 12 at 43. The result 0 is correct for field 0 but is also returned for an index outside
// the table, so a caller that needs to tell them apart must check the index itself.
uint32_t bitOffsetOfField(uint32_t i) {
  // The upper bound keeps the result within the message: an index of 14 would otherwise give 64,
  // one bit past the last. Field 0 has nothing before it, and leaving early gives the same 0 as
  // the empty loop would.
  if (i < 1 || i >= kProprietaryFieldCount) return 0;
  uint32_t bits = 0;
  // The field's own width is not added, because the loop stops before i. The last field, 13,
  // therefore starts at bit 53 and its 11 bits end exactly at bit 63.
  for (uint32_t k = 0; k < i; ++k) bits += kProprietaryFieldBits[k];
  return bits;
}

}  // namespace Pelorvane

"""The repository side of the NMEA 2000 dictionary tables, used by gen_n2k_tables.py: the
repository data-type rows, their reference value sets and the links from PGN fields to them.

The ids and names come from nmea/nmea2000/ReposDataType.h (the one list of them). Each stored
data type keeps its values in the scale of one dictionary entry; that entry is the one of its
first linked field unless SCALE_SOURCES names another field (or a fixed dictionary index).
"""

import os
import re

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
ENUM_HEADER = os.path.join(ROOT, 'nmea', 'nmea2000', 'ReposDataType.h')

STORED = 121          # ids 0..120 have slots in the value stores
DD_NONE = 1023        # all ten index bits set: no dictionary entry

FLAG_STAGING = 1      # the NMEA 0183 store keeps a second bank
FLAG_NOT_STORED = 2   # every row from 121 on
FLAG_BIT_FLAGS = 4    # the value is a set of flags: missing bytes and no data are 0

# ---------------------------------------------------------------- value sets

VALUE_SETS = [
    [(255, "Special 'Null' reference detail value", '')],
    [(0, 'True', ''), (1, 'Magnetic', '')],
    [(0, 'Fuel', ''), (1, 'Fresh Water', ''), (2, 'Waste Water', ''), (3, 'Live Well Water', ''),
     (4, 'Oil', ''), (5, 'Black Water (Sewage)', ''), (6, 'Fuel (Gasoline)', '')],
    [(0, 'Inside', ''), (1, 'Outside', ''), (2, 'Reserved', '')],
    [(0, 'Sea Temperature', ''), (1, 'Outside Temperature', ''), (2, 'Inside Temperature', ''),
     (3, 'Engine Room Temperature', ''), (4, 'Main Cabin Temperature', ''),
     (5, 'Live Well Temperature', ''), (6, 'Bait Well Temperature', ''),
     (7, 'Refrigeration Temperature', ''), (8, 'Heating System Temperature', ''),
     (9, 'Dew Point Temperature', ''), (10, 'Wind Chill Temperature, Apparent', ''),
     (11, 'Wind Chill Temperature, Theoretical', ''), (12, 'Heat Index Temperature', ''),
     (13, 'Freezer Temperature', ''), (14, 'Exhaust Gas Temperature', '')],
    [(0, 'Theoretical Wind (ground referenced, referenced to True North; calculated using '
         'COG/SOG)', 'Wind over the ground, its direction from true north'),
     (1, 'Theoretical Wind (ground referenced, referenced to Magnetic North; calculated using '
         'COG/SOG)', 'Wind over the ground, its direction from magnetic north'),
     (2, 'Apparent Wind (relative to the vessel centerline)',
      'Wind felt on board, its angle from the bow'),
     (3, 'Theoretical (Calculated to Centerline of the vessel, referenced to ground; calculated '
         'using COG/SOG)', 'Wind over the ground, its angle from the bow'),
     (4, 'Theoretical (Calculated to Centerline of the vessel, referenced to water; calculated '
         'using Heading/Speed through Water)', 'Wind over the water, its angle from the bow')],
]

VALUE_SET_OF = {7: 1, 8: 1, 9: 1, 70: 1, 71: 1, 84: 1, 115: 1, 45: 2, 93: 2, 72: 3, 94: 4,
                105: 5, 106: 5}

# ---------------------------------------------------------------- row rules

SIZE_8 = {1, 73, 75}
SIZE_18 = {44}
# The tank capacity is a 32-bit field in our dictionary, so its type holds 4 bytes, not 2.
SIZE_4 = set(range(12, 22)) | {23, 39, 46, 67, 80, 93, 100, 102, 104, 108, 109, 110, 111, 112,
                                118}
SIZE_1 = {2, 10, 33, 34, 38, 48, 49, 50, 51, 52, 54, 55, 56, 57, 62, 65, 66, 69, 78, 95, 96, 97,
          113, 115, 116, 117, 119, 120}


def stored_size(i):
    if i == 0:
        return 0
    for size, ids in ((8, SIZE_8), (18, SIZE_18), (4, SIZE_4), (1, SIZE_1)):
        if i in ids:
            return size
    return 2


def flags_of(i):
    flags = 0
    if i in (27, 28, 96, 221, 240, 241, 242):
        flags |= FLAG_BIT_FLAGS
    if i == 51 or 63 <= i <= 68:
        flags |= FLAG_STAGING
    if i >= STORED:
        flags |= FLAG_NOT_STORED
    return flags


def count_type_of(i):
    if 60 <= i <= 62:
        return 49
    if 63 <= i <= 68:
        return 51
    return 0


def min_slots_of(i):
    if 24 <= i <= 44 or 96 <= i <= 99:
        return 3
    if i == 82:
        return 2
    if 60 <= i <= 62:
        return 4
    if 63 <= i <= 69:
        return 18
    return 1


def group_of(i, name):
    if 4 <= i <= 6:
        return 'DC'
    if 12 <= i <= 16:
        return 'Datum'
    if 24 <= i <= 44:
        return 'Engine'
    if i in (45, 93):
        return 'Fluid'
    if i == 49 or 60 <= i <= 62:
        return 'GNSS_RefStations'
    if i == 51 or 63 <= i <= 69 or i in (116, 117):
        return 'GNSS_Sats'
    if 46 <= i <= 59 or 145 <= i <= 151:
        return 'GNSS'
    if 96 <= i <= 99:
        return 'Transmission'
    if i in (71, 120):
        return 'HTC'
    if 152 <= i <= 177:
        return 'DSC'
    if i >= 178:
        return 'AIS'
    return ''


WORD_FIXES = {'WGS84': 'WGS84', 'GNSS': 'GNSS', 'HDOP': 'HDOP', 'PDOP': 'PDOP', 'TDOP': 'TDOP',
              'VDOP': 'VDOP', 'UTC': 'UTC', 'ETA': 'ETA', 'COG': 'COG', 'SOG': 'SOG', 'XTE': 'XTE',
              'VIN': 'VIN', 'RPM': 'RPM', 'PRN': 'PRN', 'SNR': 'SNR', 'SVs': 'SVs', 'DSC': 'DSC',
              'AIS': 'AIS', 'MMSI': 'MMSI', 'IMO': 'IMO', 'DTE': 'DTE',
              'RMS': 'RMS', 'ID': 'ID', 'AToN': 'AToN', 'AtoN': 'AtoN', 'PRES': 'PRES', 'EPF': 'EPF',
              'EOS': 'EOS', 'RAIM': 'RAIM', 'NONE': 'None'}
KEEP_TOGETHER = sorted(WORD_FIXES, key=len, reverse=True)


# Descriptions that read otherwise than the name's words; users see them in the analogue
# channels' parameter lists and the custom gauge files store them.
DESCRIPTIONS = {
    'RD_NONE': 'Default - no datatype specified',
    'RD_EngineOilTemp': 'Engine Oil Temperature',
    'RD_EngineSpeedRPM': 'Engine Speed, RPM',
    'RD_EngineTemp': 'Engine Temperature',
    'RD_EngineTiltTrim': 'Engine Tilt/Trim',
    'RD_TransmissionOilTemp': 'Transmission Oil Temperature',
}


def description_of(name):
    """'RD_EngineBoostPressure' -> 'Engine Boost Pressure'."""
    if name in DESCRIPTIONS:
        return DESCRIPTIONS[name]
    body = name[3:]
    words = []
    for part in body.split('_'):
        i = 0
        while i < len(part):
            for keep in KEEP_TOGETHER:
                if part.startswith(keep, i):
                    words.append(WORD_FIXES[keep])
                    i += len(keep)
                    break
            else:
                m = re.match(r'[A-Z]?[a-z]*\d*|\d+', part[i:])
                chunk = m.group(0) or part[i]
                words.append(chunk)
                i += len(chunk)
    return ' '.join(w for w in words if w)


# ---------------------------------------------------------------- links

# (PGN, field number, data type, modifier field or None for the PGN's reference field when the
# type has a value set, instance field or None for the PGN's instance field)
M = None
LINKS = [
    (126992, 1, 'RD_TimeSource', M, M),
    (126992, 3, 'RD_Date', M, M),
    (126992, 4, 'RD_UTC', M, M),
    (127237, 10, 'RD_HeadingToSteer', M, M),
    (127245, 4, 'RD_RudderAngle', M, M),
    (127250, 1, 'RD_HeadingSensor', M, M),
    (127250, 2, 'RD_MagneticDeviation', M, M),
    (127250, 3, 'RD_MagneticVariation', M, M),
    (127251, 1, 'RD_RateOfTurn', M, M),
    (127257, 1, 'RD_Yaw', M, M),
    (127257, 2, 'RD_Pitch', M, M),
    (127257, 3, 'RD_Roll', M, M),
    (127258, 1, 'RD_VariationSource', M, M),
    (127258, 4, 'RD_MagneticVariation', M, M),
    (127488, 1, 'RD_EngineSpeedRPM', M, M),
    (127488, 2, 'RD_EngineBoostPressure', M, M),
    (127488, 3, 'RD_EngineTiltTrim', M, M),
    (127489, 1, 'RD_EngineOilPressure', M, M),
    (127489, 2, 'RD_EngineOilTemp', M, M),
    (127489, 3, 'RD_EngineTemp', M, M),
    (127489, 4, 'RD_EngineAlternatorPotential', M, M),
    (127489, 5, 'RD_EngineFuelRate', M, M),
    (127489, 6, 'RD_EngineTotalHours', M, M),
    (127489, 7, 'RD_EngineCoolantPressure', M, M),
    (127489, 8, 'RD_EngineFuelPressure', M, M),
    (127489, 10, 'RD_EngineDiscreteStatus1', M, M),
    (127489, 11, 'RD_EngineDiscreteStatus2', M, M),
    (127489, 12, 'RD_EnginePercentLoad', M, M),
    (127489, 13, 'RD_EnginePercentTorque', M, M),
    (127493, 1, 'RD_TransmissionGear', M, M),
    (127493, 3, 'RD_TransmissionOilPressure', M, M),
    (127493, 4, 'RD_TransmissionOilTemp', M, M),
    (127493, 5, 'RD_TransmissionDiscreteStatus', M, M),
    (127497, 1, 'RD_EngineTripFuelUsed', M, M),
    (127497, 2, 'RD_EngineTripFuelRateAverage', M, M),
    (127497, 3, 'RD_EngineTripFuelEconomy', M, M),
    (127497, 4, 'RD_EngineTripFuelEconomyInst', M, M),
    (127498, 1, 'RD_EngineRatedSpeed', M, M),
    (127498, 2, 'RD_EngineVIN', M, M),
    (127505, 2, 'RD_FluidLevel', M, M),
    (127505, 3, 'RD_TankCapacity', M, M),
    (127508, 1, 'RD_BatteryVoltage', M, M),
    (127508, 2, 'RD_BatteryCurrent', M, M),
    (127508, 3, 'RD_BatteryCaseTemp', M, M),
    (128259, 1, 'RD_SpeedWaterReferenced', M, M),
    (128259, 2, 'RD_SpeedGroundLongitudinal', M, M),
    (128267, 1, 'RD_WaterDepth', M, M),
    (128267, 2, 'RD_WaterDepthOffset', M, M),
    (128267, 3, 'RD_WaterDepthRange', M, M),
    (128275, 2, 'RD_DistanceWaterRefTotal', M, M),
    (128275, 3, 'RD_DistanceWaterRefSinceReset', M, M),
    (129025, 0, 'RD_LatitudeWGS84', M, M),
    (129025, 1, 'RD_LongitudeWGS84', M, M),
    (129026, 3, 'RD_COG', M, M),
    (129026, 4, 'RD_SOG', M, M),
    (129029, 1, 'RD_Date', M, M),
    (129029, 2, 'RD_UTC', M, M),
    (129029, 3, 'RD_LatitudeWGS84', M, M),
    (129029, 4, 'RD_LongitudeWGS84', M, M),
    (129029, 5, 'RD_AltitudeWGS84', M, M),
    (129029, 6, 'RD_GNSSSystemType', M, M),
    (129029, 7, 'RD_GNSSQualityMethod', M, M),
    (129029, 8, 'RD_GNSSIntegrity', M, M),
    (129029, 10, 'RD_GNSSNumSVsInUse', M, M),
    (129029, 11, 'RD_GNSSHDOP', M, M),
    (129029, 12, 'RD_GNSSPDOP', M, M),
    (129029, 13, 'RD_GNSSGeoidalSeparation', M, M),
    (129029, 14, 'RD_GNSS_NumDiffRefStations', M, M),
    (129029, 15, 'RD_GNSS_DiffRefStationType', M, M),
    (129029, 16, 'RD_GNSS_DiffRefStationID', M, M),
    (129029, 17, 'RD_GNSS_DiffRefStationAge', M, M),
    (129033, 0, 'RD_Date', M, M),
    (129033, 1, 'RD_UTC', M, M),
    (129033, 2, 'RD_LocalTimeOffset', M, M),
    (129044, 0, 'RD_DatumLocalCode', M, M),
    (129044, 1, 'RD_DatumLatitudeDelta', M, M),
    (129044, 2, 'RD_DatumLongitudeDelta', M, M),
    (129044, 3, 'RD_DatumAltitudeDelta', M, M),
    (129044, 4, 'RD_DatumReferenceCode', M, M),
    (129283, 1, 'RD_XTEPosMode', M, M),
    (129283, 4, 'RD_XTE', M, M),
    (129284, 1, 'RD_DistanceToDestWpt', M, M),
    (129284, 3, 'RD_PerpendicularCrossed', M, M),
    (129284, 4, 'RD_ArrivalCircleEntered', M, M),
    (129284, 5, 'RD_CalculationType', M, M),
    (129284, 6, 'RD_ETATime', M, M),
    (129284, 7, 'RD_ETADate', M, M),
    (129284, 8, 'RD_BearingOriginToDestWpt', M, M),
    (129284, 9, 'RD_BearingToDestWpt', M, M),
    (129284, 10, 'RD_WptIDOrigin', M, M),
    (129284, 11, 'RD_WptIDDest', M, M),
    (129284, 12, 'RD_WptDestLatitudeWGS84', M, M),
    (129284, 13, 'RD_WptDestLongitudeWGS84', M, M),
    (129284, 14, 'RD_WptClosingVelocity', M, M),
    (129291, 3, 'RD_SetDriftDir', M, M),
    (129291, 4, 'RD_SetDriftSpeed', M, M),
    (129539, 1, 'RD_GNSSSetMode', M, M),
    (129539, 2, 'RD_GNSSOpMode', M, M),
    (129539, 4, 'RD_GNSSHDOP', M, M),
    (129539, 5, 'RD_GNSSVDOP', M, M),
    (129539, 6, 'RD_GNSSTDOP', M, M),
    (129540, 1, 'RD_GNSSRangeResidualMode', M, M),
    (129540, 3, 'RD_GNSSNumSVsInView', M, M),
    (129540, 4, 'RD_GNSS_SatPRN', M, M),
    (129540, 5, 'RD_GNSS_SatElevation', M, M),
    (129540, 6, 'RD_GNSS_SatAzimuth', M, M),
    (129540, 7, 'RD_GNSS_SatSNR', M, M),
    (129540, 8, 'RD_GNSS_SatRangeResidual', M, M),
    (129540, 9, 'RD_GNSS_SatPRNStatus', M, M),
    (129545, 1, 'RD_GNSSIntegrity', M, M),
    (129547, 1, 'RD_GNSSPRES_RMSStdDevRange', M, M),
    (129547, 2, 'RD_GNSSPRES_StdDevMajorErrorEllipse', M, M),
    (129547, 3, 'RD_GNSSPRES_StdDevMinorErrorEllipse', M, M),
    (129547, 4, 'RD_GNSSPRES_OrientationErrorEllipse', M, M),
    (129547, 5, 'RD_GNSSPRES_StdDevLatitudeError', M, M),
    (129547, 6, 'RD_GNSSPRES_StdDevLongitudeError', M, M),
    (129547, 7, 'RD_GNSSPRES_StdDevAltitudeError', M, M),
    (129808, 0, 'RD_DSC_FormatSymbol', M, M),
    (129808, 1, 'RD_DSC_CategorySymbol', M, M),
    (129808, 2, 'RD_DSC_MessageAddress', M, M),
    (129808, 3, 'RD_DSC_NatureOfDistressOrFirstTelecommand', M, M),
    (129808, 4, 'RD_DSC_SubsequentCommunicationOrSecondTelecommand', M, M),
    (129808, 5, 'RD_DSC_ProposedRxFreqOrChannel', M, M),
    (129808, 6, 'RD_DSC_ProposedTxFreqOrChannel', M, M),
    (129808, 7, 'RD_DSC_TelephoneNumber', M, M),
    (129808, 8, 'RD_DSC_LatitudeOfVesselReported', M, M),
    (129808, 9, 'RD_DSC_LongitudeOfVesselReported', M, M),
    (129808, 10, 'RD_DSC_UTCTimeOfPosition', M, M),
    (129808, 11, 'RD_DSC_MMSIOfShipInDistress', M, M),
    (129808, 12, 'RD_DSC_EosSymbol', M, M),
    (129808, 13, 'RD_DSC_ExpansionEnabled', M, M),
    (129808, 15, 'RD_DSC_CallingRxFrequencyOrChannel', M, M),
    (129808, 16, 'RD_DSC_CallingTxFrequencyOrChannel', M, M),
    (129808, 17, 'RD_DSC_TimeOfRxOrTx', M, M),
    (129808, 18, 'RD_DSC_DateOfRxOrTx', M, M),
    (129808, 19, 'RD_DSC_EquipmentAssignedMessageID', M, M),
    (129808, 20, 'RD_DSC_ExpansionFieldSymbol', M, M),
    (129808, 21, 'RD_DSC_ExpansionFieldData', M, M),
    (130306, 1, 'RD_WindSpeed', M, M),
    (130306, 2, 'RD_WindDirection', M, M),
    # Water and outside air temperature carry their reference by field (keys 0 and 1).
    (130310, 1, 'RD_Temperature', 255, M),
    (130310, 2, 'RD_Temperature', 255, M),
    (130310, 3, 'RD_AtmosphericPressure', M, M),
    (130311, 3, 'RD_Temperature', 1, M),
    (130311, 4, 'RD_Humidity', 2, M),
    (130311, 5, 'RD_AtmosphericPressure', M, M),
    (130312, 3, 'RD_Temperature', M, M),
    (130313, 3, 'RD_Humidity', 2, M),
    (130316, 3, 'RD_Temperature', M, M),
    (130577, 4, 'RD_COG', 1, M),
    (130577, 5, 'RD_SOG', M, M),
    (130577, 7, 'RD_SpeedWaterReferenced', M, M),
    (130578, 0, 'RD_SpeedWaterLongitudinal', M, M),
    (130578, 1, 'RD_SpeedWaterTransverse', M, M),
    (130578, 2, 'RD_SpeedGroundLongitudinal', M, M),
    (130578, 3, 'RD_SpeedGroundTransverse', M, M),
    (130578, 4, 'RD_SpeedWaterTransverseStern', M, M),
    (130578, 5, 'RD_SpeedGroundTransverseStern', M, M),
]

# The AIS PGNs: field name -> data type, shared by every AIS PGN that has the field; a PGN's own
# entry wins (keyed by field number).
AIS_PGNS = [129038, 129039, 129040, 129041, 129793, 129794, 129795, 129796, 129797, 129798,
            129801, 129802, 129809, 129810, 129811, 129812]
AIS_BY_NAME = {
    'Message ID': 'RD_AIS_MessageID', 'Repeat Indicator': 'RD_AIS_RepeatIndicator',
    'User ID': 'RD_AIS_UserID', 'Source ID': 'RD_AIS_UserID',
    'Longitude': 'RD_AIS_LongitudeWGS84', 'Latitude': 'RD_AIS_LatitudeWGS84',
    'Position Accuracy': 'RD_AIS_PositionAccuracy', 'RAIM': 'RD_AIS_RAIMFlag',
    'Time Stamp': 'RD_AIS_TimeStamp', 'COG': 'RD_AIS_COG', 'SOG': 'RD_AIS_SOG',
    'Communication State': 'RD_AIS_CommunicationState',
    'AIS Transceiver information': 'RD_AIS_TransceiverInfo', 'Heading': 'RD_AIS_HeadingTrue',
    'True Heading': 'RD_AIS_HeadingTrue', 'Rate of Turn': 'RD_AIS_RateOfTurn',
    'Nav Status': 'RD_AIS_NavStatus', 'Special Maneuver Indicator': 'RD_AIS_SpecialManoeuvre',
    'Type of ship': 'RD_AIS_ShipOrCargoType', 'GNSS type': 'RD_AIS_EPFDeviceType',
    'Position Fixing Device Type': 'RD_AIS_EPFDeviceType', 'Length': 'RD_AIS_Length',
    'Length/Diameter': 'RD_AIS_Length', 'Beam': 'RD_AIS_Beam', 'Beam/Diameter': 'RD_AIS_Beam',
    'Position reference from Starboard': 'RD_AIS_PositionRefStarboard',
    'Position Reference from Starboard Edge': 'RD_AIS_PositionRefStarboard',
    'Position reference from Bow': 'RD_AIS_PositionRefAft',
    'Position Reference from True North Facing Edge': 'RD_AIS_PositionRefAft',
    'Name': 'RD_AIS_Name', 'DTE': 'RD_AIS_DTE', 'AIS mode': 'RD_AIS_ModeFlag',
    'AtoN Type': 'RD_AIS_AToNType', 'Off Position Indicator': 'RD_AIS_OffPositionIndicator',
    'Virtual AtoN Flag': 'RD_AIS_VirtualAtoNFlag', 'Assigned Mode Flag': 'RD_AIS_AssignedModeFlag',
    'AtoN Status': 'RD_AIS_AtoNStatus', 'AtoN Name': 'RD_AIS_AToNName',
    'Position Time': 'RD_AIS_PositionTime', 'Position Date': 'RD_AIS_PositionDate',
    'IMO number': 'RD_AIS_IMO_ID', 'Callsign': 'RD_AIS_CallSign', 'ETA Date':
    'RD_AIS_EstimatedArrivalDate', 'ETA Time': 'RD_AIS_EstimatedArrivalTime', 'Draft':
    'RD_AIS_Draft', 'Destination': 'RD_AIS_Destination', 'AIS version indicator':
    'RD_AIS_Version', 'Sequence Number': 'RD_AIS_SequenceNumber', 'Destination ID':
    'RD_AIS_DestID1', 'Retransmit flag': 'RD_AIS_RetransmitFlag',
    'Number of Bits in Binary Data Field': 'RD_AIS_BinaryDataFieldSize1',
    'Altitude': 'RD_AIS_Altitude', 'Safety Related Text': 'RD_AIS_SafetyRelatedText',
    'Vendor ID': 'RD_AIS_VendorID', 'Mothership User ID': 'RD_AIS_MotherMMSI',
    'Unit type': 'RD_AIS_ClassBUnitFlag', 'Integrated Display': 'RD_AIS_ClassBDisplayFlag',
    'DSC': 'RD_AIS_ClassBDSCFlag', 'Band': 'RD_AIS_ClassBBandFlag',
    'Can handle Msg 22': 'RD_AIS_ClassBMsg22Flag',
    'AIS communication state': 'RD_AIS_CommStateSelFlag',
}
# Spare and regional bits, by PGN and field number, to the layout's spare rows; the binary data
# fields, which the engine writes from NMEA 0183 (on input the size field before them delivers
# their bytes).
AIS_BY_FIELD = {
    (129038, 17): 'RD_AIS_SpareBits1',
    (129039, 13): 'RD_AIS_SpareBits1', (129039, 14): 'RD_AIS_SpareBits2',
    (129040, 10): 'RD_AIS_SpareBits1', (129040, 11): 'RD_AIS_SpareBits2',
    (129040, 24): 'RD_AIS_SpareBits3',
    (129041, 16): 'RD_AIS_SpareBits1',
    (129795, 11): 'RD_AIS_BinaryDataField1',
    (129796, 5): 'RD_AIS_SpareBits1', (129796, 7): 'RD_AIS_DestID1_SeqNum',
    (129797, 5): 'RD_AIS_SpareBits2', (129797, 7): 'RD_AIS_BinaryDataField1',
    (129798, 13): 'RD_AIS_SpareBits1', (129798, 15): 'RD_AIS_SpareBits2',
    (129801, 9): 'RD_AIS_SpareBits1', (129802, 5): 'RD_AIS_SpareBits1',
    (129810, 12): 'RD_AIS_SpareBits1',
    (129811, 5): 'RD_AIS_DestinationIndicator', (129811, 6): 'RD_AIS_BinaryDataFlag',
    (129811, 9): 'RD_AIS_BinaryDataField1',
    (129812, 5): 'RD_AIS_DestinationIndicator', (129812, 6): 'RD_AIS_BinaryDataFlag',
    (129812, 8): 'RD_AIS_CommStateSelFlag', (129812, 11): 'RD_AIS_BinaryDataFieldSize1',
    (129812, 12): 'RD_AIS_BinaryDataFieldSize2', (129812, 13): 'RD_AIS_BinaryDataFieldSize3',
    (129812, 14): 'RD_AIS_BinaryDataFieldSize4', (129812, 15): 'RD_AIS_BinaryDataFieldSize5',
    (129812, 16): 'RD_AIS_BinaryDataField1',
}

# Where a type's scale comes from when its first link is not the field to take it from, or when
# it has no link: (PGN, field number) or ('dd', dictionary index).
SCALE_SOURCES = {
    'RD_LatitudeWGS84': (129029, 3), 'RD_LongitudeWGS84': (129029, 4),
    'RD_DistanceTotal': (128275, 2), 'RD_DistanceSinceReset': (128275, 3),
    'RD_GNSS_SatSolutionLookup': (129540, 3), 'RD_UTCLocalOffset': (129033, 2),
    'RD_HeadingPosMode': (129283, 1), 'RD_GNSS_SatelliteId': (129540, 4),
    'RD_GNSS_SignalId': (129540, 4), 'RD_ArrivalCircleRadius': (129284, 1),
    'RD_DirectionToSteer': (127237, 8),
    'RD_DSC_CommunicationTypeOrSecondTelecommand': (129808, 4),
    'RD_DSC_TimeOrTelephoneNumber': (129808, 7), 'RD_DSC_PositionOrChannelFrequency': (129808, 5),
    'RD_DSC_NatureOfDistress': (129808, 3), 'RD_DSC_DataSetText': (129808, 7),
    'RD_AIS_BinaryDataFlag': (129795, 8), 'RD_AIS_DestinationIndicator': (129795, 8),
    'RD_AIS_DestID2': (129795, 6), 'RD_AIS_DestID3': (129795, 6), 'RD_AIS_DestID4': (129795, 6),
    'RD_AIS_DestID2_SeqNum': (129795, 5), 'RD_AIS_DestID3_SeqNum': (129795, 5),
    'RD_AIS_DestID4_SeqNum': (129795, 5),
    'RD_AIS_BinaryDataFieldSize2': (129795, 10), 'RD_AIS_BinaryDataFieldSize3': (129795, 10),
    'RD_AIS_BinaryDataFieldSize4': (129795, 10), 'RD_AIS_BinaryDataFieldSize5': (129795, 10),
    'RD_AIS_MessagePartNum': (129795, 5), 'RD_AIS_AltitudeSensor': ('dd', 433),
    'RD_AIS_unused4': ('dd', 308), 'RD_AIS_unused6': ('dd', 308),
    'RD_AIS_UTC_Date': (129793, 11), 'RD_AIS_UTC_Time': (129793, 8),
    'RD_AIS_CommStateSelFlag': (129039, 21),
}

# Fields whose value only counts the repetitions that follow; they do not count as filled.
COUNT_ITEMS = {'RD_GNSS_NumDiffRefStations', 'RD_GNSSNumSVsInView'}


def read_enum(path=ENUM_HEADER):
    names = {}
    with open(path, encoding='ascii') as fh:
        for m in re.finditer(r'^\s*(RD_\w+)\s*=\s*(\d+),', fh.read(), re.M):
            names[int(m.group(2))] = m.group(1)
    if sorted(names) != list(range(255)):
        raise SystemExit('%s must list the ids 0..254 once each' % path)
    return [names[i] for i in range(255)]


def all_links(fields):
    """Link rows as dicts, sorted by PGN and field number."""
    by_pgn = {}
    for f in fields:
        by_pgn.setdefault(f['pgn'], {})[f['number']] = f
    rows = [tuple(link) for link in LINKS]
    for pgn in AIS_PGNS:
        for number, f in sorted(by_pgn.get(pgn, {}).items()):
            name = AIS_BY_FIELD.get((pgn, number)) or AIS_BY_NAME.get(f['name'])
            if name:
                rows.append((pgn, number, name, M, M))
    rows.sort(key=lambda r: (r[0], r[1]))
    seen = set()
    for pgn, number, name, _, _ in rows:
        if (pgn, number) in seen:
            raise SystemExit('PGN %d field %d is linked twice' % (pgn, number))
        if number not in by_pgn.get(pgn, {}):
            raise SystemExit('PGN %d has no field %d for %s' % (pgn, number, name))
        seen.add((pgn, number))
    return rows, by_pgn


def null_checked(dic, enum_values, f, pgn, rd):
    """Whether the top codes of a linked bit field mean no data (or out of range): the NMEA 2000
    convention unless the field's enumeration names them as values. Not for the stream types:
    their converters judge the AIS and DSC codes by their own ranges (a sequence number of 3 or
    spare bits all set are data)."""
    if rd >= STORED:
        return 0
    e = dic.entries[f['dd']]
    bits = e['bits'] if e['bits'] not in (0, 65535) else f['bits']
    if e['dt'] != 7 or bits < 2 or bits > 56 or pgn < 126208:
        return 0
    all_ones = (1 << bits) - 1
    named = enum_values.get(e['number'], set())
    if all_ones in named or (bits >= 3 and all_ones - 1 in named):
        return 0
    return 1


def build(dic, fields, enum_rows, instance_fields, data_types):
    names = read_enum()
    ids = {n: i for i, n in enumerate(names)}
    links, by_pgn = all_links(fields)
    enum_values = {}
    for number, value, _, _ in enum_rows:
        enum_values.setdefault(number, set()).add(value)
    pgn_rows = {pgn: (inst, ref) for pgn, inst, ref in instance_fields}

    link_rows = []
    scale = {}
    for pgn, number, name, modifier, instance in links:
        if name not in ids:
            raise SystemExit('unknown repository data type %s' % name)
        rd = ids[name]
        f = by_pgn[pgn][number]
        inst_field, ref_field = pgn_rows.get(pgn, (255, 255))
        if modifier is None:
            modifier = ref_field if VALUE_SET_OF.get(rd, 0) else 255
        if instance is None:
            instance = inst_field
        link_rows.append(dict(pgn=pgn, number=number, rd=rd, modifier=modifier,
                              instance=instance, critical=0,
                              counts=0 if name in COUNT_ITEMS else 1,
                              null_check=null_checked(dic, enum_values, f, pgn, rd),
                              note=f['name']))
        scale.setdefault(rd, f['dd'])
    for name, source in SCALE_SOURCES.items():
        if source[0] == 'dd':
            scale[ids[name]] = source[1]
        else:
            scale[ids[name]] = by_pgn[source[0]][source[1]]['dd']

    rows = []
    for i, name in enumerate(names):
        dd = scale.get(i, DD_NONE)
        if i == 0 or 121 <= i <= 144:
            dd = DD_NONE
        size = stored_size(i) if i < STORED else 0
        unit_plural = ''
        if dd != DD_NONE:
            e = dic.entries[dd]
            unit_plural = e['unit'][1]
            nbytes = data_types[e['dt']][1]
            if e['dt'] in (7, 8, 3) and e['bits'] not in (0, 65535):
                nbytes = (e['bits'] + 7) // 8
            if i >= STORED:
                size = min(nbytes, 121)
            elif e['dt'] in (7, 8, 3) + tuple(range(9, 20)) and nbytes > size:
                raise SystemExit('%s holds %d bytes but its dictionary entry %d needs %d' % (
                    name, size, dd, nbytes))
        elif 0 < i < STORED:
            raise SystemExit('%s has no dictionary entry' % name)
        flags = flags_of(i)
        count = count_type_of(i)
        slots = min_slots_of(i)
        description = description_of(name) if not name.startswith('RD_Unused') else 'Unused'
        comment = ('%s in %s' % (description, unit_plural)) if unit_plural else ''
        storage = size * slots * (2 if flags & FLAG_STAGING else 1)
        rows.append(dict(id=i, name=name, word=(dd << 6) | flags, count=count,
                         count_name=names[count], slots=slots, size=size,
                         value_set=VALUE_SET_OF.get(i, 0), group=group_of(i, name),
                         description=description, comment=comment, storage=storage))
    return rows, link_rows


def write(w, c_str, rows, link_rows):
    w('const ReposDataTypeEntry kReposDataTypes[kReposDataTypeCount] = {')
    for r in rows:
        w('    {0x%04X, %d, %d, %d, {0, 0, 0}, %d, %d, %s, %s, %s, %s, %s, %d},' % (
            r['word'], r['count'], r['slots'], r['size'], r['value_set'], r['id'],
            c_str(r['name']), c_str(r['count_name']), c_str(r['group']), c_str(r['description']),
            c_str(r['comment']), r['storage']))
    w('};')
    w('')
    values = [(value, set_id, name, desc) for set_id, rows_ in enumerate(VALUE_SETS)
              for value, name, desc in rows_]
    w('const uint32_t kReposValueSetRowCount = %d;' % len(values))
    w('const ReposValueSetEntry kReposValueSetRows[%d] = {' % len(values))
    for value, set_id, name, desc in values:
        w('    {%d, %d, %s, %s},' % (value, set_id, c_str(name), c_str(desc)))
    w('};')
    w('')
    w('const ReposValueSetRange kReposValueSets[kReposValueSetCount] = {')
    first = 0
    for rows_ in VALUE_SETS:
        w('    {%d, %d},' % (first, len(rows_)))
        first += len(rows_)
    w('};')
    w('')
    w('// Sorted by PGN and field number. Link data: modifier field, instance field, spare.')
    w('const uint32_t kFieldRepositoryLinkCount = %d;' % len(link_rows))
    w('static const FieldRepositoryLinkEntry kLinkRows[%d] = {' % len(link_rows))
    for r in link_rows:
        w('    {%d, %d, {%d, %d, 255}, %d, %d, %d, %d, 0, %s},' % (
            r['pgn'], r['number'], r['modifier'], r['instance'], r['rd'], r['critical'],
            r['counts'], r['null_check'], c_str(r['note'])))
    w('};')
    w('const FieldRepositoryLinkEntry* const kFieldRepositoryLinks = kLinkRows;')

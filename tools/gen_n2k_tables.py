#!/usr/bin/env python3
"""Writes the constant NMEA 2000 dictionary tables (nmea/nmea2000/N2kTables.cpp) from the
public definitions JSON kept beside them (nmea/nmea2000/data/n2k-definitions.json).

    python3 tools/gen_n2k_tables.py [path/to/n2k-definitions.json] [output.cpp]

Standard library only. The table layouts are declared in nmea/nmea2000/N2kTables.h; the
repository data types, value sets and field links come from n2k_repository.py beside this file
(their ids from nmea/nmea2000/ReposDataType.h). The rows that the product fixes (names, lengths,
priorities, periods, instance and SID offsets, the class and function names with their releases)
are set here over the JSON, so the JSON may be refreshed without losing them.
"""

import functools
import json
import os
import sys

import n2k_repository

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
DEFAULT_JSON = os.path.join(ROOT, 'nmea', 'nmea2000', 'data', 'n2k-definitions.json')
DEFAULT_OUT = os.path.join(ROOT, 'nmea', 'nmea2000', 'N2kTables.cpp')

# ---------------------------------------------------------------- fixed product tables

PGN_ORDER = [
    0, 1, 2, 59392, 59904, 60160, 60416, 60928, 61184, 61440, 65240, 65280, 126208, 126464,
    126720, 126983, 126984, 126985, 126986, 126987, 126988, 126992, 126993, 126996, 126998,
    127233, 127237, 127245, 127250, 127251, 127252, 127257, 127258, 127488, 127489, 127490,
    127491, 127493, 127494, 127495, 127496, 127497, 127498, 127500, 127501, 127502, 127503,
    127504, 127505, 127506, 127507, 127508, 127509, 127510, 127511, 127512, 127513, 127514,
    127744, 127745, 127746, 127747, 127748, 127749, 127750, 127751, 128000, 128001, 128002,
    128003, 128006, 128007, 128008, 128259, 128267, 128275, 128520, 128538, 128768, 128769,
    128776, 128777, 128778, 128780, 128792, 128793, 129025, 129026, 129027, 129028, 129029,
    129033, 129038, 129039, 129040, 129041, 129044, 129045, 129283, 129284, 129285, 129291,
    129301, 129302, 129538, 129539, 129540, 129541, 129542, 129545, 129546, 129547, 129549,
    129550, 129551, 129556, 129792, 129793, 129794, 129795, 129796, 129797, 129798, 129799,
    129800, 129801, 129802, 129803, 129804, 129805, 129806, 129807, 129808, 129809, 129810,
    129811, 129812, 129813, 129814, 129815, 129816, 130052, 130053, 130054, 130060, 130061,
    130064, 130065, 130066, 130067, 130068, 130069, 130070, 130071, 130072, 130073, 130074,
    130306, 130310, 130311, 130312, 130313, 130314, 130315, 130316, 130320, 130321, 130322,
    130323, 130324, 130329, 130330, 130560, 130561, 130562, 130563, 130564, 130565, 130566,
    130567, 130568, 130569, 130570, 130571, 130572, 130573, 130574, 130575, 130576, 130577,
    130578, 130579, 130580, 130581, 130582, 130583, 130584, 130585, 130586, 130816]

RANGE_CLASS = {59392: 1, 59904: 1, 60160: 1, 60416: 1, 60928: 1, 61184: 1, 65280: 1, 126208: 1,
               126464: 1, 126720: 1, 130816: 1, 61440: 2, 2: 3}

PERIODS = [0, 50, 100, 200, 250, 500, 1000, 1500, 2000, 2500, 3000, 4000, 5000, 6000, 7000,
           8000, 9000, 10000, 60000, 65535]

# Rows the product states; they win over the JSON.
PGN_OVERRIDES = {
    59392: dict(single=True, priority=6, length=8),
    60928: dict(single=True, priority=6, instance=7),
    126996: dict(single=False, priority=6, length=134),
    127245: dict(single=True, priority=2, period=100, instance=0),
    127250: dict(period=100, sid=0),
    126983: dict(single=False, priority=2, period=1000, length=28, instance=13),
    127508: dict(sid=7, instance=0),
    129038: dict(sid=27),
    126993: dict(period=60000),
    130564: dict(period=0),
    0: dict(single=True, priority=6, length=8),
    1: dict(single=False, priority=6, length=255),
    2: dict(single=True, priority=6, length=8),
}

# Field renames and lengths the product states (PGN, field number from 0).
FIELD_OVERRIDES = {
    (129540, 3): dict(name='Number of SVs'),
    (129540, 4): dict(name='PRN (Sat ID)'),
    (129285, 9): dict(name='WPID'),
    (126987, 13): dict(bits=0),
}

# PGN: (instance field, reference field); 255 none.
INSTANCE_FIELDS = [
    (126983, 6, 255), (126984, 6, 255), (126985, 6, 255), (126986, 6, 255), (126987, 6, 255),
    (126988, 6, 255), (127233, 255, 11), (127237, 255, 6), (127245, 0, 255), (127250, 255, 4),
    (127488, 0, 255), (127489, 0, 255), (127493, 0, 255), (127497, 0, 255), (127498, 0, 255),
    (127501, 0, 255), (127502, 0, 255), (127503, 0, 255), (127504, 0, 255), (127505, 0, 1),
    (127506, 1, 255), (127507, 1, 255), (127508, 0, 255), (127509, 2, 255), (127510, 1, 255),
    (127511, 2, 255), (127512, 1, 255), (127513, 0, 255), (127514, 1, 255), (129026, 255, 1),
    (129028, 255, 3), (129284, 255, 2), (129291, 255, 1), (129302, 255, 1), (130060, 3, 255),
    (130061, 7, 255), (130306, 255, 3), (130312, 1, 2), (130313, 1, 255), (130314, 1, 255),
    (130315, 1, 255), (130316, 1, 2), (130323, 255, 8), (130324, 255, 8), (130577, 255, 1)]

INDUSTRY_GROUPS = ['Global, applies to all', 'On-Highway', 'Agricultural & Forestry',
                   'Construction', 'Marine', 'Industrial-Process Control-Stationary',
                   'Reserved for SAE', 'Reserved for SAE']

DATA_TYPES = [  # kind, size, short name, description
    (0, 0, 'undefined', 'Undefined'),
    (5, 0, 'ch8or16(n)', 'Text with length and encoding bytes'),
    (3, 0, 'char16(n)', 'Text of 16-bit characters'),
    (5, 0, 'char8(n)', 'Text of 8-bit characters, fixed length'),
    (4, 4, 'float32', '32-bit floating point'),
    (4, 8, 'float64', '64-bit floating point'),
    (4, 10, 'float80', '80-bit floating point'),
    (1, 0, 'bit(n)', 'Bit field, all ones is no data'),
    (2, 0, 'bit0(n)', 'Bit field, zero is no data'),
    (4, 1, 'int8', 'Integer, 8-bit signed'),
    (4, 2, 'int16', 'Integer, 16-bit signed'),
    (4, 3, 'int24', 'Integer, 24-bit signed'),
    (4, 4, 'int32', 'Integer, 32-bit signed'),
    (4, 8, 'int64', 'Integer, 64-bit signed'),
    (5, 1, 'uint8', 'Integer, 8-bit unsigned'),
    (5, 2, 'uint16', 'Integer, 16-bit unsigned'),
    (5, 3, 'uint24', 'Integer, 24-bit unsigned'),
    (5, 4, 'uint32', 'Integer, 32-bit unsigned'),
    (5, 6, 'uint48', 'Integer, 48-bit unsigned'),
    (5, 8, 'uint64', 'Integer, 64-bit unsigned'),
]
DT_CH8OR16, DT_CHAR8, DT_FLOAT32, DT_BIT = 1, 3, 4, 7
SIGNED_BY_BYTES = {1: 9, 2: 10, 3: 11, 4: 12, 8: 13}
UNSIGNED_BY_BYTES = {1: 14, 2: 15, 3: 16, 4: 17, 5: 18, 6: 18, 7: 19, 8: 19}

# JSON unit -> unit code, singular, plural, symbol, exponent shift of the resolution.
UNITS = {
    'A': (1, 'Ampere', 'Amperes', 'A', 0),
    'deg': (2, 'Degree', 'Degrees', 'Deg', 0),
    'dB': (5, 'Decibel', 'Decibels', 'dB', 0),
    'Hz': (6, 'Hertz', 'Hertz', 'Hz', 0),
    'K': (7, 'Kelvin', 'Kelvin', 'K', 0),
    'm': (8, 'Metre', 'Metres', 'm', 0),
    'L': (9, 'Cubic Metre', 'Cubic Metres', 'cu m', -3),
    'L/h': (10, 'Cubic Metre per Hour', 'Cubic Metres per Hour', 'cu m/h', -3),
    'm/s': (11, 'Metre per Second', 'Metres per Second', 'm/s', 0),
    'Pa': (17, 'Pascal', 'Pascals', 'Pa', 0),
    'Pa/hr': (18, 'Pascal per Hour', 'Pascals per Hour', 'Pa/h', 0),
    '%': (19, 'Percent', 'Percent', '%', 0),
    'rad': (20, 'Radian', 'Radians', 'Rad', 0),
    'rad/s': (21, 'Radian per Second', 'Radians per Second', 'Rad/s', 0),
    'rpm': (22, 'Revolution per Minute', 'Revolutions per Minute', 'RPM', 0),
    'V': (25, 'Volt', 'Volts', 'V', 0),
    'W': (26, 'Watt', 'Watts', 'W', 0),
    'Cos Phi': (28, 'Ratio', 'Ratio', 'Ratio', 0),
    'VAR': (29, 'Volt-Ampere Reactive', 'Volt-Amperes Reactive', 'VAR', 0),
    'C': (30, 'Coulomb', 'Coulombs', 'C', 0),
    'ppm': (34, 'Part per Million', 'Parts per Million', 'ppm', 0),
    'J': (36, 'Kilowatt Hour', 'Kilowatt Hours', 'kWh', 0),
    'd': (4, 'Day', 'Days', 'Date', 0),
}
OTHER_UNITS = {
    'semi-circle/s': ('Semi-circle per Second', 'Semi-circles per Second', 'sc/s'),
    'm/m': ('Metre per Metre', 'Metres per Metre', 'm/m'),
    'sqrt(m)': ('Root Metre', 'Root Metres', 'sqrt(m)'),
    's/s': ('Second per Second', 'Seconds per Second', 's/s'),
    'ppt': ('Part per Thousand', 'Parts per Thousand', 'ppt'),
    'Manufacturer Code': ('', '', ''),
}

# Dictionary entries with fixed places: index -> (name, data type, bits, mult, exp, unit code).
FIXED_ENTRIES = {
    0: ('Undefined Field', 0, 0, 1, 0, 0),
    1: ('Reserved field', DT_BIT, 0, 1, 0, 0),
    2: ('Generic Status Pair', DT_BIT, 2, 1, 0, 0),
    4: ('Binary Data Field', DT_BIT, 0, 1, 0, 0),
    11: ('DSC Symbol', 14, 8, 1, 0, 0),
    12: ('DSC Address or Geographic Area', DT_CHAR8, 40, 1, 0, 0),
    15: ('DSC Symbol String', DT_CH8OR16, 65535, 1, 0, 0),
    56: ('Sequence ID', 14, 8, 1, 0, 0),
    142: ('Binary Bit Field', DT_BIT, 65535, 1, 0, 0),
    172: ('NMEA Manufacturer Code', DT_BIT, 11, 1, 0, 0),
    192: ('Fixed Length String', DT_CHAR8, 0, 1, 0, 0),
    283: ('Peukert Exponent', 14, 8, 2, -3, 32),
    308: ('AIS Spare Field', DT_BIT, 0, 1, 0, 0),
    433: ('Altitude Sensor', 14, 8, 1, 0, 0),
}
ALTITUDE_SENSOR_INDEX, ALTITUDE_SENSOR_NUMBER = 433, 439

GENERIC_STATUS_PAIR = ["No,Off,Disabled,Reset,'0'", "Yes,On,Enabled,Set,'1'", 'Error',
                       'Null, Unavailable, Unknown']
DSC_NATURE = {100: 'Fire, Explosion', 101: 'Flooding', 102: 'Collision', 103: 'Grounding',
              104: 'Listing, in danger of capsize', 105: 'Sinking',
              106: 'Disabled and adrift', 107: 'Undesignated distress', 108: 'Abandoning ship',
              109: 'Piracy/armed robbery attack', 110: 'Man overboard', 112: 'EPIRB emission'}

PELORVANE_CODE = 273
DEFAULT_RELEASE = 6
CLASS_ROWS_OVERRIDE = {40: [('Steering and Control Surfaces', 10),
                            ('Steering and Control Surfaces', 9),
                            ('Steering and Control Surfaces', 11), ('Steering Systems', 6)]}
FUNCTION_ROWS_OVERRIDE = {(25, 130): [('PC Gateway', 9), ('Gateway', 7)],
                          (25, 139): [('NMEA 2000 to Modbus RTU/ASCII Gateway', 9),
                                      ('Modbus to NMEA 2000', 9)]}

# PGN 126208 is one PGN entry whose data follows its function code (byte 0); the JSON describes
# the Request only, which stays the entry's own layout. The other layouts are the standard's
# group functions: (function code, for a proprietary commanded PGN, fields, repeating groups as
# (first field name, size, count field name)). A field read or write of a proprietary PGN
# carries the manufacturer's code and industry before the unique ID. Code 255 stands for every
# code without a layout of its own.
GROUP_FUNCTION_PGN = 126208
GROUP_FUNCTION_LOOKUPS = {
    'PGN_ERROR_CODE': {0: 'Acknowledge', 1: 'PGN not supported', 2: 'PGN not available',
                       3: 'Access denied', 4: 'Not supported', 5: 'Tag not supported',
                       6: 'Read or Write not supported'},
    'TRANSMISSION_INTERVAL_ERROR_CODE': {
        0: 'Acknowledge', 1: 'Transmit Interval/Priority not supported',
        2: 'Transmit Interval < Minimum', 3: 'Access denied', 4: 'Request not supported'},
    'PARAMETER_ERROR_CODE': {0: 'Acknowledge', 1: 'Invalid parameter field', 2: 'Temporary error',
                             3: 'Parameter out of range', 4: 'Access denied', 5: 'Not supported',
                             6: 'Read or Write not supported'},
    'PRIORITY_SETTING': {8: 'Leave priority unchanged'},
}


def group_function_layouts(data):
    pgns = {p['PGN']: p for p in data['PGNs']}
    request = {f['Name']: f for f in pgns[GROUP_FUNCTION_PGN]['Fields']}
    maker = pgns[126720]['Fields'][:3]  # manufacturer code, reserved, industry code

    def own(name, bits, field_type, lookup=None):
        f = dict(Name=name, FieldType=field_type, Resolution=1, Signed=False)
        if bits is not None:
            f['BitLength'] = bits
        if lookup:
            f['LookupEnumeration'] = lookup
        return f

    head = [request['Function Code'], request['PGN']]
    count = request['Number of Parameters']
    parameter = request['Parameter']
    value = own('Value', None, 'VARIABLE')
    pairs = [own('Unique ID', 8, 'NUMBER'), own('Number of Selection Pairs', 8, 'NUMBER'), count,
             own('Selection Parameter', 8, 'FIELD_INDEX'), own('Selection Value', None, 'VARIABLE'),
             parameter]
    selection = ('Selection Parameter', 2, 'Number of Selection Pairs')
    layouts = [
        (1, False, head + [own('Priority', 4, 'LOOKUP', 'PRIORITY_SETTING'),
                           own('Reserved', 4, 'RESERVED'), count, parameter, value],
         [('Parameter', 2, 'Number of Parameters')]),
        (2, False, head + [own('PGN error code', 4, 'LOOKUP', 'PGN_ERROR_CODE'),
                           own('Transmission interval/Priority error code', 4, 'LOOKUP',
                               'TRANSMISSION_INTERVAL_ERROR_CODE'),
                           count, own('Parameter error code', 4, 'LOOKUP', 'PARAMETER_ERROR_CODE')],
         [('Parameter error code', 1, 'Number of Parameters')]),
    ]
    for code in (3, 4, 5, 6):
        tail = pairs if code == 3 else pairs + [value]
        groups = [selection, ('Parameter', 1 if code == 3 else 2, 'Number of Parameters')]
        layouts.append((code, False, head + tail, groups))
        layouts.append((code, True, head + maker + tail, groups))
    layouts.append((255, False, head + [own('Data', None, 'BINARY')], []))
    return layouts


def build_layouts(data, dic):
    """Field records of the group-function layouts, numbered and placed like a PGN's own."""
    layouts, records = [], []
    for code, proprietary, jfields, groups in group_function_layouts(data):
        first = len(records)
        names = [f['Name'] for f in jfields]
        starts = {names.index(start): (size, names.index(counter))
                  for start, size, counter in groups}
        offset = 0
        for number, f in enumerate(jfields):
            f = dict(f, BitOffset=offset) if offset is not None else {
                k: v for k, v in f.items() if k != 'BitOffset'}
            bits = f.get('BitLength')
            dd = dictionary_index(dic, GROUP_FUNCTION_PGN, f, number, number == len(jfields) - 1)
            size, counter = starts.get(number, (0, 255))
            records.append(dict(
                number=number, bits=65535 if bits is None else bits,
                offset=65535 if offset is None else offset, dd=dd, count=counter, group=size,
                from_data=1 if f['FieldType'] == 'VARIABLE' else 0, pgn=GROUP_FUNCTION_PGN,
                name=f['Name']))
            offset = None if (offset is None or bits is None) else offset + bits
        layouts.append(dict(pgn=GROUP_FUNCTION_PGN, code=code, proprietary=int(proprietary),
                            first=first, count=len(records) - first))
    return layouts, records


# The AIS binary messages 25 and 26 travel in two PGNs that the definitions leave out. Their
# fields are those of the messages, laid out like the addressed binary message's PGN and taken
# from the AIS PGNs that have them, so they share those fields' dictionary entries; the five
# bytes of 129812 give the bits of each slot's share of the binary data.
def absent_layouts(data):
    pgns = {p['PGN']: p for p in data['PGNs']}

    def take(pgn, order, name=None, bits=None):
        f = dict(next(x for x in pgns[pgn]['Fields'] if x['Order'] == order))
        if name:
            f['Name'] = name
        if bits:
            f['BitLength'] = bits
        return f

    def own(name, bits, field_type):
        return dict(Name=name, BitLength=bits, FieldType=field_type, Resolution=1, Signed=False)

    head = [take(129795, 1), take(129795, 2), take(129795, 3), take(129795, 4), take(129795, 5),
            take(129806, 17, 'Destination Indicator'), take(129795, 9, 'Binary Data Flag'),
            take(129795, 7)]
    single = head + [take(129795, 11), take(129795, 12)]
    multi = head + [take(129039, 22, 'Communication State Selector Flag'), take(129038, 11),
                    take(129795, 8, bits=4)]
    multi += [own('Number of Bits in Binary Data Field %d' % i, 8, 'BINARY') for i in range(1, 6)]
    multi += [take(129795, 12)]
    layouts = {}
    for pgn, fields in ((129811, single), (129812, multi)):
        offset = 0
        for order, f in enumerate(fields, 1):
            f['Order'] = order
            f['BitOffset'] = offset
            offset = None if (offset is None or f.get('BitLength') is None) else \
                offset + f['BitLength']
            if f.get('BitLength') is None:
                f.pop('BitLength', None)
        layouts[pgn] = fields
    return layouts


# ---------------------------------------------------------------- helpers

def c_str(text):
    """A C++ literal of the text in ISO 8859-1 (octal escapes keep the next digit apart)."""
    out = []
    for ch in text or '':
        code = ord(ch)
        if ch == '\\':
            out.append('\\\\')
        elif ch == '"':
            out.append('\\"')
        elif ch == '\n':
            out.append('\\n')
        elif 32 <= code < 127:
            out.append(ch)
        elif code < 256:
            out.append('\\%03o' % code)
        else:
            out.append('?')
    return '"' + ''.join(out) + '"'


@functools.lru_cache(maxsize=None)
def scale_of(resolution):
    """(multiplier byte, exponent) for a resolution: a one-digit multiplier, else a divisor of
    a power of ten (stored two's complement), else the nearest of either form."""
    if resolution is None or resolution == 1:
        return 1, 0, True
    best = None
    for e in range(-20, 21):
        p = 10.0 ** e
        for m in range(1, 128):
            for value, mult in ((m * p, m), (p / m, -m)):
                if mult == -1:
                    continue
                err = abs(value - resolution) / resolution
                inexact = err > 1e-5
                form = 0 if inexact else (0 if 1 <= mult <= 9 else 1 if mult < 0 else 2)
                rank = (inexact, form, err)
                if best is None or rank < best[0]:
                    best = (rank, mult, e)
    rank, mult, e = best
    return mult & 0xFF, e, not rank[0]


def camel(name):
    return ''.join(w.capitalize() for w in name.replace('/', '_').split('_') if w)


def title(enum_name):
    return ' '.join(w.capitalize() for w in enum_name.split('_'))


# ---------------------------------------------------------------- dictionary building

class Dictionary:
    def __init__(self, quantities):
        self.entries = {}  # index -> dict
        self.by_key = {}
        self.enum_of = {}  # index -> enumeration name
        self.next_free = 0
        self.quantities = quantities
        for idx, (name, dt, bits, mult, exp, unit) in FIXED_ENTRIES.items():
            self.entries[idx] = self._entry(idx, name, dt, bits, mult & 0xFF, exp, unit,
                                            ('', '', ''), '', '', '')
        self.entries[283].update(unit=('Peukert Exponent', 'Peukert Exponents', 'Puekert Exp'))

    def _entry(self, idx, name, dt, bits, mult, exp, unit_code, unit, description, rng, res):
        kind_size = DATA_TYPES[dt]
        if dt == DT_BIT:
            quantity, qcode = 'Bit field', 52
        elif dt in (14, 15, 17):
            quantity, qcode = DATA_TYPES[dt][3], {14: 53, 15: 54, 17: 55}[dt]
        else:
            quantity, qcode = DATA_TYPES[dt][3], 56 + dt
        del kind_size
        number = idx if idx < ALTITUDE_SENSOR_INDEX else idx + (ALTITUDE_SENSOR_NUMBER -
                                                               ALTITUDE_SENSOR_INDEX)
        return dict(index=idx, name=name, dt=dt, bits=bits, mult=mult, exp=exp,
                    unit_code=unit_code, unit=unit, description=description, range=rng,
                    resolution=res, quantity=quantity, qcode=qcode, number=number)

    def _free_index(self):
        while self.next_free in self.entries:
            self.next_free += 1
        return self.next_free

    def add(self, key, **kw):
        if key in self.by_key:
            return self.by_key[key]
        idx = self._free_index()
        enum = kw.pop('enum', None)
        self.entries[idx] = self._entry(idx, **kw)
        if enum:
            self.enum_of[idx] = enum
        self.by_key[key] = idx
        return idx

    def count(self):
        return max(self.entries) + 1


def is_aligned(f):
    bits, off = f.get('BitLength'), f.get('BitOffset')
    return bits is not None and bits % 8 == 0 and bits > 0 and (off is None or off % 8 == 0)


def integer_type(f):
    nbytes = f['BitLength'] // 8
    if f.get('Signed'):
        return SIGNED_BY_BYTES.get(nbytes, 13)
    return UNSIGNED_BY_BYTES.get(nbytes, 19)


def dictionary_index(dic, pgn, f, number, last):
    ft = f['FieldType']
    fid = f.get('Id', '')
    bits = f.get('BitLength')
    enum = f.get('LookupEnumeration')
    if ft == 'RESERVED':
        return 1
    if ft == 'SPARE':
        return 308
    if fid in ('sid', 'sequenceId') and bits == 8:
        return 56
    if ft == 'VARIABLE':
        return 142
    if ft == 'BINARY':
        return 142 if (last or bits is None) else 4
    if enum == 'MANUFACTURER_CODE':
        return 172
    if fid == 'peukertExponent':
        return 283
    if enum == 'DSC_CATEGORY':
        return 11
    if pgn == 129808 and ft == 'STRING_LAU':
        return 15
    if ft == 'DECIMAL' and bits == 40:
        return 12
    if ft == 'STRING_FIX':
        return 192
    if enum in ('YES_NO', 'OFF_ON') and bits == 2:
        return 2
    if ft == 'STRING_LAU':
        return dic.add(('string',), name='Variable Length String', dt=DT_CH8OR16, bits=65535,
                       mult=1, exp=0, unit_code=0, unit=('', '', ''),
                       description='Text with length and encoding bytes', rng='', res='')

    # Numbers, lookups and the other fixed-size kinds.
    if bits is None:
        bits = 65535
    if ft == 'FLOAT':
        dt = DT_FLOAT32
    elif is_aligned(f) and bits <= 64:
        dt = integer_type(f)
    else:
        dt = DT_BIT
    unit_name = f.get('Unit')
    resolution = f.get('Resolution', 1)
    unit_code, unit = 0, ('', '', '')
    shift = 0
    if unit_name == 's':
        unit_code = 23 if ft == 'TIME' else 3
        unit = ('Second', 'Seconds', 's')
    elif unit_name == 'semi-circle':
        unit_code, unit = 2, ('Degree', 'Degrees', 'Deg')
        resolution *= 180.0
    elif unit_name == 'J':
        unit_code, unit = 36, UNITS['J'][1:4]
        resolution /= 3.6e6
    elif unit_name in UNITS:
        unit_code, *unit, shift = UNITS[unit_name]
        unit = tuple(unit)
    elif unit_name in OTHER_UNITS:
        unit = OTHER_UNITS[unit_name]
    mult, exp, exact = scale_of(resolution)
    exp += shift
    rng = ''
    if 'RangeMin' in f and 'RangeMax' in f:
        rng = '%s to %s' % (f['RangeMin'], f['RangeMax'])
    res_text = '%dx10E%d %s' % (mult if mult < 128 else mult - 256, exp, unit[2])
    res_text = res_text.strip() + ('' if exact else ' (approx.)')
    if enum or f.get('LookupBitEnumeration') or f.get('LookupIndirectEnumeration'):
        lookup = enum or f.get('LookupBitEnumeration') or f.get('LookupIndirectEnumeration')
        key = ('lookup', lookup, dt, bits)
        return dic.add(key, name=title(lookup), dt=dt, bits=bits, mult=1, exp=0, unit_code=0,
                       unit=('', '', ''), description=f.get('Description', ''), rng=rng,
                       res='', enum=enum)
    name = f['Name']
    key = ('number', name, dt, bits, mult, exp, unit_code, unit)
    return dic.add(key, name=name, dt=dt, bits=bits, mult=mult, exp=exp, unit_code=unit_code,
                   unit=unit, description=f.get('Description', ''), rng=rng, res=res_text)


# ---------------------------------------------------------------- generation

def build(data):
    pgns = {p['PGN']: p for p in data['PGNs']}
    absent = {p['PGN']: p['Name'] for p in data['AbsentPGNs']}
    absent_fields = absent_layouts(data)
    dic = Dictionary(data['PhysicalQuantities'])
    instance_rows = {pgn: (inst, ref) for pgn, inst, ref in INSTANCE_FIELDS}

    fields, entries, notes = [], [], []
    for index, pgn in enumerate(PGN_ORDER):
        p = pgns.get(pgn)
        name = p['SpecName'] if p else absent[pgn]
        ov = PGN_OVERRIDES.get(pgn, {})
        first = len(fields)
        jfields = p['Fields'] if (p and pgn > 2) else absent_fields.get(pgn, [])
        count_field = group_start = None
        group_size = 0
        if p and 'RepeatingFieldSet1StartField' in p:
            group_start = p['RepeatingFieldSet1StartField'] - 1
            group_size = p['RepeatingFieldSet1Size']
            if 'RepeatingFieldSet1CountField' in p:
                count_field = p['RepeatingFieldSet1CountField'] - 1
        for f in jfields:
            number = f['Order'] - 1
            fo = FIELD_OVERRIDES.get((pgn, number), {})
            bits = fo.get('bits', f.get('BitLength', 65535))
            if f.get('BitLengthVariable') and 'BitLength' not in f:
                bits = 65535
            dd = dictionary_index(dic, pgn, f, number, number == len(jfields) - 1)
            starts = number == group_start
            fields.append(dict(
                number=number, bits=bits, offset=f.get('BitOffset', 65535), dd=dd,
                count=(count_field if (starts and count_field is not None) else 255),
                group=(group_size if starts else 0),
                from_data=1 if f['FieldType'] == 'VARIABLE' else 0, pgn=pgn,
                name=fo.get('name', 'Value of first requested parameter'
                            if (pgn == 126208 and f['FieldType'] == 'VARIABLE') else f['Name'])))

        ptype = p['Type'] if p else ('Fast' if pgn == 1 or pgn in (
            129811, 129812, 129813, 129814, 129815, 129816, 130329, 130568, 130575) else 'Single')
        single = ov.get('single', ptype in ('Single', 'ISO'))
        priority = ov.get('priority', (p or {}).get('Priority', 6 if pgn < 126000 else 3))
        has_group = bool(p and 'RepeatingFieldSet1StartField' in p)
        variable = any(f['bits'] == 65535 for f in fields[first:])
        length = (p or {}).get('Length')
        if has_group or variable or pgn in (126720, 130816):
            length = 255
        elif length is None:
            length = 8 if single else 255
        length = ov.get('length', length)
        if p and p.get('TransmissionIrregular'):
            period = 65535
        else:
            period = (p or {}).get('TransmissionInterval', 65535)
        period = ov.get('period', period)
        period_index = PERIODS.index(period) if period in PERIODS else 19
        if period not in PERIODS:
            notes.append('PGN %d period %s is not in the period table' % (pgn, period))
        sid = ov.get('sid')
        if sid is None:
            sid = 255
            for f in jfields:
                if f.get('Id') in ('sid', 'sequenceId') and f.get('BitOffset') is not None:
                    sid = f['BitOffset'] // 8
                    break
        inst = ov.get('instance')
        if inst is None:
            inst = 255
            inst_field = instance_rows.get(pgn, (255, 255))[0]
            candidates = [f for f in jfields if f['Order'] - 1 == inst_field] if \
                inst_field != 255 else [f for f in jfields
                                         if f.get('Id', '').lower().endswith('instance')]
            for f in candidates:
                if f.get('BitOffset') is not None and f['BitOffset'] % 8 == 0:
                    inst = f['BitOffset'] // 8
                    break
        if pgn in (59392, 59904, 60160, 60416, 60928, 65240):
            cls = 2
        elif pgn in (126208, 126464, 126720):
            cls = 3
        elif pgn in (0, 2, 61184, 61440, 65280):
            cls = 6
        elif pgn in (1, 130816):
            cls = 7
        else:
            cls = 4 if single else 5
        entries.append(dict(
            pgn=pgn, timing=(RANGE_CLASS.get(pgn, 0) << 6) | period_index,
            frame=(priority << 4) | (8 if single else 0) | cls, sid=sid, instance=inst,
            first=first, index=index, length=length, count=len(fields) - first, name=name,
            description=(p or {}).get('Description', name)))

    layouts = build_layouts(data, dic)
    enum_rows = build_enums(data, dic)
    return dic, fields, entries, enum_rows, notes, layouts


def build_enums(data, dic):
    lookups = {e['Name']: e for e in data['LookupEnumerations']}
    for name, values in GROUP_FUNCTION_LOOKUPS.items():
        lookups[name] = dict(Name=name, EnumValues=[dict(Value=v, Name=n)
                                                    for v, n in sorted(values.items())])
    rows = []
    for value, text in enumerate(GENERIC_STATUS_PAIR):
        rows.append((2, value, 'DD002_GenericStatusPair_0x%02X' % value, text))
    categories = {v['Value']: v['Name'] for v in lookups['DSC_CATEGORY']['EnumValues']}
    for value in sorted(set(categories) | set(DSC_NATURE)):
        parts = []
        if value in categories:
            parts.append('Category: ' + categories[value])
        if value in DSC_NATURE:
            parts.append('NoD: ' + DSC_NATURE[value])
        rows.append((11, value, 'DD011_DscSymbol_0x%02X' % value, ' / '.join(parts)))
    for idx in sorted(dic.enum_of):
        lookup = lookups.get(dic.enum_of[idx])
        if not lookup:
            continue
        number = dic.entries[idx]['number']
        for v in lookup['EnumValues']:
            if v['Value'] <= 255:
                rows.append((number, v['Value'], 'DD%03d_%s_0x%02X' % (
                    number, camel(lookup['Name']), v['Value']), v['Name']))
    # The lookup is a binary search by (dictionary number, value).
    rows.sort(key=lambda row: (row[0], row[1]))
    return rows


def manufacturers(data):
    lookups = {e['Name']: e for e in data['LookupEnumerations']}
    rows = {v['Value']: v['Name'] for v in lookups['MANUFACTURER_CODE']['EnumValues']}
    rows[PELORVANE_CODE] = 'Pelorvane'
    return sorted(rows.items())


def class_rows(data):
    lookups = {e['Name']: e for e in data['LookupEnumerations']}
    rows = []
    for v in lookups['DEVICE_CLASS']['EnumValues']:
        for name, release in CLASS_ROWS_OVERRIDE.get(v['Value'], [(v['Name'], DEFAULT_RELEASE)]):
            rows.append((name, v['Value'], release))
    return rows


def function_rows(data):
    ind = {e['Name']: e for e in data['LookupIndirectEnumerations']}
    rows, done = [], set()
    for v in ind['DEVICE_FUNCTION']['EnumValues']:
        pair = (v['Value1'], v['Value2'])
        if pair in FUNCTION_ROWS_OVERRIDE:
            if pair in done:
                continue
            done.add(pair)
            rows += [(n, pair[0], pair[1], r) for n, r in FUNCTION_ROWS_OVERRIDE[pair]]
        else:
            rows.append((v['Name'], pair[0], pair[1], DEFAULT_RELEASE))
    for pair, extra in FUNCTION_ROWS_OVERRIDE.items():
        if pair not in done:
            rows += [(n, pair[0], pair[1], r) for n, r in extra]
    return rows


def write_field_records(w, count_name, array_name, records):
    w('const uint32_t %s = %d;' % (count_name, len(records)))
    w('const PgnFieldEntry %s[%d] = {' % (array_name, len(records)))
    for f in records:
        w('    {%d, %d, %d, %d, %d, %d, %d, %d, %s},' % (
            f['number'], f['bits'], f['offset'], f['dd'], f['count'], f['group'],
            f['from_data'], f['pgn'], c_str(f['name'])))
    w('};')
    w('')


def write(out_path, json_path, data):
    dic, fields, entries, enum_rows, notes, (layouts, layout_fields) = build(data)
    lines = []
    w = lines.append
    w('// Generated by tools/gen_n2k_tables.py from n2k-definitions.json (version %s); do not edit.'
      % data.get('SourceVersion', '?'))
    w('// Regenerate: python3 tools/gen_n2k_tables.py')
    w('// The definitions are used under the Apache License 2.0; see THIRD_PARTY_NOTICES.md.')
    w('#include "nmea/nmea2000/N2kTables.h"')
    w('')
    w('namespace Pelorvane {')
    w('')
    w('extern const char kN2kLibraryVersionText[] = "MG_VERSION:1.0.0";')
    w('')
    w('const N2kDataTypeEntry kN2kDataTypes[kN2kDataTypeCount] = {')
    for kind, size, short, desc in DATA_TYPES:
        note = 'All ones' if kind in (1, 4, 5) and short != 'undefined' else (
            'Zero' if kind == 2 else '')
        w('    {%d, %d, %s, "", %s, %s},' % (kind, size, c_str(desc), c_str(note), c_str(short)))
    w('};')
    w('')
    count = dic.count()
    w('const uint32_t kDataDictionaryCount = %d;' % count)
    w('const DataDictionaryEntry kDataDictionary[%d] = {' % count)
    for idx in range(count):
        e = dic.entries.get(idx)
        if e is None:
            e = dic._entry(idx, 'Unused', 0, 0, 1, 0, 0, ('', '', ''), '', '', '')
        w('    {%d, %d, %d, %d, %s, %s, %d, %d, %s, %s, %s, %d, %s, %s, %s, "", %d},' % (
            e['mult'], e['exp'], e['dt'], e['bits'], c_str(e['name']), c_str(e['description']),
            e['number'], idx, c_str(e['unit'][0]), c_str(e['unit'][1]), c_str(e['unit'][2]),
            e['unit_code'], c_str(e['quantity']), c_str(e['range']), c_str(e['resolution']),
            e['qcode']))
    w('};')
    w('')
    write_field_records(w, 'kPgnFieldCount', 'kPgnFields', fields)
    w('const PgnEntry kPgnTable[kPgnEntryCount] = {')
    for e in entries:
        w('    {%d, 0x%02X, 0x%02X, %d, %d, %d, %d, %d, %d, &kPgnFields[%d], %s, %s},' % (
            e['pgn'], e['timing'], e['frame'], e['sid'], e['instance'], e['first'], e['index'],
            e['length'], e['count'], min(e['first'], len(fields) - 1), c_str(e['name']),
            c_str(e['description'])))
    w('};')
    w('')
    write_field_records(w, 'kPgnLayoutFieldCount', 'kPgnLayoutFields', layout_fields)
    w('const uint32_t kPgnLayoutCount = %d;' % len(layouts))
    w('const PgnLayoutEntry kPgnLayouts[%d] = {' % len(layouts))
    for layout in layouts:
        w('    {%d, %d, %d, %d, %d},' % (layout['pgn'], layout['code'], layout['proprietary'],
                                        layout['first'], layout['count']))
    w('};')
    w('')
    w('const N2kLibraryHeader kN2kLibraryHeader = {1174, 30030, 1, kPgnEntryCount, kPgnTable};')
    w('')
    w('const uint32_t kEnumValueCount = %d;' % len(enum_rows))
    w('const DdEnumValueEntry kEnumValues[%d] = {' % len(enum_rows))
    for number, value, ident, text in enum_rows:
        w('    {%d, %d, %s, "Value", %s},' % (number, value, c_str(ident), c_str(text)))
    w('};')
    w('')
    w('const PgnInstanceFieldEntry kPgnInstanceFields[kPgnInstanceFieldCount] = {')
    for pgn, inst, ref in INSTANCE_FIELDS:
        w('    {%d, %d, %d},' % (pgn, inst, ref))
    w('};')
    w('')
    repos_rows, link_rows = n2k_repository.build(dic, fields, enum_rows, INSTANCE_FIELDS,
                                                 DATA_TYPES)
    n2k_repository.write(w, c_str, repos_rows, link_rows)
    w('')
    mans = manufacturers(data)
    w('const uint32_t kManufacturerCount = %d;' % len(mans))
    w('const ManufacturerCodeEntry kManufacturers[%d] = {' % len(mans))
    for code, name in mans:
        w('    {%d, %s},' % (code, c_str(name)))
    w('};')
    w('')
    w('const char* const kIndustryGroupNames[8] = {')
    for name in INDUSTRY_GROUPS:
        w('    %s,' % c_str(name))
    w('};')
    w('')
    classes = class_rows(data)
    w('const uint32_t kDeviceClassNameCount = %d;' % len(classes))
    w('const DeviceClassNameEntry kDeviceClassNames[%d] = {' % len(classes))
    for name, cls, release in classes:
        w('    {%s, %d, 0, 0, %d},' % (c_str(name), cls, release))
    w('};')
    w('')
    funcs = function_rows(data)
    w('const uint32_t kDeviceFunctionNameCount = %d;' % len(funcs))
    w('const DeviceFunctionNameEntry kDeviceFunctionNames[%d] = {' % len(funcs))
    for name, cls, fn, release in funcs:
        w('    {%s, %d, %d, %d, 0, 0},' % (c_str(name), cls, fn, release))
    w('};')
    w('')
    w('}  // namespace Pelorvane')
    with open(out_path, 'w', encoding='ascii') as fh:
        fh.write('\n'.join(lines) + '\n')
    single = sum(1 for e in entries if e['frame'] & 8)
    print('%s: %d PGNs (%d single-frame), %d fields, %d dictionary entries, %d enum rows, '
          '%d manufacturers, %d class and %d function names, %d layouts of %d fields, '
          '%d repository links' % (
              out_path, len(entries), single, len(fields), count, len(enum_rows), len(mans),
              len(classes), len(funcs), len(layouts), len(layout_fields), len(link_rows)))
    for note in notes:
        print('note:', note)


def main():
    json_path = sys.argv[1] if len(sys.argv) > 1 else DEFAULT_JSON
    out_path = sys.argv[2] if len(sys.argv) > 2 else DEFAULT_OUT
    with open(json_path, encoding='utf-8') as fh:
        data = json.load(fh)
    write(out_path, json_path, data)


if __name__ == '__main__':
    main()

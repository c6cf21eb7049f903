// The NMEA 2000 input of the translation engine: one received message, decoded under the
// configuration image's PGN record and field records. Each configured field becomes a value in
// the NMEA 2000 store (for the periodic sentence transmitter) or, for the stream data types, an
// event on the field-event channel that a sentence converter turns into sentences at once.
// Plain record, no allocation, no locks: the engine's thread only.
#pragma once

#include <cstdint>

#include "foundation/ReposValue.h"
#include "nmea/nmea2000/N2KMsg.h"
#include "nmea/translate/DBRecordView.h"
#include "nmea/translate/EngineCodes.h"
#include "nmea/translate/FieldEventSink.h"
#include "nmea/translate/ReposStore.h"

namespace Pelorvane {

inline constexpr uint32_t kN2kOptionProprietary = 1;  // decode the proprietary PGN 65535

// The keys a message's reference fields gave, per value set.
struct N2kKeyList {
  struct Pair {
    uint32_t valueSet;
    uint8_t key;
  } pairs[4];
  uint8_t count;
  uint8_t lastInstance;
  bool instanceSeen;
};

struct N2kInputContext {
  const N2KMsg_s* message;
  uint32_t bitLength;
  ReposStore_s* store;  // the NMEA 2000 store (side 0)
  const DBPgnView* view;
  const DBPgnRecord* record;
  N2kKeyList keys;
  FieldEventSink* sink;
  uint32_t options;  // kN2kOptionProprietary
};

void n2kInputInit(N2kInputContext* ctx, ReposStore_s* store, const DBPgnView* view,
                  FieldEventSink* sink);

// Decodes one message: 0, or -995 when its PGN has no record with the receive bit (nothing is
// stored) and is not the enabled proprietary PGN.
int32_t translateN2kInput(N2kInputContext* ctx, const N2KMsg_s* message);

// Decodes the current message as the proprietary PGN 65535 layout and delivers its 14 fields as
// events: false when it is not one (manufacturer 591, industry 4, zero byte, 8 bytes).
bool decodeProprietary65535(N2kInputContext* ctx);

// A byte-aligned integer field by its dictionary entry (sign, no-data codes, scale): the
// dictionary's integer decoding. `size` bytes of data are held.
void decodeDictionaryField(ReposValue_s* value, uint32_t dictionaryIndex,
                           const DataDictionaryEntry* entry, const uint8_t* data, uint32_t width,
                           uint32_t bitOffset, uint32_t size);
// A field of a most-significant-bit-first stream (AIS payloads), at most 56 bits; sign-extended
// when `isSigned` and the value is at or above half its range. Exponent 0, multiplier 1, valid.
void extractBitFieldMsbFirstSigned(ReposValue_s* value, uint32_t width, const uint8_t* data,
                                   uint32_t bitOffset, bool isSigned, uint32_t size);

}  // namespace Pelorvane

// The NMEA 2000 output of the translation engine. N2KController walks the PGN records that
// have a transmit period and, for each one enabled for transmit and due, builds one message per
// key combination the NMEA 0183 store holds and hands it to the emit callback. The builder's
// event handler builds the PGNs of the streams decoded from NMEA 0183 (GNSS pseudorange error
// statistics, DSC calls, AIS, the proprietary PGN 65535) as their events arrive. Fixed storage,
// no allocation, no locks: the engine's thread only; callbacks run inside the calls.
#pragma once

#include <cstdint>

#include "nmea/nmea2000/N2KMsg.h"
#include "nmea/translate/DBRecordView.h"
#include "nmea/translate/EngineCodes.h"
#include "nmea/translate/FieldEventSink.h"
#include "nmea/translate/KeyIteration.h"
#include "nmea/translate/ReposStore.h"

namespace Pelorvane {

inline constexpr uint32_t kPgnCapacity = 224;
inline constexpr uint8_t kOwnSource = 253;
inline constexpr uint8_t kGlobalDestination = 255;

struct PgnMessage {
  uint32_t pgn;  // 0: nothing to emit
  uint8_t source;
  uint8_t destination;
  uint8_t priority;
  uint64_t length;
  uint64_t capacity;
  uint32_t tick;  // clock reading when started
  uint8_t data[kPgnCapacity];
};

// The message as the rest of the program carries it (time stamp = the start tick).
void pgnMessageToN2k(const PgnMessage* message, N2KMsg_s* out);

using PgnEmitFn = void (*)(void* context, const PgnMessage* message);
// Asked before a due record starts; may clear *send.
using PgnFilterFn = void (*)(void* context, const DBPgnRecord* record, bool* send);

struct PgnBuilder {
  PgnMessage message;
  ReposStore_s* store;  // the NMEA 0183 store (side 1)
  const DBPgnView* view;
  PgnEmitFn emit;
  void* emitContext;
  PgnFilterFn filter;
  void* filterContext;
  KeyIteration* keys;  // of the record being built
  const DBPgnRecord* record;
  FieldEventSink* sink;
  TranslateClock* clock;
};

void pgnBuilderInit(PgnBuilder* builder, ReposStore_s* store, const DBPgnView* view,
                    FieldEventSink* sink, TranslateClock* clock);

// Starts a message: no record, the default length (above 224: 0, the fields define it) filled
// with 0xFF, source 253, destination 255.
void startPgn(PgnBuilder* builder, uint32_t pgn, uint8_t priority, uint32_t defaultLength);
// Builds the message of a record for the key combination in use: 0, or -958 when no counting
// field was filled or a mandatory one failed.
int32_t buildPgn(PgnBuilder* builder, const DBPgnRecord* record, KeyIteration* keys);
// One field at a bit offset: 0, 1701 (written as not available), -1786 (a key or instance not
// known) or -1998.
int32_t fillPgnField(PgnBuilder* builder, const DBPgnFieldRecord* field, uint32_t bitOffset);
// A value in the field's scale: not-available values (and negative ones of unsigned fields) as
// the field's no-data pattern; fields wider than 64 bits are not written.
void writePgnFieldValue(PgnBuilder* builder, const ReposValue_s* value,
                        const DBPgnFieldRecord* field, uint32_t bitOffset);
// Little-endian insertion of up to 64 bits; the length grows over the last byte touched. A
// field that would end beyond the capacity is not written.
void insertBitField(PgnMessage* message, uint64_t value, uint32_t width, uint32_t bitOffset);
// The slot-1 handler of the field-event channel (context: the builder).
void pgnBuilderOnEvent(void* context, uint8_t kind, uint32_t dataType, const void* value);
// Writes a value or data event into the message being built at its field: 0 or -1998 (no
// field of that data type), -1397 (bytes that do not fit).
int32_t writeEventToPgn(PgnBuilder* builder, uint8_t kind, uint32_t dataType, const void* value);

inline constexpr uint32_t kMaxPeriodicRecords = 256;

struct N2KController {
  uint32_t lastTick[kMaxPeriodicRecords];
  uint8_t recordIndex[kMaxPeriodicRecords];  // in the PGN view
  uint32_t count;
  uint32_t cursor;
  bool force;  // every enabled record counts as due
  const DBPgnRecord* inProgress;
  KeyIteration keys;
  PgnBuilder* builder;
};

// One entry per PGN record with a period below 0xFFFE (the first 256 records of the view), each
// last sent now.
void n2kControllerInit(N2KController* controller, PgnBuilder* builder);
// Examines at most one record: starts it when due or sends its next key combination. True when
// the step ended a pass over the records.
bool n2kTransmitStep(N2KController* controller);

}  // namespace Pelorvane

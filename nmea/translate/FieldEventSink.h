// The field-event channel: streamed data (AIS, DSC/DSE, GST, the proprietary sentence and PGN)
// crosses the translation engine as a sequence of events that a converter of the other side
// turns into its output at once, instead of going through the value store. An input side opens
// a stream on the slot of the consuming side, delivers value and data events, and ends it; an
// event outside an open stream reaches no one, and ending a stream without field events tells
// the converter nothing. Plain record, no locks: the engine's thread only, handlers run inside
// the calls.
#pragma once

#include <cstdint>

#include "foundation/ReposValue.h"
#include "nmea/nmea2000/N2kTables.h"
#include "nmea/translate/ReposStore.h"

namespace Pelorvane {

enum FieldEventKind_e : uint8_t {
  kEventEnd = 0,
  kEventBegin = 1,
  kEventValue = 5,         // number: repository data type; value: ReposValue_s
  kEventData = 6,          // number: repository data type; value: FieldEventBytes
  kEventProprietary = 17,  // number: field position 0..13; value: ReposValue_s
};

enum StreamKind_e : uint8_t {
  kStreamAis = 0,
  kStreamProprietary = 1,
  kStreamGst = 3,
  kStreamDsc = 4
};
enum ConverterKind_e : uint8_t {
  kConverterAis = 0,
  kConverterGeneral = 1,
  kConverterProprietary = 2
};

inline constexpr uint8_t kNoSlot = 5;
inline constexpr uint8_t kAisUnsetByte = 0x80;

struct FieldEventBytes {
  uint32_t length;
  const uint8_t* bytes;
};

// A handler gets (context, event kind, data type or field position, the event's value or null).
using FieldEventFn = void (*)(void* context, uint8_t kind, uint32_t number, const void* value);

struct FieldEventHandler {
  FieldEventFn fn = nullptr;
  void* context = nullptr;
};

struct AisMessageEntry;
struct AisLayoutEntry;
struct AisFieldTypeEntry;

// Where a conversion stands in an AIS message layout.
struct AisLayoutCursor {
  const AisMessageEntry* message;
  const AisLayoutEntry* row;
  const AisFieldTypeEntry* fieldType;
  const DataDictionaryEntry* entry;  // of the row's repository data type
};

struct AisCursor {
  uint8_t messageId;
  uint8_t variant;     // part A (0) or B (1)
  uint8_t binaryOnly;  // the payload carries only the binary data (ABM/BBM)
  AisLayoutCursor layout;
};

struct AisSideValues {
  uint8_t channel;
  uint8_t sequence;
  uint8_t binaryFlag;
  uint8_t destinationIndicator;
  uint32_t destinationMmsi;
};

struct FieldEventSink {
  FieldEventHandler handler[2];  // slot 0: the NMEA 0183 side's converters, 1: the PGN builder
  FieldEventHandler monitor;     // sees every event first; optional
  AisCursor ais;
  AisSideValues aisSide;
  uint8_t selectedSlot;              // 0, 1, or kNoSlot
  uint8_t streamKind;                // StreamKind_e
  uint8_t lastEventKind;             // 0: no stream open
  uint8_t converterKind;             // ConverterKind_e
  uint32_t lastEventTime;            // clock reading of the last field event
  ReposDateTimeTracker_s* observer;  // notified of delivered values; may be null
  TranslateClock* clock;             // null: the process tick
};

// Closed, no handlers.
void sinkInit(FieldEventSink* sink, ReposDateTimeTracker_s* observer, TranslateClock* clock);
// Closes the stream without telling anyone: no slot, no kinds, AIS cursor cleared.
void sinkReset(FieldEventSink* sink);
bool sinkIsOpen(const FieldEventSink* sink);
// Opens a stream on a slot and delivers the begin event to the monitor and the slot's handler.
void openConverterSession(FieldEventSink* sink, uint8_t slot, uint8_t converterKind,
                          uint8_t streamKind);
// A value, data or proprietary-field event: delivered to the monitor, the selected handler and
// the observer only while a stream is open.
void deliverFieldEvent(FieldEventSink* sink, uint8_t kind, uint32_t number, const void* value);
// Ends the open stream: the end event only after at least one field event; the sink is reset in
// every case.
void endConverterSession(FieldEventSink* sink);

}  // namespace Pelorvane

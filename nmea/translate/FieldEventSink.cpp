/*
 * Passes field events straight to the handler in the selected slot, with an optional monitor
 * called first and the date-time observer told of values last. Events get through only between
 * openConverterSession and endConverterSession; lastEventKind is the shared state that decides,
 * with 0 meaning closed. Handlers run inside these calls and may reset the same sink, so opening
 * and delivering look at the state again afterwards.
 */
#include "nmea/translate/FieldEventSink.h"

namespace Pelorvane {
namespace {

void call(const FieldEventHandler& h, uint8_t kind, uint32_t number, const void* value) {
  if (h.fn != nullptr) h.fn(h.context, kind, number, value);
}

void toSelected(FieldEventSink* sink, uint8_t kind, uint32_t number, const void* value) {
  call(sink->monitor, kind, number, value);
  // kNoSlot is 5, so this bound skips a closed sink and also keeps the index inside the two
  // handlers.
  if (sink->selectedSlot < 2) call(sink->handler[sink->selectedSlot], kind, number, value);
}

// The tracker keeps dates and times that pass by as values. A proprietary field is not one,
// whatever its position number (field 11 is not RD_Date).
void notifyObserver(FieldEventSink* sink, uint8_t kind, uint32_t number, const void* value) {
  if (sink->observer == nullptr || kind != kEventValue || value == nullptr) return;
  trackerNote(sink->observer, sink->selectedSlot, number, static_cast<const ReposValue_s*>(value));
}

}  // namespace

void sinkInit(FieldEventSink* sink, ReposDateTimeTracker_s* observer, TranslateClock* clock) {
  *sink = FieldEventSink{};
  sink->observer = observer;
  sink->clock = clock;
  sinkReset(sink);
}

// Handlers, monitor, observer and clock stay as they are, so the sink can be opened again without
// sinkInit.
void sinkReset(FieldEventSink* sink) {
  sink->ais = AisCursor{};
  sink->aisSide.channel = kAisUnsetByte;
  sink->aisSide.sequence = kAisUnsetByte;
  sink->selectedSlot = kNoSlot;
  sink->streamKind = 0;
  sink->lastEventKind = 0;
  sink->converterKind = 0;
}

bool sinkIsOpen(const FieldEventSink* sink) { return sink->lastEventKind != 0; }

void openConverterSession(FieldEventSink* sink, uint8_t slot, uint8_t converterKind,
                          uint8_t streamKind) {
  sink->selectedSlot = slot;
  sink->converterKind = converterKind;
  sink->streamKind = streamKind;
  toSelected(sink, kEventBegin, 0, nullptr);
  notifyObserver(sink, kEventBegin, 0, nullptr);
  // A converter that cannot take the stream closes it from its begin handler; it stays closed.
  if (sink->selectedSlot != kNoSlot) sink->lastEventKind = kEventBegin;
}

void deliverFieldEvent(FieldEventSink* sink, uint8_t kind, uint32_t number, const void* value) {
  if (sink->lastEventKind == 0) return;
  sink->lastEventTime = clockNowOrTickMs(sink->clock);
  toSelected(sink, kind, number, value);
  notifyObserver(sink, kind, number, value);
  // A handler that closed the stream left 0 here; storing the kind would open it again.
  if (sink->lastEventKind != 0) sink->lastEventKind = kind;
}

void endConverterSession(FieldEventSink* sink) {
  // Begin is 1 and the field events are 5, 6 and 17, so a kind above 3 means one was delivered.
  if (sink->lastEventKind > 3) {
    toSelected(sink, kEventEnd, 0, nullptr);
    notifyObserver(sink, kEventEnd, 0, nullptr);
  }
  sinkReset(sink);
}

}  // namespace Pelorvane

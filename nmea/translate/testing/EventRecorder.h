// Test support: a field-event handler that keeps what it was given.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "nmea/translate/FieldEventSink.h"

namespace Pelorvane::testing {

struct RecordedEvent {
  uint8_t kind;
  uint32_t number;
  ReposValue_s value;  // value and proprietary events
  // A std::string allocates once the bytes outgrow its built-in buffer, which matters to tests
  // that count allocations.
  std::string bytes;   // data events
};

struct EventRecorder {
  std::vector<RecordedEvent> events;

  // The kind alone tells what value points at, so it decides the cast. Other kinds, and a null
  // value, are still recorded, with the defaults set here.
  static void handle(void* context, uint8_t kind, uint32_t number, const void* value) {
    RecordedEvent e{kind, number, ReposValue_s{0, 0, 1, 0}, {}};
    if (value != nullptr && (kind == kEventValue || kind == kEventProprietary)) {
      e.value = *static_cast<const ReposValue_s*>(value);
    }
    if (value != nullptr && kind == kEventData) {
      const auto* b = static_cast<const FieldEventBytes*>(value);
      e.bytes.assign(reinterpret_cast<const char*>(b->bytes), b->length);
    }
    static_cast<EventRecorder*>(context)->events.push_back(e);
  }
  // Carries this recorder's address, so the recorder must stay in place while the handler is in
  // use.
  FieldEventHandler handler() { return FieldEventHandler{&EventRecorder::handle, this}; }
  std::vector<uint8_t> kinds() const {
    std::vector<uint8_t> k;
    for (const RecordedEvent& e : events) k.push_back(e.kind);
    return k;
  }
  // First match in order of arrival, or null. Recording another event may move the vector and
  // leave the pointer stale.
  const RecordedEvent* find(uint8_t kind, uint32_t number) const {
    for (const RecordedEvent& e : events) {
      if (e.kind == kind && e.number == number) return &e;
    }
    return nullptr;
  }
};

}  // namespace Pelorvane::testing

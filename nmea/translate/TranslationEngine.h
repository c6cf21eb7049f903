// One simulated gateway's translation engine: the configuration image's views, the shared date
// and time tracker, the two value stores (values decoded from NMEA 2000, side 0, read by the
// sentence side; values decoded from NMEA 0183, side 1, read by the PGN side), both inputs, the
// sentence builder and the PGN builder with their periodic transmitters, and the field-event
// channel between the sides. The owner feeds it messages and sentences and polls the transmitters
// from one thread; emitted PGNs and sentences go to the owner's callbacks inside the call.
// Allocates its stores at init and nothing after.
#pragma once

#include <cstdint>

#include "nmea/translate/DBRecordView.h"
#include "nmea/translate/FieldEventSink.h"
#include "nmea/translate/N183Input.h"
#include "nmea/translate/N2kInput.h"
#include "nmea/translate/PgnBuilder.h"
#include "nmea/translate/ReposStore.h"
#include "nmea/translate/SentenceBuilder.h"
#include "nmea/translate/TranslateClock.h"

namespace Pelorvane {

struct TranslationEngine {
  DBSentenceView sentences;
  DBPgnView pgns;
  TranslateClock clock;
  uint8_t dateChanged;
  ReposDateTimeTracker_s tracker;
  ReposStore_s n2kValues;
  ReposStore_s n183Values;
  N183InputContext n183Input;
  N2kInputContext n2kInput;
  SentenceBuilder sentenceBuilder;
  PgnBuilder pgnBuilder;
  N183Controller n183Controller;
  N2KController n2kController;
  FieldEventSink events;

  TranslationEngine() = default;
  // The members point at each other: an engine stays where it was initialised.
  TranslationEngine(const TranslationEngine&) = delete;
  TranslationEngine& operator=(const TranslationEngine&) = delete;
};

struct TranslationEngineSetup {
  DBPgnView pgns;
  DBSentenceView sentences;
  const uint8_t* instanceKinds = nullptr;  // the image's instance-kind table (36 rows)
  uint32_t instanceKindStride = 0;
  TranslateClockFn clock = nullptr;  // null: the process tick
  void* clockContext = nullptr;
  PgnEmitFn emitPgn = nullptr;
  SentenceEmitFn emitSentence = nullptr;
  void* emitContext = nullptr;  // of both emit callbacks
};

// Wires the engine: both stores laid out (the NMEA 0183 one from the image's sentences), the
// event channel's slot 0 the sentence side's converters and slot 1 the PGN builder, the sentence
// transmitter over the sentence records (staggered by 10 ms a record) and the PGN transmitter
// over the periodic PGN records. The proprietary options start cleared; armoured output is
// allowed and binary AIS messages go out as VDM/VDO. Release it with translationEngineRelease.
void translationEngineInit(TranslationEngine* engine, const TranslationEngineSetup& setup);
void translationEngineRelease(TranslationEngine* engine);

}  // namespace Pelorvane
